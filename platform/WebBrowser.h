#pragma once
// The program's browser control: a widget that shows a web page (Qt WebEngine) and lets
// the pages the program trusts call it through `window.external`.
//
// Window thread only: make, use and destroy a CWebBrowser on the Qt GUI thread. The
// widget is owned by its Qt parent (or by its creator when it has none). The engine
// starts with the first browser of the process that is shown or used (its page is made
// then, not with the widget); PrepareWebEngine must have run before the QApplication
// was made.
//
// Addresses are program text (GBK) on every call; the signals carry QString.
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Platform {

// Settings the engine needs before the QApplication exists: shared GL contexts between
// Qt's GL users and the engine, one page process per site, and, when the process runs
// as root, the engine's sandbox off and its GPU process off (Chromium refuses to start a
// sandboxed renderer as root). Flags already in QTWEBENGINE_CHROMIUM_FLAGS are kept.
// Call it once, on the main thread, before making the QApplication; every program that
// may show a browser calls it (the program's main and the gui test main).
void PrepareWebEngine();

class WebBridge;

class CWebBrowser : public QWidget {
    Q_OBJECT
public:
    // A page script's call `window.external.<method>(args...)`: the method name and the
    // arguments as GBK texts (strings converted from the page's UTF-8, numbers and
    // booleans in their JavaScript text form: 42 -> "42", true -> "true", 1.5 -> "1.5";
    // undefined and null -> ""). Runs on the window thread; what it answers (GBK) is the
    // value the page's call resolves its Promise with. It may run a nested event loop
    // (a modal dialog) and may destroy the browser (deleteLater is the safe way).
    using ExternalCall =
        std::function<std::string(const std::string& method, const std::vector<std::string>& args)>;

    explicit CWebBrowser(QWidget* parent = nullptr);
    ~CWebBrowser() override;

    // Opens `url` (GBK). An address without a scheme is read as a user would type it
    // ("host/path" -> http, "/path" -> file).
    void Navigate(const std::string& url);
    // Opens `url` with a POST of `postData` (bytes as they are) and the extra request
    // headers `headers` ("Name: value" lines, GBK, separated by CR LF or LF).
    void NavigatePost(const std::string& url, const std::string& headers, const std::string& postData);
    void GoBack();
    void GoForward();
    void Refresh();

    // The address of the page shown (or being opened), GBK, in NormalizeUrl's form;
    // empty before the first navigation.
    std::string LocationUrl() const;
    // The engine's normal form of an address (GBK in, GBK out): scheme and host in lower
    // case, the scheme's default port dropped, "/" for an empty http(s) path, "." and
    // ".." path segments resolved, characters outside ASCII percent-encoded as UTF-8.
    // Comparing NormalizeUrl(a) with LocationUrl() tells whether the browser shows a.
    static std::string NormalizeUrl(const std::string& url);

    // The handler of every `window.external` call of a trusted page (replaces the last
    // one; an empty handler answers "" to every call).
    void SetExternal(ExternalCall handler);

    // The authority (GBK, "host" or "host:port", as the service host is configured;
    // "http://host[:port]" or "https://host[:port]" limits it to that scheme) whose
    // http/https pages get `window.external`. The host compares case-insensitively, the
    // port exactly (no port: the scheme's default). The program's own pages (file: URLs
    // under AppDir() + "Data/") get it always; every other page gets no
    // `window.external` at all, and each call that still reaches the program from such a
    // page is refused with one diagnostic line. Applies from the next page load on.
    void SetBridgeAuthority(const std::string& authority);

    // While on, alert/confirm/prompt show nothing (confirm answers true, prompt its
    // default text); each is written as one diagnostic line. Off at first. Script errors
    // and console messages never show a box either way (warnings and errors go to the
    // diagnostic output, one line each).
    void SetSilent(bool silent);

    // false: a file or link dropped on the view does not navigate to it. Drags started
    // from the page itself work either way. true at first.
    void SetDropTarget(bool accept);

    // Adds `js` (GBK) to what runs in the main world of every main page of this browser
    // from the next page on, when the page's document is created: before the page's own
    // scripts and before any of its elements exist. `window.external` may not be defined
    // yet when it runs; a script looks it up when it calls. `name` (ASCII) names it for
    // the engine.
    void AddPageScript(const std::string& name, const std::string& js);

    // Runs `js` (GBK) in the page's main world, where the page's scripts and
    // `window.external` live; `done` gets the result's text on the window thread (a
    // string as it is, numbers and booleans in their JavaScript text form, undefined and
    // null as "", other values as JSON). `done` is not called when the browser is
    // destroyed first.
    void RunScript(const std::string& js, std::function<void(const QString&)> done = {});

    // For a diagnostic line when a page does not come: the page's renderer process (its
    // id, and whether it runs), whether a load is under way and its progress, the page's
    // lifecycle state, the address asked for when the engine has not reached it yet, and
    // the length of the page's history. "no page" before the page is made.
    std::string EngineState() const;
    // The id of the page's process; 0 before the page is made or while it has none.
    long long PageProcessId() const;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

signals:
    // The engine began loading a main page (the first page of the process comes only
    // once the engine has started, which takes seconds on a loaded machine).
    void NavigateStarted();
    // The main page finished loading: its address in NormalizeUrl's form (UTF-16 of the
    // GBK text).
    void DocumentComplete(const QString& url);
    // The main page failed to load (address as for DocumentComplete). A page that could
    // not be had at all (no connection, no such host, a refused certificate) leaves the
    // view blank under the program's own notice, a QLabel named "loadFailedNotice"
    // ("无法显示该网页" and what to try), never the engine's error page; a load broken
    // off by the next one shows none, and the next page's load takes it away.
    void NavigateFailed(const QString& url);

private:
    friend class WebBridge;
    struct Impl;
    // The view and page, made on first need.
    Impl& Page() const;
    std::unique_ptr<Impl> m_impl;
};

} // namespace Platform
