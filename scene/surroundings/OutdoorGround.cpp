#include "scene/surroundings/OutdoorGround.h"

#include <vector>

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Material>
#include <osg/MatrixTransform>

#include "platform/Region.h"
#include "scene/rooms/Floor.h"
#include "scene/view/BackgroundColor.h"
#include "scene/view/SceneGraph.h"

namespace RENDERENGINE {
namespace {

// The working area, +-100 m.
const int kAreaHalfExtent = static_cast<int>(5000.0);

// The floor face of a floor-group child that has one: a transform whose first child is a
// floor with drawables.
const CFloorSurface* FloorFaceOf(osg::Node* child)
{
    auto* transform = dynamic_cast<osg::MatrixTransform*>(child);
    if (!transform || transform->getNumChildren() == 0)
        return nullptr;
    auto* floor = dynamic_cast<CFloor*>(transform->getChild(0));
    if (!floor || floor->getNumDrawables() == 0)
        return nullptr;
    const CFloorSurface* face = floor->GetFloorSurface();
    return face && floor->containsDrawable(face) ? face : nullptr;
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

} // namespace

float OutdoorGroundHeight()
{
    return 0.1f - 0.2f;
}

void UpdateOutdoorGround()
{
    CSceneGraph* graph = CSceneGraph::Instance();
    if (!graph)
        return;
    osg::Group* ground = graph->groundGroup.get();
    ground->removeChildren(0, ground->getNumChildren());

    HRGN area = Platform::CreateRectRgn(-kAreaHalfExtent, -kAreaHalfExtent, kAreaHalfExtent,
                                        kAreaHalfExtent);
    HRGN scratch = Platform::CreateRectRgn(-100, -100, 100, 100);
    std::vector<POINT> points;
    for (unsigned i = 0; i < graph->floorGroup->getNumChildren(); ++i) {
        const CFloorSurface* face = FloorFaceOf(graph->floorGroup->getChild(i));
        const auto* vertices =
            face ? dynamic_cast<const osg::Vec3Array*>(face->getVertexArray()) : nullptr;
        if (!vertices)
            continue;
        points.clear();
        for (const osg::Vec3f& v : *vertices) // toward zero; z plays no part
            points.push_back(POINT{static_cast<LONG>(v.x()), static_cast<LONG>(v.y())});
        HRGN outline = Platform::CreatePolygonRgn(points.data(), static_cast<int>(points.size()),
                                                  ALTERNATE);
        if (!outline)
            continue;
        Platform::CombineRgn(scratch, area, outline, RGN_XOR);
        Platform::DeleteObject(outline);
        Platform::CombineRgn(area, scratch, nullptr, RGN_COPY);
    }

    const DWORD size = Platform::GetRegionData(area, 0, nullptr);
    std::vector<char> buffer;
    bool read = false;
    if (size >= sizeof(RGNDATAHEADER)) {
        buffer.resize(size);
        read = Platform::GetRegionData(area, size, reinterpret_cast<RGNDATA*>(buffer.data())) != 0;
    }
    Platform::DeleteObject(scratch);
    Platform::DeleteObject(area);
    if (!read)
        return; // the ground stays empty

    const auto* data = reinterpret_cast<const RGNDATA*>(buffer.data());
    const auto* rects = reinterpret_cast<const RECT*>(data->Buffer);
    const float z = OutdoorGroundHeight();
    for (DWORD i = 0; i < data->rdh.nCount; ++i)
        ground->addChild(GroundQuad(rects[i], z).get());

    osg::ref_ptr<osg::Material> material = new osg::Material;
    material->setColorMode(osg::Material::AMBIENT_AND_DIFFUSE);
    material->setDiffuse(osg::Material::FRONT_AND_BACK, SceneBackgroundColor);
    osg::StateSet* state = ground->getOrCreateStateSet();
    state->setMode(GL_LIGHTING, osg::StateAttribute::OFF | osg::StateAttribute::OVERRIDE);
    state->setAttribute(material.get(), osg::StateAttribute::ON);
}

} // namespace RENDERENGINE
