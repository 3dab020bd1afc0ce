#include "app/panels/DlgManufacture.h"

#include <QResizeEvent>
#include <cerrno>
#include <cstdlib>

#include "app/frame/MainFrame.h"
#include "app/frame/UserMessageHandle.h"
#include "app/panels/WebPanel.h"
#include "hud/manager/Compass.h"
#include "platform/MessageQueue.h"
#include "platform/QtEventBridge.h"
#include "platform/Thread.h"
#include "platform/WebBrowser.h"
#include "platform/Window.h"
#include "scene/links/ShellMessages.h"
#include "scene/records/ComPara.h"
#include "web/LoginValues.h"
#include "web/PageAddresses.h"
#include "web/UserLog.h"
#include "web/rpc/ServiceCalls.h"

namespace {

bool OnWindowThread()
{
    return Platform::GetCurrentThreadId() == Platform::GuiThreadId();
}

void Trim(std::string& text)
{
    const char* blanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) {
        text.clear();
        return;
    }
    text = text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

int DecimalOrZero(const std::string& text)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(begin, &end, 10);
    if (end == begin || errno == ERANGE || value < -2147483647L || value > 2147483647L)
        return 0;
    return static_cast<int>(value);
}

} // namespace

CDlgManufacture::CDlgManufacture(QWidget* frame)
    : CHtmlDlg(frame),
      m_elements(Browser(), {"inputname", "inputpaswd", "anonym_user_id", "rem_password"},
                 {"inputsubmitlogin"})
{
    m_elements.OnComplete([this](const std::string& url) { OnDocumentComplete(url); });
    m_elements.OnClick([this](const std::string&) { OnLoginClicked(); });
    connect(Browser(), &Platform::CWebBrowser::NavigateFailed, this,
            [this](const QString&) { OpenCatalogueAfterAnonymPage(); });
}

void CDlgManufacture::OnInitDialog()
{
    CHtmlDlg::OnInitDialog();
    // The panel fills its place with the page; the in-view hide-page button beside it
    // closes it, so the base's own close button would only cover the page's first line.
    CloseButton().hide();
    Browser()->setGeometry(2, 20, width() - 4, height() - 22);
    // The current address is not stored: the frame's OpenAnonymPage opens it properly.
    Browser()->Navigate(GetAnonymUrl());
    m_initialised = true;
}

void CDlgManufacture::resizeEvent(QResizeEvent* event)
{
    CHtmlDlg::resizeEvent(event);
    if (m_initialised)
        Browser()->setGeometry(rect());
}

void CDlgManufacture::OpenAnonymPage()
{
    OpenPageIfChanged(GetAnonymUrl());
}

void CDlgManufacture::OpenStartPages()
{
    OpenAnonymPage();
    m_catalogueWaiting = true;
}

void CDlgManufacture::OpenCatalogueAfterAnonymPage()
{
    if (!m_catalogueWaiting)
        return;
    m_catalogueWaiting = false;
    OpenPageIfChanged(GetProductPageUrl());
}

void CDlgManufacture::ShowWebUser()
{
    if (!isVisible()) {
        m_showWebUserWhenShown = true;
        return;
    }
    m_showWebUserWhenShown = false;
    // Only the catalogue has the login box; any kind of goods it shows stays. Another page
    // is left alone (the anonymous page, loaded again, would end the web session).
    auto withoutQuery = [](const std::string& url) { return url.substr(0, url.find('?')); };
    const std::string catalogue =
        withoutQuery(Platform::CWebBrowser::NormalizeUrl(GetProductPageUrl()));
    if (withoutQuery(Browser()->LocationUrl()) == catalogue)
        OnRefresh();
}

bool CDlgManufacture::IsLoggedIn() const
{
    return WebRpc::LoggedIn;
}

void CDlgManufacture::ReadPageValues()
{
    // Elements a page lacks keep the values read before.
    m_userName = m_elements.Value("inputname");
    m_password = m_elements.Value("inputpaswd");
    m_anonymId = m_elements.Value("anonym_user_id");
    m_rememberPassword = m_elements.Value("rem_password") == "1";
}

void CDlgManufacture::OnDocumentComplete(const std::string& url)
{
    ReadPageValues();
    // Both sides in the engine's form: the engine reports the address normalised.
    if (Platform::CWebBrowser::NormalizeUrl(url) == Platform::CWebBrowser::NormalizeUrl(GetAnonymUrl())) {
        // The visitor's id, unless a login has come first: the page is slower than a
        // login at start or right after a logout, and its id would log the user out.
        int current = UserId.load();
        const int anonymous = DecimalOrZero(m_anonymId);
        while (current <= 0 && !UserId.compare_exchange_weak(current, anonymous)) {
        }
        OpenCatalogueAfterAnonymPage();
    }
}

void CDlgManufacture::OnLoginClicked()
{
    ReadPageValues();
    Trim(m_userName);
    Trim(m_password);
    WebRpc::LoginRequest request;
    request.name = m_userName;
    request.password = m_password;
    WebRpc::StartLogin(request);
}

std::string CDlgManufacture::OnExternalCall(const std::string& method,
                                            const std::vector<std::string>& args)
{
    if (m_elements.HandleCall(method, args))
        return {};
    if (method == "go_login") {
        if (CMainFrame* frame = CMainFrame::Instance()) {
            DialogRequest request;
            request.requestKind = 4;
            Platform::SendMessage(frame->GetSafeHwnd(), WM_APP_RUN_MODAL_DIALOG,
                                  reinterpret_cast<WPARAM>(&request), 0);
        }
        return {};
    }
    return CHtmlDlg::OnExternalCall(method, args);
}
void CDlgManufacture::ShowPanel(bool show, bool viaRenderThread)
{
    if (show)
        if (CUserLog* log = CUserLog::Instance())
            log->AddRecord(2, -1, 1, Json::Value(""));
    if (CMainFrame* frame = CMainFrame::Instance())
        frame->m_IsPanelVisible = show ? 1 : 0;
    // Callers are the window thread and the render thread, which owns the in-view widgets.
    const bool onRenderThread = !OnWindowThread();
    if (onRenderThread && !viaRenderThread) {
        if (USERINTERFACE::CCompass* compass = USERINTERFACE::CCompass::Instance())
            compass->SetHidePageBoxVisible(show);
    } else {
        PostFrameCommand(show ? 16 : 17);
    }
    Platform::CallOnThread(Platform::GuiThreadId(), [this, show] {
        if (show)
            ShowWebPanel(this);
        else
            hide();
        if (show && m_showWebUserWhenShown)
            ShowWebUser();
        return LRESULT(0);
    });
    if (!show)
        return;
    auto closeMenus = [] {
        if (USERINTERFACE::CCompass* compass = USERINTERFACE::CCompass::Instance()) {
            compass->CloseMenuBar();
            compass->HideContextMenus();
        }
    };
    if (onRenderThread)
        closeMenus();
    else
        PostRenderTask(closeMenus);
}

void CDlgManufacture::OnCancel()
{
    ShowPanel(false, false);
}

void CDlgManufacture::ShowNewPlayPage(bool show)
{
    if (CMainFrame* frame = CMainFrame::Instance())
        frame->m_IsPanelVisible = show ? 1 : 0;
    PostFrameCommand(show ? 16 : 17);
    if (!show) {
        hide();
        return;
    }
    InitDialog();
    OpenPage(GetNewPlayUrl());
    ShowWebPanel(this);
    PostRenderTask([] {
        if (USERINTERFACE::CCompass* compass = USERINTERFACE::CCompass::Instance()) {
            compass->CloseMenuBar();
            compass->HideContextMenus();
        }
    });
}
