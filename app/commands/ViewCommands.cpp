/*
 * Carries out the frame's panel, price-list, lamp and colour commands, along with a few questions
 * and requests to the 3D view. RegisterViewCommands publishes commands under text names. Those
 * that need a page or a dialog send a message to the frame's window and wait for it, while the
 * window-thread half, such as OnNavigateRequest and ShowSidePanel, works the widgets. The side
 * panels are known by number: m_sidePanel holds the last one asked for and SidePanel turns a
 * number into its panel, so showing and hiding must agree on the same numbering.
 */
#include "app/commands/ViewCommands.h"

#include "scene/records/ComPara.h"
#include "scene/links/InViewLink.h"
#include "scene/view/OsgToMFCLinker.h"
#include "scene/view/SceneGraph.h"
#include "scene/view/SceneRenderer.h"

void CloseView()
{
    // Posting close events is safe while the render thread runs a frame: the event
    // queue guards itself.
    if (auto* renderer = RENDERENGINE::CSceneRenderer::Instance())
        renderer->GetViewLink().Close();
}

void ShowInViewBox(const std::string& text, const std::string& title)
{
    // The in-view widgets belong to the render thread: the box is built there.
    PostRenderTask([text, title] { RENDERENGINE::InViewLink().AFX_MB(text, title); });
}

bool IsSceneEmpty()
{
    // Without a scene graph the answer is also true, so BeginSaveDesignHouse then has nothing to
    // save.
    auto* graph = RENDERENGINE::CSceneGraph::Instance();
    return !graph ||
           (graph->wallGroup->getNumChildren() == 0 && graph->floorGroup->getNumChildren() == 0);
}

// --- The frame's panel, price-list, updater and selected-lamp commands ---
// Render thread, except where a comment says otherwise.

#include <algorithm>
#include <cmath>

#include "app/panels/DlgCalculateAll.h"
#include "scene/view/BackgroundColor.h"
#include "app/panels/DlgDecoratedHouse.h"
#include "app/panels/DlgFurnInfo.h"
#include "app/panels/DlgHelp.h"
#include "app/panels/DlgManufacture.h"
#include "app/panels/DlgNakedHouse.h"
#include "app/panels/DlgStoreRoom.h"
#include "app/panels/DlgUserGuide.h"
#include "app/frame/MainFrame.h"
#include "web/NavigateRequest.h"

#include <algorithm>
#include <cmath>

#include "scene/view/BackgroundColor.h"
#include "app/panels/WebPanel.h"
#include "app/frame/RenderBootstrap.h"
#include "hud/links/FrameCommands.h"
#include "platform/AppDir.h"
#include "platform/MessageQueue.h"
#include "platform/QtEventBridge.h"
#include "platform/ModalUi.h"
#include "platform/ShellExecute.h"
#include "platform/Window.h"
#include "plans/quantities/QuantityList.h"
#include "scene/codecs/GbkUtf8.h"
#include "scene/furniture/LightInDoorObject.h"
#include "scene/links/ShellMessages.h"
#include "tools/selection/SelectObject.h"
#include "web/PageAddresses.h"
#include "web/UserLog.h"

namespace {

void AddFrameRecord(int type)
{
    // The log may not exist; the command then runs on without a record.
    if (CUserLog* log = CUserLog::Instance())
        log->AddRecord(5, -1, type, Json::Value(""));
}

void AddPanelRecord(int type)
{
    if (CUserLog* log = CUserLog::Instance())
        log->AddRecord(2, -1, type, Json::Value(""));
}

} // namespace

void CMainFrame::ShowFurniturePanel()
{
    // The panel is asked to show only while m_IsPanelVisible is 0, so repeating the command while
    // it is up does nothing.
    if (m_IsPanelVisible == 0 && m_loginPanel)
        m_loginPanel->ShowPanel(true, false);
}

void CMainFrame::HideFurniturePanel()
{
    if (m_loginPanel)
        m_loginPanel->ShowPanel(false, false);
}

void CMainFrame::ShowStoreRoomPanel()
{
    AddFrameRecord(2);
    Platform::SendMessage(GetSafeHwnd(), WM_APP_SHOW_STORE_ROOM, 0, 0);
}

// Opens the same panel as ShowStoreRoomPanel but leaves no record in the user log.
void CMainFrame::RequestStoreRoomPanel()
{
    Platform::SendMessage(GetSafeHwnd(), WM_APP_SHOW_STORE_ROOM, 0, 0);
}

void CMainFrame::ShowHelpPanel()
{
    AddFrameRecord(1);
    Platform::SendMessage(GetSafeHwnd(), WM_APP_SHOW_HELP_PANEL, 0, 0);
}

void CMainFrame::ShowFloorPlanPanel()
{
    Platform::SendMessage(GetSafeHwnd(), WM_APP_SHOW_FLOOR_PLAN_PANEL, 0, 0);
}

void CMainFrame::ShowSampleRoomPanel()
{
    Platform::SendMessage(GetSafeHwnd(), WM_APP_SHOW_SAMPLE_ROOM_PANEL, 0, 0);
}

