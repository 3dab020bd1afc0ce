#pragma once
// The values of a page's elements, kept current in the program: a script that runs at
// the creation of every page's document reports each change of a named element's value
// and each click on a named element (after all the values, so a click comes after the
// values it depends on), and when the page is complete every value again before the
// completion, all through `window.external` in the order they happen. Clicks and typing
// while a page is still loading are heard as well. A write
// from the program changes the mirror at once and the page after it. An element the page
// does not have leaves its value as it was.
//
// Window thread only. Owned by its panel; borrows the panel's browser, which outlives it.
#include <QObject>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Platform {
class CWebBrowser;
}

class CPageElements {
public:
    // `valueIds`: text inputs and check boxes (a check box's value is "1" or "0");
    // `clickIds`: elements whose clicks go to the click handler.
    CPageElements(Platform::CWebBrowser* browser, std::vector<std::string> valueIds,
                  std::vector<std::string> clickIds);
    // The browser goes after its panel's members: its page-complete connection to this
    // mirror must go with the mirror.
    ~CPageElements() { QObject::disconnect(m_connection); }
    CPageElements(const CPageElements&) = delete;
    CPageElements& operator=(const CPageElements&) = delete;

    // Runs once the page at `url` (NormalizeUrl's form) is complete and its values are in.
    void OnComplete(std::function<void(const std::string& url)> handler) { m_complete = std::move(handler); }
    // Runs for a click on one of the click ids.
    void OnClick(std::function<void(const std::string& id)> handler) { m_click = std::move(handler); }

    // A page call the mirror answers (its own method names); false for every other call.
    bool HandleCall(const std::string& method, const std::vector<std::string>& args);

    std::string Value(const std::string& id) const;
    // Writes the mirror and the page's element.
    void SetValue(const std::string& id, const std::string& value);

    // The script's method names, for pages that must not call them.
    static constexpr const char* kValueMethod = "__habiro_value";
    static constexpr const char* kClickMethod = "__habiro_click";
    static constexpr const char* kCompleteMethod = "__habiro_complete";

private:
    void Install(const QString& url);

    Platform::CWebBrowser* m_browser;
    std::vector<std::string> m_valueIds, m_clickIds;
    std::map<std::string, std::string> m_values;
    std::function<void(const std::string&)> m_complete, m_click;
    QMetaObject::Connection m_connection;
};
