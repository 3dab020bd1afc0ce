// The program writing texts into a page's elements: every GBK character arrives as it
// is, also those whose second byte is the backslash's, and quotes, backslashes and tags
// stay text.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

#include "app/panels/PageElements.h"
#include "platform/Text.h"
#include "platform/WebBrowser.h"
#include "platform/tests/support/TestSupport.h"

namespace {

using namespace std::chrono_literals;
using TestSupport::WaitUntil;

TEST(PageElementsGuiTest, TextsWrittenIntoThePageArriveUnchanged)
{
    Platform::CWebBrowser browser;
    browser.resize(320, 200);
    browser.show();
    CPageElements elements(&browser, {"name"}, {});
    bool complete = false;
    QObject::connect(&browser, &Platform::CWebBrowser::DocumentComplete,
                     [&](const QString&) { complete = true; });
    browser.Navigate("data:text/html,<textarea id='name'></textarea>");
    ASSERT_TRUE(WaitUntil([&] { return complete; }, 60s));

    const std::string texts[] = {
        "淺n禱'告t",               // second bytes 0x5C before letters and a quote
        "设计师 O'Brien \\ \"x\"", // quotes and a backslash
        "</script><b>粗</b>\n第二行",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        elements.SetValue("name", text);
        EXPECT_EQ(elements.Value("name"), text);
        // Shared: an answer after the deadline must not land in a finished iteration.
        auto shown = std::make_shared<std::optional<std::string>>();
        browser.RunScript("document.getElementById('name').value", [shown](const QString& value) {
            *shown = Platform::FromQString(value);
        });
        ASSERT_TRUE(WaitUntil([&] { return shown->has_value(); }, 30s));
        EXPECT_EQ(**shown, text);
    }
}

} // namespace
