// PrepareWebEngine lives apart from the browser so that a program calling it (every gui
// test main) does not pull the browser's object, and with it the WebEngine libraries,
// into its link.
#include "platform/WebBrowser.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>

#include <unistd.h>

namespace Platform {

namespace {

// Adds `flag` to the space-separated `flags` unless it is already one of them.
void AddFlag(QByteArray& flags, const QByteArray& flag)
{
    const QList<QByteArray> present = flags.split(' ');
    if (present.contains(flag))
        return;
    if (!flags.isEmpty() && !flags.endsWith(' '))
        flags += ' ';
    flags += flag;
}

} // namespace

void PrepareWebEngine()
{
    // The engine's compositor shares its GL resources with Qt's; this must be set
    // before the QApplication exists. The render thread's own context does not share
    // and is not affected.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);

    // The pages of one site share one page process: a dialog of the service that opens
    // while a panel shows the service's pages takes the panel's process instead of a new
    // one, so opening and closing dialogs forks and reaps no page process (a reap that
    // the engine's zygote has not finished holds up the next fork, and the new page stays
    // blank meanwhile; docs/testing.md). Sharing by site alone still gives each dialog a
    // process of its own beside the help panel's; with one page process allowed, a new
    // page takes one that runs whenever its site may share it. A page of another site
    // still gets its own.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    AddFlag(flags, "--process-per-site");
    AddFlag(flags, "--renderer-process-limit=1");
    if (geteuid() == 0) {
        // Chromium will not start its sandboxed helper processes as root, and its GPU
        // process fails on the software GL of a virtual display: the pages are composed
        // in software then, which is what such a machine does anyway.
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        AddFlag(flags, "--no-sandbox");
        AddFlag(flags, "--disable-gpu");
    }
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

} // namespace Platform
