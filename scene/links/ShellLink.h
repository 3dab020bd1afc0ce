#pragma once
// What the scene model calls of the application shell (the main frame). The shell
// implements IShellLink and registers that implementation at start-up; until then, and
// in tests of the scene model without it, the do-nothing default answers.
//
// Threads: every call here comes from the render thread (camera manipulators and the
// design loader, inside the viewer's event traversal); SetHintText may also be called
// from other threads, so an implementation guards the hint itself, and ShowNotice and
// GetTimeStampString come from whichever thread serialises or loads a design.
// RegisterShellLink before the render thread starts, or after it stopped.
#include <string>

namespace RENDERENGINE {

class IShellLink {
public:
    virtual ~IShellLink() = default;

    // CMainFrame::SetHintText: the status hint shown in the view (GBK).
    virtual void SetHintText(const std::string& /*text*/) {}
    // CMainFrame::ShowWalkView: switches to the walk-through through the frame's guarded
    // view switch, which may refuse. Render thread.
    virtual void ShowWalkView() {}
    // CMainFrame::IsDesignEmpty: no walls and no floors. The default answers true, so
    // nothing that needs a design acts without a shell.
    virtual bool IsDesignEmpty() { return true; }
    // NotifySceneChanged: bit 1 the lights and light maps follow the scene, bit 2 the
    // floor reflection. Render thread.
    virtual bool NotifySceneChanged(int /*flags*/) { return false; }
    // PostSceneChanged: the same notice, posted to the frame instead of sent.
    virtual void PostSceneChanged(int /*flags*/) {}
    // RefreshStatusLabels: copies the progress and hint texts into the in-view labels
    // now, so the frame being drawn shows them. Render thread.
    virtual void RefreshStatusLabels() {}
    // GetTimeStampString: month, day, hour, minute and second of the local time run
    // together, then `suffix`. The default has no clock and answers the suffix alone.
    virtual std::string GetTimeStampString(const std::string& suffix) { return suffix; }
    // WM_APP_SET_CURSOR with the cursor set's arrow, sent to the window that hosts the 3D
    // view when that window exists. Render thread.
    virtual void ShowArrowCursor() {}
    // WM_APP_SHOW_NOTICE with `notice` as wParam, sent to the main frame when it exists
    // (2: the notice "导出完成!"). The thread that serialised the design.
    virtual void ShowNotice(int /*notice*/) {}
};

// Makes `link` (not owned; it must outlive its registration) the one ShellLink()
// answers; null restores the do-nothing default.
void RegisterShellLink(IShellLink* link);
// The registered shell, or the do-nothing default.
IShellLink& ShellLink();

} // namespace RENDERENGINE
