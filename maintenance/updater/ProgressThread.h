#pragma once
// The download's progress dialog and the user-interface thread that drives it.
//
// CProgressThread runs a message loop of its own: the update thread posts it
// WM_UPDATER_PROGRESS (wParam total bytes, lParam bytes received) and, after the
// download, WM_QUIT. The dialog widget itself lives on the window thread (Qt's rule):
// the progress thread makes, updates and destroys it there, blocking in serving waits.
// The dialog's cancel button asks and posts WM_UPDATER_CANCEL to the update thread.
#include <QDialog>

#include "platform/Thread.h"
#include "platform/WinTypes.h"

class QProgressBar;

constexpr UINT WM_UPDATER_PROGRESS = 0x8001;
constexpr UINT WM_UPDATER_CANCEL = 0x8002;

// Window thread only. Owned by the CProgressThread that made it.
class CProgressDlg : public QDialog {
public:
    // `updateThread`: where the cancel goes.
    explicit CProgressDlg(DWORD updateThread);

    // A negative percent: bytes come for a package of unknown length, and the bar shows
    // that it is busy.
    void SetPosition(int percent);
    // The cancel button, the close box and Escape: asks "是否取消更新？"; Yes posts the
    // cancel. The dialog stays until the download has ended.
    void OnCancel();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    DWORD m_updateThread;
    QProgressBar* m_bar;
};

// Made, started and waited for by the update thread.
class CProgressThread {
public:
    explicit CProgressThread(DWORD updateThread);
    ~CProgressThread();
    CProgressThread(const CProgressThread&) = delete;
    CProgressThread& operator=(const CProgressThread&) = delete;

    // Starts the thread, which shows the dialog (range 0..100) and serves its messages.
    bool Start();
    DWORD ThreadId() const { return m_thread.ThreadId(); }
    // Blocks until the thread has ended (after a WM_QUIT).
    void Wait() { m_thread.Wait(); }

private:
    void Run();

    DWORD m_updateThread;
    CProgressDlg* m_dialog = nullptr; // made and deleted on the window thread
    Platform::CThread m_thread;
};
