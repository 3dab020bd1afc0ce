#include "scene/surroundings/OutdoorGround.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Material>
#include <osg/Vec2d>
#include <osg/MatrixTransform>
#include <osg/NodeCallback>
#include <osg/observer_ptr>

#include "platform/Region.h"
#include "scene/rooms/Floor.h"
#include "scene/view/BackgroundColor.h"
#include "scene/view/SceneGraph.h"

namespace RENDERENGINE {
namespace {

// The working area, +-100 m.
const int kAreaHalfExtent = static_cast<int>(5000.0);

// The outline of a floor-group child that shows its floor face: a transform whose first
// child is a floor with drawables. The room's own corners: the face's vertices also hold
// the points its tessellation added, in no outline's order.
const osg::Vec3Array* FloorOutlineOf(osg::Node* child)
{
    auto* transform = dynamic_cast<osg::MatrixTransform*>(child);
    if (!transform || transform->getNumChildren() == 0)
        return nullptr;
    auto* floor = dynamic_cast<CFloor*>(transform->getChild(0));
    if (!floor || floor->getNumDrawables() == 0)
        return nullptr;
    const CFloorSurface* face = floor->GetFloorSurface();
    return face && floor->containsDrawable(face) ? floor->GetOutline() : nullptr;
}

osg::ref_ptr<osg::Geode> GroundQuad(const RECT& rect, float z)
{
    osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
    const auto left = static_cast<float>(rect.left);
    const auto right = static_cast<float>(rect.right);
    const auto top = static_cast<float>(rect.top);
    const auto bottom = static_cast<float>(rect.bottom);
    vertices->push_back(osg::Vec3(left, bottom, z));
    vertices->push_back(osg::Vec3(right, bottom, z));
    vertices->push_back(osg::Vec3(right, top, z));
    vertices->push_back(osg::Vec3(left, top, z));
    osg::ref_ptr<osg::Geometry> quad = new osg::Geometry;
    quad->setVertexArray(vertices.get());
    quad->addPrimitiveSet(new osg::DrawArrays(GL_QUADS, 0, 4));
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(quad.get());
    return geode;
}

using Outline = std::vector<POINT>;

bool OutlineLess(const Outline& a, const Outline& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](const POINT& p, const POINT& q) {
                                            return p.x != q.x ? p.x < q.x : p.y < q.y;
                                        });
}

bool RectLess(const RECT& a, const RECT& b)
{
    return std::tie(a.top, a.left, a.bottom, a.right) < std::tie(b.top, b.left, b.bottom, b.right);
}

struct RegionDeleter {
    void operator()(HRGN region) const { Platform::DeleteObject(region); }
};
using Region = std::unique_ptr<HRGN__, RegionDeleter>;

Region EmptyRegion()
{
    return Region(Platform::CreateRectRgn(0, 0, 0, 0));
}

Region OutlineRegion(const Outline& outline)
{
    return Region(
        Platform::CreatePolygonRgn(outline.data(), static_cast<int>(outline.size()), ALTERNATE));
}

// XOR in place; false when the region calls failed.
bool XorInto(HRGN target, HRGN other)
{
    return Platform::CombineRgn(target, target, other, RGN_XOR) != RGN_ERROR;
}

// The XOR of the outlines' regions, combined pairwise in a balanced tree: each level costs
// about the rectangles of the whole set, where XOR-ing one outline after the other into a
// growing region costs that for every outline.
Region XorOfOutlines(const std::vector<Outline>& outlines)
{
    std::vector<Region> level;
    for (const Outline& outline : outlines)
        if (Region region = OutlineRegion(outline))
            level.push_back(std::move(region));
    if (level.empty())
        return EmptyRegion();
    while (level.size() > 1) {
        std::vector<Region> next;
        for (std::size_t i = 0; i + 1 < level.size(); i += 2) {
            XorInto(level[i].get(), level[i + 1].get());
            next.push_back(std::move(level[i]));
        }
        if (level.size() % 2)
            next.push_back(std::move(level.back()));
        level = std::move(next);
    }
    return std::move(level.front());
}

// What the last build of the ground left: the outlines (sorted) whose XOR `floors` holds,
// and the quads it made with their rectangles, in the ground group's order. XOR is its own
// inverse, so a later build XORs in only the outlines that came or went since (a floor
// added or removed is one XOR of the region instead of all of them), and keeps the quads
// of the rectangles that stayed. The cache belongs to one ground group: a new scene graph
// (or a ground changed by anyone else) starts it afresh.
struct GroundCache {
    osg::observer_ptr<osg::Group> ground;
    std::vector<Outline> outlines;
    Region floors;
    std::vector<std::pair<RECT, osg::ref_ptr<osg::Geode>>> quads;

