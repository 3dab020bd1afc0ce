// The main frame's commands that reach the design service: the save with its
// screenshot and id check, and the loads the web pages ask for.
#include "app/frame/DwgGraphHolder.h"
#include "app/frame/MainFrame.h"
#include "app/frame/UserMessageHandle.h"
#include "app/commands/ViewCommands.h"
#include "app/panels/DlgUser.h"
#include "platform/AppDir.h"
#include "platform/CLocale.h"
#include "platform/Diagnostics.h"
#include "platform/Window.h"
#include "scene/links/InViewLink.h"
#include "plans/quantities/QuantityList.h"
#include "scene/codecs/GbkUtf8.h"
#include "scene/links/ShellMessages.h"
#include "scene/records/ComPara.h"
#include "scene/records/DesignState.h"
#include "scene/records/DesignString.h"
#include "scene/rooms/Floor.h"
#include "scene/rooms/FloorSurface.h"
#include "scene/view/SceneGraph.h"
#include "web/LoginValues.h"
#include "web/UserLog.h"
#include "web/rpc/ServiceCalls.h"

void CMainFrame::SaveToServer()
{
    if (CUserLog* log = CUserLog::Instance())
        log->AddRecord(5, -1, 3, Json::Value(""));
    m_saveMode = 2;
    m_saveAsked = true;
    // The screenshot is the render thread's.
    if (OnRenderThread() || !m_renderThread.IsRunning())
        CaptureDesignScreenshot();
    else
        PostFrameCommand(21);
}

void CMainFrame::CaptureDesignScreenshot()
{
    // Written after the next frame; OnDesignScreenshotReady then goes on with the save
    // (also when no picture could be made: the service keeps the one it has).
    CaptureThumbnail(WebRpc::DesignScreenshotPath(), 300);
}

void CMainFrame::OnDesignScreenshotReady(const std::string& path)
{
    // The save goes on without a screenshot (the service keeps the one it has), and the
    // user is told so.
    if (path.empty())
        SetHintText("设计截图未能写入，本次保存不带截图。");
    m_screenshotPath = path;
    SetScreenshotPath(path); // the save page reads it
    BeginSaveDesignHouse();
}

void CMainFrame::BeginSaveDesignHouse()
{
    // The user's own 保存 (not a save question's 是, nor another screenshot's end).
    const bool asked = m_saveAsked.exchange(false);
    if (!HasDesignRight()) {
        SetHintText("您无法进行户型操作");
        Platform::PostMessage(GetSafeHwnd(), WM_APP_SAVE_ENDED, 0, 0);
        return;
    }
    // A save that runs already ends for both; nothing to save counts as saved.
    if (SavingToServer)
        return;
    // A design loaded unchanged counts as saved only when it is in the user's store (it
    // has the service's id). A sample room, a floor plan or a file just opened is not:
    // the user's 保存 goes on to the login or the save page as for a changed design.
    if (!g_designModified && (DesignHouseId >= 0 || !asked || IsSceneEmpty())) {
        // The service holds the design as it is: the user's 保存 is told so, like a save.
        if (asked && DesignHouseId >= 0) {
            RENDERENGINE::InViewLink().SetText("保存成功");
            RENDERENGINE::InViewLink().ShowBriefly();
        }
        Platform::PostMessage(GetSafeHwnd(), WM_APP_SAVE_ENDED, 1, 0);
        return;
    }
    SavingToServer = true;
    if (UserId > 0) {
        WebRpc::HouseIdCheckRequest request;
        request.userId = UserId;
        request.password = GetUserPassword();
        request.designId = DesignHouseId;
        WebRpc::StartHouseIdCheck(request);
        return;
    }
    // Not logged in: the login page first (it sends WM_APP_TAKE_SCREENSHOT after a login).
    DialogRequest dialog;
    dialog.requestKind = 5;
    Platform::SendMessage(GetSafeHwnd(), WM_APP_RUN_MODAL_DIALOG, reinterpret_cast<WPARAM>(&dialog),
                          0);
}

void CMainFrame::SaveDesignHouse()
{
    WebRpc::SaveDesignRequest request;
    if (auto* graph = RENDERENGINE::CSceneGraph::Instance()) {
        for (unsigned i = 0; i < graph->floorGroup->getNumChildren(); ++i) {
            auto* transform = graph->floorGroup->getChild(i)->asGroup();
            auto* floor = transform && transform->getNumChildren()
                              ? dynamic_cast<RENDERENGINE::CFloor*>(transform->getChild(0))
                              : nullptr;
            float area = 0;
            if (floor && floor->GetFloorSurface() && floor->GetFloorSurface()->GetAreaInSquareMeters(area))
                request.area += area;
        }
    }
    SaveDesignToString();
    // The quantity list as the price list posts it, sent in UTF-8.
    std::string quantities;
    {
        CQuantityList list;
        list.Compute();
        list.Format(quantities);
        list.FreeItems();
    }
    GbkToUtf8(request.quantityList, quantities.data(), static_cast<int>(quantities.size()));
    WebRpc::StartSaveDesignHouse(request);
}

void CMainFrame::StartServiceLoad(int kind, int id)
{
    if (id < 0)
        return;
    HidePlanBackground();
    WebRpc::StartLoad(static_cast<WebRpc::LoadKind>(kind), id);
    SetCurrentFileName(Platform::FormatC("StoreRoom_%d.habi", id));
}

namespace {

// A design from the service replaces the one in the view: a modified one is offered for
// saving first, and the load follows the answer (or the save).
bool AskedToSaveFirst(CMainFrame& frame, CMainFrame::SaveThenStep step, int id)
{
    if (id < 0 || !g_designModified)
        return false;
    Platform::SendMessage(frame.GetSafeHwnd(), WM_APP_ASK_SAVE_THEN, static_cast<WPARAM>(step), id);
    PostFrameCommand(20);
    return true;
}

} // namespace

void CMainFrame::LoadSampleRoom(int id)
{
    if (!AskedToSaveFirst(*this, SaveThenStep::SampleRoom, id))
        StartServiceLoad(static_cast<int>(WebRpc::LoadKind::SampleRoom), id);
}

void CMainFrame::LoadFloorPlan(int id)
{
    if (!AskedToSaveFirst(*this, SaveThenStep::FloorPlan, id))
        StartServiceLoad(static_cast<int>(WebRpc::LoadKind::FloorPlan), id);
}

void CMainFrame::LoadStoredDesign(int id)
{
    if (!AskedToSaveFirst(*this, SaveThenStep::StoredDesign, id))
        StartServiceLoad(static_cast<int>(WebRpc::LoadKind::StoredRoom), id);
}

void CMainFrame::LoadStoredFloorPlan(int id)
{
    if (!AskedToSaveFirst(*this, SaveThenStep::StoredFloorPlan, id))
        StartServiceLoad(static_cast<int>(WebRpc::LoadKind::StoredFloorPlan), id);
}
