#pragma once
#include <functional>
// Everything the render thread needs, created once on the window thread, and the
// render thread's loop.
#include <string>

#include "platform/CriticalSection.h"

namespace Platform {
class CGLSurface;
}

// Guard the design-right flag, the photo walk-through flag and the hint text.
extern Platform::CRITICAL_SECTION DesignRightLock;
extern Platform::CRITICAL_SECTION LightMapFlagLock;
extern Platform::CRITICAL_SECTION HintLock;
// The status hint shown in the view; written and read under HintLock. "欢迎您" at load.
extern std::string HintText;

// Window thread, once, from the main frame's constructor, before the render thread
// starts: locks, scene graph, tools, renderer on the 3D view, in-view interface, command
// handler; then the view is ready.
void StartRenderEngine(Platform::CGLSurface* view);
// The render thread's body: a frame about every 50 ms until the viewer is done; then it
// tears the renderer down with the GL context current and releases the context.
// `onFirstFrame` runs once on the render thread, right after the first frame.
void RenderThreadProc(const std::function<void()>& onFirstFrame = {});
// Render thread: whether it is inside a frame (event handling, commands, drawing) rather
// than between two frames. Work served while it is inside one was served by a wait of
// that frame's, which holds the frame (and the commands after it) until the wait ends.
bool RenderThreadInsideFrame();
// Render thread: copies the progress-box and hint texts into the in-view labels.
void RefreshStatusLabels();
// Any thread: posts command code 7 with the flags; always true.
bool PostSceneChanged(int flags);
// Render thread: false while the view is not ready; bit 1 light maps, bit 2 reflection.
bool NotifySceneChanged(int flags);
// Any thread: the progress box's text.
bool SetProgressText(const std::string& text);
// Window thread, after the render thread has ended.
void DeleteRenderLocks();
// Whether StartRenderEngine has finished.
bool IsViewReady();
