#include "tools/rooms/DrawFloor.h"

#include <algorithm>
#include <memory>

#include <osg/LineSegment>
#include <osg/LineWidth>
#include <osg/MatrixTransform>
#include <osg/Plane>

#include "platform/Window.h"
#include "scene/records/DesignState.h"
#include "scene/rooms/Floor.h"
#include "scene/rooms/FloorGenerator.h"
#include "scene/objects/GeometryMath.h"
#include "scene/links/InViewLink.h"
#include "scene/records/ObjInfo.h"
#include "scene/records/RollBackList.h"
#include "scene/rooms/RoomNameRequest.h"
#include "scene/surroundings/OutdoorGround.h"
#include "scene/view/SceneGraph.h"
#include "scene/view/SceneRenderer.h"
#include "scene/links/ShellMessages.h"
#include "scene/walls/Wall.h"
#include "scene/walls/WallSettings.h"
#include "scene/links/WebClientLink.h"
#include "tools/framework/CursorManager.h"
#include "tools/framework/DesignOperationManager.h"
#include "tools/walls/DrawWall.h"
#include "tools/placement/PickSceneObject.h"
#include "tools/placement/PushObjectOutOfWalls.h"
#include "tools/placement/RebuildPlanViewSymbols.h"
#include "tools/framework/ToolScene.h"

namespace DWELLIX {

using RENDERENGINE::CFloor;

namespace {

// Step codes of the undo records (ROLL_BACK::OperateObj).
constexpr int kStepAdded = 0;
constexpr int kStepName = 2;
constexpr int kStepParts = 5;

// Where the pick line under window point (x, y) meets the ground plane z = 0; false when
// the renderer gives no line.
bool GroundPointAt(float x, float y, osg::Vec3f& ground)
{
    RENDERENGINE::CSceneRenderer* renderer = Renderer();
    osg::Vec3 nearPoint, farPoint;
    if (!renderer || !renderer->ScreenToWorld(x, y, nearPoint, farPoint))
        return false;
    osg::ref_ptr<osg::LineSegment> line = new osg::LineSegment(nearPoint, farPoint);
    ground = GeometryMath::IntersectLineWithPlane(osg::Plane(0.0, 0.0, 1.0, 0.0), *line);
    return true;
}

} // namespace

CDrawFloor::CDrawFloor() : m_preview(new osg::Geometry), m_previewGeode(new osg::Geode)
{
    m_preview->setDataVariance(osg::Object::DYNAMIC);
    m_preview->setUseDisplayList(false);
    m_preview->setUseVertexBufferObjects(true);
    m_preview->setVertexArray(new osg::Vec3Array);
    m_preview->addPrimitiveSet(new osg::DrawArrays(GL_LINE_LOOP, 0, 0));
    osg::ref_ptr<osg::Vec3Array> normals = new osg::Vec3Array;
    normals->push_back(osg::Vec3f(0.0f, 0.0f, 1.0f));
    m_preview->setNormalArray(normals.get(), osg::Array::BIND_OVERALL);
    osg::ref_ptr<osg::Vec4Array> colours = new osg::Vec4Array;
    colours->push_back(GetMagentaColor());
    m_preview->setColorArray(colours.get(), osg::Array::BIND_OVERALL);
    m_preview->getOrCreateStateSet()->setAttributeAndModes(new osg::LineWidth(6.0f));

    m_previewGeode->setDataVariance(osg::Object::DYNAMIC);
    m_previewGeode->addDrawable(m_preview.get());
    if (RENDERENGINE::CSceneGraph* graph = RENDERENGINE::CSceneGraph::Instance())
        graph->toolDrawingGroup->addChild(m_previewGeode.get());
}

CDrawFloor::~CDrawFloor()
{
    // The tool goes with the manager at shut-down; a scene graph that outlives it (a new
    // manager on the same graph) must not keep showing its last outline.
    while (m_previewGeode->getNumParents() > 0)
        m_previewGeode->getParent(0)->removeChild(m_previewGeode.get());
}

bool CDrawFloor::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    using Event = osgGA::GUIEventAdapter;
    if (ea.getHandled())
        return true;
    if (!DesignOperation::handle(ea, aa))
        return false;
    // The tool works only in the plan view; other handlers see everything else.
    if (Renderer()->GetViewMode() != 2)
        return false;

