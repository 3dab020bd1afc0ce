// The main frame's editing and drawing-mode commands, the tool-bar and confirm-bar
// handlers, the view switch and the small commands of the menus and context menus.
// Render thread, except OnCatalogueDrop (window thread).
#include "app/frame/MainFrame.h"

#include <algorithm>

#include "app/frame/RenderBootstrap.h"
#include "app/commands/ViewCommands.h"
#include "app/links/ChatServices.h"
#include "chat/codesign/NetworkControler.h"
#include "hud/boxes/InputBox.h"
#include "hud/boxes/ModeBox.h"
#include "hud/links/FrameCommands.h"
#include "hud/manager/Compass.h"
#include "hud/widgets/WidgetCheckMenu.h"
#include "platform/MessageQueue.h"
#include "platform/QtEventBridge.h"
#include "platform/Window.h"
#include "scene/furniture/InDoorObject.h"
#include "scene/links/ShellMessages.h"
#include "scene/objects/SceneObject.h"
#include "scene/objects/UnitManager.h"
#include "radiosity/interface/Host.h"
#include "scene/radiosity/Radiosity.h"
#include "scene/records/ComPara.h"
#include "scene/records/DesignState.h"
#include "scene/records/RollBackList.h"
#include "scene/rooms/Floor.h"
#include "scene/rooms/FloorSurface.h"
#include "scene/view/LightMapManager.h"
#include "scene/view/SceneGraph.h"
#include "scene/view/SceneRenderer.h"
#include "scene/walls/Wall.h"
#include "scene/walls/WallSurface.h"
#include "tools/framework/DesignOperationManager.h"
#include "tools/placement/RebuildPlanViewSymbols.h"
#include "tools/rooms/DrawFloor.h"
#include "tools/selection/AddObject.h"
#include "tools/selection/SelectObject.h"
#include "tools/surfaces/CutSurface.h"
#include "tools/surfaces/ModifySurface.h"
#include "tools/walls/DrawWall.h"
#include "app/panels/DlgManufacture.h"
#include "web/LoginValues.h"
#include "web/ModelInfoParser.h"
#include "web/NavigateRequest.h"
#include "web/PageAddresses.h"
#include "web/UserLog.h"
#include "web/rpc/ServiceCalls.h"

namespace {

// The callers differ only in the type they pass; 5 and -1 stay the same and the value is an empty
// string. With no log present nothing is recorded, so callers need no test of their own.
void AddUsage(int type)
{
    if (CUserLog* log = CUserLog::Instance())
        log->AddRecord(5, -1, type, Json::Value(""));
}

// Looks at the live scene graph at each call and caches nothing. A missing graph or wall group
// counts as no walls, so callers may ask before the scene is set up.
bool SceneHasWalls()
{
    RENDERENGINE::CSceneGraph* graph = RENDERENGINE::CSceneGraph::Instance();
    return graph && graph->wallGroup && graph->wallGroup->getNumChildren() > 0;
}

// The floor counterpart of SceneHasWalls. SwitchView relies on it to refuse the views other than
// the plan view while no floor exists; Undo, Redo and StartCutting are content with either walls
// or floors.
bool SceneHasFloors()
{
    RENDERENGINE::CSceneGraph* graph = RENDERENGINE::CSceneGraph::Instance();
    return graph && graph->floorGroup && graph->floorGroup->getNumChildren() > 0;
}

// The gate in front of the commands that change the design. It has a side effect: a missing design
// right replaces the hint line, so ask only when the user has really started an edit.
bool MayEdit()
{
    if (!HasDesignRight()) {
        // A co-design partner holds the design right: the tool stays off, and the hint
        // line says why.
        if (CMainFrame* frame = CMainFrame::Instance())
            frame->SetHintText("您现在没有设计权，不能修改户型");
        return false;
    }
    // The second refusal is silent. While the light-map flag is set, TogglePhotoWalkThrough has
    // already put up the hint that only walking is possible.
    return !GetLightMapFlag();
}

// A null tool leaves the current operation as it is, so callers can pass an Instance() result
// straight in. Callers that set up an item, a copy mode or a cut type do so before this call, so
// the tool becomes current fully prepared.
void MakeCurrent(DWELLIX::DesignOperation* tool)
{
    if (DWELLIX::DesignOperationManager* manager = DWELLIX::DesignOperationManager::Instance())
        if (tool)
            manager->SetCurrentOperation(tool);
}

void SendCursor(int slot)
{
    DWELLIX::SetToolCursor(slot);
}

// The pointer is read once and only compared with null, never followed, so the answer is a
// snapshot: the window may open or close right after it.
bool CollaborationWindowOpen()
{
    NetworkControler* controller = NetworkControler::Instance();
    return controller && controller->sessionWindow.load() != nullptr;
}

// Serves the input boxes that share this constructor and need nothing between construction and
// BuildContent. The local reference ends with the function, so the box lives on only if
// BuildContent has led something else to hold it.
template <typename Box>
void BuildInputBox(const char* name)
{
    USERINTERFACE::CCompass* compass = USERINTERFACE::CCompass::Instance();
    if (!compass)
        return;
    osg::ref_ptr<Box> box = new Box(name, osgWidget::Box::VERTICAL, false);
    box->BuildContent(compass->GetWindowManager());
}

} // namespace

