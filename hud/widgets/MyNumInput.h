#pragma once
// The numeric input field of the input boxes: digits and points typed at a cursor, the
// keypad's navigation keys read as the digits printed on them, BackSpace, and Tab to the
// next field of the box.
//
// Render thread. Held by its box's table; the box keeps a plain pointer to it.
#include <osgWidget/Input>

namespace USERINTERFACE {

class MyNumInput : public osgWidget::Input {
public:
    // The text is padded or cut to `maxLength` with blanks; the cursor stands after the
    // initial text.
    MyNumInput(const std::string& name, const std::string& text, unsigned int maxLength);

    // Cursor shown half white (on) or clear (off).
    void SetHighlight(bool on);
    // Key codes as the scene graph's event adapter gives them; handled except a Tab
    // while no input box is the current modal box.
    bool keyDown(int key, int mask, const osgWidget::WindowManager* wm) override;
    // Makes this the active input of the open input box; not handled without one.
    bool mousePush(double x, double y, const osgWidget::WindowManager* wm) override;
    // Keeps the cursor where the typing put it (the base moves it on every click).
    bool mouseDrag(double, double, const osgWidget::WindowManager*) override { return false; }
    bool mouseRelease(double, double, const osgWidget::WindowManager*) override { return false; }

    // The typed text, padding included (GBK; digits, points and blanks only).
    std::string GetText() const;
    unsigned int GetCursor() const { return _index; }
    unsigned int GetMaxLength() const { return _maxSize; }

    // The next typed character first blanks the whole text.
    bool replaceOnType = true;
    // Position in the input box's list of inputs.
    unsigned int ordinal = 0;

protected:
    ~MyNumInput() override = default;

private:
    void Refresh();
};

} // namespace USERINTERFACE
