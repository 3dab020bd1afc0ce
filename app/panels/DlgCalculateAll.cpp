#include "app/panels/DlgCalculateAll.h"

#include <QTimer>

#include "app/panels/WebPanel.h"
#include "platform/WebBrowser.h"

CDlgCalculateAll::CDlgCalculateAll(QWidget* frame) : CMyHtmlDlg(frame), m_closeButton(this),
      m_elements(Browser(), {}, {"ButtonOK", "ButtonCancel"})
{
    m_closeButton.hide();
    QObject::connect(Browser(), &Platform::CWebBrowser::DocumentComplete, this,
                     [this](const QString&) { ResourcePageDone(); });
    QObject::connect(Browser(), &Platform::CWebBrowser::NavigateFailed, this,
                     [this](const QString&) { ResourcePageDone(); });
    // A local page comes at once once the engine is at it. The process's first page also
    // waits for the engine to start, seconds on a loaded machine, so the real page gives
    // the loading page its time from the loading page's own start.
    QObject::connect(Browser(), &Platform::CWebBrowser::NavigateStarted, this, [this] {
        if (!m_resourceLoading || m_resourceStarted)
            return;
        m_resourceStarted = true;
        const int attempt = m_resourceAttempt;
        QTimer::singleShot(kResourcePageMs, this, [this, attempt] {
            if (attempt == m_resourceAttempt)
                ResourcePageDone();
        });
    });
    m_elements.OnClick([this](const std::string& id) {
        if (id == "ButtonOK")
            OnOK();
        else
            OnCancel();
    });
}

void CDlgCalculateAll::OnInitDialog()
{
    CMyHtmlDlg::OnInitDialog();
    SetPanelSizeInPlace(800, 520);
    CentreOnMainWindow(this);
    DressCaptionAndClose(m_closeButton, QRect(width() - 18, 2, 18, 16));
}

void CDlgCalculateAll::Navigate(const std::string& url, int flags, const std::string& targetFrame,
                                const std::string& headers, const void* postData, int postLength)
{
    InitDialog();
    m_url = url;
    m_flags = flags;
    m_targetFrame = targetFrame;
    m_headers = headers;
    m_postData = postData && postLength > 0
                     ? std::string(static_cast<const char*>(postData), std::size_t(postLength))
                     : std::string();
    // A navigation started at once would cancel the loading page before it is drawn.
    if (m_resourceLoading)
        m_navigationWaiting = true;
    else
        StartNavigation();
}

void CDlgCalculateAll::LoadFromResource(int resource)
{
    InitDialog();
    m_resource = resource;
    m_resourceLoading = true;
    m_resourceStarted = false;
    m_navigationWaiting = false;
    const int attempt = ++m_resourceAttempt;
    Browser()->Navigate(ResourcePageUrl(resource));
    // Should the loading page never start (an engine that does not come up), the real
    // page does not wait for it for ever either.
    QTimer::singleShot(kEngineStartMs, this, [this, attempt] {
        if (attempt == m_resourceAttempt)
            ResourcePageDone();
    });
}

void CDlgCalculateAll::ResourcePageDone()
{
    if (!m_resourceLoading)
        return;
    m_resourceLoading = false;
    if (m_navigationWaiting) {
        m_navigationWaiting = false;
        StartNavigation();
    }
}

void CDlgCalculateAll::StartNavigation()
{
    if (m_postData.empty())
        Browser()->Navigate(m_url);
    else
        Browser()->NavigatePost(m_url, m_headers, m_postData);
}

std::string CDlgCalculateAll::OnExternalCall(const std::string& method, const std::vector<std::string>& args)
{
    if (m_elements.HandleCall(method, args))
        return {};
    return CMyHtmlDlg::OnExternalCall(method, args);
}
