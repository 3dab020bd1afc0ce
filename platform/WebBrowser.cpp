// The browser control on Qt WebEngine.
//
// Everything here runs on the window thread: the widget, its view and page, the web
// channel and the bridge object that receives the pages' `window.external` calls.
//
// How a call travels: a script injected at document creation defines
// `window.external` as a Proxy (only on pages the bridge trusts) and forwards every
// call over the page's QWebChannel to WebBridge::call. The bridge checks the page's
// address again in C++ for every call, because any script of any page can reach the
// channel's transport, and a page can navigate while scripts keep running.
#include "platform/WebBrowser.h"

#include "platform/AppDir.h"
#include "platform/Diagnostics.h"
#include "platform/Text.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineHistory>
#include <QWebEngineHttpRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cmath>
#include <utility>

namespace Platform {

namespace {

const char* const kBridgeObject = "habiroExternal";
const char* const kScriptName = "habiro-external";
const char* const kLoadFailedNotice = "loadFailedNotice";

// Shown over the view when a main page cannot be reached, in place of the engine's own
// (English) error page.
const char* const kLoadFailedText = "无法显示该网页\n\n请检查网络连接，或稍后再试。";

// The same reading of an address for Navigate and NormalizeUrl, so both sides of a
// comparison go through one parser.
QUrl ParseAddress(const std::string& gbkUrl)
{
    const QString text = ToQString(gbkUrl).trimmed();
    if (text.isEmpty())
        return {};
    return QUrl::fromUserInput(text);
}

int DefaultPort(const QString& scheme)
{
    if (scheme == QLatin1String("http"))
        return 80;
    if (scheme == QLatin1String("https"))
        return 443;
    return -1;
}

QUrl Normalized(QUrl url)
{
    if (!url.isValid())
        return url;
    url = url.adjusted(QUrl::NormalizePathSegments);
    const int port = DefaultPort(url.scheme());
    if (port != -1) {
        if (url.port() == port)
            url.setPort(-1);
        if (url.path().isEmpty())
            url.setPath(QStringLiteral("/"));
    }
    return url;
}

std::string UrlText(const QUrl& url)
{
    return FromQString(QString::fromLatin1(url.toEncoded()));
}

// A diagnostic line stays one line whatever the page wrote.
std::string OneLine(const QString& text)
{
    QString line = text;
    line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return FromQString(line);
}

std::string NumberText(double value)
{
    // The JavaScript text of a number: the shortest form that reads back the same.
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

QString ResultText(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return {};
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QString::fromLatin1(NumberText(value.toDouble()));
    default:
        break;
    }
    const QJsonValue json = QJsonValue::fromVariant(value);
    if (json.isArray())
        return QString::fromUtf8(QJsonDocument(json.toArray()).toJson(QJsonDocument::Compact));
    if (json.isObject())
        return QString::fromUtf8(QJsonDocument(json.toObject()).toJson(QJsonDocument::Compact));
    return value.toString();
}

// qwebchannel.js as Qt ships it; read once.
const QString& WebChannelScript()
{
    static const QString source = [] {
        QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
        if (!file.open(QIODevice::ReadOnly)) {
            Diag("浏览器：读不到 qwebchannel.js，网页无法调用程序");
            return QString();
        }
        return QString::fromUtf8(file.readAll());
    }();
    return source;
}

// Which pages get the bridge: the program's own files under Data/, and http/https
// pages of one authority.
struct TrustRule {
    bool http = false;  // http pages of the authority
    bool https = false; // https pages of the authority
    QString host;       // lower case, IDN in ASCII form, IPv6 without brackets
    int port = -1;      // -1: the page scheme's default port
    QString dataDir;    // cleaned absolute path of AppDir Data/, with a trailing '/'