// Only packs the drop and posts it, because the scene and the tools belong to the render thread.
// The text is not looked at here: true means the drop was passed on, not that it held a usable
// item. The tests are in DropCatalogueItem.
bool CMainFrame::OnCatalogueDrop(const std::string& text, int x, int y)
{
    osg::ref_ptr<CComPara> record = new CComPara;
    record->code = 13;
    record->dropText = text;
    record->dropX = x;
    record->dropY = y;
    PostCommand(record);
    return true;
}

// Turns a dropped catalogue text into a prepared tool. Nothing is placed here, which is why the
// drop position goes unused: the item's kind picks the tool, and the user goes on with that tool.
void CMainFrame::DropCatalogueItem(const std::string& text, int /*x*/, int /*y*/)
{
    if (!MayEdit())
        return;
    // A drop that arrives while a modal box is open is discarded, not kept for later.
    USERINTERFACE::CCompass* compass = USERINTERFACE::CCompass::Instance();
    if (compass && compass->GetModalBox())
        return;
    CModelInfoParser parser;
    std::string block;
    // This test comes before the one for walls, so text without model information is ignored
    // quietly and does not bring up the notice about drawing walls first.
    if (!parser.ExtractModelInfo(block, text))
        return;
    if (!SceneHasWalls()) {
        USERINTERFACE::ShowAFX_MB("请先使用 建墙 按钮画墙!", "警告");
        return;
    }
    ObjInfo item;
    parser.ParseModelInfo(item, block);
    // Starts at -1 so that a block without a recognised type matches neither range below. Kind 5
    // goes to AddObject, kind 14 to CModifySurface, and kind 17 does nothing.
    int kind = -1;
    parser.ParseModelType(kind, block);
    if (kind >= 0 && kind <= 11) {
        if (DWELLIX::AddObject* tool = DWELLIX::AddObject::Instance()) {
            tool->SetItem(item, kind);
            // AddObject is one shared instance, and CopySelection switches its copy mode on. It
            // has to be switched off here, or a catalogue item dropped after a copy could still be
            // treated as a copy.
            tool->SetCopyMode(false);
            MakeCurrent(tool);
        }
    } else if (kind >= 12 && kind <= 16) {
        if (DWELLIX::CModifySurface* tool = DWELLIX::CModifySurface::Instance()) {
            tool->SetItem(item, kind);
            MakeCurrent(tool);
        }
    }
}

// In a scene with neither walls nor floors the command ends before the usage record. Otherwise the
// record is written first, so it counts requests, whether or not the list had a step to take back.
void CMainFrame::Undo()
{
    if (!SceneHasWalls() && !SceneHasFloors())
        return;
    AddUsage(4);
    if (ROLL_BACK::CRollBackList* list = ROLL_BACK::CRollBackList::Instance())
        list->Undo();
}

void CMainFrame::Redo()
{
    if (!SceneHasWalls() && !SceneHasFloors())
        return;
    AddUsage(5);
    if (ROLL_BACK::CRollBackList* list = ROLL_BACK::CRollBackList::Instance())
        list->Redo();
}

