/*
 * Shows the download's progress in a dialog that lives on the window thread while a second thread
 * takes in the messages. Run has the dialog made there, turns each progress message into a
 * percentage, passes on changes only, and has the dialog removed once its loop ends. A cancel
 * takes another way: the dialog posts it straight to the update thread. The update thread must
 * post WM_QUIT before it waits for or destroys the CProgressThread, or it blocks for good.
 */
#include "maintenance/updater/ProgressThread.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/MessageQueue.h"
#include "platform/ModalUi.h"
#include "platform/QtEventBridge.h"
#include "platform/Text.h"

CProgressDlg::CProgressDlg(DWORD updateThread) : m_updateThread(updateThread)
{
    setObjectName("CProgressDlg");
    setWindowTitle(Platform::ToQString("下载进度"));
    auto* label = new QLabel(Platform::ToQString("下载中，请稍候。"), this);
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_bar->setTextVisible(false);
    auto* cancel = new QPushButton(Platform::ToQString("取消"), this);
    cancel->setObjectName("IDCANCEL");
    connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    auto* row = new QHBoxLayout;
    row->addWidget(m_bar, 1);
    row->addWidget(cancel);
    auto* column = new QVBoxLayout(this);
    column->addWidget(label);
    column->addLayout(row);
    resize(360, 100);
}

void CProgressDlg::SetPosition(int percent)
{
    // A range of 0 to 0 is Qt's sign for a busy bar without a position.
    if (percent < 0) {
        m_bar->setRange(0, 0);
        return;
    }
    // A maximum of 0 means the bar is still busy, so the range comes back before a value is set.
    if (m_bar->maximum() == 0)
        m_bar->setRange(0, 100);
    m_bar->setValue(percent);
}

void CProgressDlg::OnCancel()
{
    // The download may end while the question is open and the progress thread then
    // deletes this dialog: nothing of it is touched after the answer.
    const DWORD updateThread = m_updateThread;
    if (Platform::MessageBox(nullptr, "是否取消更新？", "自动更新",
                             Platform::MB_YESNO | Platform::MB_ICONQUESTION) == Platform::IDYES)
        Platform::PostThreadMessage(updateThread, WM_UPDATER_CANCEL, 0, 0);
}

void CProgressDlg::closeEvent(QCloseEvent* event)
{
    // Ignoring the event keeps the dialog open whatever the answer is.
    event->ignore();
    OnCancel();
}

// QDialog's own reject would hide the dialog, so it is not called.
void CProgressDlg::reject()
{
    OnCancel();
}

CProgressThread::CProgressThread(DWORD updateThread) : m_updateThread(updateThread)
{
}

CProgressThread::~CProgressThread()
{
    m_thread.Wait();
}

bool CProgressThread::Start()
{
    return m_thread.Start([this] { Run(); });
}

void CProgressThread::Run()
{
    const DWORD gui = Platform::GuiThreadId();
    if (gui) {
        // The call blocks until the window thread has run it, so m_dialog is set before the loop
        // below reads it.
        Platform::CallOnThread(gui, [this] {
            m_dialog = new CProgressDlg(m_updateThread);
            m_dialog->show();
            return LRESULT(0);
        });
    }
    MSG msg{};
    int shown = 0;
    while (Platform::GetMessage(&msg)) {
        // Without a window thread there is no dialog, but the loop still takes messages until
        // WM_QUIT.
        if (msg.message != WM_UPDATER_PROGRESS || !m_dialog)
            continue;
        const auto total = static_cast<long long>(msg.wParam);
        const auto received = static_cast<long long>(msg.lParam);
        // Without a length (a server may send none) the bar cannot say how far the
        // download is, only that bytes come.
        if (total <= 0 && received <= 0)
            continue;
        // 50 of 200 bytes give 25; 4096 bytes of an unknown total give -1, the busy bar.
        const int percent = total > 0 ? static_cast<int>(received * 100 / total) : -1;
        // `shown` starts at 0 like the bar itself, so the window thread is called only when the
        // whole percentage changes.
        if (percent == shown)
            continue;
        shown = percent;
        Platform::CallOnThread(gui, [this, percent] {
            m_dialog->SetPosition(percent);
            return LRESULT(0);
        });
    }
    if (m_dialog) {
        Platform::CallOnThread(gui, [this] {
            // Later, from the window thread's own loop: a cancel question may be open.
            m_dialog->hide();
            m_dialog->deleteLater();
            m_dialog = nullptr;
            return LRESULT(0);
        });
    }
}
