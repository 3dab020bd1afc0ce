#pragma once
// The common base of the program's own dialogs: a frameless top-level Qt dialog that is
// also a platform window (so controls and other threads can post and send it messages,
// as the skinned tab strip posts its selection), painted by its subclass from skin
// pieces.
//
// The mouse on the dialog's own surface (where no child takes it) is handled by HitTest:
// pressing in a resize zone resizes the window, pressing where it answers HTCAPTION
// moves it, and hovering shows the zone's cursor. The window manager carries the move or
// resize when it can; without one (a bare X server) the dialog follows the mouse itself.
//
// Keys: Return and Enter are command 1 (IDOK), Escape command 2 (IDCANCEL); a skin button
// sends its id as a command to the nearest skinned dialog it sits in.
//
// Window thread only. Owned by its creator or its Qt parent; the platform handle lives
// as long as the object.
#include <string>

#include <QDialog>
#include <QPoint>
#include <QRect>

#include "platform/Window.h"

// Hit-test answers, with their Windows values.
constexpr int HTCLIENT = 1;
constexpr int HTCAPTION = 2;
constexpr int HTLEFT = 10;
constexpr int HTRIGHT = 11;
constexpr int HTTOP = 12;
constexpr int HTTOPLEFT = 13;
constexpr int HTTOPRIGHT = 14;
constexpr int HTBOTTOM = 15;
constexpr int HTBOTTOMLEFT = 16;
constexpr int HTBOTTOMRIGHT = 17;

class CSkinDialog : public QDialog, public Platform::CWindow {
public:
    explicit CSkinDialog(QWidget* parent = nullptr);
    ~CSkinDialog() override;

    // Runs OnInitDialog once; showing the dialog does it first when nobody has.
    void InitDialog();
    bool IsDialogInitialised() const { return m_initDone; }
    // Runs the dialog modally through the program's modal entry point as a request of
    // `kind` with `text` (tests answer it without showing it): initialised, then exec's
    // result; IDCANCEL when nothing shows it.
    int RunModalAs(const std::string& kind, const std::string& text = std::string());

    // What the point (screen coordinates) is on: HTCLIENT (the default: the mouse does
    // nothing there), HTCAPTION (moves the window) or one of the resize zones. With a
    // cursor, the zone's cursor shape is written there (left alone for the others).
    virtual int HitTest(const QPoint& screenPoint, Qt::CursorShape* cursor = nullptr) const;

    // A command from a control or a key: 1 OnOK, 2 OnCancel; others are the subclass's.
    // True when handled.
    virtual bool OnCommand(int id);
    // The defaults end the dialog with IDOK or IDCANCEL (a modeless one is hidden).
    virtual void OnOK();
    virtual void OnCancel();
    // Qt's own ways to end a dialog (the window's close, QDialog's keys) go the same way.
    void accept() override { OnOK(); }
    void reject() override { OnCancel(); }

    // The client rectangle in screen coordinates.
    QRect ScreenClientRect() const;

protected:
    // Runs once, on the window thread, before the dialog is first shown.
    virtual void OnInitDialog() {}

    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void FollowMouse(const QPoint& global);

    bool m_initDone = false;
    // A move or resize the dialog carries itself: the zone, where the mouse went down,
    // and the geometry then.
    int m_dragZone = 0;
    QPoint m_dragStart;
    QRect m_dragGeometry;
};

// The nearest skinned dialog that `widget` is or sits in; null when there is none.
CSkinDialog* FindSkinDialog(QWidget* widget);