// A selected surface is copied by loading its material and settings into CModifySurface, a
// selected object by loading its description into AddObject. In both cases the user then applies
// the copy with that tool. The usage record comes before the gate, so refused attempts are counted
// too.
void CMainFrame::CopySelection()
{
    AddUsage(6);
    if (!MayEdit())
        return;
    DWELLIX::SelectObject* select = DWELLIX::SelectObject::Instance();
    if (!select)
        return;
    if (select->IsSurfaceSelected()) {
        const int materialId = select->GetSelectedMaterialId();
        if (materialId <= 0)
            return;
        RENDERENGINE::CSceneObjectPart setting;
        int kind = -1;
        osg::Drawable* drawable = select->GetSelectedDrawable();
        osg::Node* holder = select->GetSelectedHolder();
        // On success the kind lies between 12 and 16, the same range DropCatalogueItem hands to
        // CModifySurface, so the tool can treat a copied surface like one from the catalogue.
        if (!SurfaceSetting(drawable, holder, setting, kind))
            return;
        ObjInfo item;
        ObjPartInfo part;
        // The material id comes from the selection, while reflection, price and code come from the
        // stored setting. The item gets exactly this one part.
        part.materialId = materialId;
        part.reflection = setting.reflection;
        part.unitPrice = setting.unitPrice;
        part.code = setting.code;
        item.parts = {part};
        if (DWELLIX::CModifySurface* tool = DWELLIX::CModifySurface::Instance()) {
            tool->SetItem(item, kind);
            tool->SetCopyFlag(true);
            MakeCurrent(tool);
            SendCursor(DWELLIX::kCursorCopy);
        }
        return;
    }
    if (!select->HasSelection())
        return;
    // Only the first selected object is copied, even when several are selected. front() needs a
    // non-empty selection, which the HasSelection test above is there for.
    auto* object = dynamic_cast<RENDERENGINE::CSceneObject*>(select->GetSelection().front().node.get());
    if (!object)
        return;
    const int kind = object->GetKind();
    // These are object kinds, not the surface kinds of SurfaceSetting: here 12 to 14 are walls and
    // ground, as the message below says, while there the same numbers mean the strips. Other
    // values are passed over without a message.
    if (kind >= 0 && kind <= 11) {
        ObjInfo item;
        object->GetObjInfo(item);
        if (DWELLIX::AddObject* tool = DWELLIX::AddObject::Instance()) {
            tool->SetItem(item, kind);
            tool->SetCopyMode(true);
            MakeCurrent(tool);
            SendCursor(DWELLIX::kCursorCopy);
        }
    } else if (kind >= 12 && kind <= 14) {
        USERINTERFACE::ShowAFX_MB("对不起，您无法复制墙与地面!", "警告");
    }
}

// Finds the stored setting behind a picked face and the kind CModifySurface needs for it. The
// holder decides the way: a floor is looked up by part index, a wall through its face map. Use the
// outputs only after true, since kind may already have been changed when a strip's record turns
// out to be absent.
bool CMainFrame::SurfaceSetting(osg::Drawable* drawable, osg::Node* holder,
                                RENDERENGINE::CSceneObjectPart& setting, int& kind)
{
    using namespace RENDERENGINE;
    if (!drawable)
        return false;
    // Separates the two kinds of full face by the setting's code: 9 gives kind 15, 10 gives kind
    // 16. Floor faces and wall faces share this rule; the strips have fixed kinds instead.
    auto faceKind = [](int code) { return code >= 10 ? 16 : 15; };
    if (auto* floor = dynamic_cast<CFloor*>(holder)) {
        const auto& parts = floor->partRecords;
        if (dynamic_cast<CFloorSurface*>(drawable)) {
            // A ceiling face is also a floor surface: it copies the floor's setting.
            if (parts.empty())
                return false;
            setting = parts[0];
            kind = faceKind(setting.code);
            return true;
        }
        // The strips: skirting (part 2), waist line (part 3), top line (part 4).
        const std::string name = drawable->className();
        // The strips are told apart by the class name the drawable reports, so these strings must
        // stay equal to what className() returns. A drawable with another name keeps part at -1
        // and is refused below.
        int part = -1;
        if (name == "CBottomLineItem") {
            part = 2;
            kind = 14;
        } else if (name == "CMiddleLineItem") {
            part = 3;
            kind = 13;
        } else if (name == "CTopLineItem") {
            part = 4;
            kind = 12;
        }
        // A floor need not have a record for each strip. With three records the valid indices are
        // 0 to 2, so a waist line, part 3, is refused instead of being read past the end.
        if (part < 0 || static_cast<std::size_t>(part) >= parts.size())
            return false;
        setting = parts[part];
        return true;
    }
    // Both casts have to succeed: a wall face with another holder, or another drawable on a wall,
    // has no setting to copy. A null holder also ends here, as dynamic_cast of null gives null.
    auto* face = dynamic_cast<CWallSurface*>(drawable);
    auto* wall = dynamic_cast<CWall*>(holder);
    if (!face || !wall)
        return false;
    // A face is named after its kind: 0 a plain piece of a long side, 1 an auxiliary face.
    if (face->getName() != "0" && face->getName() != "1")
        return false;
    const CSceneObjectPart* found = wall->faceMap.Find(face);
    if (!found)
        return false;
    // Copied by value, so the caller's setting does not depend on the wall's map once this
    // returns.
    setting = *found;
    kind = faceKind(setting.code);
    return true;
}

