#pragma once
// The apply and cancel buttons of the input boxes.
//
// Render thread. Held by its box's button row; the owner box is borrowed.
#include <osgWidget/Label>

namespace USERINTERFACE {

class InputBox;

class Button : public osgWidget::Label {
public:
    // `kind` 1 applies the box's input, 2 cancels the box.
    Button(const std::string& name, const std::string& caption, InputBox* owner, int kind);

    bool mouseEnter(double, double, const osgWidget::WindowManager*) override;
    bool mouseLeave(double, double, const osgWidget::WindowManager*) override;
    // Remembers the buttons held down (left 1, middle 2, right 4).
    bool mousePush(double, double, const osgWidget::WindowManager* wm) override;
    // Acts only after a push of the left button alone.
    bool mouseRelease(double, double, const osgWidget::WindowManager* wm) override;

    int kind;
    int pressedMask = 0;
    InputBox* owner;

protected:
    ~Button() override = default;
};

} // namespace USERINTERFACE
