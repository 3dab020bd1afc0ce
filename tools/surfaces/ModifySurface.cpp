/*
 * Applies a pending item to whatever was clicked: a texture or colour to a wall, floor or ceiling
 * face, or a strip round a room. SetItem stores the item, a left release records the click point,
 * and Execute picks the route from the item type. A colour without a value yet takes a detour:
 * RequestColorDialog asks the main frame, and ApplyChosenColor later finishes the job at the
 * remembered point. The pending record and click point must therefore survive until that answer;
 * Reset drops both. Face changes are recorded as undo steps from the owner's state before and
 * after.
 */
#include "tools/surfaces/ModifySurface.h"

#include <vector>

#include <osg/LineSegment>

#include "platform/Diagnostics.h"
#include "platform/Window.h"
#include "scene/links/InViewLink.h"
#include "scene/links/ShellLink.h"
#include "scene/links/ShellMessages.h"
#include "scene/links/WebClientLink.h"
#include "scene/objects/SceneObject.h"
#include "scene/records/ComPara.h"
#include "scene/records/DesignState.h"
#include "scene/records/RollBackList.h"
#include "scene/records/SceneUpdater.h"
#include "scene/rooms/Floor.h"
#include "scene/view/SceneGraph.h"
#include "scene/walls/Wall.h"
#include "scene/walls/WallSettings.h"
#include "scene/walls/WallSurface.h"
#include "tools/framework/CursorManager.h"
#include "tools/framework/DesignOperationManager.h"
#include "tools/placement/PickSceneObject.h"
#include "tools/selection/SelectObject.h"

namespace DWELLIX {
namespace {

using E = osgGA::GUIEventAdapter;

// 0x00BBGGRR; the colour dialog opens with it.
int g_lastChosenColor = 255;

// Both snapshots must come from the same object, one taken before its parts change and one after.
// The three lists run in parallel with one entry each; the braces make {5} a single element of
// value 5, not five elements.
void PushPartsStep(const ObjInfo& before, const ObjInfo& after)
{
    ROLL_BACK::CRollBackList::Instance()->Push(std::make_unique<ROLL_BACK::OperateObj>(
        std::vector<ObjInfo>{before}, std::vector<ObjInfo>{after}, std::vector<int>{5}));
}

} // namespace

// The value is the plain colour, without the offset of 10 that part codes carry. It lives outside
// the tool object, so Reset does not lose it between items.
int CModifySurface::LastChosenColor()
{
    return g_lastChosenColor;
}

void CModifySurface::SetLastChosenColor(int color)
{
    g_lastChosenColor = color;
}

bool CModifySurface::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    // An event something else has already handled is reported as handled and otherwise ignored, so
    // one click cannot act twice.
    if (ea.getHandled())
        return true;
    if (!DesignOperation::handle(ea, aa))
        return false;
    if (ea.getEventType() == E::RELEASE) {
        if (ea.getButton() == E::LEFT_MOUSE_BUTTON) {
            // With nothing pending, the release ends the tool but returns false, leaving the event
            // open to other handlers.
            if (!m_pending) {
                Cancel();
                return false;
            }
            // Kept in members rather than passed along, because the colour dialog answers long
            // after this event is gone.
            m_clickX = ea.getX();
            m_clickY = ea.getY();
            Execute();
            return true;
        }
        if (ea.getButton() == E::RIGHT_MOUSE_BUTTON) {
            Cancel();
            return true;
        }
        return false;
    }
    if (IsEscapeKeyDown(ea)) {
        Cancel();
        return true;
    }
    return false;
}

void CModifySurface::Reset()
{
    m_pending.reset();
    m_itemType = kItemTexture;
    m_clickX = 0.0f;
    m_clickY = 0.0f;
    m_copyMode = false;
}

// Takes over the item's general fields and four fields of its first part; further parts are
// ignored. Reset runs first and frees the old pending record, so the item must not refer to that
// record. It also clears copy mode, which therefore has to be switched on after this call.
void CModifySurface::SetItem(const ObjInfo& item, int type)
{
    Reset();
    m_pending = std::make_unique<ObjInfo>();
    m_pending->id = item.id;
    m_pending->name = item.name;
    m_pending->kind = item.kind;
    m_pending->position = item.position;
    m_pending->rotation = item.rotation;
    m_pending->scale = item.scale;
    ObjPartInfo part;
    if (!item.parts.empty()) {
        part.materialId = item.parts.front().materialId;
        part.reflection = item.parts.front().reflection;
        part.unitPrice = item.parts.front().unitPrice;
        part.code = item.parts.front().code;
    }
    // Pushed even when the item has no parts, so that later calls to front() have a default part
    // to work on.
    m_pending->parts.push_back(part);
    m_itemType = type;
}

