#pragma once
// The veil under an open modal box: a widget that takes every event aimed at the
// in-view widgets behind it.
//
// Render thread. Held by its veil window (a box of the modal box).
#include <osgWidget/Widget>

namespace osgWidget {
class Box;
}

namespace USERINTERFACE {

class Veil : public osgWidget::Widget {
public:
    // All events; every handler reports the event handled.
    Veil(const std::string& name, float width, float height);

    bool focus(const osgWidget::WindowManager*) override { return true; }
    bool unfocus(const osgWidget::WindowManager*) override { return true; }
    bool mouseEnter(double, double, const osgWidget::WindowManager*) override { return true; }
    bool mouseOver(double, double, const osgWidget::WindowManager*) override { return true; }
    bool mouseLeave(double, double, const osgWidget::WindowManager*) override { return true; }
    bool mouseDrag(double, double, const osgWidget::WindowManager*) override { return true; }
    bool mousePush(double, double, const osgWidget::WindowManager*) override { return true; }
    bool mouseRelease(double, double, const osgWidget::WindowManager*) override { return true; }
    bool mouseScroll(double, double, const osgWidget::WindowManager*) override { return true; }
    bool keyDown(int, int, const osgWidget::WindowManager*) override { return true; }
    bool keyUp(int, int, const osgWidget::WindowManager*) override { return true; }

protected:
    ~Veil() override = default;
};

// The veil dims what lies under it and hides none of it: it writes no depth, so the
// in-view windows behind it that are drawn after it (their texts) still show. Call
// once on the veil's window.
void PrepareVeilWindow(osgWidget::Box* veilWindow);

} // namespace USERINTERFACE
