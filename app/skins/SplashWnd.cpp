/*
 * Loads a picture once, draws it immediately when shown, and offers a timed wait that runs a
 * nested event loop.
 */
#include "app/skins/SplashWnd.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include "platform/Text.h"

CSplashWnd::CSplashWnd(const std::string& picturePath)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    m_picture.load(QString::fromStdString(Platform::ToFsPath(picturePath)));
    setCursor(Qt::ArrowCursor);
    // Qt skips clearing the background, so the picture must cover the whole window; Show sizes it
    // to match.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

bool CSplashWnd::Show()
{
    if (!IsLoaded())
        return false;
    resize(m_picture.size());
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - QPoint(width() / 2, height() / 2));
    m_painted = false;
    show();
    repaint();
    return true;
}

void CSplashWnd::Hide()
{
    hide();
}

void CSplashWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(0, 0, m_picture);
    m_painted = true;
}

void StartupPause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    // Input arriving meanwhile is held back, not dropped: Qt delivers it once a later loop accepts
    // it.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}
