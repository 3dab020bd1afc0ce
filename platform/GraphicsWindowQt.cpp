/*
 * Turns a surface's Qt input into scene-graph events and hands the viewer's context calls on to
 * that surface. The event filter passes each Qt event to TranslateEvent, which updates the
 * remembered pointer, modifiers and buttons, builds the matching event and gives it to AddEvent to
 * be stamped and queued. A resize also travels a second way: its size goes into two atomics at
 * once, and checkEvents compares them with the traits on the viewer's thread and resizes there.
 */
#include "platform/GraphicsWindowQt.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QWheelEvent>
#include <osgGA/EventQueue>

#include "platform/GLSurface.h"

namespace Platform {

// Sits on the surface (window thread) and forwards its input to the graphics window,
// which it holds weakly: whichever of the two goes first, nothing dangles.
class CGraphicsWindowQt::EventFilter : public QObject {
public:
    EventFilter(CGraphicsWindowQt* window, QObject* parent) : QObject(parent), m_window(window) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The strong reference keeps the window alive until TranslateEvent returns, even if the
        // viewer drops its last one meanwhile.
        osg::ref_ptr<CGraphicsWindowQt> window;
        if (!m_window.lock(window))
            return false;
        window->TranslateEvent(event);
        return false; // Qt still gets every event (exposure, focus, cursor)
    }

private:
    osg::observer_ptr<CGraphicsWindowQt> m_window;
};

namespace {

osg::GraphicsContext::Traits* MakeTraits(CGLSurface* surface)
{
    auto* traits = new osg::GraphicsContext::Traits;
    traits->x = 0;
    traits->y = 0;
    // A surface not laid out yet can be empty; a size of at least 1 keeps width to height ratios
    // defined.
    traits->width = std::max(1, surface->width());
    traits->height = std::max(1, surface->height());
    traits->windowDecoration = false;
    traits->doubleBuffer = true;
    return traits;
}

int MouseButton(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton: return 1;
    case Qt::MiddleButton: return 2;
    case Qt::RightButton: return 3;
    default: return 0;
    }
}

// Other buttons leave no bit, so moving with just a side button held gives mask 0 and is reported
// as MOVE, not DRAG.
unsigned ButtonMask(Qt::MouseButtons buttons)
{
    unsigned mask = 0;
    if (buttons & Qt::LeftButton)
        mask |= osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON;
    if (buttons & Qt::MiddleButton)
        mask |= osgGA::GUIEventAdapter::MIDDLE_MOUSE_BUTTON;
    if (buttons & Qt::RightButton)
        mask |= osgGA::GUIEventAdapter::RIGHT_MOUSE_BUTTON;
    return mask;
}

} // namespace

// The base class is built first, so the traits already hold the size when the pending values copy
// it; both start equal and checkEvents does nothing until a real resize.
CGraphicsWindowQt::CGraphicsWindowQt(CGLSurface* surface)
    : osgViewer::GraphicsWindowEmbedded(MakeTraits(surface)), m_surface(surface),
      m_pendingWidth(_traits->width), m_pendingHeight(_traits->height)
{
    m_filter = new EventFilter(this, surface);
    surface->installEventFilter(m_filter);
    getEventQueue()->syncWindowRectangleWithGraphicsContext();
}

CGraphicsWindowQt::~CGraphicsWindowQt() = default;

// Qt's modifiers do not tell left from right, so the left-hand bit stands for both sides.
// Modifiers other than these three are dropped.
unsigned CGraphicsWindowQt::TranslateModifiers(Qt::KeyboardModifiers modifiers)
{
    using E = osgGA::GUIEventAdapter;
    unsigned mask = 0;
    if (modifiers & Qt::ShiftModifier)
        mask |= E::MODKEY_LEFT_SHIFT;
    if (modifiers & Qt::ControlModifier)
        mask |= E::MODKEY_LEFT_CTRL;
    if (modifiers & Qt::AltModifier)
        mask |= E::MODKEY_LEFT_ALT;
    return mask;
}