    bool Trusts(const QUrl& url) const
    {
        if (!url.isValid())
            return false;
        const QString scheme = url.scheme();
        if (scheme == QLatin1String("file")) {
            if (!url.host().isEmpty() || dataDir.isEmpty())
                return false;
            const QString path = QDir::cleanPath(url.toLocalFile());
            return path.startsWith(dataDir);
        }
        if (!((scheme == QLatin1String("http") && http) || (scheme == QLatin1String("https") && https)))
            return false;
        if (host.isEmpty() || url.host(QUrl::EncodeUnicode).toLower() != host)
            return false;
        const int wanted = port != -1 ? port : DefaultPort(scheme);
        return url.port(DefaultPort(scheme)) == wanted;
    }

    // The same rule for the injected script, which decides before the page's own
    // scripts run whether the page sees `window.external`.
    QString ToJson() const
    {
        QJsonArray schemes;
        if (http)
            schemes.append(QStringLiteral("http:"));
        if (https)
            schemes.append(QStringLiteral("https:"));
        QJsonObject rule;
        rule[QStringLiteral("schemes")] = schemes;
        // location.hostname writes an IPv6 address in brackets.
        rule[QStringLiteral("host")] = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
        rule[QStringLiteral("port")] = port;
        rule[QStringLiteral("data")] = dataDir;
        return QString::fromUtf8(QJsonDocument(rule).toJson(QJsonDocument::Compact));
    }
};

QString DataDir()
{
    const QString dir = QDir::cleanPath(QString::fromUtf8(ToFsPath(AppDir() + "Data")));
    return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
}

// The injected script. Runs at document creation in the main world of every frame,
// before the page's own scripts. In a frame inside a page, and on a page the rule does
// not trust, it removes the engine's own `window.external` and does nothing else. On a trusted page it defines
// `window.external` as a Proxy whose every property is a function; a call converts its
// arguments to text, answers a Promise and is queued until the channel is connected,
// then sent in the order made.
QString InjectedScript(const TrustRule& rule)
{
    static const char* const head = R"JS(
(function () {
  'use strict';
  var rule = %1;
  function trusted() {
    var l = window.location;
    if (l.protocol === 'file:') {
      if (l.host !== '' || !rule.data) return false;
      var path;
      try { path = decodeURIComponent(l.pathname); } catch (e) { return false; }
      return path.indexOf(rule.data) === 0 && path.indexOf('/../') < 0;
    }
    if (rule.schemes.indexOf(l.protocol) < 0 || !rule.host) return false;
    if (l.hostname.toLowerCase() !== rule.host) return false;
    var fallback = l.protocol === 'https:' ? 443 : 80;
    var port = l.port ? Number(l.port) : fallback;
    return port === (rule.port !== -1 ? rule.port : fallback);
  }
  function define(value) {
    try {
      Object.defineProperty(window, 'external', { value: value, writable: false, configurable: false, enumerable: true });
    } catch (e) {
      try { window.external = value; } catch (e2) {}
    }
  }
  // Frames inside a page never get it: the channel serves the main frame only.
  if (window !== window.top || !trusted()) { define(undefined); return; }
)JS";
    static const char* const tail = R"JS(
  var bridge = null;
  var queue = [];
  function text(v) { return v === undefined || v === null ? '' : String(v); }
  function deliver(item) {
    bridge.call(item.method, item.args, function (answer) {
      if (answer && answer.ok) item.resolve(answer.value);
      else item.reject(new Error('window.external.' + item.method + ' refused'));
    });
  }
  function forward(method, args) {
    var texts = Array.prototype.map.call(args, text);
    return new Promise(function (resolve, reject) {
      var item = { method: method, args: texts, resolve: resolve, reject: reject };
      if (bridge) deliver(item); else queue.push(item);
    });
  }
  var functions = Object.create(null);
  define(new Proxy({}, {
    get: function (target, name) {
      if (typeof name !== 'string') return undefined;
      if (!functions[name]) functions[name] = function () { return forward(name, arguments); };
      return functions[name];
    },
    has: function (target, name) { return typeof name === 'string'; }
  }));
  // The engine can lose the channel's first exchange (a page made while the engine is
  // busy, after a form was sent): a channel still without its answer after a while makes
  // the exchange again, as a new channel. Each channel has a transport of its own, fed by
  // the engine's; the newest hears what comes, and an answer meant for an older one
  // (the channels count their messages alike) finds nothing waiting and is dropped.
  function connect() {
    if (typeof qt === 'undefined' || !qt.webChannelTransport) { setTimeout(connect, 10); return; }
    var engine = qt.webChannelTransport;
    var wait = 250;
    function attempt() {
      var own = { send: function (message) { engine.send(message); }, onmessage: null };
      engine.onmessage = function (message) {
        try { if (own.onmessage) own.onmessage(message); } catch (e) {}
      };
      new QWebChannel(own, function (channel) {
        if (bridge) return;
        bridge = channel.objects.%2;
        var waiting = queue;
        queue = [];
        waiting.forEach(deliver);
      });
      setTimeout(function () {
        if (bridge) return;
        wait = Math.min(2 * wait, 2000);
        attempt();
      }, wait);
    }
    attempt();
  }
  connect();
})();
)JS";
    // qwebchannel.js goes inside the function, so QWebChannel stays out of the page's
    // global names.
    return QString::fromUtf8(head).arg(rule.ToJson()) + WebChannelScript() +
           QString::fromUtf8(tail).arg(QLatin1String(kBridgeObject));
}

} // namespace

