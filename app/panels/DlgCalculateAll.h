#pragma once
// The price-list panel (side panel 7): the cost page, posted the design's quantities.
// It hides itself while it initialises and appears when the frame opens a page in it. A
// page's "load_model_room" closes it.
//
// Window thread only; owned by the main frame (its Qt parent), reached through
// Instance() while it lives.
#include <string>

#include "app/panels/PageElements.h"
#include "app/skins/MyHtmlDlg.h"
#include "platform/skins/SkinBtn.h"
#include "platform/Singleton.h"

class CDlgCalculateAll : public CMyHtmlDlg, public Platform::Singleton<CDlgCalculateAll> {
public:
    explicit CDlgCalculateAll(QWidget* frame);

    // Opens the program's own page `resource` (323: the loading page). Until it is
    // shown, a Navigate waits, so the loading page stays up while the page comes.
    void LoadFromResource(int resource);
    // Opens `url` with the request's headers and POST body (copied; none: a plain GET).
    // The flags and the target frame are kept; the panel's browser has one frame.
    void Navigate(const std::string& url, int flags, const std::string& targetFrame,
                  const std::string& headers, const void* postData, int postLength);
    int LoadedResource() const { return m_resource; }
    const std::string& CurrentUrl() const { return m_url; }
    const std::string& Headers() const { return m_headers; }
    const std::string& PostData() const { return m_postData; }
    // The page's "ButtonOK" and "ButtonCancel" clicks hide the panel; the base's
    // "load_model_room" closes it.
    std::string OnExternalCall(const std::string& method,
                               const std::vector<std::string>& args) override;
    int HitTest(const QPoint&, Qt::CursorShape* = nullptr) const override { return HTCAPTION; }

protected:
    void OnInitDialog() override;

private:
    // The waiting navigation goes ahead (once the resource page is up, or failed).
    void ResourcePageDone();
    void StartNavigation();

    // How long the real page waits for the loading page: after the loading page's start,
    // and at most from the request (the engine's start included).
    static constexpr int kResourcePageMs = 5000;
    static constexpr int kEngineStartMs = 60000;

    int m_resource = 0;
    int m_resourceAttempt = 0; // which LoadFromResource a cut-off timer belongs to
    bool m_resourceLoading = false;
    bool m_resourceStarted = false;
    bool m_navigationWaiting = false;
    std::string m_url;
    int m_flags = 0;
    std::string m_targetFrame;
    std::string m_headers;
    std::string m_postData;
    CSkinBtn m_closeButton;
    CPageElements m_elements;
};