// The order of the tests matters. Ctrl with a letter comes first, because its text is no printable
// character; the keypad comes before the general table, which would give its arrows the ordinary
// codes; text comes after the named keys. Ctrl+C gives 0x43 - 0x41 + 1 = 3, and Shift+1 on a US
// layout gives '!', 33.
int CGraphicsWindowQt::TranslateKey(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text)
{
    using E = osgGA::GUIEventAdapter;
    if ((modifiers & Qt::ControlModifier) && qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return qtKey - Qt::Key_A + 1; // the control character, as the design's shortcuts expect
    // Both libraries number the function keys consecutively, so an offset is enough: F5 is 0xFFBE
    // + 4 = 0xFFC2.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F35)
        return E::KEY_F1 + (qtKey - Qt::Key_F1);
    // The keypad without NumLock: its own navigation codes, which the in-view inputs
    // read as the digits printed on the keys (with NumLock the digits arrive as text).
    if (modifiers & Qt::KeypadModifier) {
        switch (qtKey) {
        case Qt::Key_Home: return E::KEY_KP_Home;
        case Qt::Key_Left: return E::KEY_KP_Left;
        case Qt::Key_Up: return E::KEY_KP_Up;
        case Qt::Key_Right: return E::KEY_KP_Right;
        case Qt::Key_Down: return E::KEY_KP_Down;
        case Qt::Key_PageUp: return E::KEY_KP_Page_Up;
        case Qt::Key_PageDown: return E::KEY_KP_Page_Down;
        case Qt::Key_End: return E::KEY_KP_End;
        case Qt::Key_Clear: return E::KEY_KP_Begin;
        case Qt::Key_Insert: return E::KEY_KP_Insert;
        case Qt::Key_Delete: return E::KEY_KP_Delete;
        default: break;
        }
    }
    switch (qtKey) {
    case Qt::Key_Escape: return E::KEY_Escape;
    case Qt::Key_Return: return E::KEY_Return;
    case Qt::Key_Enter: return E::KEY_KP_Enter;
    case Qt::Key_Tab: return E::KEY_Tab;
    case Qt::Key_Backspace: return E::KEY_BackSpace;
    case Qt::Key_Delete: return E::KEY_Delete;
    case Qt::Key_Insert: return E::KEY_Insert;
    case Qt::Key_Home: return E::KEY_Home;
    case Qt::Key_End: return E::KEY_End;
    case Qt::Key_PageUp: return E::KEY_Page_Up;
    case Qt::Key_PageDown: return E::KEY_Page_Down;
    case Qt::Key_Left: return E::KEY_Left;
    case Qt::Key_Up: return E::KEY_Up;
    case Qt::Key_Right: return E::KEY_Right;
    case Qt::Key_Down: return E::KEY_Down;
    case Qt::Key_Shift: return E::KEY_Shift_L;
    case Qt::Key_Control: return E::KEY_Control_L;
    case Qt::Key_Alt: return E::KEY_Alt_L;
    default: break;
    }
    // Printable keys: the character typed (with Shift applied), as the Win32 window gave.
    if (text.size() == 1 && text.at(0).unicode() >= 0x20 && text.at(0).unicode() < 0x7F)
        return text.at(0).unicode();
    // Without a printable text the Qt key code is used. Qt codes letters in upper case, so A
    // without Shift becomes 65 + 32 = 97.
    if (qtKey >= 0x20 && qtKey < 0x7F)
        return (qtKey >= 'A' && qtKey <= 'Z' && !(modifiers & Qt::ShiftModifier)) ? qtKey + 32
                                                                                  : qtKey;
    return 0;
}

// Stamps the event with the state TranslateEvent has just stored, so that state must be updated
// before this call. The size is the pending one, not the traits', because the pointer's y was
// flipped with it; the two agree even before the viewer has applied a resize.
void CGraphicsWindowQt::AddEvent(osgGA::GUIEventAdapter* event)
{
    osgGA::EventQueue* queue = getEventQueue();
    event->setTime(queue->getTime());
    event->setGraphicsContext(this);
    event->setWindowRectangle(0, 0, m_pendingWidth, m_pendingHeight);
    event->setInputRange(0, 0, m_pendingWidth, m_pendingHeight);
    event->setMouseYOrientation(osgGA::GUIEventAdapter::Y_INCREASING_UPWARDS);
    event->setModKeyMask(m_modifiers);
    event->setButtonMask(m_buttons);
    event->setX(m_lastX);
    event->setY(m_lastY);
    queue->addEvent(event);
}

bool CGraphicsWindowQt::TranslateEvent(QEvent* event)
{
    using E = osgGA::GUIEventAdapter;
    auto position = [this](const QPointF& p) {
        m_lastX = static_cast<float>(p.x());
        // In a window 600 high, a Qt y of 20 becomes 580.
        m_lastY = static_cast<float>(m_pendingHeight - p.y()); // origin bottom left
    };
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        position(mouse->position());
        m_modifiers = TranslateModifiers(mouse->modifiers());
        // Qt gives the buttons still down after the event: releasing the last one yields mask 0,
        // and the released button is known only from button().
        m_buttons = ButtonMask(mouse->buttons());
        osg::ref_ptr<E> e = new E;
        if (event->type() == QEvent::MouseMove) {
            e->setEventType(m_buttons ? E::DRAG : E::MOVE);
        } else {
            // Qt sends the second press of a double click as MouseButtonDblClick in place of a
            // press, so DOUBLECLICK stands for that press and a RELEASE still follows.
            e->setEventType(event->type() == QEvent::MouseButtonPress     ? E::PUSH
                            : event->type() == QEvent::MouseButtonRelease ? E::RELEASE
                                                                          : E::DOUBLECLICK);
            const int button = MouseButton(mouse->button());
            // A side button sends nothing, but the position, modifiers and mask stored above
            // remain for the next event.
            if (!button)
                return false;
            e->setButton(button == 1   ? E::LEFT_MOUSE_BUTTON
                         : button == 2 ? E::MIDDLE_MOUSE_BUTTON
                                       : E::RIGHT_MOUSE_BUTTON);
        }
        AddEvent(e.get());
        return true;
    }
    case QEvent::Wheel: {
        auto* wheel = static_cast<QWheelEvent*>(event);
        position(wheel->position());
        m_modifiers = TranslateModifiers(wheel->modifiers());
        const QPoint delta = wheel->angleDelta();
        if (delta.isNull())
            return false;
        osg::ref_ptr<E> e = new E;
        e->setEventType(E::SCROLL);
        // One event gives one scroll step whatever its size, along the larger axis, with ties
        // going to the vertical: a delta of (30, -120) is SCROLL_DOWN.
        if (std::abs(delta.y()) >= std::abs(delta.x()))
            e->setScrollingMotion(delta.y() > 0 ? E::SCROLL_UP : E::SCROLL_DOWN);
        else
            e->setScrollingMotion(delta.x() > 0 ? E::SCROLL_LEFT : E::SCROLL_RIGHT);
        AddEvent(e.get());
        return true;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        m_modifiers = TranslateModifiers(keyEvent->modifiers());
        const int key = TranslateKey(keyEvent->key(), keyEvent->modifiers(), keyEvent->text());
        // Keys without a translation are not queued, though their modifiers have been recorded.
        if (!key)
            return false;
        osg::ref_ptr<E> e = new E;
        e->setEventType(event->type() == QEvent::KeyPress ? E::KEYDOWN : E::KEYUP);
        e->setKey(key);
        e->setUnmodifiedKey(key);
        AddEvent(e.get());
        return true;
    }
    case QEvent::Resize: {
        const QSize size = static_cast<QResizeEvent*>(event)->size();
        // Stored before AddEvent, so the RESIZE event already carries the new size as its window
        // rectangle and input range.
        m_pendingWidth = std::max(1, size.width());
        m_pendingHeight = std::max(1, size.height());
        osg::ref_ptr<E> e = new E;
        e->setEventType(E::RESIZE);
        AddEvent(e.get());
        return true;
    }
    case QEvent::Close: {
        osg::ref_ptr<E> e = new E;
        e->setEventType(E::CLOSE_WINDOW);
        AddEvent(e.get());
        return true;
    }
    default: return false;
    }
}

bool CGraphicsWindowQt::makeCurrentImplementation()
{
    return m_surface->MakeCurrent();
}

bool CGraphicsWindowQt::releaseContextImplementation()
{
    m_surface->DoneCurrent();
    return true;
}

void CGraphicsWindowQt::swapBuffersImplementation()
{
    m_surface->SwapBuffers();
}

// Nothing to tear down here: the native window and the GL context belong to the surface, whose
// ReleaseContext deletes the context.
void CGraphicsWindowQt::closeImplementation()
{
}

bool CGraphicsWindowQt::checkEvents()
{
    // Render thread, once per frame: the cameras follow the surface's size.
    const int width = m_pendingWidth, height = m_pendingHeight;
    if (width != _traits->width || height != _traits->height)
        resized(0, 0, width, height);
    return true;
}

} // namespace Platform
