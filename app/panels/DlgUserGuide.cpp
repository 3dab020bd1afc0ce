#include "app/panels/DlgUserGuide.h"

#include <QTimer>

#include "app/frame/MainFrame.h"
#include "app/panels/DlgDrawRoom.h"
#include "app/panels/DlgManufacture.h"
#include "platform/ModalUi.h"
#include "web/PageAddresses.h"

void CDlgUserGuide::OnInitDialog()
{
    CHtmlDlg::OnInitDialog();
    OpenPageIfChanged(GetLoadPageUrl());
    SetPanelSize(590, 360);
}

std::string CDlgUserGuide::OnExternalCall(const std::string& method,
                                          const std::vector<std::string>& args)
{
    CMainFrame* frame = CMainFrame::Instance();
    if (method == "load_new_play") {
        if (frame && frame->LoginPanel())
            frame->LoginPanel()->ShowNewPlayPage(true);
        if (frame)
            frame->LoadBeginnerRoom();
        OnCancel();
        return {};
    }
    if (method == "load_model_room") {
        if (frame)
            frame->ShowSampleRoomPanel();
        OnCancel();
        return {};
    }
    if (method == "load_find_house") {
        if (frame)
            frame->ShowFloorPlanPanel();
        OnCancel();
        return {};
    }
    if (method == "load_design_house") {
        // Run once this page call has returned: a modal loop inside the browser's own
        // call would hold back the browser's work, and the new dialog's page would never
        // load. One of the three ways to start a plan was taken: the guide's work is done.
        QTimer::singleShot(0, this, [this] {
            CDlgDrawRoom drawRoom(this);
            if (drawRoom.DoModal() == Platform::IDOK)
                OnCancel();
        });
        return {};
    }
    return CHtmlDlg::OnExternalCall(method, args);
}
