/*
 * Runs the dialog a DialogRequest asks for, off the caller's stack. Start defers Run to the event
 * loop; Run picks the branch by requestKind, writes the outcome into its own copy of the request,
 * and Answer posts that as a command record. Kinds 5 and 7 post no answer: they clear
 * SavingToServer and, for a positive UserId, message the frame.
 */
#include "app/ModeLessDlg.h"

#include <QTimer>

#include "app/DlgAttach.h"
#include "app/MainFrame.h"
#include "platform/CommonDialogs.h"
#include "platform/Diagnostics.h"
#include "platform/Window.h"
#include "scene/links/ShellMessages.h"
#include "scene/records/DesignState.h"
#include "web/LoginValues.h"

namespace {

void Answer(const DialogRequest& request)
{
    osg::ref_ptr<CComPara> record = new CComPara;
    record->code = 11;
    record->dialog = request;
    PostCommand(record);
}

void SendToFrame(UINT message)
{
    if (CMainFrame* frame = CMainFrame::Instance())
        Platform::SendMessage(frame->GetSafeHwnd(), message, 0, 0);
}

} // namespace

void CModeLessDlg::Start(const DialogRequest& request, QObject* context)
{
    // The request is captured by value, so the caller's object may be gone when the timer fires;
    // destroying context first cancels the run.
    QTimer::singleShot(100, context, [request] { Run(request); });
}

void CModeLessDlg::Run(DialogRequest request)
{
    switch (request.requestKind) {
    case 0: {
        Platform::FileDialogRequest file;
        file.open = request.openDialog != 0;
        file.defaultExt = request.defaultExt;
        file.fileName = request.fileName;
        file.flags = request.dialogFlags;
        file.filter = request.filter;
        file.owner = request.parentWindow;
        const Platform::FileDialogAnswer chosen = Platform::RunFileDialog(file);
        request.dialogResult = chosen.result;
        // Any other result leaves the path and extension as requested, yet is still answered, so
        // the requester can drop its pending state.
        if (chosen.result == 1) {
            request.resultPath = chosen.path;
            request.resultExt = chosen.extension;
        }
        Answer(request);
        break;
    }
    case 1:
        request.dialogResult =
            Platform::RunColorDialog(request.parentWindow, request.colorFlags, request.color);
        Answer(request);
        break;
    case 2: {
        if (CMainFrame* frame = CMainFrame::Instance())
            if (frame->IsAnyWebPanelVisible())
                frame->HideSidePanel(frame->CurrentSidePanel());
        CDlgAttach dialog(request.parentWindow, request.imageFileName, request.filter);
        dialog.AddFlags(request.dialogFlags);
        request.dialogResult = dialog.DoModal();
        // Path, scale and option are filled whatever DoModal returned; dialogResult tells whether
        // they count.
        request.resultPath = dialog.GetPathName();
        request.scale = dialog.m_Scale;
        request.option = dialog.m_Option;
        Answer(request);
        break;
    }
    case 5:
    case 7:
        if (UserId <= 0) {
            // The login page comes with the web panels; the save that asked for it ends
            // here, so a later save can start.
            if (UserId < 0)
                Platform::Diag("CModeLessDlg::Run() 登录页面尚未提供");
            SavingToServer = false;
        } else {
            if (request.requestKind == 7) {
                // Kind 7 detaches the design from its stored id before the screenshot message goes
                // out; kind 5 keeps the id.
                DesignHouseId = -1;
                g_designModified = true;
            }
            // Cleared before the send, so code handling the message already sees the flag false.
            SavingToServer = false;
            SendToFrame(WM_APP_TAKE_SCREENSHOT);
        }
        break;
    case 3:
    case 4:
    case 10:
        // The user, save and registration pages come with the web panels.
        Platform::Diag("CModeLessDlg::Run() 用户页面尚未提供");
        break;
    default: break; // nothing to run
    }
}
