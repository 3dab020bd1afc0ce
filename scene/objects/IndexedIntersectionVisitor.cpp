#include "scene/objects/IndexedIntersectionVisitor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include <osg/ComputeBoundsVisitor>
#include <osg/Group>
#include <osg/Transform>
#include <osgUtil/LineSegmentIntersector>

#include "scene/objects/SceneChanges.h"

namespace RENDERENGINE {
namespace {

using Segment = std::pair<osg::Vec3d, osg::Vec3d>;

// A bounding-volume tree over the children of one group: split at their spheres' centres,
// its boxes hold the boxes of the children's drawables (for the segments) and their
// spheres' own box (for the group's bound). Leaves hold a few children each; a child
// whose sphere is not valid, or that does not cull, is met by every segment (as the
// intersector's own test has it) and kept aside.
class ChildTree {
public:
    // Brings the tree up to date with the group: false when it had to be built anew.
    void Update(const osg::Group& group);
    // Takes the new bound of one child (the group's other children unchanged): false when
    // the child is not where the tree has it.
    bool UpdateChild(const osg::Group& group, const osg::Node& child, osg::BoundingSphere& old);
    const std::vector<osg::BoundingSphere>& Spheres() const { return m_spheres; }
    const std::vector<const osg::Node*>& Children() const { return m_children; }
    // The bound osg::Group::computeBound gives for children whose spheres are the tree's,
    // all in the group's frame: the centre of their box, the radius their farthest reach
    // from it, found through the boxes instead of over every child.
    osg::BoundingSphere LibraryBound() const;
    // The children that the segments may meet, ascending and each once.
    void Candidates(const std::vector<Segment>& segments, std::vector<unsigned>& out);
    // Where along the segment (0 at its start, 1 at its end) a child's box is met;
    // HUGE_VAL when it is missed, 0 for the children kept aside.
    double Entry(unsigned child, const Segment& segment) const;
    // Hands `visit` the children the segment may meet, nearest box first, until
    // `nearest()` (where along the segment its nearest hit so far lies, HUGE_VAL for none)
    // lies before the next box. Children handed on once already (`visited`) are passed
    // by.
    template <typename Nearest, typename Visit>
    void NearestFirst(const Segment& segment, std::vector<unsigned>& visited, Nearest nearest,
                      Visit visit) const
    {
        // Few children are visited: a list is the quickest set.
        const auto seen = [&visited](unsigned child) {
            return std::find(visited.begin(), visited.end(), child) != visited.end();
        };
        for (unsigned child : m_aside)
            if (!seen(child)) {
                visited.push_back(child);
                visit(child);
            }
        double entry = 0.0;
        if (m_boxes.empty() || !Meets(m_boxes[0], segment, &entry))
            return;
        using Item = std::pair<double, int>;
        std::vector<Item> queue{{entry, 0}};
        const auto later = [](const Item& a, const Item& b) { return a.first > b.first; };
        while (!queue.empty()) {
            std::pop_heap(queue.begin(), queue.end(), later);
            const auto [at, index] = queue.back();
            queue.pop_back();
            if (nearest() < at)
                return;
            const Box& box = m_boxes[index];
            if (box.left >= 0) {
                for (int next : {box.left, box.right})
                    if (Meets(m_boxes[next], segment, &entry)) {
                        queue.emplace_back(entry, next);
                        std::push_heap(queue.begin(), queue.end(), later);
                    }
                continue;
            }
            for (unsigned k = box.first; k < box.first + box.count; ++k) {
                const unsigned child = m_order[k];
                if (seen(child))
                    continue;
                const double own = Entry(child, segment);
                if (own == HUGE_VAL || nearest() < own)
                    continue;
                visited.push_back(child);
                visit(child);
            }
        }
    }

    const osg::Group* owner = nullptr; // the group last brought up to date

private:
    struct Box {
        osg::Vec3d min, max;     // a little wider than the children's drawables
        osg::BoundingBox exact;  // the spheres' own box, as the library's bound has it
        int left = -1, right = -1; // inner boxes
        int parent = -1;
        unsigned first = 0, count = 0; // leaves: their range of m_order
    };
    static constexpr unsigned kLeafSize = 4;