void CMainFrame::DeleteSelection()
{
    // The flag is raised before the key is sent, so it is already set while the operation handles
    // the deletion.
    if (CUserLog* log = CUserLog::Instance())
        log->m_menuDeleteFlag = 1;
    // The command goes through the current operation's key handler instead of deleting by itself,
    // so that operation decides what, if anything, is removed.
    if (DWELLIX::DesignOperationManager* manager = DWELLIX::DesignOperationManager::Instance())
        manager->GetCurrentOperation()->OnKey(0xFFFF);
}

void CMainFrame::SetSelectedRoomStyle()
{
    // The selected room's style dialog: the frame runs it from its own loop (posted, so
    // that this render thread is not waiting in a send while the dialog works with it).
    DWELLIX::SelectObject* select = DWELLIX::SelectObject::Instance();
    RENDERENGINE::CFloor* room = select ? select->SelectedRoom() : nullptr;
    if (room)
        Platform::PostMessage(GetSafeHwnd(), WM_APP_SET_STYLE, reinterpret_cast<WPARAM>(room), 0);
}

void CMainFrame::StartDrawWall()
{
    // Away from a running render thread the method posts itself and returns. The posted call then
    // finds itself on the render thread, passes this test and does the work, so it is posted only
    // once.
    if (!OnRenderThread() && m_renderThread.IsRunning()) {
        // The draw-room page calls in from the window thread: the tools are the render
        // thread's.
        PostRenderTask([this] { StartDrawWall(); });
        return;
    }
    HideShownWebPanels();
    if (!MayEdit())
        return;
    SetHintText("您处于建墙状态，请使用鼠标左键画出墙的起始、终止点，按ESC键退出");
    // The switch has to come before MakeCurrent: a successful SwitchView cancels the current
    // operation, which would be the wall tool if it had been set first. The result is not needed,
    // since false is also the normal answer when the plan view is already showing.
    SwitchView(2);
    MakeCurrent(DWELLIX::CDrawWall::Instance());
}

// Needs walls, because a room is found from the walls around the clicked point. As in
// StartDrawWall, the plan view comes first and the tool after it.
void CMainFrame::StartDrawRoom()
{
    HideShownWebPanels();
    if (!MayEdit())
        return;
    if (!SceneHasWalls()) {
        USERINTERFACE::ShowAFX_MB("请先使用 建墙 按钮画出包围该房间的墙体！", "警告");
        return;
    }
    SetHintText("您处于建房状态，请将鼠标放置于需建房间的中心，按左键确定，按ESC键退出");
    SwitchView(2);
    MakeCurrent(DWELLIX::CDrawFloor::Instance());
}

// Shared by the two cutting commands: type 0 divides a surface, type 1 hollows it out. Either
// walls or floors are enough to begin, and an empty scene is refused silently.
void CMainFrame::StartCutting(int cutType)
{
    HideShownWebPanels();
    if (!SceneHasWalls() && !SceneHasFloors())
        return;
    if (!MayEdit())
        return;
    SetHintText(cutType == 0 ? "您处于分割状态，请使用鼠标左键画出所需分割区域，按ESC键退出"
                             : "您处于挖空状态，请使用鼠标左键画出所需挖空的区域，按ESC键退出");
    RENDERENGINE::CSceneRenderer* renderer = RENDERENGINE::CSceneRenderer::Instance();
    // Cutting is not started in the plan view, so mode 2 changes to the design view, while modes 0
    // and 1 stay. With walls but no floor SwitchView refuses, and the cutting tool is then not
    // made current.
    if (renderer && renderer->GetViewMode() == 2 && !SwitchView(0))
        return;
    if (DWELLIX::CCutSurface* tool = DWELLIX::CCutSurface::Instance()) {
        tool->SetCutType(cutType);
        MakeCurrent(tool);
    }
}

void CMainFrame::StartCutSurface()
{
    StartCutting(0);
}

void CMainFrame::StartHollowSurface()
{
    StartCutting(1);
}

// Opens the information page of one catalogue id. For a surface that is its material; for an
// object it is the material of the first part of the first selected object, which stands for the
// whole. An id of 0 or less has no page and ends the command quietly.
void CMainFrame::ShowSelectedItemInfo()
{
    AddUsage(9);
    DWELLIX::SelectObject* select = DWELLIX::SelectObject::Instance();
    if (!select || (!select->HasSelection() && !select->IsSurfaceSelected())) {
        USERINTERFACE::ShowAFX_MB("请先选择物品！", "提示");
        return;
    }
    int id = 0;
    if (select->IsSurfaceSelected()) {
        id = select->GetSelectedMaterialId();
    } else {
        auto* object =
            dynamic_cast<RENDERENGINE::CSceneObject*>(select->GetSelection().front().node.get());
        if (!object || object->partRecords.empty())
            return;
        id = object->partRecords.front().materialId;
    }
    if (id <= 0)
        return;
    CNavigateRequest request;
    request.kind = 2;
    request.url = GetModelInfoUrl(id);
    // Sent: the request stays on this stack until the frame has shown the panel.
    Platform::SendMessage(GetSafeHwnd(), WM_APP_SHOW_MODEL_INFO, reinterpret_cast<WPARAM>(&request),
                          0);
}