void CMainFrame::ShowCostList()
{
    // An empty design has no quantities to price, so neither a record nor a page follows.
    if (IsDesignEmpty())
        return;
    AddPanelRecord(7);
    std::string quantities;
    {
        // Compute must come before Format, which writes the computed items out as text, and
        // FreeItems comes last. From here on only the text in quantities is needed.
        CQuantityList list;
        list.Compute();
        list.Format(quantities);
        list.FreeItems();
    }
    std::string posted;
    GbkToUtf8(posted, quantities.data(), static_cast<int>(quantities.size()));
    if (posted.empty())
        return;
    CNavigateRequest request;
    request.kind = 1;
    request.url = GetCostUrl();
    request.headers = "Content-Type: application/x-www-form-urlencoded";
    // The request borrows the buffer of posted, so that string must not change or go out of scope
    // before the send returns. The length is counted in UTF-8 bytes, after the conversion, not in
    // characters.
    request.postData = posted.data();
    request.postLength = static_cast<int>(posted.size());
    // Sent: the request and its body stay on this stack until the frame has shown it.
    Platform::SendMessage(GetSafeHwnd(), WM_APP_SHOW_MODEL_INFO, reinterpret_cast<WPARAM>(&request), 0);
}

void CMainFrame::OnNavigateRequest(const CNavigateRequest* request)
{
    // Window thread.
    if (!request)
        return;
    // Kind 1 posts the quantity list to the price-list panel; kind 2 opens an address in the
    // furniture panel beside the cursor. A panel that does not exist is skipped, though the record
    // for kind 2 is still written.
    switch (request->kind) {
    case 1:
        if (m_priceList) {
            m_priceList->LoadFromResource(323);
            m_priceList->Navigate(request->url, request->flags, request->targetFrame,
                                  request->headers, request->postData, request->postLength);
            ShowWebPanel(m_priceList);
        }
        break;
    case 2:
        AddPanelRecord(2);
        if (m_furnInfo) {
            m_furnInfo->Navigate(request->url);
            m_furnInfo->MoveToCursor();
            ShowWebPanel(m_furnInfo);
        }
        break;
    default: break; // the login thread's results need nothing here
    }
}

void CMainFrame::StartUpdater()
{
    AddFrameRecord(2);
    if (!Platform::ShellExecute(Platform::AppDir() + "Updater", {}))
        Platform::MessageBox(GetSafeHwnd(), "找不到自动更新组件。", m_title, Platform::MB_OK);
}

void CMainFrame::ToggleSelectedLights()
{
    DWELLIX::SelectObject* select = DWELLIX::SelectObject::Instance();
    if (!select || !select->HasSelection())
        return;
    for (const DWELLIX::SelectObject::SelectedEntry& entry : select->GetSelection()) {
        auto* lamp = dynamic_cast<RENDERENGINE::CLightInDoorObject*>(entry.node.get());
        if (!lamp)
            break;
        // Each lamp flips from its own state, so with one lit and one dark lamp the two swap
        // instead of ending up alike.
        lamp->SetLightOn(!lamp->IsLightOn());
    }
    NotifySceneChanged(1);
}

void CMainFrame::ChangeBackgroundColor()
{
    DialogRequest request;
    request.requestKind = 1;
    request.answerKind = 9;
    request.colorFlags = 2;
    // The dialog opens on the background as it is (0x00BBGGRR).
    const osg::Vec4f& now = UserBackgroundColor;
    // The clamp keeps every channel within 0 to 255, so none can spill into its neighbour's byte
    // when they are joined. Red 1.0, green 0.5 and blue 0.0 give 255, 128 (127.5 rounded up) and
    // 0, which pack to 0x0080FF.
    auto channel = [](float value) { return static_cast<int>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f)); };
    request.color = channel(now.r()) | (channel(now.g()) << 8) | (channel(now.b()) << 16);
    // The message carries the address of a local request, so it has to be sent and not posted: a
    // posted one would be read after this function had returned.
    Platform::SendMessage(GetSafeHwnd(), WM_APP_RUN_MODAL_DIALOG, reinterpret_cast<WPARAM>(&request), 0);
}

void CMainFrame::SaveAsNewToServer()
{
    AddFrameRecord(4);
    DialogRequest request;
    request.requestKind = 7;
    Platform::SendMessage(GetSafeHwnd(), WM_APP_RUN_MODAL_DIALOG, reinterpret_cast<WPARAM>(&request), 0);
}

// --- The side panels (window thread) ---

CSkinDialog* CMainFrame::SidePanel(int number) const
{
    // Callers must expect null, both for a number without a panel here and for a panel not yet
    // created.
    switch (number) {
    case 1: return m_floorPlanPanel;
    case 2: return m_sampleRoomPanel;
    case 3: return m_storeRoomPanel;
    case 4: return m_helpPanel;
    case 5: return m_userGuidePanel;
    case 7: return m_priceList;
    case 8: return m_furnInfo;
    default: return nullptr; // 6, the save page, is a modal dialog of its own
    }
}

