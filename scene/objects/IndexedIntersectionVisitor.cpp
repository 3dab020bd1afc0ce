#include "scene/objects/IndexedIntersectionVisitor.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include <osg/Group>
#include <osg/observer_ptr>
#include <osgUtil/LineSegmentIntersector>

namespace RENDERENGINE {
namespace {

using Segment = std::pair<osg::Vec3d, osg::Vec3d>;

// A bounding-volume tree over the bounding spheres of one group's children. Leaves hold a
// few children each; a child whose sphere is not valid, or that does not cull, is met by
// every segment (as the intersector's own test has it) and kept aside.
class ChildTree {
public:
    // Brings the tree up to date with the group: false when it had to be built anew.
    void Update(const osg::Group& group);
    // The children that the segments may meet, ascending and each once.
    void Candidates(const std::vector<Segment>& segments, std::vector<unsigned>& out);
    // Where along the segments (0 at their start, 1 at their end) a child's box is met
    // first; 0 for the children kept aside.
    double Entry(unsigned child, const std::vector<Segment>& segments) const;

    osg::observer_ptr<const osg::Group> owner;

private:
    struct Box {
        osg::Vec3d min, max;
        int left = -1, right = -1; // inner boxes
        int parent = -1;
        unsigned first = 0, count = 0; // leaves: their range of m_order
    };
    static constexpr unsigned kLeafSize = 4;

    static bool MeetsEverything(const osg::Node& child, const osg::BoundingSphere& sphere)
    {
        return !sphere.valid() || !child.isCullingActive();
    }
    void Build(const osg::Group& group);
    int BuildRange(unsigned lo, unsigned hi, int parent);
    void FitLeaf(Box& box);
    void Refit(unsigned child);
    static bool Meets(const Box& box, const Segment& segment, double* entry = nullptr);

