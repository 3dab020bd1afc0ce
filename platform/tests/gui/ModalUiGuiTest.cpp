// A real message box asked for by a worker thread appears on the window thread and its
// answer travels back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <atomic>

#include "platform/ModalUi.h"
#include "platform/Text.h"
#include "platform/Thread.h"
#include "platform/tests/support/TestSupport.h"

using namespace Platform;

TEST(ModalUiGuiTest, MessageBoxFromAWorkerRunsOnTheWindowThread)
{
    std::atomic<int> answer{0};
    CThread worker;
    worker.Start([&] { answer = MessageBox(nullptr, "删除选中的物体？", "确认", MB_YESNO); });

    // The box runs its own nested loop on this thread: answer it from a timer there.
    QString text, title;
    QTimer clicker;
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            text = box->text();
            title = box->windowTitle();
            box->button(QMessageBox::Yes)->click();
        }
    });
    clicker.start(10);

    ASSERT_TRUE(TestSupport::WaitUntil([&] { return !worker.IsRunning(); }));
    ASSERT_TRUE(worker.Wait(1000));
    EXPECT_EQ(answer, IDYES);
    EXPECT_EQ(text, ToQString("删除选中的物体？"));
    EXPECT_EQ(title, ToQString("确认"));
}
