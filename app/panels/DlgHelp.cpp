/*
 * Switches the panel's browser between help pages and handles the page's button, whose click
 * arrives through OnExternalCall and the element handler before it reaches OnHelpButton.
 */
#include "app/panels/DlgHelp.h"

#include "app/config/SystemIni.h"
#include "platform/AppDir.h"
#include "platform/WebBrowser.h"
#include "web/PageAddresses.h"

CDlgHelp::CDlgHelp(QWidget* frame)
    : CHtmlDlg(frame), m_elements(Browser(), {"help_chk"}, {"help_btn"})
{
    m_elements.OnClick([this](const std::string&) { OnHelpButton(); });
}

std::string CDlgHelp::OnExternalCall(const std::string& method, const std::vector<std::string>& args)
{
    if (m_elements.HandleCall(method, args))
        return {};
    return CHtmlDlg::OnExternalCall(method, args);
}

void CDlgHelp::OnHelpButton()
{
    // The box is read with the other page values; the button turns the start-up help off
    // whatever it holds.
    m_helpCheck = m_elements.Value("help_chk") == "1" ? 1 : 0;
    // ShowHelp changes before the save, which takes no argument and so relies on the value already
    // being set.
    ShowHelp = 0;
    SaveShowHelpSetting();
    hide();
}

void CDlgHelp::OnInitDialog()
{
    CHtmlDlg::OnInitDialog();
    // The general help is loaded at initialisation, so the panel has a page before another is
    // asked for.
    ShowHelpPage(0);
    SetPanelSize(606, 429);
}

void CDlgHelp::ShowHelpPage(int page)
{
    switch (page) {
    case 0: Browser()->Navigate(GetHelpUrl()); break;
    case 1: Browser()->Navigate(GetLoadHelpUrl()); break;
    case 2: Browser()->Navigate(GetDrawHelpUrl()); break;
    default: break;
    }
}
