#pragma once
// The separator line between groups of menu entries: one white pixel high; the mouse
// does nothing on it.
//
// Render thread. Held by its menu box.
#include "hud/widgets/WidgetMenuBase.h"

namespace USERINTERFACE {

class WidgetSepMenu : public WidgetMenuBase {
public:
    WidgetSepMenu();

    bool mouseEnter(double, double, const osgWidget::WindowManager*) override { return true; }
    bool mouseLeave(double, double, const osgWidget::WindowManager*) override { return true; }
    bool mousePush(double, double, const osgWidget::WindowManager*) override { return true; }
    bool mouseRelease(double, double, const osgWidget::WindowManager*) override { return true; }

protected:
    ~WidgetSepMenu() override = default;
};

} // namespace USERINTERFACE
