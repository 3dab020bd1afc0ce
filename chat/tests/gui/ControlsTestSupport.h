/*
 * Feeds hand-built Qt events straight to a widget through sendEvent, so the widget has handled
 * each one before the helper returns and a test can check the effect on its next line. On the
 * receiving side, a test passes the handle of a RecordingWindow to a control as its owner, then
 * reads back what arrived. The window also answers format requests, so a test sets the answer
 * before the control asks. The remaining helpers fill picture lists and turn a widget into pixels
 * that can be compared with exact colours.
 */
#pragma once
// What the chat controls' gui tests share: real mouse and key events sent to a widget,
// an owner window that records the commands and notifications it gets, and the
// program's own picture lists.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>
#include <string>
#include <vector>

#include "chat/controls/CharFormat.h"
#include "chat/controls/ImageList.h"
#include "platform/AppDir.h"
#include "platform/Window.h"

namespace ChatControlsTest {

inline void SendMouse(QWidget* widget, QEvent::Type type, QPoint at,
                      Qt::MouseButton button = Qt::LeftButton, Qt::MouseButtons buttons = Qt::NoButton)
{
    // Qt counts the button being pressed among the held buttons of a press event, but leaves it
    // out on release, so the NoButton default suits the other events.
    if (type == QEvent::MouseButtonPress)
        buttons = button;
    QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

inline void MoveTo(QWidget* widget, QPoint at) { SendMouse(widget, QEvent::MouseMove, at, Qt::NoButton); }

inline void Click(QWidget* widget, QPoint at, Qt::MouseButton button = Qt::LeftButton)
{
    // Controls that track the hovered item need the move before the press; ImageSelector, for one,
    // sends no command without it.
    MoveTo(widget, at);
    SendMouse(widget, QEvent::MouseButtonPress, at, button);
    SendMouse(widget, QEvent::MouseButtonRelease, at, button);
}

inline void Wheel(QWidget* widget, QPoint at, int delta)
{
    QWheelEvent event(QPointF(at), QPointF(widget->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

inline void Type(QWidget* widget, const QString& text)
{
    for (QChar c : text) {
        // Qt's key codes for Latin letters are the upper-case ones, so 'c' is sent as key 0x43
        // while the event's text stays "c".
        const int key = c.isLetter() ? c.toUpper().unicode() : c.unicode();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

inline void Key(QWidget* widget, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

// An owner window: every WM_COMMAND id and WM_NOTIFY it receives, in order.
class RecordingWindow : public Platform::CWindow {
public:
    struct Notice {
        WPARAM wParam = 0;
        UINT code = 0;
        UINT idFrom = 0;
        HWND from = nullptr;
        CHARFORMAT format; // for the format bar's notifications
    };
    RecordingWindow() { Create(); }

    std::vector<UINT> commands;
    std::vector<Notice> notices;
    CHARFORMAT answer; // what a get-format request is answered with

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == WM_COMMAND)
            commands.push_back(static_cast<UINT>(wParam & 0xFFFF));
        if (msg == WM_NOTIFY) {
            auto* header = reinterpret_cast<NMHDR*>(lParam);
            Notice notice{wParam, header->code, static_cast<UINT>(header->idFrom), header->hwndFrom, {}};
            // Only these two codes are read as CHARFORMATNOTIFY; for other notifications nothing
            // beyond the NMHDR is touched.
            if (header->code == FN_GETFORMAT || header->code == FN_SETFORMAT) {
                auto* nm = reinterpret_cast<CHARFORMATNOTIFY*>(header);
                // The answer goes into the sender's own structure, and before the copy below, so
                // the recorded notice holds the answered format too.
                if (header->code == FN_GETFORMAT)
                    nm->cf = answer;
                notice.format = nm->cf;
            }
            notices.push_back(notice);
        }
        return 0;
    }

    std::vector<UINT> Codes() const
    {
        std::vector<UINT> codes;
        for (const Notice& n : notices)
            codes.push_back(n.code);
        return codes;
    }
};

// The program's picture lists, from the test program folder's Data/.
inline void LoadChatPictures(CImageList& list)
{
    list.Create(24, 24);
    list.AddStrip(Platform::AppDir() + "Data/UI/im/pictures.png");
}
inline void LoadContactIcons(CImageList& list, int size)
{
    list.Create(size, size);
    list.AddBitmap(size == 32 ? 275 : size == 20 ? 235 : 320);
}

inline QImage Grab(QWidget* widget)
{
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace ChatControlsTest
