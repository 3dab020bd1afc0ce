/*
 * Routes page calls to the virtual OnExternalCall, so a derived dialog's override receives them
 * once ConnectBrowser has run.
 */
#include "app/skins/BrowserDialog.h"

#include "platform/WebBrowser.h"
#include "web/ServiceSettings.h"

CBrowserDialog::CBrowserDialog(QWidget* parent)
    : CSkinDialog(parent), m_browser(new Platform::CWebBrowser(this))
{
}

std::string CBrowserDialog::OnExternalCall(const std::string&, const std::vector<std::string>&)
{
    return {};
}

void CBrowserDialog::ConnectBrowser()
{
    m_browser->SetExternal([this](const std::string& method, const std::vector<std::string>& args) {
        return OnExternalCall(method, args);
    });
    m_browser->SetBridgeAuthority(ServerHost);
    m_browser->SetDropTarget(false);
}

void CBrowserDialog::PlaceBrowserInFrame()
{
    // Leaves 2 pixels at the left, right and bottom: a 360 x 460 dialog gives a 356 x 438 browser.
    m_browser->setGeometry(2, 20, width() - 4, height() - 22);
}