void CMainFrame::HideSidePanel(int number)
{
    if (CSkinDialog* panel = SidePanel(number))
        if (panel->isVisible())
            panel->hide();
}

// Besides answering, this hides the login panel if it is showing, so a call is not a mere query.
// The login panel does not count towards the result, and neither does the furniture panel, number
// 8, which lies outside the loop.
bool CMainFrame::IsAnyWebPanelVisible()
{
    if (m_loginPanel && m_loginPanel->IsVisible())
        m_loginPanel->ShowPanel(false, false);
    for (int number = 1; number <= 7; ++number)
        if (CSkinDialog* panel = SidePanel(number))
            if (panel->isVisible())
                return true;
    return false;
}

void CMainFrame::HideShownWebPanels()
{
    // The panels are widgets of the window thread; a caller on the render thread waits,
    // serving its own queue, until they are hidden.
    Platform::CallOnThread(Platform::GuiThreadId(), [this] {
        // m_sidePanel keeps its number after the hide. ShowSidePanel can therefore see that the
        // same panel is wanted again and, finding nothing visible, show it once more.
        if (IsAnyWebPanelVisible())
            HideSidePanel(m_sidePanel);
        return LRESULT(0);
    });
}

void CMainFrame::ShowSidePanel(int number)
{
    // Both values are taken before anything changes: the old number decides which panel to hide
    // and whether the floor-plan record is due. The visibility call also puts the login panel
    // away, even when the function then returns early.
    const int current = m_sidePanel;
    const bool visible = IsAnyWebPanelVisible();
    if (current == number && visible)
        return;
    // Only a different panel is hidden first; one that is merely reopened goes straight to its own
    // setup below.
    if (current != number)
        HideSidePanel(current);
    switch (number) {
    case 3:
        m_storeRoomPanel->InitDialog();
        m_storeRoomPanel->OpenPage(GetStoreRoomUrl());
        CentreOnMainWindow(m_storeRoomPanel);
        AddPanelRecord(5);
        ShowWebPanel(m_storeRoomPanel);
        break;
    case 4:
        m_helpPanel->InitDialog();
        m_helpPanel->ShowHelpPage(0);
        CentreOnMainWindow(m_helpPanel);
        ShowWebPanel(m_helpPanel);
        AddPanelRecord(6);
        break;
    case 1:
        m_floorPlanPanel->InitDialog();
        CentreOnMainWindow(m_floorPlanPanel);
        // Reopening the floor-plan panel when it was also the last one asked for adds no new
        // record.
        if (current != number)
            AddPanelRecord(3);
        ShowWebPanel(m_floorPlanPanel);
        break;
    case 2:
        m_sampleRoomPanel->InitDialog();
        CentreOnMainWindow(m_sampleRoomPanel);
        AddPanelRecord(4);
        ShowWebPanel(m_sampleRoomPanel);
        break;
    case 5:
        m_userGuidePanel->InitDialog();
        m_userGuidePanel->OpenPageIfChanged(GetLoadPageUrl());
        ShowWebPanel(m_userGuidePanel);
        break;
    default: break;
    }
    m_sidePanel = number;
}

void CMainFrame::RegisterViewCommands()
{
    struct Entry {
        const char* name;
        void (CMainFrame::*command)();
    };
    static const Entry entries[] = {
        {"ShowFurniturePanel", &CMainFrame::ShowFurniturePanel},
        {"HideFurniturePanel", &CMainFrame::HideFurniturePanel},
        {"ShowStoreRoomPanel", &CMainFrame::ShowStoreRoomPanel},
        {"ShowHelpPanel", &CMainFrame::ShowHelpPanel},
        {"ShowFloorPlanPanel", &CMainFrame::ShowFloorPlanPanel},
        {"ShowSampleRoomPanel", &CMainFrame::ShowSampleRoomPanel},
        {"ShowCostList", &CMainFrame::ShowCostList},
        {"StartUpdater", &CMainFrame::StartUpdater},
        {"ToggleSelectedLights", &CMainFrame::ToggleSelectedLights},
        {"ChangeBackgroundColor", &CMainFrame::ChangeBackgroundColor},
        {"SaveAsNewToServer", &CMainFrame::SaveAsNewToServer},
        {"ExportPlaneDrawing", &CMainFrame::ExportPlaneDrawing},
        {"ExportLightDrawing", &CMainFrame::ExportLightDrawing},
        {"ExportFloorDrawing", &CMainFrame::ExportFloorDrawing},
        {"ExportRenderPicture", &CMainFrame::ExportRenderPicture},
    };
    // The frame is looked up when a command runs, not when it is registered, so a command called
    // while no frame exists does nothing. The lambda copies the member pointer and holds no
    // reference to the loop's entry.
    for (const Entry& entry : entries) {
        void (CMainFrame::*command)() = entry.command;
        USERINTERFACE::SetFrameCommand(entry.name, [command] {
            if (CMainFrame* frame = CMainFrame::Instance())
                (frame->*command)();
        });
    }
}
