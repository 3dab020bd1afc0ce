// Habiro_V3: the 3D home-interior design program.
#include <QApplication>

#include "app/frame/AbodexApp.h"
#include "app/frame/MainFrame.h"
#include "platform/CommonDialogs.h"
#include "platform/QtEventBridge.h"
#include "platform/WebBrowser.h"
#include "web/DesignSystemFacade.h"

int main(int argc, char** argv)
{
    Platform::PrepareWebEngine();
    QApplication qt(argc, argv);
    Platform::AttachQtEventLoop();
    Platform::InstallQtTranslations();
    CAbodexApp app(argc, argv);
    if (!app.InitInstance())
        return 0;
    // A frame closed while the program was starting may have finished its shut-down
    // already; its quit came before this loop and would not end it.
    const int result = CMainFrame::ShutdownFinished() ? 0 : qt.exec();
    // The usage log posted as the frame closed is still on its way: give it the time
    // of one post before the process ends.
    DesignSystemFacade::s_httpRequest.FinishUploads(20000);
    return result;
}
