#pragma once
// The base of every in-view menu item: a label with the menu look (dark blue text on
// grey, white while the mouse is over it).
//
// Render thread. Held by its menu box.
#include <osgWidget/Label>
#include <string>

namespace USERINTERFACE {

class WidgetMenuBase : public osgWidget::Label {
public:
    // `padded`: the shown text is four blanks, the label, four blanks.
    WidgetMenuBase(const std::string& name, const std::string& label, bool padded);

    bool mouseEnter(double, double, const osgWidget::WindowManager*) override;
    bool mouseLeave(double, double, const osgWidget::WindowManager*) override;
    bool mousePush(double, double, const osgWidget::WindowManager*) override { return true; }
    // The text at the item's x plus its left padding, centred vertically.
    void positioned() override;

    // The menu colours.
    void Highlight();
    void Rest();

protected:
    ~WidgetMenuBase() override = default;
};

} // namespace USERINTERFACE
