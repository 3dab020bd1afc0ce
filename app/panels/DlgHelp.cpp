#include "app/panels/DlgHelp.h"

#include "platform/WebBrowser.h"
#include "web/PageAddresses.h"

void CDlgHelp::OnInitDialog()
{
    CHtmlDlg::OnInitDialog();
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
