/*
 * Opens the house index page at start-up and turns its script call into a load by the frame,
 * leaving other calls to the base.
 */
#include "app/panels/DlgNakedHouse.h"

#include "app/frame/MainFrame.h"
#include "app/panels/WebPanel.h"
#include "web/PageAddresses.h"

void CDlgNakedHouse::OnInitDialog()
{
    CHtmlDlg::OnInitDialog();
    CreateBrowserButtons();
    OpenPageIfChanged(GetHouseIndexUrl());
    SetPanelSize(606, 429);
}

std::string CDlgNakedHouse::OnExternalCall(const std::string& method,
                                           const std::vector<std::string>& args)
{
    if (method == "load_house") {
        OnCancel();
        // Without a frame the load is skipped, yet the call still counts as handled.
        if (CMainFrame* frame = CMainFrame::Instance())
            frame->LoadFloorPlan(ScriptIdArgument(args));
        return {};
    }
    return CHtmlDlg::OnExternalCall(method, args);
}