void CMainFrame::ToggleLights()
{
    RENDERENGINE::CLightMapManager::Instance()->FlipLightingSwitch();
}

// Kind 4 is asked for by the login command and kind 10 by registration. Neither is sent while the
// co-design window is open; the user is told to close it first.
void CMainFrame::RequestUserPage(int requestKind)
{
    if (CollaborationWindowOpen()) {
        USERINTERFACE::ShowAFX_MB("请先关闭交互设计窗口！", "提示");
        return;
    }
    SetHintText("");
    // The request can live on this stack because SendMessage returns only after the frame has
    // handled the message; the window thread takes its own copy and runs the dialog later.
    DialogRequest request;
    request.requestKind = requestKind;
    Platform::SendMessage(GetSafeHwnd(), WM_APP_RUN_MODAL_DIALOG,
                          reinterpret_cast<WPARAM>(&request), 0);
}

void CMainFrame::LoginLogout()
{
    // Nobody logged in (an anonymous id is below 0): the login page. A logged-in user is
    // logged out here and the login panel starts again as a visitor's.
    if (UserId <= 0 || CollaborationWindowOpen()) {
        // A logged-in user with the co-design window open also comes this way: RequestUserPage
        // then shows its notice and no page, so nobody is logged out in the middle of a session.
        RequestUserPage(4);
        return;
    }
    LogOut();
}

void CMainFrame::LogOut()
{
    // The logout time is set while UserId and the login flag still describe the user who is
    // leaving; both are reset just after.
    if (CUserLog* log = CUserLog::Instance())
        log->SetLogoutTime();
    WebRpc::LoggedIn = false;
    // Any value of 0 or less makes the next LoginLogout ask for the login page instead of logging
    // out again.
    UserId = -1;
    SetLoginTexts("您好", "");
    SetLoginChatToken("");
    SetLoginChatPass(0, "");
    ::LogoutChat(); // the chat user is the web user
    SetHintText(""); // the welcome hint without the name
    // Window thread, not waited for: the anonymous page gives the visitor's id (and ends
    // the page's web session), then the catalogue shows the login fields again.
    if (CDlgManufacture* panel = m_loginPanel)
        QMetaObject::invokeMethod(panel, [panel] { panel->OpenStartPages(); }, Qt::QueuedConnection);
}

void CMainFrame::Register()
{
    RequestUserPage(10);
}

void CMainFrame::ToggleToolBarHold()
{
    if (USERINTERFACE::CCompass* compass = USERINTERFACE::CCompass::Instance())
        compass->ToggleToolBarPinned();
}

void CMainFrame::OnToolBarButtonLeave()
{
    if (USERINTERFACE::CCompass* compass = USERINTERFACE::CCompass::Instance())
        compass->AutoHideToolBar();
}

void CMainFrame::OnBottomHintEnter()
{
    if (USERINTERFACE::CCompass* compass = USERINTERFACE::CCompass::Instance())
        compass->ShowToolBarAgain();
}

// --- The view switch and the view commands ---

bool CMainFrame::SwitchView(int mode)
{
    // Modes are 0 for the design view, 1 for the walk view and 2 for the plan view. The result is
    // true only if the view really changed: a missing renderer, the mode already showing and a
    // refusal for lack of floors all give false.
    RENDERENGINE::CSceneRenderer* renderer = RENDERENGINE::CSceneRenderer::Instance();
    if (!renderer)
        return false;
    const int current = renderer->GetViewMode();
    if (mode == current)
        return false;
    if (mode != 2 && !SceneHasFloors()) {
        // The notice is shown once; while the flag stays set, later attempts are refused without a
        // box.
        if (USERINTERFACE::NoFloorNoticeShown)
            return false;
        USERINTERFACE::ShowAFX_MB("您还没有生成地板,请先建房!", "警告");
        USERINTERFACE::NoFloorNoticeShown = true;
        return false;
    }
    // The view menu's check marks follow inside the renderer's switch.
    renderer->SetViewMode(mode, true);
    // Entering the plan view fits the walls into the free area and then rebuilds the symbols. Both
    // follow SetViewMode, so they work with the plan view already active.
    if (mode == 2) {
        FitPlanViewIntoUncoveredPart();
        DWELLIX::RebuildPlanViewSymbols();
    }
    NotifySceneChanged(2);
    // No operation is carried over from one view to another. Commands that want a certain view and
    // tool therefore switch first and set the tool afterwards.
    if (DWELLIX::DesignOperationManager* manager = DWELLIX::DesignOperationManager::Instance())
        manager->CancelCurrentOperation();
    return true;
}