    // The ground group still shows exactly the cached quads.
    bool Matches(const osg::Group* group) const
    {
        if (ground.get() != group || !floors || group->getNumChildren() != quads.size())
            return false;
        for (unsigned i = 0; i < quads.size(); ++i)
            if (group->getChild(i) != quads[i].second.get())
                return false;
        return true;
    }
};

// Never destroyed: the quads it holds must not outlive the scene-graph library's own
// statics at exit.
GroundCache& Cache()
{
    static GroundCache* const cache = new GroundCache;
    return *cache;
}

// How far out a floor still adds its outside part to the ground. A floor's corners come
// from outside input (design strings, partners' changes); the region rasterises an outline
// row by row, so a corner millions of units out would cost memory and time by its distance
// instead of by its few points. Beyond this reach nothing of the ground is ever looked at.
const double kOutlineReach = 2.0 * kAreaHalfExtent;

// The part of `polygon` on the inner side of one edge of the reach (Sutherland-Hodgman:
// inside the reach every point keeps how often the outline winds round it, so the fill
// there is the same).
std::vector<osg::Vec2d> ClipToReachSide(const std::vector<osg::Vec2d>& polygon, int axis,
                                        double bound)
{
    const auto inside = [&](const osg::Vec2d& p) {
        return bound < 0 ? p[axis] >= bound : p[axis] <= bound;
    };
    std::vector<osg::Vec2d> out;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const osg::Vec2d& from = polygon[i];
        const osg::Vec2d& to = polygon[(i + 1) % polygon.size()];
        if (inside(from))
            out.push_back(from);
        if (inside(from) != inside(to)) {
            const double t = (bound - from[axis]) / (to[axis] - from[axis]);
            osg::Vec2d crossing = from + (to - from) * t;
            crossing[axis] = bound;
            out.push_back(crossing);
        }
    }
    return out;
}

// A floor face's vertices as region points, toward zero (z plays no part), the outline
// cut to the reach first. False for an outline with a corner that is not finite: it has
// no place in the plan and cuts nothing.
bool ToPlanOutline(const osg::Vec3Array& vertices, Outline& points)
{
    std::vector<osg::Vec2d> polygon;
    polygon.reserve(vertices.size());
    bool withinReach = true;
    for (const osg::Vec3f& v : vertices) {
        if (!std::isfinite(v.x()) || !std::isfinite(v.y()))
            return false;
        polygon.emplace_back(v.x(), v.y());
        withinReach = withinReach && std::fabs(v.x()) <= kOutlineReach &&
                      std::fabs(v.y()) <= kOutlineReach;
    }
    if (!withinReach) {
        for (int axis = 0; axis < 2; ++axis) {
            polygon = ClipToReachSide(polygon, axis, -kOutlineReach);
            polygon = ClipToReachSide(polygon, axis, kOutlineReach);
        }
    }
    points.clear();
    points.reserve(polygon.size());
    for (const osg::Vec2d& p : polygon)
        points.push_back(POINT{static_cast<LONG>(p.x()), static_cast<LONG>(p.y())});
    return true;
}

// The floors' outlines now, sorted, as ToPlanOutline gives them.
std::vector<Outline> CurrentOutlines(const CSceneGraph& graph)
{
    std::vector<Outline> outlines;
    for (unsigned i = 0; i < graph.floorGroup->getNumChildren(); ++i) {
        const osg::Vec3Array* vertices = FloorOutlineOf(graph.floorGroup->getChild(i));
        if (!vertices)
            continue;
        Outline points;
        if (ToPlanOutline(*vertices, points))
            outlines.push_back(std::move(points));
    }
    std::sort(outlines.begin(), outlines.end(), OutlineLess);
    return outlines;
}

// Brings cache.floors to the XOR of `outlines`; false when the region calls failed (the
// cache is then dropped).
bool UpdateFloorRegion(GroundCache& cache, bool valid, std::vector<Outline> outlines)
{
    std::vector<Outline> changed;
    if (valid) {
        std::set_symmetric_difference(cache.outlines.begin(), cache.outlines.end(),
                                      outlines.begin(), outlines.end(),
                                      std::back_inserter(changed), OutlineLess);
    }
    // Many changes (a new design): the tree over all outlines is cheaper.
    if (!valid || changed.size() > std::max<std::size_t>(8, outlines.size() / 4)) {
        cache.floors = XorOfOutlines(outlines);
    } else {
        for (const Outline& outline : changed) {
            Region region = OutlineRegion(outline);
            if (region && !XorInto(cache.floors.get(), region.get())) {
                cache.floors.reset();
                break;
            }
        }
    }
    if (!cache.floors) {
        cache.outlines.clear();
        return false;
    }
    cache.outlines = std::move(outlines);
    return true;
}

