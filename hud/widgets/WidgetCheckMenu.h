#pragma once
// A menu entry with a check mark: " √ " before its text while checked. The entries
// "灯光" and "自动对齐" follow their flags each time the mouse leaves them.
//
// Render thread. Held by its menu box.
#include <string>

#include "hud/widgets/WidgetSubMenu.h"

namespace USERINTERFACE {

class WidgetCheckMenu : public WidgetSubMenu {
public:
    WidgetCheckMenu(const std::string& name, const std::string& label, Command command, bool padded);

    bool mouseLeave(double, double, const osgWidget::WindowManager*) override;
    // " √ " + text + four blanks, or four blanks + text + four blanks.
    void SetCheckedLabel(bool checked);
    bool IsChecked() const { return m_checked; }
    // "灯光" from the lighting switch, "自动对齐" from the wall tool's auto-align flag;
    // any other entry keeps its label.
    void RefreshCheckState();
    const std::string& GetBareText() const { return m_bareText; }

protected:
    ~WidgetCheckMenu() override = default;

private:
    std::string m_bareText;
    bool m_checked = false;
};

} // namespace USERINTERFACE
