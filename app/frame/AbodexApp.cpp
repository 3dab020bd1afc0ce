#include "app/frame/AbodexApp.h"

#include <QGuiApplication>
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

    // The start-up picture for three seconds before anything else is made. The window
    // thread keeps painting meanwhile (the picture stays drawn) but takes no input; a
    // missing picture shows nothing and the pause is the same.
    {
        CSplashWnd splash(Platform::AppDir() + "Data\\start.jpg");
        splash.Show();
        StartupPause(3000);
        splash.Hide();
    }

    auto* frame = new CMainFrame; // deletes itself at the end of the shut-down
    frame->showMaximized();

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
