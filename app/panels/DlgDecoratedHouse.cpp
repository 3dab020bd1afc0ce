/*
 * Sets up the sample-room page and turns its "load_model_room" call into a load by the main frame,
 * leaving other calls to the base class.
 */
#include "app/panels/DlgDecoratedHouse.h"

#include "app/frame/MainFrame.h"
#include "app/panels/WebPanel.h"
#include "web/PageAddresses.h"

void CDlgDecoratedHouse::OnInitDialog()
{
    CHtmlDlg::OnInitDialog();
    CreateBrowserButtons();
    OpenPageIfChanged(GetModelRoomUrl());
    SetPanelSize(606, 429);
}

std::string CDlgDecoratedHouse::OnExternalCall(const std::string& method,
                                               const std::vector<std::string>& args)
{
    if (method == "load_model_room") {
        if (CMainFrame* frame = CMainFrame::Instance())
            frame->LoadSampleRoom(ScriptIdArgument(args));
        // The panel closes even when there is no frame to load the room.
        OnCancel();
        return {};
    }
    return CHtmlDlg::OnExternalCall(method, args);
}