// Receives the channel's calls. The channel exposes only `call`.
class WebBridge : public QObject {
    Q_OBJECT
public:
    explicit WebBridge(CWebBrowser* browser) : QObject(browser), m_browser(browser) {}

    Q_INVOKABLE QJsonObject call(const QString& method, const QJsonArray& args);

private:
    CWebBrowser* m_browser;
};

class WebBrowserPage : public QWebEnginePage {
    Q_OBJECT
public:
    explicit WebBrowserPage(QObject* parent) : QWebEnginePage(parent) {}

    bool silent = false;

protected:
    void javaScriptAlert(const QUrl& origin, const QString& msg) override
    {
        if (!silent)
            return QWebEnginePage::javaScriptAlert(origin, msg);
        Diag("网页提示框(静默)：" + OneLine(msg) + " [" + UrlText(url()) + "]");
    }
    bool javaScriptConfirm(const QUrl& origin, const QString& msg) override
    {
        if (!silent)
            return QWebEnginePage::javaScriptConfirm(origin, msg);
        Diag("网页确认框(静默，答是)：" + OneLine(msg) + " [" + UrlText(url()) + "]");
        return true;
    }
    bool javaScriptPrompt(const QUrl& origin, const QString& msg, const QString& defaultValue,
                          QString* result) override
    {
        if (!silent)
            return QWebEnginePage::javaScriptPrompt(origin, msg, defaultValue, result);
        Diag("网页输入框(静默，答默认值)：" + OneLine(msg) + " [" + UrlText(url()) + "]");
        if (result)
            *result = defaultValue;
        return true;
    }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int line, const QString& source) override
    {
        // Never a box; uncaught script errors arrive here as error messages. The
        // engine's own error page has nothing to say to the program.
        if (source.startsWith(QLatin1String("chrome-error:")))
            return;
        const char* kind = nullptr;
        if (level == ErrorMessageLevel)
            kind = "网页脚本错误：";
        else if (level == WarningMessageLevel)
            kind = "网页脚本警告：";
        else
            return;
        Diag(kind + OneLine(message) + " (" + OneLine(source) + ":" + std::to_string(line) + ")");
    }
};