// Gives the width, in pixels from the view's left edge, that the side panel hides. It reads
// widgets, so it has to run on the window thread. With comesBack set, a panel that is hidden for
// the moment is counted as if it were showing.
int CMainFrame::SidePanelCoverOfView(bool comesBack) const
{
    const QWidget* container = centralWidget(); // the 3D view's
    if (!m_loginPanel || !(m_loginPanel->isVisible() || comesBack) || !container)
        return 0;
    const QRect view(container->mapToGlobal(QPoint(0, 0)), container->size());
    const QRect covered = m_loginPanel->frameGeometry() & view;
    // QRect::right() is the last column inside the rectangle, hence the + 1. With a view from x
    // 100 to 1099 and a panel from 80 to 299, the overlap is 100 to 299 and the result 299 + 1 -
    // 100 = 200.
    return covered.isEmpty() ? 0 : covered.right() + 1 - view.left();
}

void CMainFrame::FitPlanViewIntoUncoveredPart()
{
    RENDERENGINE::CSceneRenderer* renderer = RENDERENGINE::CSceneRenderer::Instance();
    if (!renderer)
        return;
    USERINTERFACE::CCompass* compass = USERINTERFACE::CCompass::Instance();
    // Chosen from the menu bar, the panel is hidden while its pull-down is open and comes
    // back once the command has run.
    const bool comesBack = compass && compass->menusHidSidePanel;
    // The panel is a widget of the window thread; this thread waits for its place,
    // serving its own queue meanwhile.
    const int left =
        static_cast<int>(Platform::CallOnThread(Platform::GuiThreadId(), [this, comesBack] {
            return LRESULT(SidePanelCoverOfView(comesBack));
        }));
    // Margins start at zero, so without a compass only the side panel narrows the area, and a
    // hidden box takes no space.
    double top = 0.0, right = 0.0, bottom = 0.0;
    if (compass) {
        top = compass->GetMenuBarHeight();
        // The tool bar stands at the bottom edge, a few pixels above it.
        if (compass->basicBox && compass->basicBox->isVisible())
            bottom = compass->basicBox->getY() + compass->basicBox->getHeight();
        // The column of the view switch, the price list and the price at the right edge.
        double width = 0.0, height = 0.0;
        renderer->GetViewLink().ReadClientSize(width, height);
        for (const osg::ref_ptr<osgWidget::Box>& box :
             {compass->viewBox, compass->listBox, compass->rectangleBox})
            if (box && box->isVisible())
                right = std::max(right, width - box->getX());
    }
    renderer->GetViewLink().FitWallsIntoUncoveredPart(left, top, right, bottom);
}

void CMainFrame::NextView()
{
    if (IsDesignEmpty())
        return;
    AddUsage(10);
    RENDERENGINE::CSceneRenderer* renderer = RENDERENGINE::CSceneRenderer::Instance();
    if (!renderer)
        return;
    // The order is plan, design, walk and back to plan. Without floors the step out of the plan
    // view is refused by SwitchView, so the view stays where it is.
    switch (renderer->GetViewMode()) {
    case 2: SwitchView(0); break;
    case 0: SwitchView(1); break;
    case 1: SwitchView(2); break;
    default: break;
    }
}

void CMainFrame::ShowDesignView()
{
    SwitchView(0);
}

void CMainFrame::ShowWalkView()
{
    SwitchView(1);
}

void CMainFrame::ShowPlanView()
{
    SwitchView(2);
}

void CMainFrame::StartPhotoWalkThrough()
{
    TogglePhotoWalkThrough();
}

