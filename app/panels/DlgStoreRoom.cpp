#include "app/panels/DlgStoreRoom.h"

#include "app/frame/MainFrame.h"
#include "app/panels/WebPanel.h"
#include "platform/Window.h"
#include "scene/links/ShellMessages.h"
#include "scene/records/ComPara.h"

void CDlgStoreRoom::OnInitDialog()
{
    CHtmlDlg::OnInitDialog();
    CreateBrowserButtons();
    // No page here: the frame opens the one that fits the login.
    SetPanelSize(470, 490);
}

std::string CDlgStoreRoom::OnExternalCall(const std::string& method,
                                          const std::vector<std::string>& args)
{
    CMainFrame* frame = CMainFrame::Instance();
    if (method == "load_model_room") {
        OnCancel();
        if (frame)
            frame->LoadStoredDesign(ScriptIdArgument(args));
        return {};
    }
    if (method == "load_house") {
        OnCancel();
        if (frame)
            frame->LoadStoredFloorPlan(ScriptIdArgument(args));
        return {};
    }
    if (method == "go_login") {
        OnCancel();
        if (frame) {
            // The user dialog in its login mode; the frame copies the request at once.
            DialogRequest request;
            request.requestKind = 4;
            Platform::SendMessage(frame->GetSafeHwnd(), WM_APP_RUN_MODAL_DIALOG,
                                  reinterpret_cast<WPARAM>(&request), 0);
        }
        return {};
    }
    return CHtmlDlg::OnExternalCall(method, args);
}