struct CWebBrowser::Impl {
    QWebEngineView* view = nullptr;
    WebBrowserPage* page = nullptr;
    QWebChannel* channel = nullptr;
    WebBridge* bridge = nullptr;
    QLabel* notice = nullptr; // over the view while the last main page could not be reached
    ExternalCall handler;
    TrustRule rule;
    // Scripts of the browser's users (name, source), run at the creation of every main
    // page's document; inserted when the page is made.
    std::vector<std::pair<QString, QString>> pageScripts;
    // Settings given before the page exists, applied when it is made.
    bool silent = false;
    bool dropTarget = true;
    // What the engine last said of the main page's load (for EngineState).
    bool loading = false;
    int progress = 0;
    // False from the first line of the destructor on. The engine answers the scripts
    // still running with empty results while it deletes the page, inside this
    // destructor, when a QPointer to the browser is not yet cleared and the owner (a
    // dialog whose members went before its Qt children) may be half gone.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    void InstallScript()
    {
        if (!page)
            return; // installed when the page is made
        QWebEngineScriptCollection& scripts = page->scripts();
        for (const QWebEngineScript& old : scripts.find(QLatin1String(kScriptName)))
            scripts.remove(old);
        QWebEngineScript script;
        script.setName(QLatin1String(kScriptName));
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setWorldId(QWebEngineScript::MainWorld);
        script.setRunsOnSubFrames(true);
        script.setSourceCode(InjectedScript(rule));
        scripts.insert(script);
    }

    void InsertPageScript(const QString& name, const QString& source)
    {
        QWebEngineScript script;
        script.setName(name);
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setWorldId(QWebEngineScript::MainWorld);
        script.setRunsOnSubFrames(false);
        script.setSourceCode(source);
        page->scripts().insert(script);
    }
};

CWebBrowser::CWebBrowser(QWidget* parent) : QWidget(parent), m_impl(std::make_unique<Impl>())
{
    m_impl->rule.dataDir = DataDir();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

// The view and its page are made when the browser is first shown or used: the first one
// of the process starts the web engine, which takes a while and several processes, and a
// frame's panels that stay closed need none of it.
CWebBrowser::Impl& CWebBrowser::Page() const
{
    Impl& d = *m_impl;
    if (d.view)
        return d;
    auto* self = const_cast<CWebBrowser*>(this);
    d.view = new QWebEngineView(self);
    d.page = new WebBrowserPage(d.view);
    d.page->silent = d.silent;
    d.page->settings()->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, d.dropTarget);
    // A page that cannot be reached shows the program's notice below, not the engine's.
    d.page->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    d.view->setPage(d.page);
    self->layout()->addWidget(d.view);
    d.notice = new QLabel(ToQString(kLoadFailedText), self);
    d.notice->setObjectName(QLatin1String(kLoadFailedNotice));
    d.notice->setAlignment(Qt::AlignCenter);
    d.notice->setWordWrap(true);
    d.notice->setAutoFillBackground(true);
    d.notice->setStyleSheet(QStringLiteral("QLabel { background: white; color: #333333; }"));
    d.notice->setGeometry(self->rect());
    d.notice->hide();

    d.bridge = new WebBridge(self);
    d.channel = new QWebChannel(self);
    d.channel->registerObject(QLatin1String(kBridgeObject), d.bridge);
    d.page->setWebChannel(d.channel, QWebEngineScript::MainWorld);
    d.InstallScript();
    for (const auto& [name, source] : d.pageScripts)
        d.InsertPageScript(name, source);

    connect(d.page, &QWebEnginePage::loadStarted, self, [self] {
        self->m_impl->notice->hide();
        self->m_impl->loading = true;
        self->m_impl->progress = 0;
        emit self->NavigateStarted();
    });
    connect(d.page, &QWebEnginePage::loadProgress, self,
            [self](int progress) { self->m_impl->progress = progress; });
    // A page whose process ended answers nothing more: said once, with the engine's reason.
    connect(d.page, &QWebEnginePage::renderProcessTerminated, self,
            [self](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
                Diag("浏览器：网页的进程结束了(状态 " + std::to_string(int(status)) + "，退出码 " +
                     std::to_string(exitCode) + ")：" + self->LocationUrl());
            });
    // Only a page that could not be had gets the notice: a load broken off by the next one
    // is stopped, not failed, and a server's error answer shows the server's own page.
    connect(d.page, &QWebEnginePage::loadingChanged, self, [self](const QWebEngineLoadingInfo& info) {
        if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus ||
            info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain)
            return;
        QLabel* notice = self->m_impl->notice;
        notice->setGeometry(self->rect());
        notice->show();
        notice->raise();
    });
    connect(d.page, &QWebEnginePage::loadFinished, self, [self](bool ok) {
        self->m_impl->loading = false;
        // Each page the rule does not trust is reported once, when it has loaded (the
        // address is final by then; redirects and the typed form are behind it).
        const QUrl shown = self->m_impl->page->url();
        if (ok && !shown.isEmpty() && shown.scheme() != QLatin1String("about") &&
            !self->m_impl->rule.Trusts(shown))
            Diag("网页不可调用程序(地址不受信任)：" + UrlText(Normalized(shown)));
        const QString url = ToQString(self->LocationUrl());
        if (ok)
            emit self->DocumentComplete(url);
        else
            emit self->NavigateFailed(url);
    });
    return d;
}

