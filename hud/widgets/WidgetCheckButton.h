#pragma once
// A check button with its state drawn as a symbol before its caption.
//
// Render thread. Held by its box.
#include <osgWidget/Label>

namespace USERINTERFACE {

class WidgetCheckButton : public osgWidget::Label {
public:
    // Starts checked.
    WidgetCheckButton(const std::string& name, const std::string& text);

    void SetChecked(bool on);
    bool IsChecked() const { return m_checked; }
    // A push toggles the state.
    bool mousePush(double, double, const osgWidget::WindowManager*) override;

protected:
    ~WidgetCheckButton() override = default;

private:
    bool m_checked = false;
    std::string m_text; // GBK, without the symbol
};

} // namespace USERINTERFACE
