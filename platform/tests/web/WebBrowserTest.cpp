// The browser control against pages served on loopback: which pages get
// `window.external`, what a call carries both ways, silent dialogs, addresses.
#include "platform/WebBrowser.h"

#include "platform/AppDir.h"
#include "platform/Diagnostics.h"
#include "platform/Text.h"
#include "platform/tests/support/TestPageServer.h"
#include "platform/tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebEngineView>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <unistd.h>

using Platform::CWebBrowser;
using TestSupport::TestPageServer;
using TestSupport::WaitUntil;

namespace {

// Pages load slowly on a loaded machine.
constexpr std::chrono::seconds kDeadline{30};

QByteArray Utf8(const char8_t* text) { return QByteArray(reinterpret_cast<const char*>(text)); }
std::string Gbk(const QString& text) { return Platform::FromQString(text); }

struct Call {
    std::string method;
    std::vector<std::string> args;
};

// A page calling the program before the channel can possibly be connected: the calls
// are queued and must arrive in the order made.
const char8_t kCallingPage[] = u8R"(<!DOCTYPE html><html><body><p>bridge</p>
<a id="away" href="%AWAY%" style="position:absolute;left:0;top:0;width:200px;height:100px">away</a>
<iframe id="inner" src="/plain.html"></iframe>
<script>
window.result = 'pending';
window.external.someMethod('中文文本', 42).then(
  function (a) { window.result = 'answer:' + a; },
  function (e) { window.result = 'error:' + e.message; });
window.external.second(true, 1.5, null);
</script></body></html>)";

const char8_t kPlainPage[] = u8R"(<!DOCTYPE html><html><body><p>plain</p></body></html>)";

class WebBrowserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        browser = std::make_unique<CWebBrowser>();
        browser->resize(640, 480);
        browser->show();
        browser->SetExternal([this](const std::string& method, const std::vector<std::string>& args) {
            calls.push_back({method, args});
            return std::string("收到");
        });
        QObject::connect(browser.get(), &CWebBrowser::DocumentComplete,
                         [this](const QString& url) { completed.push_back(url); });
        QObject::connect(browser.get(), &CWebBrowser::NavigateFailed,
                         [this](const QString& url) { failed.push_back(url); });
        server.SetPage("/plain.html", Utf8(kPlainPage));
    }

    void TearDown() override { browser.reset(); }

    // Opens `url` and waits until the main page has loaded.
    bool Load(const QString& url)
    {
        completed.clear();
        browser->Navigate(Gbk(url));
        return WaitUntil([&] { return !completed.empty(); }, kDeadline);
    }

    // The text of a script's value in the page. The answer lands in shared state: one
    // that comes after the deadline must not write into this call's finished frame.
    QString Eval(const QString& js)
    {
        auto result = std::make_shared<std::optional<QString>>();
        browser->RunScript(Gbk(js), [result](const QString& value) { *result = value; });
        EXPECT_TRUE(WaitUntil([&] { return result->has_value(); }, kDeadline)) << js.toStdString();
        return result->value_or(QStringLiteral("<no result>"));
    }

    // Waits until a page variable holds something else than `pending` (or is set).
    QString WaitForPageValue(const QString& name, const QString& pending = QString())
    {
        QString value;
        WaitUntil(
            [&] {
                value = Eval(QStringLiteral("String(window.%1 === undefined ? '' : window.%1)").arg(name));
                return !value.isEmpty() && value != pending;
            },
            kDeadline);
        return value;
    }

    // The page reaches for the channel itself, as a hostile page could: loads Qt's
    // channel script into the page and calls the bridge object directly.
    QString ForceCall()
    {
        QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QString script = QString::fromUtf8(file.readAll()) + QStringLiteral(R"(
            window.forced = '';
            if (typeof qt === 'undefined') { window.forced = 'no transport'; } else
            new QWebChannel(qt.webChannelTransport, function (channel) {
              var bridge = channel.objects.habiroExternal;
              if (!bridge) { window.forced = 'no object'; return; }
              bridge.call('forced', ['1'], function (answer) { window.forced = JSON.stringify(answer); });
            });
            'started';)");
        EXPECT_EQ(Eval(script), QStringLiteral("started"));
        return WaitForPageValue(QStringLiteral("forced"));
    }

    // A left click on the page at `pos` (view coordinates), as the mouse gives it.
    void ClickAt(QPoint pos)
    {
        auto* view = browser->findChild<QWebEngineView*>();
        ASSERT_NE(view, nullptr);
        QWidget* target = view->focusProxy() ? view->focusProxy() : view;
        const QPoint global = view->mapToGlobal(pos);
        const QPoint local = target->mapFromGlobal(global);
        QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &release);
    }

    static bool HasLine(const Platform::DiagCapture& diag, const std::string& line)
    {
        const auto lines = diag.Lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    Platform::DiagCapture diag{true};
    TestPageServer server;
    std::unique_ptr<CWebBrowser> browser;
    std::vector<Call> calls;
    std::vector<QString> completed;
    std::vector<QString> failed;
};