    const float x = static_cast<float>(static_cast<int>(ea.getX()));
    const float y = static_cast<float>(static_cast<int>(ea.getY()));
    switch (ea.getEventType()) {
    case Event::MOVE: {
        // Over a wall the last outline stays: the pointer is crossing from room to room.
        if (IsWallUnderMouse(x, y))
            return false;
        if (!GroundPointAt(x, y, m_groundPoint))
            return false;
        PreviewRoom(m_groundPoint);
        return true;
    }
    case Event::RELEASE:
        if (ea.getButton() == Event::LEFT_MOUSE_BUTTON) {
            osg::Vec3f ground;
            if (!GroundPointAt(x, y, ground))
                return false;
            m_groundPoint = ground;
            return BuildOrRenameRoom(x, y, ground);
        }
        if (ea.getButton() == Event::RIGHT_MOUSE_BUTTON) {
            RENDERENGINE::InViewLink().ShowContextMenu(0, ea.getX(), ea.getY());
            return true;
        }
        return false;
    case Event::KEYDOWN:
        if (ea.getKey() == Event::KEY_Escape) {
            Cancel();
            return true;
        }
        return false;
    default: return false; // presses included: the click counts at its release
    }
}

void CDrawFloor::Reset()
{
    m_groundPoint = osg::Vec3f();
    ClearPreview();
}

void CDrawFloor::PreviewRoom(const osg::Vec3f& point)
{
    auto* vertices = static_cast<osg::Vec3Array*>(m_preview->getVertexArray());
    vertices->clear();
    CFloorGenerator generator;
    if (!generator.DetectFloor(point, *vertices)) {
        ClearPreview();
        return;
    }
    // Above the walls, so the outline shows over their tops in the plan view.
    for (osg::Vec3f& vertex : *vertices)
        vertex.z() = 1.2f * g_wallHeight;
    vertices->dirty();
    m_preview->setPrimitiveSet(
        0, new osg::DrawArrays(GL_LINE_LOOP, 0, static_cast<GLsizei>(vertices->size())));
    m_preview->dirtyBound();
}

void CDrawFloor::ClearPreview()
{
    auto* vertices = static_cast<osg::Vec3Array*>(m_preview->getVertexArray());
    vertices->clear();
    vertices->dirty();
    m_preview->setPrimitiveSet(0, new osg::DrawArrays(GL_POLYGON, 0, 0));
    m_preview->dirtyBound();
}

CFloor* CDrawFloor::FindFloorUnderMouse(float x, float y) const
{
    osg::Group* root = ObjectRoot();
    if (!root)
        return nullptr;
    osg::ref_ptr<osg::LineSegment> segment = new osg::LineSegment;
    MakePickSegment(x, y, *segment);
    HitList hits;
    Hit hit;
    if (!IntersectLineSegment(*segment, root, hits) || !GetFirstFloorHit(hits, hit))
        return nullptr;
    return dynamic_cast<CFloor*>(GetHitGeode(hit));
}

bool CDrawFloor::IsWallUnderMouse(float x, float y) const
{
    osg::Group* root = ObjectRoot();
    Hit hit;
    return root && PickSceneObjectAtMouse(x, y, hit, root) &&
           dynamic_cast<RENDERENGINE::CWall*>(GetHitGeode(hit)) != nullptr;
}

std::vector<std::string> CDrawFloor::CollectRoomNames()
{
    std::vector<std::string> names;
    RENDERENGINE::CSceneGraph* graph = RENDERENGINE::CSceneGraph::Instance();
    if (!graph)
        return names;
    for (unsigned int i = 0; i < graph->floorGroup->getNumChildren(); ++i) {
        osg::Group* child = graph->floorGroup->getChild(i)->asGroup();
        if (!child || child->getNumChildren() == 0)
            continue;
        if (const auto* floor = dynamic_cast<const CFloor*>(child->getChild(0)))
            names.push_back(floor->GetName());
    }
    return names;
}