    std::vector<const osg::Node*> m_children;
    std::vector<osg::BoundingSphere> m_spheres;
    std::vector<bool> m_always;
    std::vector<int> m_leafOf; // -1 for the children kept aside
    std::vector<unsigned> m_order;
    std::vector<unsigned> m_aside;
    std::vector<Box> m_boxes;
    std::vector<unsigned char> m_marks;
    std::size_t m_refits = 0;
};

void ChildTree::Update(const osg::Group& group)
{
    const unsigned count = group.getNumChildren();
    bool rebuild = owner.get() != &group || count != m_children.size();
    for (unsigned i = 0; i < count && !rebuild; ++i) {
        // The children lie apart in memory: ask for those a few steps on while this one
        // is looked at.
        constexpr unsigned kAhead = 8;
        if (i + kAhead < count)
            __builtin_prefetch(m_children[i + kAhead]);
        const osg::Node* child = group.getChild(i);
        if (child != m_children[i]) {
            rebuild = true;
            break;
        }
        const osg::BoundingSphere& sphere = child->getBound();
        if (sphere.center() == m_spheres[i].center() && sphere.radius() == m_spheres[i].radius() &&
            MeetsEverything(*child, sphere) == m_always[i])
            continue;
        if (MeetsEverything(*child, sphere) || m_always[i]) {
            rebuild = true;
            break;
        }
        m_spheres[i] = sphere;
        Refit(i);
        // Boxes refitted again and again (an object dragged far) grow loose: build anew
        // once the refits add up to the size of the tree.
        if (++m_refits > count)
            rebuild = true;
    }
    if (rebuild)
        Build(group);
}

void ChildTree::Build(const osg::Group& group)
{
    owner = &group;
    const unsigned count = group.getNumChildren();
    m_children.assign(count, nullptr);
    m_spheres.assign(count, osg::BoundingSphere());
    m_always.assign(count, false);
    m_leafOf.assign(count, -1);
    m_marks.assign(count, 0);
    m_order.clear();
    m_aside.clear();
    m_boxes.clear();
    m_refits = 0;
    for (unsigned i = 0; i < count; ++i) {
        const osg::Node* child = group.getChild(i);
        m_children[i] = child;
        m_spheres[i] = child->getBound();
        m_always[i] = MeetsEverything(*child, m_spheres[i]);
        if (m_always[i])
            m_aside.push_back(i);
        else
            m_order.push_back(i);
    }
    if (!m_order.empty())
        BuildRange(0, static_cast<unsigned>(m_order.size()), -1);
}

int ChildTree::BuildRange(unsigned lo, unsigned hi, int parent)
{
    const int index = static_cast<int>(m_boxes.size());
    m_boxes.emplace_back();
    m_boxes[index].parent = parent;
    if (hi - lo <= kLeafSize) {
        Box& leaf = m_boxes[index];
        leaf.first = lo;
        leaf.count = hi - lo;
        for (unsigned k = lo; k < hi; ++k)
            m_leafOf[m_order[k]] = index;
        FitLeaf(leaf);
        return index;
    }
    // Split at the median of the centres along the axis they spread most.
    osg::BoundingBox centres;
    for (unsigned k = lo; k < hi; ++k)
        centres.expandBy(m_spheres[m_order[k]].center());
    const osg::Vec3 spread = centres._max - centres._min;
    const int axis = spread.x() >= spread.y() && spread.x() >= spread.z() ? 0
                     : spread.y() >= spread.z()                          ? 1
                                                                         : 2;
    const unsigned mid = lo + (hi - lo) / 2;
    std::nth_element(m_order.begin() + lo, m_order.begin() + mid, m_order.begin() + hi,
                     [this, axis](unsigned a, unsigned b) {
                         return m_spheres[a].center()[axis] < m_spheres[b].center()[axis];
                     });
    const int left = BuildRange(lo, mid, index);
    const int right = BuildRange(mid, hi, index);
    Box& box = m_boxes[index];
    box.left = left;
    box.right = right;
    box.min = m_boxes[left].min;
    box.max = m_boxes[left].max;
    for (int axisIndex = 0; axisIndex < 3; ++axisIndex) {
        box.min[axisIndex] = std::min(box.min[axisIndex], m_boxes[right].min[axisIndex]);
        box.max[axisIndex] = std::max(box.max[axisIndex], m_boxes[right].max[axisIndex]);
    }
    return index;
}

void ChildTree::FitLeaf(Box& box)
{
    box.min.set(HUGE_VAL, HUGE_VAL, HUGE_VAL);
    box.max.set(-HUGE_VAL, -HUGE_VAL, -HUGE_VAL);
    for (unsigned k = box.first; k < box.first + box.count; ++k) {
        const osg::BoundingSphere& sphere = m_spheres[m_order[k]];
        // A little wider than the sphere, so no rounding of the box test drops a child
        // whose sphere the segment touches.
        const double r = double(sphere.radius()) * (1.0 + 1e-5) + 1e-4;
        for (int axis = 0; axis < 3; ++axis) {
            box.min[axis] = std::min(box.min[axis], double(sphere.center()[axis]) - r);
            box.max[axis] = std::max(box.max[axis], double(sphere.center()[axis]) + r);
        }
    }
}

void ChildTree::Refit(unsigned child)
{
    int index = m_leafOf[child];
    if (index < 0)
        return;
    FitLeaf(m_boxes[index]);
    for (index = m_boxes[index].parent; index >= 0; index = m_boxes[index].parent) {
        Box& box = m_boxes[index];
        const Box& left = m_boxes[box.left];
        const Box& right = m_boxes[box.right];
        for (int axis = 0; axis < 3; ++axis) {
            box.min[axis] = std::min(left.min[axis], right.min[axis]);
            box.max[axis] = std::max(left.max[axis], right.max[axis]);
        }
    }
}

// The slab test of the segment (start to end, the parameter from 0 to 1) against the box.
bool ChildTree::Meets(const Box& box, const Segment& segment, double* entry)
{
    double from = 0.0, to = 1.0;
    const osg::Vec3d direction = segment.second - segment.first;
    for (int axis = 0; axis < 3; ++axis) {
        const double start = segment.first[axis];
        const double d = direction[axis];
        if (std::fabs(d) < 1e-12) {
            if (start < box.min[axis] || start > box.max[axis])
                return false;
            continue;
        }
        double t0 = (box.min[axis] - start) / d;
        double t1 = (box.max[axis] - start) / d;
        if (t0 > t1)
            std::swap(t0, t1);
        from = std::max(from, t0);
        to = std::min(to, t1);
        if (from > to)
            return false;
    }
    if (entry)
        *entry = from;
    return true;
}

void ChildTree::Candidates(const std::vector<Segment>& segments, std::vector<unsigned>& out)
{
    out.clear();
    if (!m_boxes.empty()) {
        std::vector<int> stack;
        for (const Segment& segment : segments) {
            stack.assign(1, 0);
            while (!stack.empty()) {
                const Box& box = m_boxes[stack.back()];
                stack.pop_back();
                if (!Meets(box, segment))
                    continue;
                if (box.left >= 0) {
                    stack.push_back(box.right);
                    stack.push_back(box.left);
                    continue;
                }
                for (unsigned k = box.first; k < box.first + box.count; ++k) {
                    const unsigned child = m_order[k];
                    if (!m_marks[child]) {
                        m_marks[child] = 1;
                        out.push_back(child);
                    }
                }
            }
        }
        for (unsigned child : out)
            m_marks[child] = 0;
    }
    out.insert(out.end(), m_aside.begin(), m_aside.end());
    std::sort(out.begin(), out.end());
}

double ChildTree::Entry(unsigned child, const std::vector<Segment>& segments) const
{
    const int leaf = m_leafOf[child];
    if (leaf < 0)
        return 0.0;
    Box own;
    const osg::BoundingSphere& sphere = m_spheres[child];
    const double r = double(sphere.radius());
    for (int axis = 0; axis < 3; ++axis) {
        own.min[axis] = double(sphere.center()[axis]) - r;
        own.max[axis] = double(sphere.center()[axis]) + r;
    }
    double nearest = HUGE_VAL;
    for (const Segment& segment : segments) {
        double entry = 0.0;
        if (Meets(own, segment, &entry))
            nearest = std::min(nearest, entry);
    }
    return nearest == HUGE_VAL ? 0.0 : nearest;
}

// The trees of this thread's traversals, by group. A group that is gone leaves its tree
// behind until the next group is indexed.
std::unordered_map<const osg::Group*, std::unique_ptr<ChildTree>>& Trees()
{
    thread_local std::unordered_map<const osg::Group*, std::unique_ptr<ChildTree>> trees;
    return trees;
}

ChildTree& TreeOf(const osg::Group& group)
{
    auto& trees = Trees();
    auto found = trees.find(&group);
    if (found != trees.end())
        return *found->second;
    for (auto it = trees.begin(); it != trees.end();)
        it = it->second->owner.valid() ? std::next(it) : trees.erase(it);
    return *trees.emplace(&group, std::make_unique<ChildTree>()).first->second;
}

// The segment of a line-segment intersector in the frame of the node being visited, or
// false when it has none there (another kind of intersector, or a first intersector given
// in window, projection or view coordinates).
bool AddSegment(const osgUtil::Intersector& intersector, bool cloned, std::vector<Segment>& out,
                bool& nearestOnly)
{
    const auto* line = dynamic_cast<const osgUtil::LineSegmentIntersector*>(&intersector);
    if (!line || (!cloned && line->getCoordinateFrame() != osgUtil::Intersector::MODEL))
        return false;
    if (!line->disabled()) {
        out.emplace_back(line->getStart(), line->getEnd());
        nearestOnly = nearestOnly &&
                      line->getIntersectionLimit() == osgUtil::Intersector::LIMIT_NEAREST;
    }
    return true;
}

} // namespace

void CIndexedIntersectionVisitor::apply(osg::Group& group)
{
    if (typeid(group) != typeid(osg::Group) || _intersectorStack.empty() ||
        getTraversalMode() == TRAVERSE_NONE || getTraversalMode() == TRAVERSE_PARENTS) {
        osgUtil::IntersectionVisitor::apply(group);
        return;
    }
    // A plain group's sphere encloses its children's: a segment that misses it misses them
    // all, so the children are tested alone and the group's own bound is not asked for
    // (asking would compute it again after any change below, over all its children).
    if (group.getNumChildren() < kIndexedChildren) {
        for (unsigned i = 0; i < group.getNumChildren(); ++i)
            group.getChild(i)->accept(*this);
        return;
    }
    // The first intersector is the caller's; below a transform the visitor works with a
    // copy in that transform's frame.
    const bool cloned = _intersectorStack.size() > 1;
    osgUtil::Intersector& current = *_intersectorStack.back();
    std::vector<Segment> segments;
    bool served = true, nearestOnly = true;
    if (auto* several = dynamic_cast<osgUtil::IntersectorGroup*>(&current)) {
        for (const auto& member : several->getIntersectors())
            served = served && member && AddSegment(*member, cloned, segments, nearestOnly);
    } else {
        served = AddSegment(current, cloned, segments, nearestOnly);
    }
    if (!served) {
        osgUtil::IntersectionVisitor::apply(group);
        return;
    }

    ChildTree& tree = TreeOf(group);
    tree.Update(group);
    std::vector<unsigned> candidates;
    tree.Candidates(segments, candidates);
    // Segments that keep only their nearest hit stop at each hit they find and pass by
    // what lies beyond it: visited nearest first, the children behind the first hit are
    // passed by at their sphere test (a measuring ray along a row of a thousand chairs
    // meets its neighbour and no more). Other intersectors keep every hit, in the order
    // of the children, so they see them in that order.
    if (nearestOnly && candidates.size() > 1) {
        std::vector<std::pair<double, unsigned>> byEntry;
        byEntry.reserve(candidates.size());
        for (unsigned child : candidates)
            byEntry.emplace_back(tree.Entry(child, segments), child);
        std::sort(byEntry.begin(), byEntry.end());
        for (std::size_t k = 0; k < byEntry.size(); ++k)
            candidates[k] = byEntry[k].second;
    }
    for (unsigned child : candidates)
        if (child < group.getNumChildren())
            group.getChild(child)->accept(*this);
}

} // namespace RENDERENGINE
