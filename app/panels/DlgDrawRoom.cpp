#include "app/panels/DlgDrawRoom.h"

#include "app/frame/DwgGraphHolder.h"
#include "app/frame/MainFrame.h"
#include "app/config/SystemIni.h"
#include "app/panels/WebPanel.h"
#include "platform/CommonDialogs.h"
#include "platform/ModalUi.h"
#include "platform/WebBrowser.h"
#include "platform/Window.h"
#include "scene/links/ShellMessages.h"
#include "scene/records/ComPara.h"
#include "scene/ruler/ScaleRuler.h"
#include "web/PageAddresses.h"

bool FirstPictureHelp = true;
bool FirstDrawingHelp = true;

namespace {

void SendHelpPage(int page)
{
    if (CMainFrame* frame = CMainFrame::Instance())
        Platform::SendMessage(frame->GetSafeHwnd(), WM_APP_SHOW_HELP, static_cast<WPARAM>(page), 0);
}

} // namespace

CDlgDrawRoom::CDlgDrawRoom(QWidget* parent)
    : CMyHtmlDlg(parent), m_closeButton(this),
      m_elements(Browser(), {"helpChk"}, {"load_cad", "load_pic", "load_diy"})
{
    m_closeButton.hide();
    // A page that has just loaded reports its own box as it stands: the program's choice
    // goes to it once it is complete.
    m_elements.OnComplete([this](const std::string&) {
        m_elements.SetValue("helpChk", m_helpCheck ? "1" : "0");
    });
    m_elements.OnClick([this](const std::string& id) {
        if (id == "load_cad")
            OnLoadCad();
        else if (id == "load_pic")
            OnLoadPic();
        else if (id == "load_diy")
            OnLoadDiy();
    });
}

int CDlgDrawRoom::DoModal()
{
    return RunModalAs("CDlgDrawRoom");
}

void CDlgDrawRoom::OnInitDialog()
{
    CMyHtmlDlg::OnInitDialog();
    OpenDrawHousePage();
    SetPanelSizeInPlace(390, 160);
    CentreOnMainWindow(this);
    m_initialised = 1;
    DressCaptionAndClose(m_closeButton, QRect(width() - 18, 2, 18, 16));
}

void CDlgDrawRoom::OpenDrawHousePage()
{
    // The page's 显示帮助 box shows whether drawing by hand will bring the drawing help
    // (always the first time, later when ShowHelp asks for it); the user may untick it.
    m_helpCheck = FirstDrawingHelp || ShowHelp != 0 ? 1 : 0;
    m_elements.SetValue("helpChk", m_helpCheck ? "1" : "0");
    Browser()->Navigate(GetDrawHouseUrl());
}

std::string CDlgDrawRoom::OnExternalCall(const std::string& method,
                                         const std::vector<std::string>& args)
{
    if (m_elements.HandleCall(method, args))
        return {};
    return CMyHtmlDlg::OnExternalCall(method, args);
}

bool CDlgDrawRoom::ImportChosenFile(const std::string& filter)
{
    DialogRequest request;
    request.requestKind = 0;
    request.answerKind = 3; // the plan import
    request.openDialog = 1;
    request.dialogFlags = Platform::OFN_HIDEREADONLY | Platform::OFN_OVERWRITEPROMPT |
                          Platform::OFN_NOCHANGEDIR;
    request.filter = filter;
    // Run right here on the window thread, owned by this dialog.
    Platform::FileDialogRequest file;
    file.open = true;
    file.defaultExt = request.defaultExt;
    file.fileName = request.fileName;
    file.flags = request.dialogFlags;
    file.filter = request.filter;
    file.owner = GetSafeHwnd();
    const Platform::FileDialogAnswer chosen = Platform::RunFileDialog(file);
    request.dialogResult = chosen.result;
    if (chosen.result != Platform::IDOK)
        return false;
    request.resultPath = chosen.path;
    request.resultExt = chosen.extension;
    // Without a 3D view yet nothing is posted; the dialog still ends.
    osg::ref_ptr<CComPara> record = new CComPara;
    record->code = 11;
    record->dialog = request;
    PostCommand(record);
    return true;
}

void CDlgDrawRoom::OnLoadCad()
{
    if (ImportChosenFile("R14 DWG文件/ L2000 DWG文件 (*.dwg)|*.dwg||"))
        done(Platform::IDOK);
}

void CDlgDrawRoom::OnLoadPic()
{
    if (!ImportChosenFile("图像文件 (*.jpeg;*.jpg;*png;*bmp)|*.jpeg;*.jpg;*.png;*.bmp||"))
        return;
    if (FirstPictureHelp) {
        SendHelpPage(1);
        FirstPictureHelp = false;
    } else if (ShowHelp == 1) {
        SendHelpPage(1);
    }
    done(Platform::IDOK);
}

void CDlgDrawRoom::OnLoadDiy()
{
    if (CMainFrame* frame = CMainFrame::Instance())
        frame->StartDrawWall();
    // No imported plan stays under the new walls; the ruler and the plan's background
    // are the render thread's.
    PostRenderTask([] {
        if (RENDERENGINE::CScaleRuler* ruler = RENDERENGINE::CScaleRuler::Instance())
            ruler->SetState(0);
        if (CDwgGraphHolder* holder = CDwgGraphHolder::Instance())
            holder->ClearBackground();
    });
    m_helpCheck = m_elements.Value("helpChk") == "1" ? 1 : 0;
    FirstDrawingHelp = false;
    if (m_helpCheck)
        SendHelpPage(2);
    done(Platform::IDOK);
}
