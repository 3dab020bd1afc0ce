/*
 * Draws the plan view's aids from the live scene: line symbols for doors and windows, and a name
 * and area label for each room with a usable outline. Each sort has its own geode in the plan-aid
 * group and is rebuilt as a whole, never object by object. Doors and windows share one routine
 * that reuses geometries and refills them, while labels are thrown away and made again. The
 * rebuild by kind acts in view mode 2 alone; the other entry points rebuild in whatever view is
 * current.
 */
#include "tools/placement/RebuildPlanViewSymbols.h"

#include <vector>

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/LineWidth>
#include <osg/MatrixTransform>
#include <osgText/Text>

#include "platform/Text.h"
#include "scene/objects/ColorPalette.h"
#include "scene/objects/ComputeAABBVisitor.h"
#include "scene/rooms/Floor.h"
#include "scene/objects/GeometryMath.h"
#include "scene/furniture/InDoorObject.h"
#include "scene/objects/SceneObject.h"
#include "scene/view/SceneGraph.h"
#include "scene/view/SceneRenderer.h"
#include "scene/objects/UnitManager.h"
#include "scene/walls/WallSettings.h"
#include "tools/framework/DesignOperationManager.h"
#include "tools/framework/GbkToWString.h"

namespace DWELLIX {
namespace {

constexpr float kSymbolHeight = 150.0f;
// Child positions in the plan-aid group. The code that fills the group must keep this order, or
// symbols land in the wrong geode.
constexpr unsigned kDoorGeode = 0, kWindowGeode = 1, kLabelGeode = 2;

osg::Geode* PlanAidGeode(unsigned index)
{
    RENDERENGINE::CSceneGraph* graph = RENDERENGINE::CSceneGraph::Instance();
    if (!graph || !graph->planAidGroup || index >= graph->planAidGroup->getNumChildren())
        return nullptr;
    return graph->planAidGroup->getChild(index)->asGeode();
}

// The scene objects of type T standing as child 0 of a transform in `group`, in group
// order, with their transforms.
template <typename T>
std::vector<std::pair<T*, osg::MatrixTransform*>> ObjectsOf(osg::Group* group, int kind)
{
    // The pairs hold plain pointers into the scene graph, so the list is good only until the group
    // changes.
    std::vector<std::pair<T*, osg::MatrixTransform*>> found;
    if (!group)
        return found;
    for (unsigned i = 0; i < group->getNumChildren(); ++i) {
        auto* transform = dynamic_cast<osg::MatrixTransform*>(group->getChild(i));
        if (!transform || transform->getNumChildren() == 0)
            continue;
        auto* object = dynamic_cast<T*>(transform->getChild(0));
        // A negative kind accepts each object of type T.
        if (object && (kind < 0 || object->GetKind() == kind))
            found.emplace_back(object, transform);
    }
    return found;
}

osg::ref_ptr<osg::Geometry> MakeSymbolGeometry(const osg::Vec4& colour)
{
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    geometry->setDataVariance(osg::Object::DYNAMIC);
    geometry->setVertexArray(new osg::Vec3Array);
    osg::ref_ptr<osg::Vec3Array> normals = new osg::Vec3Array;
    normals->push_back(osg::Vec3(0.0f, 0.0f, 1.0f));
    // One normal and one colour serve the whole geometry, so the number of vertices can change at
    // each rebuild without touching these arrays.
    geometry->setNormalArray(normals.get(), osg::Array::BIND_OVERALL);
    osg::ref_ptr<osg::Vec4Array> colours = new osg::Vec4Array;
    colours->push_back(colour);
    geometry->setColorArray(colours.get(), osg::Array::BIND_OVERALL);
    geometry->getOrCreateStateSet()->setAttributeAndModes(new osg::LineWidth(2.0f));
    return geometry;
}

// Doors (kind 7) or windows (kind 8) into their geode.
void RebuildOpeningSymbols(int kind, unsigned geodeIndex, const osg::Vec4& colour)
{
    RENDERENGINE::CSceneGraph* graph = RENDERENGINE::CSceneGraph::Instance();
    osg::Geode* geode = PlanAidGeode(geodeIndex);
    if (!graph || !geode)
        return;
    const auto openings = ObjectsOf<RENDERENGINE::CInDoorObject>(graph->furnitureGroup.get(), kind);
    // Matches the number of geometries to the openings: with 2 present and 4 openings two are
    // added, with 5 present and 3 openings the first two go. Which ones go makes no difference,
    // since those left are refilled below and share one colour.
    while (geode->getNumDrawables() < openings.size())
        geode->addDrawable(MakeSymbolGeometry(colour).get());
    if (geode->getNumDrawables() > openings.size())
        geode->removeDrawables(0, geode->getNumDrawables() - openings.size());

    for (std::size_t i = 0; i < openings.size(); ++i) {
        RENDERENGINE::CInDoorObject* object = openings[i].first;
        object->ClearLabels();
        RENDERENGINE::ComputeAABBVisitor visitor;
        object->accept(visitor);
        const osg::BoundingBox& b = visitor.getBoundingBox();
        const osg::Matrix m = openings[i].second->getMatrix();
        osg::ref_ptr<osg::Vec3Array> points = new osg::Vec3Array;
        // Points are given in the object's own frame and then moved by its transform, so the
        // symbol turns with the object. The fixed height is therefore counted from the object's
        // origin.
        auto add = [&](float x, float y) { points->push_back(osg::Vec3(x, y, kSymbolHeight) * m); };
        // An object without extent still uses up its geometry, with no points, so that drawable i
        // keeps belonging to opening i.
        if (b.valid()) {
            if (kind == 7) {
                const float w = b.xMax() - b.xMin();
                add(b.xMin(), b.yMin());
                add(b.xMax(), b.yMin());
                add((b.xMin() + b.xMax()) * 0.8f, (b.yMin() + w) * 0.8f);
                add(b.xMin(), b.yMin() + w);
            } else {
                // One unbroken loop draws two nested rectangles. For a box from y = -10 to 10 the
                // outer one runs from -12 to 12 and the inner one keeps the box's own sides; the
                // last point returns to the first.
                const float e = 2.0f;
                add(b.xMin(), b.yMin() - e);
                add(b.xMax(), b.yMin() - e);
                add(b.xMax(), b.yMax() + e);
                add(b.xMin(), b.yMax() + e);
                add(b.xMin(), b.yMin());
                add(b.xMax(), b.yMin());
                add(b.xMax(), b.yMax());
                add(b.xMin(), b.yMax());
                add(b.xMin(), b.yMin() - e);
            }
        }
        osg::Geometry* geometry = geode->getDrawable(unsigned(i))->asGeometry();
        if (!geometry)
            continue;
        geometry->setVertexArray(points.get());
        // The old primitive set holds the former vertex count, so it is replaced along with the
        // vertices. The bound and the GL objects are then marked stale, or culling and drawing
        // could go on using the old shape.
        geometry->removePrimitiveSet(0, geometry->getNumPrimitiveSets());
        geometry->addPrimitiveSet(new osg::DrawArrays(GL_LINE_LOOP, 0, GLsizei(points->size())));
        geometry->dirtyBound();
        geometry->dirtyGLObjects();
    }
}

} // namespace

void RebuildPlanViewSymbols()
{
    RebuildDoorSymbols();
    RebuildWindowSymbols();
    RebuildRoomAreaLabels();
}

void RebuildPlanViewSymbolsForObject(const RENDERENGINE::CSceneObject* object)
{
    if (object)
        RebuildPlanViewSymbolsForKind(object->GetKind());
}

void RebuildPlanViewSymbolsForKind(int kind)
{
    DesignOperationManager* manager = DesignOperationManager::Instance();
    RENDERENGINE::CSceneRenderer* renderer = manager ? manager->GetRenderer() : nullptr;
    // Outside the plan view the request is dropped, not queued, so symbols can be out of date
    // until a full rebuild.
    if (!renderer || renderer->GetViewMode() != 2)
        return;
    switch (kind) {
    case 7: RebuildDoorSymbols(); break;
    case 8: RebuildWindowSymbols(); break;
    case 14: RebuildRoomAreaLabels(); break;
    default: break;
    }
}

void RebuildDoorSymbols()
{
    RebuildOpeningSymbols(7, kDoorGeode, CColorPalette::GetGreen());
}

void RebuildWindowSymbols()
{
    RebuildOpeningSymbols(8, kWindowGeode, CColorPalette::GetCyan());
}

void RebuildRoomAreaLabels()
{
    RENDERENGINE::CSceneGraph* graph = RENDERENGINE::CSceneGraph::Instance();
    osg::Geode* geode = PlanAidGeode(kLabelGeode);
    if (!graph || !geode)
        return;
    const auto floors = ObjectsOf<RENDERENGINE::CFloor>(graph->floorGroup.get(), -1);
    // Starting empty is simpler here than reuse, because floors skipped below get no label and the
    // counts need not match.
    geode->removeDrawables(0, geode->getNumDrawables());
    for (const auto& [floor, transform] : floors) {
        (void)transform;
        if (floor->getNumDrawables() == 0 || !floor->getDrawable(0)->asGeometry())
            continue;
        // The floor's first drawable supplies the outline: its vertices are read in order as a
        // polygon, so they must stay in outline order.
        const auto* outline = dynamic_cast<const osg::Vec3Array*>(
            floor->getDrawable(0)->asGeometry()->getVertexArray());
        float area = 0.0f;
        if (!outline || !GeometryMath::GetPolygonAreaXY(*outline, area))
            continue;
        char areaText[255];
        // One decimal, always with a point: a value of 12.34 for a room named Study gives the name
        // on the first line and (12.3平米) on the second. Without a name the area stands alone.
        FormatToBuffer(areaText, "(%0.1f平米)", CUnitManager::GetUnitValue(area, 6));
        const std::string roomName = floor->GetName();
        const std::string text =
            roomName.empty() ? std::string(areaText) : roomName + "\n" + areaText;
        osg::ref_ptr<osgText::Text> label = new osgText::Text;
        // With no font path set, the label keeps the text library's default font.
        if (!RENDERENGINE::g_sceneLabelFont.empty())
            label->setFont(Platform::ToFsPath(RENDERENGINE::g_sceneLabelFont));
        label->setCharacterSize(15.0f, 1.0f);
        label->setColor(osg::Vec4(0.0f, 0.0f, 0.0f, 1.0f));
        label->setAxisAlignment(osgText::TextBase::SCREEN);
        label->setAlignment(osgText::TextBase::CENTER_CENTER);
        label->setText(GbkToWString(text).c_str());
        // Placed 5 units above the top of the walls, so that walls do not hide it when seen from
        // above.
        label->setPosition(
            osg::Vec3(floor->seedPoint.x(), floor->seedPoint.y(), g_wallHeight + 5.0f));
        geode->addDrawable(label.get());
    }
}

} // namespace DWELLIX
