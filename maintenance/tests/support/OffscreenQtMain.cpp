// Test main for the updater's cases: a QApplication on the main thread (the window
// thread of the dialogs) on Qt's off-screen platform.
#include <QApplication>
#include <gtest/gtest.h>

#include "platform/QtEventBridge.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Platform::AttachQtEventLoop();
    return RUN_ALL_TESTS();
}
