// Uninstall: starts the removal of the installed product.
#include <QApplication>

#include "maintenance/uninstall/UninstallApp.h"
#include "platform/AppDir.h"
#include "platform/QtEventBridge.h"

int main(int argc, char** argv)
{
    // Only for the message box that says why nothing can be removed.
    QApplication qt(argc, argv);
    Platform::AttachQtEventLoop();
    CUninstallApp app(Platform::AppDir());
    app.InitInstance();
    return 0;
}
