#include "app/panels/DlgManufacture.h"

#include "app/MainFrame.h"
#include "app/ViewCommands.h"
#include "hud/manager/Compass.h"
#include "platform/MessageQueue.h"
#include "platform/QtEventBridge.h"
#include "platform/Thread.h"
#include "scene/records/ComPara.h"
#include "web/PageAddresses.h"
#include "web/UserLog.h"

namespace {

bool OnWindowThread()
{
    return Platform::GetCurrentThreadId() == Platform::GuiThreadId();
}

} // namespace

void CDlgManufacture::ShowPanel(bool show, bool viaRenderThread)
{
    if (show)
        if (CUserLog* log = CUserLog::Instance())
            log->AddRecord(2, -1, 1, Json::Value(""));
    if (CMainFrame* frame = CMainFrame::Instance())
        frame->m_IsPanelVisible = show ? 1 : 0;
    // Callers are the window thread and the render thread, which owns the in-view widgets.
    const bool onRenderThread = !OnWindowThread();
    if (onRenderThread && !viaRenderThread) {
        if (USERINTERFACE::CCompass* compass = USERINTERFACE::CCompass::Instance())
            compass->SetHidePageBoxVisible(show);
    } else {
        PostFrameCommand(show ? 16 : 17);
    }
    Platform::CallOnThread(Platform::GuiThreadId(), [this, show] {
        if (show)
            Show();
        else
            Hide();
        return LRESULT(0);
    });
    if (!show)
        return;
    auto closeMenus = [] {
        if (USERINTERFACE::CCompass* compass = USERINTERFACE::CCompass::Instance()) {
            compass->CloseMenuBar();
            compass->HideContextMenus();
        }
    };
    if (onRenderThread)
        closeMenus();
    else
        PostRenderTask(closeMenus);
}

void CDlgManufacture::ShowNewPlayPage(bool show)
{
    if (CMainFrame* frame = CMainFrame::Instance())
        frame->m_IsPanelVisible = show ? 1 : 0;
    PostFrameCommand(show ? 16 : 17);
    if (!show) {
        Hide();
        return;
    }
    Navigate(GetNewPlayUrl());
    Show();
    PostRenderTask([] {
        if (USERINTERFACE::CCompass* compass = USERINTERFACE::CCompass::Instance()) {
            compass->CloseMenuBar();
            compass->HideContextMenus();
        }
    });
}