std::string CDrawFloor::StorableRoomName(const std::string& typed)
{
    // ':' joins the design string's tokens, ';' and '&' end a token's parts, '#' ends
    // the room name in the floor name string. In GBK none of them is a trail byte.
    std::string stored = MakeRecordName(typed);
    std::replace(stored.begin(), stored.end(), '#', '_');
    return stored;
}

bool CDrawFloor::RequestRoomName(const std::vector<std::string>& namesInUse, std::string& chosen)
{
    // The window that hosts the 3D view is the main frame; it is the cursor set's host.
    // Only a window of this process may be asked: the request travels as a pointer.
    CCursorManager* cursors = CCursorManager::Instance();
    HWND frame = cursors ? cursors->HostWindow() : nullptr;
    if (!frame)
        return false;
    RoomNameRequest request;
    request.namesInUse = namesInUse;
    int result = 0;
    Platform::SendMessage(frame, WM_APP_ASK_ROOM_NAME, reinterpret_cast<WPARAM>(&request),
                          reinterpret_cast<LPARAM>(&result));
    if (result != 1)
        return false;
    chosen = StorableRoomName(request.chosenName);
    return true;
}

bool CDrawFloor::BuildOrRenameRoom(float x, float y, const osg::Vec3f& ground)
{
    osg::ref_ptr<osg::Vec3Array> outline = new osg::Vec3Array;
    CFloorGenerator generator;
    if (!generator.DetectFloor(ground, *outline))
        return false;

    std::string name;
    if (!RequestRoomName(CollectRoomNames(), name))
        return true; // cancelled: nothing changes

    if (CFloor* floor = FindFloorUnderMouse(x, y))
        RenameRoom(floor, name, ground);
    else
        CreateRoom(name, ground);
    g_designModified = true;
    return true;
}

void CDrawFloor::RenameRoom(CFloor* floor, const std::string& name, const osg::Vec3f& ground)
{
    RENDERENGINE::WebClientLink().AddTextRecord("修改房间", "名称", -1, "成功");
    ObjInfo before;
    floor->GetObjInfo(before);
    floor->SetNameString(name);
    floor->seedPoint = ground; // the label moves to the click
    RebuildRoomAreaLabels();
    ObjInfo after;
    floor->GetObjInfo(after);
    // The name step alone would give back only the name: the seed point, and with it the
    // label's place, travels as part 0's centre in the parts step, to undo, redo and the
    // partners alike. The parts themselves are unchanged.
    ROLL_BACK::CRollBackList::Instance()->Push(std::make_unique<ROLL_BACK::OperateObj>(
        std::vector<ObjInfo>{before, before}, std::vector<ObjInfo>{after, after},
        std::vector<int>{kStepName, kStepParts}));
}

void CDrawFloor::CreateRoom(const std::string& name, const osg::Vec3f& ground)
{
    RENDERENGINE::CSceneGraph* graph = RENDERENGINE::CSceneGraph::Instance();
    if (!graph)
        return;
    RENDERENGINE::WebClientLink().AddTextRecord("生成", "地板", -1, "成功");
    osg::ref_ptr<CFloor> floor = new CFloor;
    floor->seedPoint = ground;
    // The floor finds its own outline around the seed point.
    floor->GenerateFloorAndRoofDrawable(nullptr);
    floor->SetNameString(name);
    if (!floor->valid)
        return; // the floor has written its diagnostic; nothing to add or record

    osg::ref_ptr<osg::MatrixTransform> transform = new osg::MatrixTransform;
    transform->addChild(floor.get());
    graph->floorGroup->addChild(transform.get());
    RENDERENGINE::UpdateOutdoorGround();
    RebuildRoomAreaLabels();
    std::vector<ObjInfo> added;
    AppendObjInfo(floor.get(), added);
    ROLL_BACK::CRollBackList::Instance()->Push(std::make_unique<ROLL_BACK::OperateObj>(
        added, std::vector<ObjInfo>{ObjInfo()}, std::vector<int>{kStepAdded}));
}

} // namespace DWELLIX
