#include "app/panels/PageElements.h"

#include <QString>
#include <string>

#include "platform/CLocale.h"
#include "platform/Text.h"
#include "platform/WebBrowser.h"

namespace {

// A JavaScript string literal of a GBK text, in ASCII. The text is escaped character by
// character after its conversion: a GBK character's second byte may be a backslash.
std::string JsString(const std::string& gbk)
{
    std::string out = "'";
    for (const QChar c : Platform::ToQString(gbk)) {
        const char16_t unit = c.unicode();
        switch (unit) {
        case u'\\': out += "\\\\"; break;
        case u'\'': out += "\\'"; break;
        case u'\n': out += "\\n"; break;
        case u'\r': out += "\\r"; break;
        default:
            if (unit >= 0x20 && unit < 0x7F && unit != u'<')
                out += static_cast<char>(unit);
            else
                out += Platform::FormatC("\\u%04x", static_cast<unsigned>(unit));
        }
    }
    return out + "'";
}

std::string JsArray(const std::vector<std::string>& texts)
{
    std::string out = "[";
    for (const std::string& text : texts)
        out += (out.size() > 1 ? "," : "") + JsString(text);
    return out + "]";
}

} // namespace

CPageElements::CPageElements(Platform::CWebBrowser* browser, std::vector<std::string> valueIds,
                             std::vector<std::string> clickIds)
    : m_browser(browser), m_valueIds(std::move(valueIds)), m_clickIds(std::move(clickIds))
{
    // The hooks listen on the document from its creation on, so a change or a click made
    // while the page is still loading (before its pictures are in and the page reports
    // complete) is heard as well. A click goes over at once, before a handler of the page
    // can take the page away, after every value as it stands.
    static int s_count = 0;
    const std::string values =
        "function v(e){return e.type==='checkbox'?(e.checked?'1':'0'):String(e.value);}"
        "var ids=" +
        JsArray(m_valueIds) + ";";
    m_browser->AddPageScript(
        "elements-" + std::to_string(++s_count),
        "(function(){'use strict';" + values + "var clicks=" + JsArray(m_clickIds) +
            ";"
            "function send(e){var x=window.external;if(x&&e&&e.id&&ids.indexOf(e.id)>=0)"
            "x." +
            kValueMethod +
            "(e.id,v(e));}"
            "function sendAll(){ids.forEach(function(id){var "
            "e=document.getElementById(id);if(e)send(e);});}"
            "document.addEventListener('input',function(ev){send(ev.target);},true);"
            "document.addEventListener('change',function(ev){send(ev.target);},true);"
            "document.addEventListener('click',function(ev){"
            "for(var t=ev.target;t&&t!==document;t=t.parentNode){"
            "if(t.id&&clicks.indexOf(t.id)>=0){var x=window.external;if(!x)return;"
            "sendAll();x." +
            kClickMethod +
            "(t.id);return;}}},true);"
            "})();");
    m_connection = QObject::connect(browser, &Platform::CWebBrowser::DocumentComplete, browser,
                                    [this](const QString& url) { Install(url); });
}

void CPageElements::Install(const QString& url)
{
    // Every value goes over once more, then the completion call in the same channel, so
    // the values are in when it arrives.
    m_browser->RunScript(
        "(function(){var x=window.external;if(!x)return '';"
        "function v(e){return e.type==='checkbox'?(e.checked?'1':'0'):String(e.value);}"
        "var ids=" +
        JsArray(m_valueIds) +
        ";"
        "ids.forEach(function(id){var e=document.getElementById(id);"
        "if(e)x." +
        std::string(kValueMethod) +
        "(id,v(e));});"
        "x." +
        kCompleteMethod + "(" + JsString(Platform::FromQString(url)) + ");return '';})()");
}

bool CPageElements::HandleCall(const std::string& method, const std::vector<std::string>& args)
{
    if (method == kValueMethod) {
        if (args.size() == 2)
            for (const std::string& id : m_valueIds)
                if (id == args[0])
                    m_values[id] = args[1];
        return true;
    }
    if (method == kClickMethod) {
        if (args.size() == 1 && m_click)
            for (const std::string& id : m_clickIds)
                if (id == args[0]) {
                    m_click(id);
                    break;
                }
        return true;
    }
    if (method == kCompleteMethod) {
        if (m_complete)
            m_complete(args.empty() ? std::string() : args[0]);
        return true;
    }
    return false;
}

std::string CPageElements::Value(const std::string& id) const
{
    const auto found = m_values.find(id);
    return found == m_values.end() ? std::string() : found->second;
}

void CPageElements::SetValue(const std::string& id, const std::string& value)
{
    m_values[id] = value;
    m_browser->RunScript("(function(){var e=document.getElementById(" + JsString(id) +
                         ");if(!e)return '';if(e.type==='checkbox')e.checked=" +
                         JsString(value) + "==='1';else e.value=" + JsString(value) +
                         ";return '';})()");
}