    static bool MeetsEverything(const osg::Node& child, const osg::BoundingSphere& sphere)
    {
        return !sphere.valid() || !child.isCullingActive();
    }
    // The box of a child's drawables, hidden ones too (the intersector meets a drawable
    // only inside its box), which is much tighter than its sphere's; the sphere's box
    // when the drawables give none.
    static osg::BoundingBox TightBox(const osg::Node& child, const osg::BoundingSphere& sphere)
    {
        osg::ComputeBoundsVisitor visitor;
        visitor.setNodeMaskOverride(~0u);
        const_cast<osg::Node&>(child).accept(visitor);
        osg::BoundingBox box = visitor.getBoundingBox();
        if (!box.valid()) {
            box.init();
            box.expandBy(sphere);
        }
        return box;
    }
    // That box a little wider, so no rounding of the box test drops a child the segment
    // touches.
    void PaddedBox(unsigned child, osg::Vec3d& min, osg::Vec3d& max) const
    {
        const osg::BoundingBox& box = m_tight[child];
        const double pad = double(box.radius()) * 1e-5 + 1e-4;
        for (int axis = 0; axis < 3; ++axis) {
            min[axis] = double(box._min[axis]) - pad;
            max[axis] = double(box._max[axis]) + pad;
        }
    }
    void Build(const osg::Group& group);
    int BuildRange(unsigned lo, unsigned hi, int parent);
    void FitLeaf(Box& box);
    void Refit(unsigned child);
    static bool Meets(const Box& box, const Segment& segment, double* entry = nullptr);

