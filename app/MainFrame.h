#pragma once
// The program's only top-level window: a Qt main window that is also a platform window
// (class "WindowHabiro", reachable from a second instance) receiving the custom messages
// by which the render thread, the workers and other instances reach the window thread.
// The 3D view (a CGLSurface drawn by the render thread) fills its client area.
//
// Window thread only, except SetHintText (any thread). Created with new by the
// application's start-up; it deletes itself at the end of the shut-down sequence.
#include <QMainWindow>
#include <memory>
#include <string>

#include "platform/Singleton.h"
#include "platform/Thread.h"
#include "platform/Window.h"

namespace Platform {
class CGLSurface;
}
class CCursorManager;

// Process-wide flags of the shell (bytes, no lock: one writer each).
extern bool SuppressLayout;            // set at exit: the in-view layout stops
extern bool AlreadyRunningNoticeShown; // cleared by the notice's OK

class CMainFrame : public QMainWindow,
                   public Platform::CWindow,
                   public Platform::Singleton<CMainFrame> {
public:
    CMainFrame();
    ~CMainFrame() override;

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    Platform::CGLSurface* View() const { return m_view; }
    const std::string& CurrentFileName() const { return m_currentFileName; }
    const std::string& PendingFilePath() const { return m_pendingFilePath; }

    // Any thread: the status hint shown in the view (the welcome text for the empty text).
    void SetHintText(const std::string& text);
    // True when the scene has neither walls nor floors.
    bool IsDesignEmpty() const;
    // Opens a design file (use-the-given-path flag, path, extension).
    void OpenDesignFile(int useGivenPath, const std::string& path, const std::string& extension);

    // Render thread (F3): full screen without caption, or back to the remembered place.
    void ToggleFullScreen();

    bool m_StartedWithFile = false;
    bool m_IsFullScreen = false;

protected:
    void closeEvent(QCloseEvent* event) override;
    // Moved or resized: the view re-applies its mode for the new size (command code 8).
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnClose();
    LRESULT OnCopyData(const COPYDATASTRUCT* copy);
    void ShowNotice(WPARAM notice);
    void OnExit();
    void CloseNow();
    void FinishShutdown();
    void ShowInView(const std::string& text, const std::string& title);

    Platform::CGLSurface* m_view = nullptr; // owned by its container widget
    // The 3D view's cursors; made after the view, it goes after the render thread has
    // been joined (the render thread sends WM_APP_SET_CURSOR until its last frame).
    std::unique_ptr<CCursorManager> m_cursors;
    Platform::CThread m_renderThread;
    std::string m_currentFileName;
    std::string m_pendingFilePath;
    QRect m_windowedGeometry; // where the frame stood before full screen
    std::string m_title;
    std::string m_about;
    bool m_exitStarted = false;
    bool m_shutdownFinished = false;
};