void CModifySurface::Execute()
{
    if (!m_pending || m_pending->parts.empty()) {
        Platform::Diag("CModifySurface::Execute() 没有待用的材质！");
        return;
    }
    switch (m_itemType) {
    case kItemTexture: ApplyMaterialAtPoint(m_clickX, m_clickY, *m_pending); break;
    case kItemColor:
        // Codes from 10 up hold a colour already, offset by 10, and go straight onto the face.
        // Codes up to 9 hold none, so the user is asked.
        if (m_pending->parts.front().code > 9)
            ApplyMaterialAtPoint(m_clickX, m_clickY, *m_pending);
        else
            RequestColorDialog();
        break;
    case kItemTopLine:
    case kItemWaistLine:
    case kItemSkirting:
        ApplyStripAtPoint(m_clickX, m_clickY, m_itemType, m_pending->parts.front());
        break;
    default: break;
    }
    g_designModified = true;
}

// Returns the plain colour of the face under the window point, or -1 when nothing is hit or the
// face has no colour of its own.
int CModifySurface::ColourOfFaceAt(float x, float y)
{
    RENDERENGINE::CSceneGraph* graph = RENDERENGINE::CSceneGraph::Instance();
    Hit hit;
    if (!graph || !PickSceneObjectAtMouse(x, y, hit, graph->objectRoot.get()))
        return -1;
    int code = 0;
    osg::Geode* geode = GetHitGeode(hit);
    if (auto* wall = dynamic_cast<RENDERENGINE::CWall*>(geode)) {
        auto* face = dynamic_cast<RENDERENGINE::CWallSurface*>(hit.drawable.get());
        if (const RENDERENGINE::CSceneObjectPart* part = face ? wall->faceMap.Find(face) : nullptr)
            code = part->code;
    } else if (auto* floor = dynamic_cast<RENDERENGINE::CFloor*>(geode)) {
        // Index 0 is the floor face, 1 the ceiling, 2 anything else hit on the room. The bounds
        // check below covers rooms with fewer records.
        const std::size_t index = hit.drawable.get() == floor->GetFloorSurface()  ? 0
                                  : hit.drawable.get() == floor->GetRoofSurface() ? 1
                                                                                   : 2;
        if (index < floor->partRecords.size())
            code = floor->partRecords[index].code;
    }
    // Undoes the offset: 265 gives 255, and 10 gives 0, which is black and a valid colour. That is
    // why "none" is -1 and callers test for >= 0.
    return code > 9 ? code - 10 : -1;
}

void CModifySurface::RequestColorDialog()
{
    // The main frame hosts the 3D view (it is the cursor set's host). It copies the
    // request before the send returns and runs the dialog later from its own loop; this
    // thread serves its own queue while it waits in the send.
    CCursorManager* cursors = CCursorManager::Instance();
    HWND frame = cursors ? cursors->HostWindow() : nullptr;
    if (!frame)
        return;
    DialogRequest request;
    request.requestKind = 1;
    request.answerKind = 8;
    // The dialog opens on the colour of the face that was clicked when it has one.
    const int current = ColourOfFaceAt(m_clickX, m_clickY);
    request.color = current >= 0 ? current : g_lastChosenColor;
    request.colorFlags = 2; // opens with its custom-colour part
    Platform::SendMessage(frame, WM_APP_RUN_MODAL_DIALOG, reinterpret_cast<WPARAM>(&request), 0);
}

// The second half of a colour click. Any result other than 1 cancels; a Reset while the dialog was
// open leaves no pending item, and the answer is then only logged.
void CModifySurface::ApplyChosenColor(int dialogResult, int color)
{
    if (dialogResult != 1) {
        Cancel();
        return;
    }
    if (!m_pending || m_pending->parts.empty()) {
        Platform::Diag("CModifySurface::ApplyChosenColor() 没有待用的材质！");
        return;
    }
    g_lastChosenColor = color;
    // Colour 255 is stored as 265. As the pending record itself is changed, another click with the
    // same item passes the > 9 test in Execute and needs no dialog.
    m_pending->parts.front().code = color + 10;
    ApplyMaterialAtPoint(m_clickX, m_clickY, *m_pending);
}