QByteArray CallingPage(const QString& away)
{
    return Utf8(kCallingPage).replace("%AWAY%", away.toUtf8());
}

TEST_F(WebBrowserTest, TrustedPageCallsReachTheHandlerInOrderAndGetTheAnswer)
{
    server.SetPage("/bridge.html", CallingPage(QStringLiteral("/plain.html")));
    browser->SetBridgeAuthority(Gbk(server.Authority()));
    ASSERT_TRUE(Load(server.Url("/bridge.html")));

    ASSERT_TRUE(WaitUntil([&] { return calls.size() >= 2; }, kDeadline));
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].method, "someMethod");
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{"中文文本", "42"}));
    EXPECT_EQ(calls[1].method, "second");
    EXPECT_EQ(calls[1].args, (std::vector<std::string>{"true", "1.5", ""}));
    EXPECT_EQ(WaitForPageValue(QStringLiteral("result"), QStringLiteral("pending")),
              QString::fromUtf8(Utf8(u8"answer:收到")));

    // A frame inside the page, even of the same authority, has none.
    const QString inner = QStringLiteral("document.getElementById('inner').contentWindow");
    ASSERT_TRUE(WaitUntil([&] { return Eval(inner + QStringLiteral(".document.readyState")) == "complete"; }, kDeadline));
    EXPECT_EQ(Eval(QStringLiteral("typeof ") + inner + QStringLiteral(".external")), QStringLiteral("undefined"));

    // A call made once the channel is up goes the same way.
    EXPECT_EQ(Eval(QStringLiteral("typeof window.external.anyName")), QStringLiteral("function"));
    Eval(QStringLiteral("window.external.later('x').then(function (a) { window.late = a; }); 0"));
    EXPECT_EQ(WaitForPageValue(QStringLiteral("late")), QString::fromUtf8(Utf8(u8"收到")));
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2].method, "later");
}

// The engine sometimes loses the channel's first answer to a page made while it is
// busy; here a script of the page drops the first message the engine hands the page.
// The calls made meanwhile still arrive, in order.
TEST_F(WebBrowserTest, CallsArriveWhenTheChannelsFirstAnswerIsLost)
{
    browser->AddPageScript("lose-first", R"((function () {
  function hook() {
    if (typeof qt === 'undefined' || !qt.webChannelTransport) { setTimeout(hook, 0); return; }
    var transport = qt.webChannelTransport, current = transport.onmessage, lost = false;
    Object.defineProperty(transport, 'onmessage', {
      configurable: true,
      get: function () {
        return function (message) {
          if (!lost) { lost = true; window.lostOne = 'yes'; return; }
          if (current) current(message);
        };
      },
      set: function (f) { current = f; }
    });
  }
  hook();
})();)");
    server.SetPage("/bridge.html", CallingPage(QStringLiteral("/plain.html")));
    browser->SetBridgeAuthority(Gbk(server.Authority()));
    ASSERT_TRUE(Load(server.Url("/bridge.html")));

    ASSERT_TRUE(WaitUntil([&] { return calls.size() >= 2; }, kDeadline));
    EXPECT_EQ(Eval(QStringLiteral("String(window.lostOne)")), QStringLiteral("yes"));
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].method, "someMethod");
    EXPECT_EQ(calls[1].method, "second");
    EXPECT_EQ(WaitForPageValue(QStringLiteral("result"), QStringLiteral("pending")),
              QString::fromUtf8(Utf8(u8"answer:收到")));
}

