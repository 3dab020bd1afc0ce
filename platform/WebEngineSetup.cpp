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

    if (geteuid() == 0) {
        // Chromium will not start its sandboxed helper processes as root, and its GPU
        // process fails on the software GL of a virtual display: the pages are composed
        // in software then, which is what such a machine does anyway.
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        AddFlag(flags, "--no-sandbox");
        AddFlag(flags, "--disable-gpu");
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    }
}

} // namespace Platform
