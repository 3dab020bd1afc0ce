// Habiro_V3: the 3D home-interior design program.
#include <QApplication>

#include "app/AbodexApp.h"
#include "platform/QtEventBridge.h"

int main(int argc, char** argv)
{
    QApplication qt(argc, argv);
    Platform::AttachQtEventLoop();
    CAbodexApp app(argc, argv);
    if (!app.InitInstance())
        return 0;
    return qt.exec();
}