TEST_F(WebBrowserTest, PagesOutsideTheAuthorityGetNoExternalAndForcedCallsAreRefused)
{
    TestPageServer other;
    other.SetPage("/plain.html", Utf8(kPlainPage));
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QString outsideFile = outside.filePath(QStringLiteral("page.html"));
    {
        QFile file(outsideFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Utf8(kPlainPage));
    }

    struct Case {
        const char* name;
        QString authority; // empty: SetBridgeAuthority is not called
        QString url;
    };
    const Case cases[] = {
        {"the same server by another host name", server.Authority(), server.Url("/plain.html", "localhost")},
        {"another port", server.Authority(), other.Url("/plain.html")},
        {"plain http while https is given", "https://" + server.Authority(), server.Url("/plain.html")},
        {"no authority given", QString(), server.Url("/plain.html")},
        {"a file outside Data/", server.Authority(), QUrl::fromLocalFile(outsideFile).toString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        browser = std::make_unique<CWebBrowser>();
        browser->SetExternal([this](const std::string& method, const std::vector<std::string>& args) {
            calls.push_back({method, args});
            return std::string();
        });
        QObject::connect(browser.get(), &CWebBrowser::DocumentComplete,
                         [this](const QString& url) { completed.push_back(url); });
        if (!c.authority.isEmpty())
            browser->SetBridgeAuthority(Gbk(c.authority));
        ASSERT_TRUE(Load(c.url));
        const std::string shown = browser->LocationUrl();

        EXPECT_EQ(Eval(QStringLiteral("typeof window.external")), QStringLiteral("undefined"));
        EXPECT_EQ(ForceCall(), QStringLiteral(R"({"ok":false})"));
        EXPECT_TRUE(calls.empty());
        EXPECT_TRUE(HasLine(diag, "网页不可调用程序(地址不受信任)：" + shown));
        EXPECT_TRUE(HasLine(diag, "拒绝网页调用 window.external.forced(地址不受信任)：" + shown));
    }
}

TEST_F(WebBrowserTest, ProgramPagesUnderDataGetTheBridgeWithoutAnAuthority)
{
    const std::string name = "Data/WebBrowserTest_" + std::to_string(getpid()) + ".html";
    const QString path = QString::fromUtf8(Platform::ToFsPath(Platform::AppDir() + name));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(CallingPage(QStringLiteral("about:blank")));
    }
    const bool loaded = Load(QUrl::fromLocalFile(path).toString());
    const bool called = WaitUntil([&] { return calls.size() >= 2; }, kDeadline);
    QFile::remove(path);
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(called);
    EXPECT_EQ(calls[0].method, "someMethod");
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{"中文文本", "42"}));
}

TEST_F(WebBrowserTest, FollowingALinkElsewhereLosesTheBridgeAndGoingBackRegainsIt)
{
    server.SetPage("/bridge.html", CallingPage(server.Url("/plain.html", "localhost")));
    browser->SetBridgeAuthority(Gbk(server.Authority()));
    ASSERT_TRUE(Load(server.Url("/bridge.html")));
    ASSERT_TRUE(WaitUntil([&] { return calls.size() >= 2; }, kDeadline));

    // A person clicks the link (the page's own navigations without a click would not
    // stay in the history for GoBack).
    completed.clear();
    ClickAt(QPoint(50, 50));
    ASSERT_TRUE(WaitUntil([&] { return !completed.empty(); }, kDeadline));
    EXPECT_EQ(completed.back(), Platform::ToQString(CWebBrowser::NormalizeUrl(Gbk(server.Url("/plain.html", "localhost")))));
    EXPECT_EQ(Eval(QStringLiteral("typeof window.external")), QStringLiteral("undefined"));
    EXPECT_EQ(ForceCall(), QStringLiteral(R"({"ok":false})"));
    EXPECT_EQ(calls.size(), 2u);

    completed.clear();
    browser->GoBack();
    ASSERT_TRUE(WaitUntil([&] { return !completed.empty(); }, kDeadline));
    EXPECT_EQ(browser->LocationUrl(), CWebBrowser::NormalizeUrl(Gbk(server.Url("/bridge.html"))));
    ASSERT_TRUE(WaitUntil([&] { return calls.size() >= 4; }, kDeadline));
    EXPECT_EQ(calls[2].method, "someMethod");

    completed.clear();
    browser->GoForward();
    ASSERT_TRUE(WaitUntil([&] { return !completed.empty(); }, kDeadline));
    EXPECT_EQ(Eval(QStringLiteral("typeof window.external")), QStringLiteral("undefined"));
}

TEST_F(WebBrowserTest, SilentDialogsAndScriptErrorsOnlyReachTheDiagnostics)
{
    server.SetPage("/dialogs.html", Utf8(u8R"(<!DOCTYPE html><html><body>
<script>missingFunction();</script>
<script>
console.log('quiet');
console.warn('careful');
alert('提示\n第二行');
var c = confirm('sure?');
var p = prompt('name?', 'default');
window.done = c + ',' + p;
</script></body></html>)"));
    browser->SetSilent(true);
    ASSERT_TRUE(Load(server.Url("/dialogs.html")));
    EXPECT_EQ(WaitForPageValue(QStringLiteral("done")), QStringLiteral("true,default"));

    const std::string at = " [" + browser->LocationUrl() + "]";
    EXPECT_TRUE(HasLine(diag, "网页提示框(静默)：提示 第二行" + at));
    EXPECT_TRUE(HasLine(diag, "网页确认框(静默，答是)：sure?" + at));
    EXPECT_TRUE(HasLine(diag, "网页输入框(静默，答默认值)：name?" + at));
    const auto lines = diag.Lines();
    const auto starts = [&](const std::string& prefix) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    };
    EXPECT_EQ(starts("网页脚本错误：Uncaught ReferenceError: missingFunction"), 1);
    EXPECT_EQ(starts("网页脚本警告：careful"), 1);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("quiet") != std::string::npos; }),
              0);
}

