// Updater: looks for a newer package of the product and installs it. No main window:
// the update runs on a thread of its own while this (window) thread shows its dialogs.
// Without a display it runs on this thread alone, with its questions and messages on
// the terminal and no progress dialog.
#include <QApplication>
#include <curl/curl.h>

#include "maintenance/common/Display.h"
#include "maintenance/updater/UpdaterApp.h"
#include "platform/AppDir.h"
#include "platform/MessageQueue.h"
#include "platform/ModalUi.h"
#include "platform/QtEventBridge.h"
#include "platform/Thread.h"

int main(int argc, char** argv)
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const std::string commandLine = JoinCommandLine(argc, argv);
    if (!Maintenance::WindowsCanBeShown()) {
        Platform::UseTerminalForMessageBoxes();
        {
            CUpdaterApp app({Platform::AppDir()});
            app.InitInstance(commandLine);
        }
        curl_global_cleanup();
        return 0;
    }
    QApplication qt(argc, argv);
    Platform::AttachQtEventLoop();
    // No window closing may end the program before the update has.
    qt.setQuitOnLastWindowClosed(false);
    const DWORD gui = Platform::GetCurrentThreadId();
    Platform::CThread update;
    update.Start([&commandLine, gui] {
        {
            CUpdaterApp app({Platform::AppDir()});
            app.InitInstance(commandLine);
        }
        Platform::PostThreadMessage(gui, WM_QUIT, 0, 0);
    });
    qt.exec();
    update.Wait();
    curl_global_cleanup();
    return 0;
}
