#pragma once
// The window manager's memory of the widgets it last delivered to: the widget last
// under the pointer (the target of its next leave event) and the one last pushed (the
// target of the next release). It keeps both as plain pointers, so a box that leaves
// the window manager must be forgotten there before it is freed.
//
// Render thread.
namespace osgWidget {
class WindowManager;
class Window;
} // namespace osgWidget

namespace USERINTERFACE {

// Forgets the widget last under the pointer.
void ClearLastPointerWidget(osgWidget::WindowManager* wm);
// Forgets the last pushed widget when it belongs to `window` or one of its embedded
// windows.
void ForgetPushedWidgetOf(osgWidget::WindowManager* wm, const osgWidget::Window* window);

} // namespace USERINTERFACE