// The engine answers the scripts still running, with empty results, while it deletes the
// page; a browser is mostly deleted as a Qt child of its dialog, whose own members are
// gone by then. Nothing may be called back from a browser that is going, whatever state
// its page is in.
TEST_F(WebBrowserTest, ABrowserGoingAwayCallsNothingBack)
{
    QTcpServer silent; // takes the page's connection and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    struct Case {
        const char* name;
        bool loading; // a page is on its way when the browser goes
    };
    const Case cases[] = {
        {"before its first page (the engine still starting)", false},
        {"while its page loads", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto going = std::make_unique<CWebBrowser>();
        going->resize(320, 200);
        going->show();
        bool answered = false, reported = false;
        QObject::connect(going.get(), &CWebBrowser::DocumentComplete, [&](const QString&) { reported = true; });
        QObject::connect(going.get(), &CWebBrowser::NavigateFailed, [&](const QString&) { reported = true; });
        if (c.loading) {
            going->Navigate(Gbk(QStringLiteral("http://127.0.0.1:%1/never.html").arg(silent.serverPort())));
            ASSERT_TRUE(WaitUntil([&] { return silent.hasPendingConnections(); }, kDeadline));
        }
        going->RunScript("1 + 1", [&](const QString&) { answered = true; });
        going.reset();
        EXPECT_FALSE(answered) << "a script's answer";
        EXPECT_FALSE(reported) << "a page's end";
        while (QTcpSocket* socket = silent.nextPendingConnection())
            delete socket;
    }
}

TEST_F(WebBrowserTest, LocationAndNormalizedAddressAgree)
{
    server.SetPage("/Page.html", Utf8(kPlainPage));
    const QString typed = QStringLiteral("HTTP://LocalHost:%1/dir/./sub/../../Page.html?q=").arg(server.Port()) +
                          Platform::ToQString("中文") + QStringLiteral("#top");
    ASSERT_TRUE(Load(typed));
    const std::string expected =
        "http://localhost:" + std::to_string(server.Port()) + "/Page.html?q=%E4%B8%AD%E6%96%87#top";
    EXPECT_EQ(CWebBrowser::NormalizeUrl(Gbk(typed)), expected);
    EXPECT_EQ(browser->LocationUrl(), expected);
    EXPECT_EQ(completed.back(), Platform::ToQString(expected));
    EXPECT_EQ(CWebBrowser::NormalizeUrl("http://Example.COM:80"), "http://example.com/");
    EXPECT_EQ(CWebBrowser::NormalizeUrl("https://example.com:443/a/b/../c"), "https://example.com/a/c");

    // A server that is gone: the load fails.
    quint16 closedPort = 0;
    {
        TestPageServer gone;
        closedPort = gone.Port();
    }
    browser->Navigate(Gbk(QStringLiteral("http://127.0.0.1:%1/plain.html").arg(closedPort)));
    ASSERT_TRUE(WaitUntil([&] { return !failed.empty(); }, kDeadline));
}

} // namespace