void CWebBrowser::showEvent(QShowEvent* event)
{
    Page();
    QWidget::showEvent(event);
}

void CWebBrowser::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_impl->notice)
        m_impl->notice->setGeometry(QRect(QPoint(0, 0), event->size()));
}

CWebBrowser::~CWebBrowser()
{
    Impl& d = *m_impl;
    *d.alive = false;
    // A browser is mostly deleted as a Qt child of its dialog, after the dialog's own
    // members: what the page reports while it goes (a load it breaks off) must not reach
    // the receivers, nor may a late page call reach the handler.
    blockSignals(true);
    d.handler = nullptr;
    if (d.page)
        QObject::disconnect(d.page, nullptr, this, nullptr);
    // The page goes before the channel and the bridge it talks to.
    delete d.view;
    d.view = nullptr;
    d.page = nullptr;
}

void CWebBrowser::Navigate(const std::string& url)
{
    Page().view->setUrl(ParseAddress(url));
}

void CWebBrowser::NavigatePost(const std::string& url, const std::string& headers,
                               const std::string& postData)
{
    QWebEngineHttpRequest request(ParseAddress(url), QWebEngineHttpRequest::Post);
    for (const QString& line : ToQString(headers).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const int colon = line.indexOf(QLatin1Char(':'));
        if (colon <= 0)
            continue;
        request.setHeader(line.left(colon).trimmed().toLatin1(), line.mid(colon + 1).trimmed().toUtf8());
    }
    request.setPostData(QByteArray(postData.data(), qsizetype(postData.size())));
    Page().view->load(request);
}

void CWebBrowser::GoBack() { Page().view->back(); }
void CWebBrowser::GoForward() { Page().view->forward(); }
void CWebBrowser::Refresh() { Page().view->reload(); }

std::string CWebBrowser::LocationUrl() const
{
    if (!m_impl->page)
        return std::string(); // nothing opened yet
    const QUrl url = m_impl->page->url();
    return url.isEmpty() ? std::string() : UrlText(Normalized(url));
}

std::string CWebBrowser::NormalizeUrl(const std::string& url)
{
    const QUrl parsed = ParseAddress(url);
    if (!parsed.isValid())
        return url;
    return UrlText(Normalized(parsed));
}

void CWebBrowser::SetExternal(ExternalCall handler) { m_impl->handler = std::move(handler); }

void CWebBrowser::SetBridgeAuthority(const std::string& authority)
{
    TrustRule& rule = m_impl->rule;
    rule.http = rule.https = false;
    rule.host.clear();
    rule.port = -1;

    QString text = ToQString(authority).trimmed();
    const int schemeEnd = text.indexOf(QLatin1String("://"));
    QString scheme;
    if (schemeEnd >= 0) {
        scheme = text.left(schemeEnd).toLower();
        text = text.mid(schemeEnd + 3);
    }
    const int pathStart = text.indexOf(QLatin1Char('/'));
    if (pathStart >= 0)
        text.truncate(pathStart);
    const QUrl parsed(QStringLiteral("http://") + text, QUrl::StrictMode);
    const bool schemeOk = scheme.isEmpty() || scheme == QLatin1String("http") || scheme == QLatin1String("https");
    if (text.isEmpty() || !schemeOk || !parsed.isValid() || parsed.host().isEmpty() ||
        !parsed.userInfo().isEmpty()) {
        Diag("浏览器：受信任的网站地址无效，网页不可调用程序：" + authority);
    } else {
        rule.http = scheme.isEmpty() || scheme == QLatin1String("http");
        rule.https = scheme.isEmpty() || scheme == QLatin1String("https");
        rule.host = parsed.host(QUrl::EncodeUnicode).toLower();
        rule.port = parsed.port(-1);
    }
    m_impl->InstallScript();
}

