/*
 * Qt's screen is read only when the caller is on the application's thread; other callers, or a
 * call without a screen, get the stored value.
 */
#include "platform/Screen.h"

#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <atomic>

namespace Platform {

namespace {

std::atomic<int> g_width{1024};

} // namespace

int PrimaryScreenWidth()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        if (QScreen* screen = QGuiApplication::primaryScreen())
            g_width = screen->geometry().width();
    }
    return g_width;
}

} // namespace Platform