// Dialogs make a browser for each opening and destroy it when they close, often from
// inside a page's own call; they write to the page before it is opened and ask it while
// it loads. The next browser of the same site must still get a page that runs its scripts
// and reaches the program.
TEST_F(WebBrowserTest, EachBrowserMadeAfterAnotherOfTheSameSiteWentGetsALivePage)
{
    server.SetPage("/dialog.html", Utf8(u8R"(<!DOCTYPE html><html><body><p id="ready">dialog</p>
<script>window.external.opened('1');</script></body></html>)"));
    struct Case {
        const char* name;
        bool early;           // scripts run before the page is opened and while it loads
        bool closedByThePage; // destroyed from inside the page's call, as a dialog's button does
    };
    const Case cases[] = {
        {"closed by the program", false, false},
        {"closed by the page's call", false, true},
        {"asked early, closed by the program", true, false},
        {"asked early, closed by the page's call", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < 4; ++round) {
            SCOPED_TRACE(round);
            auto dialog = std::make_unique<CWebBrowser>();
            dialog->resize(390, 160);
            dialog->show();
            dialog->SetBridgeAuthority(Gbk(server.Authority()));
            bool opened = false, closed = false;
            dialog->SetExternal([&](const std::string& method, const std::vector<std::string>&) {
                if (method == "opened")
                    opened = true;
                if (method == "close") {
                    dialog.release()->deleteLater();
                    closed = true;
                }
                return std::string();
            });
            if (c.early)
                dialog->RunScript("document.title = 'before'; 'done'");
            dialog->Navigate(Gbk(server.Url("/dialog.html")));
            // Asked until the page answers, from the moment it is on its way.
            QString answer;
            const bool answered = WaitUntil(
                [&] {
                    if (!c.early && !opened)
                        return false;
                    auto result = std::make_shared<std::optional<QString>>();
                    dialog->RunScript("document.getElementById('ready') ? 'yes' : 'no'",
                                      [result](const QString& text) { *result = text; });
                    if (!WaitUntil([&] { return result->has_value(); }, std::chrono::seconds(10)))
                        return false;
                    answer = **result;
                    return answer == "yes";
                },
                kDeadline);
            ASSERT_TRUE(answered) << "the page's script answered '" << answer.toStdString() << "'";
            ASSERT_TRUE(WaitUntil([&] { return opened; }, kDeadline)) << "the page's call";
            if (c.closedByThePage) {
                dialog->RunScript("window.external.close(); 'done'");
                ASSERT_TRUE(WaitUntil([&] { return closed; }, kDeadline));
            } else {
                dialog.reset();
            }
        }
    }
}

// A dialog of a site opens while a panel shows a page of the same site: it takes the
// panel's page process, so that no process is started and ended for each dialog's coming
// and going.
TEST_F(WebBrowserTest, APageOfASiteShownAlreadySharesItsProcess)
{
    const auto processOf = [](CWebBrowser& b) {
        auto* view = b.findChild<QWebEngineView*>();
        return view ? view->page()->renderProcessPid() : qint64(-1);
    };
    const auto open = [&](CWebBrowser& b, const QString& url) {
        bool complete = false;
        const auto connection =
            QObject::connect(&b, &CWebBrowser::DocumentComplete, [&] { complete = true; });
        b.resize(320, 240);
        b.show();
        b.Navigate(Gbk(url));
        const bool loaded = WaitUntil([&] { return complete; }, kDeadline);
        QObject::disconnect(connection);
        return loaded;
    };
    server.SetPage("/dialog.html", Utf8(u8R"(<!DOCTYPE html><html><body><p>dialog</p></body></html>)"));
    ASSERT_TRUE(Load(server.Url("/plain.html")));
    const qint64 panel = processOf(*browser);
    ASSERT_GT(panel, 0);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        CWebBrowser dialog;
        ASSERT_TRUE(open(dialog, server.Url("/dialog.html"))) << dialog.EngineState();
        EXPECT_EQ(processOf(dialog), panel);
    }
}

// A page that cannot be had shows the program's notice instead of the engine's (English)
// error page; a server's own error answer shows as the server sent it, and the next page
// takes the notice away.
TEST_F(WebBrowserTest, APageThatCannotBeReachedShowsTheProgramsNotice)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString unreachable = QStringLiteral("http://127.0.0.1:%1/start.html").arg(closed.serverPort());
    closed.close();
    struct Case {
        const char* name;
        QString url;
        bool notice;
    };
    const Case cases[] = {
        {"a refused connection", unreachable, true},
        {"a page the server does not have", server.Url(QStringLiteral("/missing.html")), false},
        {"a page the server has", server.Url(QStringLiteral("/plain.html")), false},
        {"a refused connection again", unreachable, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        completed.clear();
        failed.clear();
        browser->Navigate(Gbk(c.url));
        ASSERT_TRUE(WaitUntil([&] { return !completed.empty() || !failed.empty(); }, kDeadline));
        auto* notice = browser->findChild<QLabel*>(QStringLiteral("loadFailedNotice"));
        ASSERT_NE(notice, nullptr);
        if (c.notice) {
            EXPECT_TRUE(WaitUntil([&] { return notice->isVisible(); }, kDeadline));
            EXPECT_TRUE(notice->text().startsWith(QStringLiteral(u"无法显示该网页")));
            EXPECT_EQ(notice->geometry(), browser->rect());
            EXPECT_FALSE(Eval(QStringLiteral("document.body ? document.body.innerText : ''"))
                             .contains(QStringLiteral("reached")));
        } else {
            EXPECT_FALSE(notice->isVisible());
        }
    }
}
