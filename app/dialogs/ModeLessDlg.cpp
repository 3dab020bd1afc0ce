#include "app/dialogs/ModeLessDlg.h"

#include <QTimer>

#include "app/dialogs/DlgAttach.h"
#include "app/frame/MainFrame.h"
#include "app/panels/DlgUser.h"
#include "app/panels/DlgUserGuide.h"
#include "platform/ModalUi.h"
#include "scene/records/DesignString.h"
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

// Posted: what waits for the save runs from the frame's own loop, after this dialog.
void SendSaveEnded(bool saved)
{
    if (CMainFrame* frame = CMainFrame::Instance())
        Platform::PostMessage(frame->GetSafeHwnd(), WM_APP_SAVE_ENDED, saved ? 1 : 0, 0);
}

void HideWebSidePanel()
{
    if (CMainFrame* frame = CMainFrame::Instance())
        if (frame->IsAnyWebPanelVisible())
            frame->HideSidePanel(frame->CurrentSidePanel());
}

// The user dialog in `mode`, modal over the frame.
int RunUserPage(int mode)
{
    CDlgUser dialog(CMainFrame::Instance());
    dialog.SetMode(mode);
    return dialog.DoModal();
}

} // namespace

void CModeLessDlg::Start(const DialogRequest& request, QObject* context)
{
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
        HideWebSidePanel();
        CDlgAttach dialog(request.parentWindow, request.imageFileName, request.filter);
        dialog.AddFlags(request.dialogFlags);
        request.dialogResult = dialog.DoModal();
        request.resultPath = dialog.GetPathName();
        request.scale = dialog.m_Scale;
        request.option = dialog.m_Option;
        Answer(request);
        break;
    }
    case 3: {
        HideWebSidePanel();
        // The page ends with OK after a save; a save sent from it but closed with the
        // close button has left the design unmodified.
        const int result = RunUserPage(1);
        SendSaveEnded(result == Platform::IDOK || !g_designModified);
        break;
    }
    case 4:
        HideWebSidePanel();
        RunUserPage(0);
        break;
    case 5:
    case 7:
        HideWebSidePanel();
        // Not logged in: the login page; after a login there the save starts again
        // from its screenshot, otherwise it ends here.
        if (UserId < 0)
            RunUserPage(0);
        if (UserId > 0) {
            if (request.requestKind == 7) {
                DesignHouseId = -1;
                g_designModified = true;
            }
            SavingToServer = false;
            SendToFrame(WM_APP_TAKE_SCREENSHOT);
        } else {
            // Nobody logged in: the save ends, so a later one can start.
            SavingToServer = false;
            SendSaveEnded(false);
        }
        break;
    case 10:
        HideWebSidePanel();
        RunUserPage(3);
        break;
    default: break; // nothing to run
    }
}
