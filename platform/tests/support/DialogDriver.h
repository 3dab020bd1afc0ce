#pragma once
// Driving a modal dialog from inside its own loop. The call that opens the dialog does not
// return while it is open, so a test finds the open dialog from a timer of the window
// thread, whose events the dialog's loop keeps serving, and works it from there.
#include <QApplication>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <utility>

namespace TestSupport {

// Window thread: the visible top-level window named `objectName` (the dialogs name
// themselves after their class); null when none is open.
inline QWidget* VisibleTopLevel(const QString& objectName)
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == objectName && window->isVisible())
            return window;
    return nullptr;
}

// Window thread: the visible top-level window of type `Window`; null when none is open.
template <typename Window>
Window* VisibleTopLevel()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* found = dynamic_cast<Window*>(window); found && found->isVisible())
            return found;
    return nullptr;
}

// Polls every `interval` on the window thread for the dialog `find` answers and, the first
// time there is one, stops polling and runs `drive` with it, inside the dialog's loop (a
// wait in `drive` serves the dialog's events, and the poll does not start `drive` again).
// Made on the window thread before the dialog opens; owned by the test's stack frame, the
// polling ends with it.
template <typename Dialog = QWidget>
class DialogDriver {
public:
    DialogDriver(std::function<Dialog*()> find, std::function<void(Dialog*)> drive,
                 std::chrono::milliseconds interval)
        : m_find(std::move(find)), m_drive(std::move(drive))
    {
        m_poll.setInterval(static_cast<int>(interval.count()));
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            if (m_driven)
                return;
            Dialog* dialog = m_find();
            if (!dialog)
                return;
            m_driven = true;
            m_poll.stop();
            m_drive(dialog);
        });
        m_poll.start();
    }
    DialogDriver(const DialogDriver&) = delete;
    DialogDriver& operator=(const DialogDriver&) = delete;

    // Whether `drive` has started.
    bool Driven() const { return m_driven; }

private:
    std::function<Dialog*()> m_find;
    std::function<void(Dialog*)> m_drive;
    QTimer m_poll;
    bool m_driven = false;
};

} // namespace TestSupport
