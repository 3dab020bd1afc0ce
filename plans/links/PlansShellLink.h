#pragma once
// What the plans and exports call of the application shell (the main frame): the end of
// a screenshot and the end of a render. The shell implements IPlansShellLink and
// registers it at start-up; until then, and in tests without a shell, the do-nothing
// default answers.
//
// Threads: both calls come from the render thread (the capture writes its picture
// inside a frame). Register before the render thread starts, or after it stopped.
#include <string>

namespace EXPORTER {

class IPlansShellLink {
public:
    virtual ~IPlansShellLink() = default;
    // CMainFrame::OnDesignScreenshotReady: the design's screenshot is written at `path`
    // ("" when it could not be written).
    virtual void OnDesignScreenshotReady(const std::string& /*path*/) {}
    // The render worker has ended: the frame's rendering flag goes back to 0.
    virtual void OnRenderFinished() {}
};

// Makes `link` (not owned; it must outlive its registration) the one PlansShellLink()
// answers; null restores the default.
void RegisterPlansShellLink(IPlansShellLink* link);
IPlansShellLink& PlansShellLink();

} // namespace EXPORTER
