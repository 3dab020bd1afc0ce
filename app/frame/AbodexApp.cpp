#include "app/frame/AbodexApp.h"

#include <QGuiApplication>
#include <QPointer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/frame/MainFrame.h"
#include "app/config/SystemIni.h"
#include "app/skins/SplashWnd.h"
#include "platform/SafeFile.h"
#include "platform/UserFolders.h"
#include "platform/AppDir.h"
#include "platform/Diagnostics.h"
#include "platform/MessageQueue.h"
#include "platform/NamedMutex.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "scene/links/ShellMessages.h"

namespace {

// The application title, which names the single-instance lock.
constexpr const char* kApplicationTitle = "Habiro";

} // namespace

CAbodexApp::CAbodexApp(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        m_arguments.push_back(Platform::FromFsPath(argv[i]));
    for (std::size_t i = 0; i < m_arguments.size(); ++i)
        m_commandLine += (i ? " " : "") + m_arguments[i];
}

CAbodexApp::~CAbodexApp() = default;

bool CAbodexApp::IsAlreadyRunning()
{
    auto name = std::make_unique<Platform::CNamedMutex>(kApplicationTitle);
    if (name->AlreadyExists())
        return true;
    m_instanceName = std::move(name);
    return false;
}

std::string CAbodexApp::GetDesignFilePath(const std::string& commandLine)
{
    const std::size_t quote = commandLine.find('"');
    return quote == std::string::npos ? commandLine : commandLine.substr(0, quote);
}

std::string CAbodexApp::ParseFileName(const std::vector<std::string>& arguments)
{
    for (const std::string& argument : arguments) {
        if (!argument.empty() && argument[0] != '-')
            return argument;
    }
    return {};
}

void CAbodexApp::HandOverToFirstInstance()
{
    // The first instance may still be starting (its frame not yet created): give its
    // window a few seconds to appear.
    HWND first = nullptr;
    Platform::ServingWait(
        [&] { return (first = Platform::FindWindow(kMainFrameClass)) != nullptr; }, 5000);
    Platform::Diag("软件已运行");
    if (!first)
        return;
    const std::string fileName = ParseFileName(m_arguments);
    if (fileName.empty()) {
        Platform::ShowWindow(first, SW_SHOWMAXIMIZED);
        Platform::SendMessage(first, WM_APP_SHOW_NOTICE, 1, 0);
        return;
    }
    const std::string path = GetDesignFilePath(m_commandLine);
    COPYDATASTRUCT copy;
    copy.dwData = 0;
    copy.cbData = static_cast<DWORD>(path.size());
    copy.lpData = path.data();
    Platform::SendMessage(first, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy));
}

bool CAbodexApp::InitInstance()
{
    if (IsAlreadyRunning()) {
        HandOverToFirstInstance();
        // Ends here, without running the exit of the program-wide objects.
        std::fflush(nullptr);
        std::_Exit(0);
    }
    if (Platform::AppDir().empty())
        return false;
    // The single instance: no other process is saving these now, so what a killed save
    // left beside them goes.
    for (const std::string& file :
         {Platform::UserConfigDir() + "system.ini", Platform::UserConfigDir() + "user.cfg",
          Platform::UserDataDir() + "autosave.habi"})
        Platform::RemoveStaleTemporaries(file);
    ReadSystemSettings();

    // The start-up picture for three seconds. The main frame is made behind it meanwhile,
    // so the render thread draws its first frame while the picture is still up (the
    // first frame on a software renderer takes most of a second). The window thread
    // keeps painting but takes no input until the picture goes; a missing picture shows
    // nothing and the pause is the same.
    CMainFrame* frame = nullptr;
    QPointer<CMainFrame> alive;
    {
        const auto shown = std::chrono::steady_clock::now();
        CSplashWnd splash(Platform::AppDir() + "Data\\start.jpg");
        splash.Show();
        frame = new CMainFrame; // deletes itself at the end of the shut-down
        alive = frame;
        frame->showMaximized();
        splash.raise();
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - shown);
        StartupPause(std::max(0, 3000 - static_cast<int>(spent.count())));
        splash.Hide();
    }
    // The start-up benchmark measures from this line to the first 3D frame.
    Platform::Diag("CAbodexApp::InitInstance() 启动画面已结束");
    // The start choice may open a web page: the web engine starts after the first frame
    // (it is usually drawn by now; a view that never draws does not hold the start).
    // A close during the splash may have ended the frame already; the wait then ends.
    Platform::ServingWait([&alive] { return !alive || alive->ExitStarted() || alive->FirstFrameDrawn(); },
                          5000);
    // Closed while starting (both waits serve the window's messages): the exit sequence
    // runs on and the frame deletes itself at its end; nothing of the start goes on.
    if (!alive || alive->ExitStarted()) {
        Platform::Diag("CAbodexApp::InitInstance() 启动时已关闭");
        return true;
    }

    const std::string fileName = ParseFileName(m_arguments);
    Platform::Diag("命令行：" + m_commandLine);
    Platform::Diag("文件名：" + fileName);
    if (!fileName.empty())
        frame->m_StartedWithFile = true;
    frame->ShowInitDialog();
    if (!fileName.empty()) {
        std::string path = GetDesignFilePath(m_commandLine);
        Platform::SendMessage(frame->GetSafeHwnd(), WM_APP_OPEN_DESIGN_FILE,
                              reinterpret_cast<WPARAM>(&path), 0);
    }
    return true;
}