// Whether floors came or went since the ground was last built (render thread).
bool g_groundPending = false;

// The ground group's update callback: the build that RequestOutdoorGroundUpdate put off.
// It runs before the group's quads are traversed, so they are the new ones.
class CPendingGroundUpdate : public osg::NodeCallback {
public:
    void operator()(osg::Node* node, osg::NodeVisitor* visitor) override
    {
        if (g_groundPending)
            UpdateOutdoorGround();
        traverse(node, visitor);
    }
};

} // namespace

void RequestOutdoorGroundUpdate()
{
    CSceneGraph* graph = CSceneGraph::Instance();
    if (!graph || !graph->groundGroup)
        return;
    osg::Group* ground = graph->groundGroup.get();
    if (!dynamic_cast<CPendingGroundUpdate*>(ground->getUpdateCallback()))
        ground->setUpdateCallback(new CPendingGroundUpdate);
    g_groundPending = true;
}

float OutdoorGroundHeight()
{
    return 0.1f - 0.2f;
}

void UpdateOutdoorGround()
{
    g_groundPending = false;
    CSceneGraph* graph = CSceneGraph::Instance();
    if (!graph)
        return;
    osg::Group* ground = graph->groundGroup.get();
    GroundCache& cache = Cache();
    const bool valid = cache.Matches(ground);
    if (!valid)
        cache.quads.clear();
    cache.ground = ground;

    // The working area with every floor outline XOR-ed into it (where two floors overlap
    // there is ground again).
    std::vector<char> buffer;
    bool read = false;
    if (UpdateFloorRegion(cache, valid, CurrentOutlines(*graph))) {
        Region area(Platform::CreateRectRgn(-kAreaHalfExtent, -kAreaHalfExtent, kAreaHalfExtent,
                                            kAreaHalfExtent));
        if (area && XorInto(area.get(), cache.floors.get())) {
            const DWORD size = Platform::GetRegionData(area.get(), 0, nullptr);
            if (size >= sizeof(RGNDATAHEADER)) {
                buffer.resize(size);
                read = Platform::GetRegionData(area.get(), size,
                                               reinterpret_cast<RGNDATA*>(buffer.data())) != 0;
            }
        }
    }
    ground->removeChildren(0, ground->getNumChildren());
    // Quads of the last build by rectangle, for those that stay.
    std::vector<std::pair<RECT, osg::ref_ptr<osg::Geode>>> old = std::move(cache.quads);
    cache.quads.clear();
    if (!read) {
        cache.floors.reset(); // the ground stays empty; the next build starts afresh
        return;
    }
    std::sort(old.begin(), old.end(),
              [](const auto& a, const auto& b) { return RectLess(a.first, b.first); });

    const auto* data = reinterpret_cast<const RGNDATA*>(buffer.data());
    const auto* rects = reinterpret_cast<const RECT*>(data->Buffer);
    const float z = OutdoorGroundHeight();
    cache.quads.reserve(data->rdh.nCount);
    for (DWORD i = 0; i < data->rdh.nCount; ++i) {
        const RECT& rect = rects[i];
        auto kept = std::lower_bound(
            old.begin(), old.end(), rect,
            [](const auto& entry, const RECT& r) { return RectLess(entry.first, r); });
        osg::ref_ptr<osg::Geode> quad;
        if (kept != old.end() && !RectLess(rect, kept->first) && kept->second)
            quad = std::move(kept->second); // moved out: a duplicate rectangle gets its own
        else
            quad = GroundQuad(rect, z);
        ground->addChild(quad.get());
        cache.quads.emplace_back(rect, std::move(quad));
    }

    osg::ref_ptr<osg::Material> material = new osg::Material;
    material->setColorMode(osg::Material::AMBIENT_AND_DIFFUSE);
    material->setDiffuse(osg::Material::FRONT_AND_BACK, SceneBackgroundColor);
    osg::StateSet* state = ground->getOrCreateStateSet();
    state->setMode(GL_LIGHTING, osg::StateAttribute::OFF | osg::StateAttribute::OVERRIDE);
    state->setAttribute(material.get(), osg::StateAttribute::ON);
}

} // namespace RENDERENGINE