void CWebBrowser::SetSilent(bool silent)
{
    m_impl->silent = silent;
    if (m_impl->page)
        m_impl->page->silent = silent;
}

void CWebBrowser::SetDropTarget(bool accept)
{
    // Only the engine's own navigation to a dropped link or file is switched off: the
    // page still sees drops it handles itself, and drags it starts leave the view as
    // before.
    m_impl->dropTarget = accept;
    if (m_impl->page)
        m_impl->page->settings()->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, accept);
}

void CWebBrowser::AddPageScript(const std::string& name, const std::string& js)
{
    Impl& d = *m_impl;
    const QString qName = QLatin1String("habiro-page-") + ToQString(name);
    d.pageScripts.emplace_back(qName, ToQString(js));
    if (d.page)
        d.InsertPageScript(qName, d.pageScripts.back().second);
}

void CWebBrowser::RunScript(const std::string& js, std::function<void(const QString&)> done)
{
    const std::weak_ptr<bool> alive = m_impl->alive;
    Page().page->runJavaScript(ToQString(js), QWebEngineScript::MainWorld,
                                [alive, done = std::move(done)](const QVariant& result) {
                                    const std::shared_ptr<bool> living = alive.lock();
                                    if (living && *living && done)
                                        done(ResultText(result));
                                });
}

long long CWebBrowser::PageProcessId() const
{
    return m_impl->page ? m_impl->page->renderProcessPid() : 0;
}

std::string CWebBrowser::EngineState() const
{
    const Impl& d = *m_impl;
    if (!d.page)
        return "no page";
    const qint64 pid = d.page->renderProcessPid();
    std::string state = "renderer " + std::to_string(pid);
    if (pid > 0)
        state += ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM ? " (running)" : " (gone)";
    state += d.loading ? ", loading " : ", not loading, last at ";
    state += std::to_string(d.progress) + "%, lifecycle " +
             std::to_string(static_cast<int>(d.page->lifecycleState())) +
             (d.page->isVisible() ? ", visible" : ", hidden");
    // A navigation the engine has not committed yet shows as a requested address apart
    // from the page's own.
    const QUrl shown = d.page->url(), requested = d.page->requestedUrl();
    if (requested != shown)
        state += ", requested " + UrlText(requested) + " while at " + UrlText(shown);
    state += ", history " + std::to_string(d.page->history()->count());
    return state;
}

QJsonObject WebBridge::call(const QString& method, const QJsonArray& args)
{
    // The page the call comes from is the page shown now: the channel serves the main
    // frame only, and a document's messages arrive before the next one is committed.
    if (!*m_browser->m_impl->alive || !m_browser->m_impl->page)
        return {{QStringLiteral("ok"), false}}; // the browser is going
    const QUrl url = m_browser->m_impl->page->url();
    const std::string name = FromQString(method);
    if (!m_browser->m_impl->rule.Trusts(url)) {
        Diag("拒绝网页调用 window.external." + OneLine(method) + "(地址不受信任)：" + UrlText(url));
        return {{QStringLiteral("ok"), false}};
    }
    std::vector<std::string> texts;
    texts.reserve(args.size());
    for (const QJsonValue& arg : args)
        texts.push_back(FromQString(arg.toString()));
    // Copied: the handler may replace itself, or end the dialog that owns the browser.
    const CWebBrowser::ExternalCall handler = m_browser->m_impl->handler;
    const std::string answer = handler ? handler(name, texts) : std::string();
    return {{QStringLiteral("ok"), true}, {QStringLiteral("value"), ToQString(answer)}};
}

} // namespace Platform

#include "WebBrowser.moc"
