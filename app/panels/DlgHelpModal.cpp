#include "app/panels/DlgHelpModal.h"

#include <QApplication>
#include <QTimer>

#include "app/config/SystemIni.h"
#include "app/panels/WebPanel.h"
#include "platform/AppDir.h"
#include "platform/ModalUi.h"
#include "platform/WebBrowser.h"
#include "web/PageAddresses.h"

CDlgHelpModal::CDlgHelpModal(QWidget* parent)
    : CMyHtmlDlg(parent), m_closeButton(this), m_elements(Browser(), {"help_chk"}, {"help_btn"})
{
    m_closeButton.hide();
    m_elements.OnClick([this](const std::string&) { OnHelpButton(); });
}

std::function<void()>& CDlgHelpModal::GuideWindow()
{
    static std::function<void()> guide;
    return guide;
}

int CDlgHelpModal::DoModal()
{
    return RunModalAs("CDlgHelpModal");
}

void CDlgHelpModal::OnInitDialog()
{
    CMyHtmlDlg::OnInitDialog();
    OpenStartPage();
    SetPanelSizeInPlace(680, 510);
    CentreOnMainWindow(this);
    m_initialised = 1;
    DressCaptionAndClose(m_closeButton, QRect(width() - 18, 2, 18, 16));
}

void CDlgHelpModal::OpenStartPage()
{
    m_elements.SetValue("help_chk", m_helpCheck ? "1" : "0");
    Browser()->Navigate(GetHelpUrlByType("start"));
}

std::string CDlgHelpModal::OnExternalCall(const std::string& method,
                                          const std::vector<std::string>& args)
{
    if (m_elements.HandleCall(method, args))
        return {};
    return CMyHtmlDlg::OnExternalCall(method, args);
}

void CDlgHelpModal::EndAtStart(int code)
{
    hide();
    done(code);
    // A copy: the guide runs modally, and the registration may change meanwhile. It runs
    // once this call has returned: the help button's click arrives inside the browser's
    // own call, and a modal loop there would hold back the browser's work, so the guide's
    // page would never load.
    if (const std::function<void()> guide = GuideWindow())
        QTimer::singleShot(0, qApp, guide);
}

void CDlgHelpModal::OnCancel()
{
    if (m_openedAtStart)
        EndAtStart(Platform::IDCANCEL);
    else
        done(Platform::IDCANCEL);
}

void CDlgHelpModal::OnHelpButton()
{
    // The box is read with the other page values; the button turns the start-up help off
    // whatever it holds.
    m_helpCheck = m_elements.Value("help_chk") == "1" ? 1 : 0;
    ShowHelp = 0;
    SaveShowHelpSetting();
    if (m_openedAtStart)
        EndAtStart(Platform::IDOK);
    else
        hide();
}
