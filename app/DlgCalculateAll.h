#pragma once
// The price-list panel (side panel 7): the cost page, posted the design's quantities.
//
// Least form (see PanelWindow.h): it keeps what it was asked to post. Window thread
// only; owned by the main frame, reached through Instance() while it lives.
#include <string>

#include "app/PanelWindow.h"
#include "platform/Singleton.h"

class CDlgCalculateAll : public CPanelWindow, public Platform::Singleton<CDlgCalculateAll> {
public:
    explicit CDlgCalculateAll(QWidget* frame) : CPanelWindow(frame, "价格清单", 800, 520) {}
    // The built-in loading page, shown until the page has come.
    void LoadFromResource(int resource) { m_resource = resource; }
    // Opens `url` with the request's flags, target frame, headers and POST body (copied).
    void Navigate(const std::string& url, int flags, const std::string& targetFrame,
                  const std::string& headers, const void* postData, int postLength)
    {
        CPanelWindow::Navigate(url);
        m_flags = flags;
        m_targetFrame = targetFrame;
        m_headers = headers;
        m_postData = postData && postLength > 0
                         ? std::string(static_cast<const char*>(postData), std::size_t(postLength))
                         : std::string();
    }
    int LoadedResource() const { return m_resource; }
    const std::string& Headers() const { return m_headers; }
    const std::string& PostData() const { return m_postData; }

private:
    int m_resource = 0;
    int m_flags = 0;
    std::string m_targetFrame;
    std::string m_headers;
    std::string m_postData;
};
