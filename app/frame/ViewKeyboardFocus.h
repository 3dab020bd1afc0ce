#pragma once
// The keyboard of the 3D view inside the frame.
//
// The view is a native child window (the GL surface) in a window container. A window
// manager that focuses on click gives the X focus to the frame's own top-level window on
// a click into the view, also when the view had it; Qt then takes the frame's window for
// the focus window and delivers the keys to the frame's focus widget, the container,
// (or the frame itself when nothing in it has the focus), neither of which has a use
// for them: the view would see none until a later click gave it the focus back. So this
// object
// - hands the focus on to the view whenever the frame's window becomes the focus window
//   while the container is the frame's focus widget (or none is), and whenever the
//   container gets the focus;
// - forwards the keys that still reach the container or the frame (those typed before
//   the hand-over has taken effect) to the view, where they go into the view's event
//   queue as its own. Keys for another widget of the frame that has the focus stay
//   there.
//
// Window thread. A child of the container, so it goes with it; the frame is the
// container's window; the view is watched, not owned.
#include <QObject>
#include <QPointer>

class QWidget;
class QWindow;

class CViewKeyboardFocus : public QObject {
public:
    CViewKeyboardFocus(QWidget* container, QWindow* view);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnFocusWindowChanged(QWindow* focusWindow);
    void HandOverToView();
    // True when keys reaching the frame's window are the view's: the container or
    // nothing has the frame's focus.
    bool KeysAreTheViews() const;

    QWidget* m_container;
    QWidget* m_frame;
    QPointer<QWindow> m_view;
};
