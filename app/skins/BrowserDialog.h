#pragma once
// What the two web-page dialog bases share: a skinned dialog hosting the browser control,
// whose trusted pages (those of the service host) reach the dialog through
// `window.external`: every call goes to OnExternalCall. Dropping a file or link on the
// page does not navigate.
//
// Window thread only. The browser is a child of the dialog and goes with it.
#include <string>
#include <vector>

#include "platform/skins/SkinDialog.h"

namespace Platform {
class CWebBrowser;
}

class CBrowserDialog : public CSkinDialog {
public:
    explicit CBrowserDialog(QWidget* parent = nullptr);

    Platform::CWebBrowser* Browser() const { return m_browser; }

    // A page's `window.external.<method>(args...)` (GBK texts); what it answers is the
    // value the page's call resolves with. The default answers "".
    virtual std::string OnExternalCall(const std::string& method,
                                       const std::vector<std::string>& args);

protected:
    // The browser's part of the initialisation: the external object, the trusted host
    // (ServerHost) and no drop target.
    void ConnectBrowser();
    // The browser at (2, 20) with the width less 4 and the height less 22.
    void PlaceBrowserInFrame();

private:
    Platform::CWebBrowser* m_browser; // owned by this dialog (Qt child)
};
