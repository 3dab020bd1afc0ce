// Uninstall: asks, runs the removal of the installed product and tells how it ended.
#include <QApplication>
#include <memory>

#include "maintenance/common/Display.h"
#include "maintenance/uninstall/UninstallApp.h"
#include "platform/AppDir.h"
#include "platform/ModalUi.h"
#include "platform/QtEventBridge.h"

int main(int argc, char** argv)
{
    // Only for the message boxes. Without a display the questions and messages go to
    // the terminal, where pkexec's text agent then asks for the password.
    std::unique_ptr<QApplication> qt;
    if (Maintenance::WindowsCanBeShown()) {
        qt = std::make_unique<QApplication>(argc, argv);
        Platform::AttachQtEventLoop();
    } else {
        Platform::UseTerminalForMessageBoxes();
    }
    CUninstallApp app(Platform::AppDir());
    app.InitInstance();
    return 0;
}
