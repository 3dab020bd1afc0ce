// Test main for cases that need a display: the QApplication lives on the main
// thread (the window thread of the tests) for the whole run.
#include <QApplication>
#include <gtest/gtest.h>

#include "platform/QtEventBridge.h"
#include "platform/WebBrowser.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    Platform::PrepareWebEngine();
    QApplication app(argc, argv);
    Platform::AttachQtEventLoop();
    return RUN_ALL_TESTS();
}