    std::vector<const osg::Node*> m_children;
    std::unordered_map<const osg::Node*, unsigned> m_indexOf;
    std::vector<osg::BoundingSphere> m_spheres;
    std::vector<osg::BoundingBox> m_tight; // the children's drawables' box, group frame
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
    bool rebuild = owner != &group || count != m_children.size();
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
        const bool always = MeetsEverything(*child, sphere);
        // An object turned in place keeps its sphere, not its box.
        const osg::BoundingBox tight = always ? osg::BoundingBox() : TightBox(*child, sphere);
        if (sphere.center() == m_spheres[i].center() && sphere.radius() == m_spheres[i].radius() &&
            always == m_always[i] && (always || (tight._min == m_tight[i]._min &&
                                                 tight._max == m_tight[i]._max)))
            continue;
        if (always || m_always[i]) {
            rebuild = true;
            break;
        }
        m_spheres[i] = sphere;
        m_tight[i] = tight;
        Refit(i);
        // Boxes refitted again and again (an object dragged far) grow loose: build anew
        // once the refits add up to the size of the tree.
        if (++m_refits > count)
            rebuild = true;
    }
    if (rebuild)
        Build(group);
}

bool ChildTree::UpdateChild(const osg::Group& group, const osg::Node& child,
                            osg::BoundingSphere& old)
{
    const auto found = m_indexOf.find(&child);
    if (owner != &group || found == m_indexOf.end() ||
        group.getNumChildren() != m_children.size() || group.getChild(found->second) != &child)
        return false;
    const unsigned i = found->second;
    const osg::BoundingSphere& sphere = child.getBound();
    if (MeetsEverything(child, sphere) || m_always[i])
        return false;
    old = m_spheres[i];
    m_spheres[i] = sphere;
    m_tight[i] = TightBox(child, sphere);
    Refit(i);
    if (++m_refits > m_children.size())
        Build(group);
    return true;
}

void ChildTree::Build(const osg::Group& group)
{
    owner = &group;
    const unsigned count = group.getNumChildren();
    m_children.assign(count, nullptr);
    m_indexOf.clear();
    m_indexOf.reserve(count);
    m_spheres.assign(count, osg::BoundingSphere());
    m_tight.assign(count, osg::BoundingBox());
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
        m_indexOf.emplace(child, i);
        m_spheres[i] = child->getBound();
        m_always[i] = MeetsEverything(*child, m_spheres[i]);
        if (!m_always[i])
            m_tight[i] = TightBox(*child, m_spheres[i]);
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
    box.exact = m_boxes[left].exact;
    box.exact.expandBy(m_boxes[right].exact);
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
    box.exact.init();
    for (unsigned k = box.first; k < box.first + box.count; ++k) {
        box.exact.expandBy(m_spheres[m_order[k]]);
        osg::Vec3d min, max;
        PaddedBox(m_order[k], min, max);
        for (int axis = 0; axis < 3; ++axis) {
            box.min[axis] = std::min(box.min[axis], min[axis]);
            box.max[axis] = std::max(box.max[axis], max[axis]);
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
        box.exact = left.exact;
        box.exact.expandBy(right.exact);
    }
}

osg::BoundingSphere ChildTree::LibraryBound() const
{
    // The reach as the library's sphere measures it (BoundingSphere::expandRadiusBy).
    const auto reach = [](const osg::BoundingSphere& child, const osg::Vec3f& centre) {
        return (child._center - centre).length() + child._radius;
    };
    osg::BoundingBox box;
    if (!m_boxes.empty())
        box = m_boxes[0].exact;
    for (unsigned child : m_aside)
        box.expandBy(m_spheres[child]);
    osg::BoundingSphere sphere;
    if (!box.valid())
        return sphere;
    sphere._center = box.center();
    float farthest = 0.0f;
    for (unsigned child : m_aside)
        if (m_spheres[child].valid())
            farthest = std::max(farthest, reach(m_spheres[child], sphere._center));
    // A box whose farthest corner lies nearer than the farthest reach found so far cannot
    // hold a child that reaches farther (a child's sphere lies inside its boxes).
    std::vector<int> stack;
    if (!m_boxes.empty())
        stack.push_back(0);
    const osg::Vec3d centre(sphere._center);
    while (!stack.empty()) {
        const Box& node = m_boxes[stack.back()];
        stack.pop_back();
        // The spheres' box: the drawables' boxes may lie inside the spheres.
        double corner = 0.0;
        for (int axis = 0; axis < 3; ++axis) {
            const double d = std::max(std::fabs(double(node.exact._min[axis]) - centre[axis]),
                                      std::fabs(double(node.exact._max[axis]) - centre[axis]));
            corner += d * d;
        }
        if (std::sqrt(corner) * (1.0 + 1e-6) + 1e-4 < double(farthest))
            continue;
        if (node.left >= 0) {
            stack.push_back(node.left);
            stack.push_back(node.right);
            continue;
        }
        for (unsigned k = node.first; k < node.first + node.count; ++k)
            farthest = std::max(farthest, reach(m_spheres[m_order[k]], sphere._center));
    }
    sphere._radius = farthest;
    return sphere;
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

double ChildTree::Entry(unsigned child, const Segment& segment) const
{
    if (m_leafOf[child] < 0)
        return 0.0;
    Box own;
    // As wide as the leaf boxes make it, so no child the box query found is missed here.
    PaddedBox(child, own.min, own.max);
    double entry = 0.0;
    return Meets(own, segment, &entry) ? entry : HUGE_VAL;
}

// Computes the bound of a large plain group in place of the group itself, and keeps the
// group's box tree beside it: every time the group's bound is computed again (after any
// change below it: the scene-graph library marks the bounds of all the parents of a
// changed node), the tree is brought up to date with the children first. A group whose
// bound is computed, then, has an up-to-date tree, and a traversal only asks for the
// group's bound to know.
//
// The bound is the library's own (osg::Group::computeBound, over all children). After a
// change of one child that CIndexedChildChange announces, it is found without the walk
// when the child stayed inside the group's box and was not the farthest from its centre:
// the box, and so the centre, stay, and the radius is the larger of the old one and the
// child's new reach. Both are checked against the library's result whenever the walk
// runs; a group where they differ is always walked.
class CIndexedGroupBound : public osg::Node::ComputeBoundingSphereCallback {
public:
    osg::BoundingSphere computeBound(const osg::Node& node) const override
    {
        // Computed again only after something below the group changed.
        NoteSceneChange();
        const osg::Group* group = node.asGroup();
        if (!group)
            return osg::BoundingSphere();
        osg::BoundingSphere kept;
        if (m_announced && m_announced->getNumParents() > 0 && KeepBound(*group, kept))
            return kept;
        m_sphere = group->osg::Group::computeBound();
        m_tree.Update(*group);
        Check(*group);
        return m_sphere;
    }

    ChildTree& Tree() const { return m_tree; }
    void Announce(const osg::Node* child) const { m_announced = child; }

private:
    // Whether a child counts in the group's bound (transforms in an absolute frame do not).
    static bool Counted(const osg::Node& child)
    {
        const osg::Transform* transform = child.asTransform();
        return !transform || transform->getReferenceFrame() == osg::Transform::RELATIVE_RF;
    }
    // Whether the tree gives the library's bound for this group (it does unless some
    // child is a transform in an absolute frame, or the library computes otherwise).
    void Check(const osg::Group& group) const
    {
        m_exact = false;
        const auto& children = m_tree.Children();
        if (children.size() != group.getNumChildren())
            return;
        for (const osg::Node* child : children)
            if (!Counted(*child))
                return;
        const osg::BoundingSphere mine = m_tree.LibraryBound();
        m_exact = mine._center == m_sphere._center && mine._radius == m_sphere._radius;
    }

    // The bound after the announced child changed, without the walk where that gives the
    // library's result; false to walk.
    bool KeepBound(const osg::Group& group, osg::BoundingSphere& out) const
    {
        const osg::Node* child = m_announced;
        m_announced = nullptr;
        osg::BoundingSphere old;
        if (!m_exact || !Counted(*child) || !m_tree.UpdateChild(group, *child, old))
            return false;
        m_sphere = m_tree.LibraryBound();
        out = m_sphere;
        return true;
    }

    mutable ChildTree m_tree;
    mutable osg::BoundingSphere m_sphere;
    mutable bool m_exact = false;
    mutable const osg::Node* m_announced = nullptr;
};

// The bound keeper of a group, put on it the first time it is indexed; null for a group
// that computes its bound some other way already.
const CIndexedGroupBound* BoundOf(osg::Group& group)
{
    if (auto* own = dynamic_cast<const CIndexedGroupBound*>(group.getComputeBoundingSphereCallback()))
        return own;
    if (group.getComputeBoundingSphereCallback())
        return nullptr;
    osg::ref_ptr<CIndexedGroupBound> bound = new CIndexedGroupBound;
    group.setComputeBoundingSphereCallback(bound.get());
    // A bound computed before the keeper came would leave the tree empty.
    group.dirtyBound();
    return bound.get();
}

// The segment of a line-segment intersector in the frame of the node being visited, or
// false when it has none there (another kind of intersector, or a first intersector given
// in window, projection or view coordinates).
bool AddSegment(osgUtil::Intersector& intersector, bool cloned, std::vector<Segment>& out,
                std::vector<osgUtil::LineSegmentIntersector*>& lines, bool& nearestOnly)
{
    auto* line = dynamic_cast<osgUtil::LineSegmentIntersector*>(&intersector);
    if (!line || (!cloned && line->getCoordinateFrame() != osgUtil::Intersector::MODEL))
        return false;
    if (!line->disabled()) {
        out.emplace_back(line->getStart(), line->getEnd());
        lines.push_back(line);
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
    std::vector<osgUtil::LineSegmentIntersector*> lines;
    bool served = true, nearestOnly = true;
    if (auto* several = dynamic_cast<osgUtil::IntersectorGroup*>(&current)) {
        for (const auto& member : several->getIntersectors())
            served = served && member && AddSegment(*member, cloned, segments, lines, nearestOnly);
    } else {
        served = AddSegment(current, cloned, segments, lines, nearestOnly);
    }
    if (!served) {
        osgUtil::IntersectionVisitor::apply(group);
        return;
    }

    const CIndexedGroupBound* bound = BoundOf(group);
    if (!bound) {
        osgUtil::IntersectionVisitor::apply(group);
        return;
    }
    // A group whose bound is computed has its tree up to date (see CIndexedGroupBound);
    // one changed since is brought up to date here.
    group.getBound();
    ChildTree& tree = bound->Tree();
    if (!nearestOnly) {
        // Intersectors that keep every hit see them in the order of the children.
        std::vector<unsigned> candidates;
        tree.Candidates(segments, candidates);
        for (unsigned child : candidates)
            if (child < group.getNumChildren())
                group.getChild(child)->accept(*this);
        return;
    }
    // Segments that keep only their nearest hit: each visits the children its boxes meet
    // nearest first, and stops at the first box beyond the hit found already (a
    // measuring ray along a row of a thousand chairs meets its neighbour and goes no
    // farther). A child is visited once, for all segments.
    std::vector<unsigned> visited;
    for (std::size_t k = 0; k < segments.size(); ++k) {
        osgUtil::LineSegmentIntersector& line = *lines[k];
        tree.NearestFirst(
            segments[k], visited,
            [&line] {
                auto& hits = line.getIntersections();
                return hits.empty() ? HUGE_VAL : hits.begin()->ratio;
            },
            [&](unsigned child) {
                if (child < group.getNumChildren())
                    group.getChild(child)->accept(*this);
            });
    }
}

bool KeepIndexedBound(osg::Group* group)
{
    return group && BoundOf(*group);
}

CIndexedChildChange::CIndexedChildChange(osg::Node* node)
{
    NoteSceneChange();
    // Objects sit a level or two below their group (a transform, maybe a geode).
    osg::Node* below = node;
    for (int depth = 0; below && below->getNumParents() > 0 && depth < 4; ++depth) {
        osg::Group* parent = below->getParent(0);
        if (dynamic_cast<const CIndexedGroupBound*>(parent->getComputeBoundingSphereCallback())) {
            m_group = parent;
            m_child = below;
            break;
        }
        below = parent;
    }
    // The group's bound up to date now, so the change to come is the only one after it.
    if (m_group)
        m_group->getBound();
}

CIndexedChildChange::~CIndexedChildChange()
{
    NoteSceneChange();
    if (!m_group)
        return;
    const auto* bound =
        static_cast<const CIndexedGroupBound*>(m_group->getComputeBoundingSphereCallback());
    bound->Announce(m_child.get());
    m_group->getBound();
    bound->Announce(nullptr);
}

} // namespace RENDERENGINE
