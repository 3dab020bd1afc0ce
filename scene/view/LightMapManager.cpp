/*
 * Lights the design in two ways: five scene lights are placed around the camera or dimmed, and the
 * lamps' light is computed on the CPU into small pictures laid over walls, floors and ceilings.
 * Update first gives the lamps their world position and room, then walks the wall and floor groups
 * and sends the faces through ApplyLightMap, which fills the one shared buffer and hands the
 * result to the face as a texture. Rooms are matched purely by index in the floor group, so
 * FindRoomAt and the floor loop must count the same children.
 */
#include "scene/view/LightMapManager.h"

#include <new>

#include <osg/Image>
#include <osg/MatrixTransform>
#include <osg/Texture2D>
#include <osgUtil/IntersectionVisitor>
#include <osgUtil/LineSegmentIntersector>

#include "platform/Diagnostics.h"
#include "scene/furniture/LightInDoorObject.h"
#include "scene/objects/GeometryMath.h"
#include "scene/rooms/Floor.h"
#include "scene/view/SceneGraph.h"
#include "scene/walls/Wall.h"
#include "scene/objects/SceneChanges.h"

namespace RENDERENGINE {
namespace {

constexpr int kMapSize = CLightMapBuffer::kSize;
// Three bytes per texel, red, green and blue, with no padding between rows; the image in
// ApplyLightMap is described to match.
constexpr std::size_t kMapBytes = kMapSize * kMapSize * 3;

// The scene's groups hold transforms, and the object itself is the transform's first child. Null
// comes back when the node is no transform, has no child or holds another type. `transform` is
// written even then and may be null, so callers test the returned object first; a non-null object
// implies a non-null transform.
template <class Object> Object* FirstChildOf(osg::Node* node, osg::MatrixTransform** transform)
{
    auto* own = dynamic_cast<osg::MatrixTransform*>(node);
    if (transform)
        *transform = own;
    return own && own->getNumChildren() > 0 ? dynamic_cast<Object*>(own->getChild(0)) : nullptr;
}

void SetLight(CSceneGraph& graph, int index, const osg::Vec3d& position, float grey)
{
    osg::Light* light = graph.lights[index]->getLight();
    // The fourth component 1 makes the light positional; with 0 the vector would be taken as a
    // direction.
    light->setPosition(osg::Vec4(osg::Vec3(position), 1.0f));
    light->setDiffuse(osg::Vec4(grey, grey, grey, 1.0f));
}

// Modes set on the root reach the whole scene below it. The GL light constants are consecutive, so
// adding i names lights 0 to 4.
void SwitchOnFiveLights(CSceneGraph& graph)
{
    osg::StateSet* root = graph.getOrCreateStateSet();
    for (int i = 0; i < 5; ++i)
        root->setMode(GL_LIGHT0 + i, osg::StateAttribute::ON);
}

} // namespace

CLightMapManager* CLightMapManager::Instance()
{
    static CLightMapManager s_manager;
    return &s_manager;
}

void CLightMapManager::Update()
{
    CSceneGraph* graph = CSceneGraph::Instance();
    if (!graph) {
        m_updateFlag = 0;
        return;
    }
    // The removal walks over all walls and floors run only when the flag reports a change, so a
    // design without lamps costs next to nothing per update.
    if (graph->lightGroup->getNumChildren() == 0) {
        if (m_updateFlag != 0) {
            RemoveWallLightMaps();
            RemoveFloorLightMaps();
        }
        m_updateFlag = 0;
        return;
    }
    // Must come before any face is lit: the lamp group goes to the buffer as it stands, and the
    // lamps would otherwise carry positions and rooms from before the last move.
    PlaceLamps();
    osg::Group& walls = *graph->wallGroup;
    for (unsigned i = 0; i < walls.getNumChildren(); ++i) {
        osg::MatrixTransform* transform = nullptr;
        CWall* wall = FirstChildOf<CWall>(walls.getChild(i), &transform);
        if (!wall)
            continue;
        for (unsigned d = 0; d < wall->getNumDrawables(); ++d)
            if (auto* face = dynamic_cast<CWallSurface*>(wall->getDrawable(d));
                face && face->kind == 0)
                UpdateWallFaceLightMap(face, transform->getMatrix());
    }
    osg::Group& floors = *graph->floorGroup;
    // The loop index doubles as the room number, so a skipped child still uses up its number. This
    // keeps the numbering equal to the child index that FindRoomAt returns.
    for (unsigned i = 0; i < floors.getNumChildren(); ++i) {
        CFloor* floor = FirstChildOf<CFloor>(floors.getChild(i), nullptr);
        if (!floor || floor->getNumDrawables() == 0)
            continue;
        UpdateFloorFaceLightMap(floor->GetFloorSurface(), static_cast<int>(i));
        UpdateCeilingFaceLightMap(floor->GetRoofSurface(), static_cast<int>(i));
    }
    m_updateFlag = 0;
}

void CLightMapManager::SetupHeadLights(const osg::Matrixd& viewMatrix)
{
    CSceneGraph* graph = CSceneGraph::Instance();
    if (!graph)
        return;
    SwitchOnFiveLights(*graph);
    osg::Vec3d eye, centre, up;
    // With a look distance of 1 the centre lies one unit in front of the eye, so eye minus centre
    // points backwards out of the view.
    viewMatrix.getLookAt(eye, centre, up, 1.0);
    osg::Vec3d back = eye - centre;
    back.normalize();
    // For a camera at the origin looking along -Z with +Y up, back is (0, 0, 1), side is (-1, 0,
    // 0) and up2 is (0, 1, 0). Light 0 then stands at (0, 0, 80) and light 1 at (-10000, 0, -1).
    // Taking up2 from the other two keeps the three axes perpendicular.
    osg::Vec3d side = back ^ up;
    side.normalize();
    osg::Vec3d up2 = side ^ back;
    up2.normalize();
    SetLight(*graph, 0, eye + back * 80.0, 0.5f);
    SetLight(*graph, 1, centre + side * 10000.0, 0.25f);
    SetLight(*graph, 2, centre - side * 10000.0, 0.25f);
    SetLight(*graph, 3, centre + up2 * 10000.0, 0.2f);
    SetLight(*graph, 4, centre - up2 * 10000.0, 0.2f);
}

void CLightMapManager::SetupDimLights()
{
    CSceneGraph* graph = CSceneGraph::Instance();
    if (!graph)
        return;
    SwitchOnFiveLights(*graph);
    // Positions are left alone. SetupHeadLights writes both position and colour on every call, so
    // going back to the rig needs no reset.
    for (int i = 0; i < 5; ++i)
        graph->lights[i]->getLight()->setDiffuse(osg::Vec4(0.2f, 0.2f, 0.2f, 1.0f));
}

int CLightMapManager::FindRoomAt(float x, float y) const
{
    CSceneGraph* graph = CSceneGraph::Instance();
    if (!graph)
        return -1;
    // The segment runs downwards, and hits are sorted from its start, so the first one is the
    // highest surface at or below z = 10. Anything above that height is not seen.
    osg::ref_ptr<osgUtil::LineSegmentIntersector> probe =
        new osgUtil::LineSegmentIntersector(osg::Vec3d(x, y, 10.0), osg::Vec3d(x, y, -10.0));
    osgUtil::IntersectionVisitor visitor(probe.get());
    graph->floorGroup->accept(visitor);
    if (!probe->containsIntersections())
        return -1;
    const osg::NodePath& path = probe->getFirstIntersection().nodePath;
    // The path starts at the floor group and leads down to what was hit. It is searched from the
    // deep end for the floor, whose parent is the transform that the group counts. Stopping before
    // index 0 guarantees that the parent entry exists.
    for (std::size_t i = path.size(); i-- > 1;) {
        if (!dynamic_cast<const CFloor*>(path[i]))
            continue;
        const unsigned index = graph->floorGroup->getChildIndex(path[i - 1]);
        // getChildIndex answers with the number of children when the node is not among them, which
        // becomes -1 here.
        return index < graph->floorGroup->getNumChildren() ? static_cast<int>(index) : -1;
    }
    return -1;
}

void CLightMapManager::PlaceLamps()
{
    CSceneGraph* graph = CSceneGraph::Instance();
    if (!graph)
        return;
    osg::Group& lamps = *graph->lightGroup;
    for (unsigned i = 0; i < lamps.getNumChildren(); ++i) {
        osg::MatrixTransform* transform = nullptr;
        CLightInDoorObject* lamp = FirstChildOf<CLightInDoorObject>(lamps.getChild(i), &transform);
        if (!lamp)
            continue;
        const osg::Matrixd& matrix = transform->getMatrix();
        lamp->worldPosition = lamp->position * matrix;
        // A direction must not pick up the transform's translation, so the moved origin is
        // subtracted from the moved direction. With a shift of (100, 50, 0), direction (0, 0, -1)
        // gives (100, 50, -1) - (100, 50, 0) = (0, 0, -1). Normalising afterwards removes any
        // scale.
        osg::Vec3f direction = lamp->direction * matrix - osg::Vec3f(0.0f, 0.0f, 0.0f) * matrix;
        direction.normalize();
        lamp->worldDirection = direction;
        const int room = FindRoomAt(lamp->worldPosition.x(), lamp->worldPosition.y());
        if (room >= 0)
            lamp->roomIndex = room;
    }
}

int CLightMapManager::FindRoomOfWallFace(const osg::Vec3f corners[4],
                                         const osg::Matrixd& wallMatrix, bool negativeSide) const
{
    // Corners 0 and 2 are diagonally opposite, so their mean is the middle of the face. The offset
    // is applied in the wall's own frame, before the matrix, and so turns with the wall: corners
    // at y = -10 are probed from y = -15.
    osg::Vec3f centre = (corners[0] + corners[2]) / 2.0f;
    centre.y() += negativeSide ? -5.0f : 5.0f;
    const osg::Vec3f world = centre * wallMatrix;
    return FindRoomAt(world.x(), world.y());
}

void CLightMapManager::ApplyLightMap(CSurface* face, const osg::Vec3f quad[4],
                                     const osg::Vec3f& normal, int room, osg::Vec2Array* coords,
                                     bool lighting)
{
    // Counted ahead of the early returns, so an attempt that leaves the face unchanged is noted as
    // well. The inset's kept picture is compared by this change count.
    RENDERENGINE::NoteSceneChange();
    CSceneGraph* graph = CSceneGraph::Instance();
    if (!graph)
        return;
    // The nothrow form yields null on failure, which lets the face keep its present map instead of
    // ending the update with an exception. Until setImage takes them over, the bytes belong to
    // this function and each early return must free them.
    auto* bytes = new (std::nothrow) unsigned char[kMapBytes];
    if (!bytes) {
        Platform::Diag(" out of memory.");
        return;
    }
    m_buffer.Resize(kMapSize, kMapSize);
    if (!m_buffer.Generate(normal, room, quad, graph->lightGroup.get(),
                           osg::Vec3f(0.0f, 0.0f, 0.0f))) {
        delete[] bytes;
        return;
    }
    m_buffer.ToRGB(bytes);
    osg::ref_ptr<osg::Image> image = new osg::Image;
    // USE_NEW_DELETE passes ownership to the image, which releases the bytes with delete[],
    // matching the array new above. The final 1 is the row alignment: rows follow each other
    // without padding.
    image->setImage(kMapSize, kMapSize, 1, GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, bytes,
                    osg::Image::USE_NEW_DELETE, 1);

    // Each face keeps its own texture and gets a new picture in it.
    osg::ref_ptr<osg::Texture2D> texture = face->GetLightMap();
    if (!texture)
        texture = new osg::Texture2D;
    texture->setImage(image.get());
    texture->setFilter(osg::Texture::MIN_FILTER, osg::Texture::LINEAR_MIPMAP_LINEAR);
    // A mipmap filter is no magnification filter (GL refuses it and keeps linear).
    texture->setFilter(osg::Texture::MAG_FILTER, osg::Texture::LINEAR);
    // At coordinates 0 and 1 linear filtering reaches past the map's rim. Clamping to the edge
    // holds it on the outermost texels, where a repeating map would blend in the opposite side.
    texture->setWrap(osg::Texture::WRAP_S, osg::Texture::CLAMP_TO_EDGE);
    texture->setWrap(osg::Texture::WRAP_T, osg::Texture::CLAMP_TO_EDGE);
    // Bound per vertex, so `coords` needs one entry for every vertex of the face; both callers
    // size it from the vertex array.
    face->setTexCoordArray(1, coords, osg::Array::BIND_PER_VERTEX);
    face->SetLightMap(texture.get(), lighting);
}

void CLightMapManager::UpdateWallFaceLightMap(CWallSurface* face, const osg::Matrixd& wallMatrix)
{
    const auto* vertices = face ? dynamic_cast<const osg::Vec3Array*>(face->getVertexArray())
                                : nullptr;
    if (!vertices || vertices->size() < 4)
        return;
    // The first four vertices are taken as the corners in running order. The coordinates below
    // follow the same order, with vertex 0 left at its initial (0, 0).
    const osg::Vec3f local[4] = {(*vertices)[0], (*vertices)[1], (*vertices)[2], (*vertices)[3]};
    osg::Vec3f quad[4];
    for (int i = 0; i < 4; ++i)
        quad[i] = local[i] * wallMatrix;
    // Moves the tip of the normal and subtracts the moved corner, which drops the wall's
    // translation as PlaceLamps does for directions.
    osg::Vec3f normal = (local[0] + face->GetNormal()) * wallMatrix - quad[0];
    normal.normalize();
    // The sign of the first corner's local y tells which side of the wall the face is on; y = 0
    // counts as the positive side.
    const int room = FindRoomOfWallFace(local, wallMatrix, local[0].y() < 0.0f);
    if (room < 0)
        return;
    osg::ref_ptr<osg::Vec2Array> coords = new osg::Vec2Array(vertices->size());
    (*coords)[1].set(1.0f, 0.0f);
    (*coords)[2].set(1.0f, 1.0f);
    (*coords)[3].set(0.0f, 1.0f);
    ApplyLightMap(face, quad, normal, room, coords.get(), true);
}

void CLightMapManager::UpdateHorizontalFaceLightMap(CFloorSurface* face, const osg::Vec3f& normal,
                                                    int room)
{
    const auto* vertices = face ? dynamic_cast<const osg::Vec3Array*>(face->getVertexArray())
                                : nullptr;
    if (!vertices || vertices->empty())
        return;
    osg::Vec3f min, max;
    GeometryMath::GetArrayMinMax(*vertices, min, max);
    // The map covers the bounding rectangle of the outline, not its exact shape, at the lowest z.
    // The corners run from the minimum along x first, so they agree with the texture coordinates
    // (0, 0), (1, 0), (1, 1), (0, 1).
    const osg::Vec3f quad[4] = {{min.x(), min.y(), min.z()},
                                {max.x(), min.y(), min.z()},
                                {max.x(), max.y(), min.z()},
                                {min.x(), max.y(), min.z()}};
    // A face without extent along x or y maps that way to 0.
    const float width = max.x() - min.x(), depth = max.y() - min.y();
    osg::ref_ptr<osg::Vec2Array> coords = new osg::Vec2Array;
    coords->reserve(vertices->size());
    // Each vertex gets its relative place in the rectangle: with x from 100 to 500, a vertex at x
    // = 200 gets (200 - 100) / 400 = 0.25.
    for (const osg::Vec3f& v : *vertices)
        coords->push_back(osg::Vec2f(width > 0.0f ? (v.x() - min.x()) / width : 0.0f,
                                     depth > 0.0f ? (v.y() - min.y()) / depth : 0.0f));
    ApplyLightMap(face, quad, normal, room, coords.get(), false);
}

void CLightMapManager::UpdateFloorFaceLightMap(CFloorSurface* face, int room)
{
    UpdateHorizontalFaceLightMap(face, osg::Vec3f(0.0f, 0.0f, 1.0f), room);
}

void CLightMapManager::UpdateCeilingFaceLightMap(CFloorSurface* face, int room)
{
    // The ceiling is lit from below, so its normal points down into the room.
    UpdateHorizontalFaceLightMap(face, osg::Vec3f(0.0f, 0.0f, -1.0f), room);
}

void CLightMapManager::RemoveWallLightMaps()
{
    CSceneGraph* graph = CSceneGraph::Instance();
    if (!graph)
        return;
    osg::Group& walls = *graph->wallGroup;
    for (unsigned i = 0; i < walls.getNumChildren(); ++i) {
        CWall* wall = FirstChildOf<CWall>(walls.getChild(i), nullptr);
        if (!wall)
            continue;
        for (unsigned d = 0; d < wall->getNumDrawables(); ++d)
            if (auto* face = dynamic_cast<CWallSurface*>(wall->getDrawable(d));
                face && face->kind == 0)
                face->SetLightMapOn(false);
    }
}

void CLightMapManager::RemoveFloorLightMaps()
{
    CSceneGraph* graph = CSceneGraph::Instance();
    if (!graph)
        return;
    osg::Group& floors = *graph->floorGroup;
    for (unsigned i = 0; i < floors.getNumChildren(); ++i) {
        CFloor* floor = FirstChildOf<CFloor>(floors.getChild(i), nullptr);
        if (!floor || floor->getNumDrawables() == 0)
            continue;
        // Either surface may be null and is then passed over; the update path tolerates the same
        // through the null test in UpdateHorizontalFaceLightMap.
        for (CFloorSurface* face : {floor->GetFloorSurface(), floor->GetRoofSurface()})
            if (face)
                face->SetLightMapOn(false);
    }
}

} // namespace RENDERENGINE