void CMainFrame::TogglePhotoWalkThrough()
{
    if (CUserLog* log = CUserLog::Instance())
        log->AddTextRecord("开启相片级漫游", "", -1, "成功");
    // Made on first use, on the render thread that owns it; the render thread's end
    // takes it down (RenderBootstrap).
    if (!RENDERENGINE::CRadiosity::Instance())
        new RENDERENGINE::CRadiosity;
    // The selection is cleared before the scene changes over, both on the way in and on the way
    // out.
    if (DWELLIX::SelectObject* select = DWELLIX::SelectObject::Instance())
        select->Reset();
    // Set before the toggle, because the settings dialog that may use the address opens inside
    // ToggleLightMaps.
    Lumasolv::SetHelpPageAddress(GetRadiosityHelpUrl());
    if (!GetLightMapFlag()) {
        // The menu entry runs this inside the frame's event handling, before its pull-down
        // closes, and the settings dialog then holds this thread: the view would keep the
        // frame it last drew, the pull-down open behind the dialog. The menus close and the
        // view is drawn once more (its cameras as they are) before the dialog opens.
        if (USERINTERFACE::CCompass* compass = USERINTERFACE::CCompass::Instance()) {
            compass->CloseMenuBar();
            compass->HideContextMenus();
        }
        if (RENDERENGINE::CSceneRenderer* renderer = RENDERENGINE::CSceneRenderer::Instance())
            if (osgViewer::CompositeViewer* viewer = renderer->GetViewLink().GetViewer())
                viewer->renderingTraversals();
    }
    // In: the library's settings dialog runs on the window thread while this thread
    // waits serving its queue, and computes here; out: the live scene comes back.
    RENDERENGINE::CRadiosity::Instance()->ToggleLightMaps();
    // The flag is read again here, not assumed: if the toggle ends without light maps, for
    // whatever reason, the hint line is cleared instead of announcing a walk-through.
    SetHintText(GetLightMapFlag() ? "您处于相片级漫游状态，只能漫游，按ESC键退出" : "");
    NotifySceneChanged(3);
}

// --- Settings, selection and confirm-bar commands ---

void CMainFrame::ShowWallSettingsBox()
{
    BuildInputBox<USERINTERFACE::CInputSets>("hbox_walllength");
}

void CMainFrame::ShowWallLengthBox()
{
    BuildInputBox<USERINTERFACE::CInputWallLengthBox>("hbox_walllength");
}

void CMainFrame::ShowWallWidthBox()
{
    BuildInputBox<USERINTERFACE::CInputWallWidthBox>("hbox_wallwidth");
}

// Does not use BuildInputBox, because the fields must be filled with the cutting tool's present
// rectangle, converted to the user's unit, after construction and before BuildContent.
void CMainFrame::ShowCutRectBox()
{
    USERINTERFACE::CCompass* compass = USERINTERFACE::CCompass::Instance();
    DWELLIX::CCutSurface* tool = DWELLIX::CCutSurface::Instance();
    if (!compass || !tool)
        return;
    float width = 0.0f, height = 0.0f;
    tool->GetRectangleSize(width, height);
    osg::ref_ptr<USERINTERFACE::CInputRect> box =
        new USERINTERFACE::CInputRect("hbox_rect", osgWidget::Box::VERTICAL, false);
    box->CreateInputs(CUnitManager::GetUnitValue(width, 5),
                      CUnitManager::GetUnitValue(height, 5));
    box->BuildContent(compass->GetWindowManager());
}

void CMainFrame::RotateSelection()
{
    DWELLIX::DesignOperationManager* manager = DWELLIX::DesignOperationManager::Instance();
    DWELLIX::SelectObject* select = DWELLIX::SelectObject::Instance();
    // Rotation acts on the selection, so it is ignored while another tool is current, even if the
    // select tool still remembers something.
    if (!manager || !select || manager->GetCurrentOperation() != select)
        return;
    if (select->IsSurfaceSelected())
        select->RotateSelectedSurfaceTexture();
    else
        select->RotateSelectedObjects();
    g_designModified = true;
}

void CMainFrame::EmbedDoorWindow()
{
    if (DWELLIX::SelectObject* select = DWELLIX::SelectObject::Instance())
        select->EmbedSelectedDoorWindow();
}

// Changes the shared wall tool directly, whether or not it is the current operation, so the
// setting is there the next time walls are drawn.
void CMainFrame::ToggleAutoAlign()
{
    if (DWELLIX::CDrawWall* tool = DWELLIX::CDrawWall::Instance())
        tool->SetAutoAlign(!tool->IsAutoAlign());
}

// Executes whatever operation is current, then hides the confirm bar. CancelOperation is its twin
// and hides the bar in the same way, so neither answer leaves it standing.
void CMainFrame::ConfirmOperation()
{
    if (DWELLIX::DesignOperationManager* manager = DWELLIX::DesignOperationManager::Instance())
        manager->GetCurrentOperation()->Execute();
    if (USERINTERFACE::CCompass* compass = USERINTERFACE::CCompass::Instance())
        compass->HideOperationToolBar();
}

