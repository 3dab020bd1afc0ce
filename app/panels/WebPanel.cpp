/*
 * Holds the small helpers that show and centre panels, turn a page's argument into an id and build
 * the address of a built-in page.
 */
#include "app/panels/WebPanel.h"

#include <QGuiApplication>
#include <QScreen>
#include <cerrno>
#include <cstdlib>

#include "app/frame/MainFrame.h"
#include "platform/skins/SkinDialog.h"
#include "platform/AppDir.h"

void ShowWebPanel(CSkinDialog* panel)
{
    if (!panel)
        return;
    panel->InitDialog();
    panel->show();
    panel->raise();
}

void CentreOnMainWindow(QWidget* window)
{
    if (!window)
        return;
    QRect area;
    CMainFrame* frame = CMainFrame::Instance();
    // The frame itself may be passed as the window; it then centres on the screen rather than on
    // its own area.
    if (frame && frame != window && frame->isVisible()) {
        area = frame->geometry();
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
    } else {
        return;
    }
    window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
}

int ScriptIdArgument(const std::vector<std::string>& args)
{
    if (args.empty() || args[0].empty())
        return -1;
    // Page script numbers come as their JavaScript text ("42", "3.0" never for an id).
    const char* text = args[0].c_str();
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    // Text after the digits is ignored, so "42abc" gives 42. The explicit bounds matter where long
    // has 64 bits: 2147483648 gives -1 there instead of wrapping.
    if (end == text || errno == ERANGE || value < -2147483647L || value > 2147483647L)
        return -1;
    return static_cast<int>(value);
}

std::string ResourcePageUrl(int resource)
{
    return Platform::AppDir() + "Data/Html/" + std::to_string(resource) + ".htm";
}