// Picks the face under the point and gives it the record's first part. The record is changed on
// the way, and may be the pending one.
void CModifySurface::ApplyMaterialAtPoint(float x, float y, ObjInfo& record)
{
    RENDERENGINE::CSceneGraph* graph = RENDERENGINE::CSceneGraph::Instance();
    if (!graph || record.parts.empty())
        return;
    ObjPartInfo& part = record.parts.front();
    Hit hit;
    if (!PickSceneObjectAtMouse(x, y, hit, graph->objectRoot.get())) {
        // Names the first missing step: walls before rooms, and the general message only when both
        // exist. Returning here skips the tool change below, so the item stays pending for another
        // click.
        const bool walls = graph->wallGroup->getNumChildren() > 0;
        const bool rooms = graph->floorGroup->getNumChildren() > 0;
        const char* text = !walls   ? "请先使用 建墙 按钮画墙!"
                           : !rooms ? "请先使用 建房 按钮生成房间!"
                                    : "只能对墙面或地板操作!";
        const char* usage = !walls   ? "提示需要先画墙"
                            : !rooms ? "提示需要先建房"
                                     : "提示更换贴图/颜色只能对墙面或地板进行操作";
        RENDERENGINE::InViewLink().AFX_MB(text, "警告");
        RENDERENGINE::WebClientLink().AddTextRecord(usage, "", -1, "");
        return;
    }

    osg::Geode* geode = GetHitGeode(hit);
    if (auto* wall = dynamic_cast<RENDERENGINE::CWall*>(geode)) {
        auto* face = dynamic_cast<RENDERENGINE::CWallSurface*>(hit.drawable.get());
        if (face && face->kind == 0) {
            ObjInfo before, after;
            wall->GetObjInfo(before);
            // The running total is corrected by difference: the old price must come off before the
            // faces change. With a total of 1000 and a wall going from 200 to 260, it drops to 800
            // and ends at 1060.
            g_totalPrice -= wall->GetTotalPrice();
            part.reflection = 0;
            // The face the user sees: beside an opening it is several pieces.
            std::vector<RENDERENGINE::CWallSurface*> pieces;
            wall->GetPiecesOfFace(face, pieces);
            for (RENDERENGINE::CWallSurface* piece : pieces) {
                // A picture still on its way for a piece must not replace the new look.
                RENDERENGINE::WebClientLink().DetachDownloadOwner(piece);
                wall->ModifySurface(piece, &part);
            }
            g_totalPrice += wall->GetTotalPrice();
            RENDERENGINE::InViewLink().UpdatePriceLabel();
            wall->GetObjInfo(after);
            // Pushed once after the loop, so a single undo restores all the pieces together.
            PushPartsStep(before, after);
        } else if (face && face->kind == 1) {
            // Tops, ends and opening borders carry no price.
            ObjInfo before, after;
            wall->GetObjInfo(before);
            wall->ModifySurface(face, &part);
            wall->GetObjInfo(after);
            PushPartsStep(before, after);
        } else {
            RENDERENGINE::WebClientLink().AddTextRecord("尝试对其他物体更换贴图/颜色", "", -1, "");
        }
    } else if (auto* floor = dynamic_cast<RENDERENGINE::CFloor*>(geode)) {
        // Only the floor and ceiling faces take a material; a moulding of the room that
        // was hit keeps its own.
        RENDERENGINE::CFloorSurface* target = nullptr;
        if (hit.drawable.get() == floor->GetFloorSurface())
            target = floor->GetFloorSurface();
        else if (hit.drawable.get() == floor->GetRoofSurface())
            target = floor->GetRoofSurface();
        if (target) {
            ObjInfo before, after;
            floor->GetObjInfo(before);
            g_totalPrice -= floor->GetTotalPrice();
            RENDERENGINE::WebClientLink().DetachDownloadOwner(target);
            floor->ModifySurface(target, &part);
            g_totalPrice += floor->GetTotalPrice();
            RENDERENGINE::InViewLink().UpdatePriceLabel();
            floor->GetObjInfo(after);
            PushPartsStep(before, after);
        }
    }

    // Outside copy mode one click uses up the item. Changing tools may reset this one and free the
    // pending record, so neither record nor part may be read from here on.
    if (!m_copyMode)
        if (DesignOperationManager* manager = DesignOperationManager::Instance())
            manager->SetCurrentOperation(SelectObject::Instance());
    RENDERENGINE::ShellLink().NotifySceneChanged(2);
}

// Finds the room from a hit on the room itself or on one of its walls, then has it build the
// strip. Without a room nothing is changed.
void CModifySurface::ApplyStripAtPoint(float x, float y, int type, const ObjPartInfo& part)
{
    RENDERENGINE::CSceneGraph* graph = RENDERENGINE::CSceneGraph::Instance();
    if (!graph)
        return;
    Hit hit;
    if (!PickSceneObjectAtMouse(x, y, hit, graph->objectRoot.get()))
        return;
    osg::Geode* geode = GetHitGeode(hit);
    RENDERENGINE::CFloor* room = dynamic_cast<RENDERENGINE::CFloor*>(geode);
    if (!room && dynamic_cast<RENDERENGINE::CWall*>(geode)) {
        // The room whose floor lies straight below the point of the wall face.
        const osg::Vec3f point = hit.getWorldIntersectPoint();
        // Keeps x and y and runs down to z = -g_wallHeight: with a height of 280, a hit at z 50
        // searches from 50 to -280. Only the floor group is tested, so walls and furniture in
        // between cannot block it.
        osg::ref_ptr<osg::LineSegment> down =
            new osg::LineSegment(point, osg::Vec3f(point.x(), point.y(), -g_wallHeight));
        Hit below;
        if (GetFirstSceneObjectHit(*down, below, graph->floorGroup.get()))
            room = dynamic_cast<RENDERENGINE::CFloor*>(GetHitGeode(below));
    }
    if (!room)
        return;
    RENDERENGINE::WebClientLink().AddTextRecord("添加", RENDERENGINE::GetItemTypeName(type),
                                                part.materialId, "成功");
    g_totalPrice -= room->GetTotalPrice();
    room->CreateStripRoundFloorByUser(type, part);
    g_totalPrice += room->GetTotalPrice();
    RENDERENGINE::InViewLink().UpdatePriceLabel();
}

} // namespace DWELLIX