void CMainFrame::CancelOperation()
{
    if (DWELLIX::DesignOperationManager* manager = DWELLIX::DesignOperationManager::Instance())
        manager->GetCurrentOperation()->Cancel();
    if (USERINTERFACE::CCompass* compass = USERINTERFACE::CCompass::Instance())
        compass->HideOperationToolBar();
}

void CMainFrame::ShowAboutBox()
{
    AddUsage(3);
    if (USERINTERFACE::CCompass* compass = USERINTERFACE::CCompass::Instance()) {
        osg::ref_ptr<USERINTERFACE::About_MB> box = new USERINTERFACE::About_MB("About_MB");
        box->BuildContent(compass->GetWindowManager());
    }
}

void CMainFrame::ExitApplication()
{
    AddUsage(9);
    // Ending is left to the frame's handling of WM_CLOSE; nothing is taken down here.
    Platform::SendMessage(GetSafeHwnd(), WM_CLOSE, 0, 0);
}

// Ties command names to methods, so the in-view interface can start them without knowing this
// class. The names are the lookup keys: a name changed here must change wherever it is used.
void CMainFrame::RegisterFrameCommands()
{
    using USERINTERFACE::SetFrameCommand;
    struct Entry {
        const char* name;
        // An entry takes only methods without arguments or result. That is why StartCutting(int)
        // is reached through StartCutSurface and StartHollowSurface.
        void (CMainFrame::*command)();
    };
    static const Entry entries[] = {
        {"NewDesign", &CMainFrame::NewDesign},
        {"SaveToServer", &CMainFrame::SaveToServer},
        {"ImportDesignFile", &CMainFrame::ImportDesignFile},
        {"ExportDesignFile", &CMainFrame::ExportDesignFile},
        {"OpenAutosave", &CMainFrame::OpenAutosave},
        {"ExitApplication", &CMainFrame::ExitApplication},
        {"Undo", &CMainFrame::Undo},
        {"Redo", &CMainFrame::Redo},
        {"CopySelection", &CMainFrame::CopySelection},
        {"RotateSelection", &CMainFrame::RotateSelection},
        {"DeleteSelection", &CMainFrame::DeleteSelection},
        {"SetSelectedRoomStyle", &CMainFrame::SetSelectedRoomStyle},
        {"ShowSelectedItemInfo", &CMainFrame::ShowSelectedItemInfo},
        {"StartDrawWall", &CMainFrame::StartDrawWall},
        {"StartDrawRoom", &CMainFrame::StartDrawRoom},
        {"StartCutSurface", &CMainFrame::StartCutSurface},
        {"StartHollowSurface", &CMainFrame::StartHollowSurface},
        {"ImportPlan", &CMainFrame::ImportPlan},
        {"ToggleLights", &CMainFrame::ToggleLights},
        {"ShowWallSettingsBox", &CMainFrame::ShowWallSettingsBox},
        {"ShowDesignView", &CMainFrame::ShowDesignView},
        {"ShowWalkView", &CMainFrame::ShowWalkView},
        {"ShowPlanView", &CMainFrame::ShowPlanView},
        {"StartPhotoWalkThrough", &CMainFrame::StartPhotoWalkThrough},
        {"NextView", &CMainFrame::NextView},
        {"Register", &CMainFrame::Register},
        {"LoginLogout", &CMainFrame::LoginLogout},
        {"ShowAboutBox", &CMainFrame::ShowAboutBox},
        {"ToggleToolBarHold", &CMainFrame::ToggleToolBarHold},
        {"OnToolBarButtonLeave", &CMainFrame::OnToolBarButtonLeave},
        {"OnBottomHintEnter", &CMainFrame::OnBottomHintEnter},
        {"EmbedDoorWindow", &CMainFrame::EmbedDoorWindow},
        {"ConfirmOperation", &CMainFrame::ConfirmOperation},
        {"CancelOperation", &CMainFrame::CancelOperation},
        {"ShowWallLengthBox", &CMainFrame::ShowWallLengthBox},
        {"ShowWallWidthBox", &CMainFrame::ShowWallWidthBox},
        {"ToggleAutoAlign", &CMainFrame::ToggleAutoAlign},
        {"ShowCutRectBox", &CMainFrame::ShowCutRectBox},
    };
    for (const Entry& entry : entries) {
        void (CMainFrame::*command)() = entry.command;
        // The lambda outlives the loop, so it holds its own copy of the method pointer. It looks
        // the frame up at each call instead of capturing this, so a command that comes when there
        // is no frame does nothing.
        SetFrameCommand(entry.name, [command] {
            if (CMainFrame* frame = CMainFrame::Instance())
                (frame->*command)();
        });
    }
}
