#include "app/frame/ViewKeyboardFocus.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

CViewKeyboardFocus::CViewKeyboardFocus(QWidget* container, QWindow* view)
    : QObject(container), m_container(container), m_frame(container->window()), m_view(view)
{
    container->installEventFilter(this);
    if (m_frame != container)
        m_frame->installEventFilter(this);
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, this,
                     [this](QWindow* window) { OnFocusWindowChanged(window); });
}

void CViewKeyboardFocus::HandOverToView()
{
    if (m_view && m_view->isExposed() && QGuiApplication::focusWindow() != m_view)
        m_view->requestActivate();
}

bool CViewKeyboardFocus::KeysAreTheViews() const
{
    const QWidget* focused = m_frame->focusWidget();
    return !focused || focused == m_container || focused == m_frame;
}

void CViewKeyboardFocus::OnFocusWindowChanged(QWindow* focusWindow)
{
    if (!focusWindow || !m_view)
        return;
    // Another window of the program (a panel, a dialog) keeps the keys it was given.
    if (focusWindow == m_frame->windowHandle() && KeysAreTheViews())
        HandOverToView();
}

bool CViewKeyboardFocus::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_container && watched != m_frame)
        return false;
    switch (event->type()) {
    case QEvent::FocusIn:
        if (watched == m_container)
            HandOverToView();
        return false;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        // The frame sees its own keys and those its other widgets passed on.
        if (!m_view || (watched == m_frame && !KeysAreTheViews()))
            return false;
        // The same event, so the view translates exactly what the container was given
        // (Tab included: the filter sees it before the focus chain would take it).
        QCoreApplication::sendEvent(m_view, event);
        return true;
    default: return false;
    }
}
