#pragma once
// A menu entry that runs a command of the main frame when released, writes its usage
// record and closes the menus.
//
// Render thread. Held by its menu box.
#include <functional>
#include <string>

#include "hud/widgets/WidgetMenuBase.h"

namespace USERINTERFACE {

// The hand cursor while the mouse is over a menu entry: shown on entering when the
// arrow is the current cursor; on leaving, the cursor before the hand comes back when the
// hand is still the current one.
void ShowMenuEntryCursor();
void RestoreMenuEntryCursor();

class WidgetSubMenu : public WidgetMenuBase {
public:
    using Command = std::function<void()>;
    // `command` may be empty: the entry then only closes the menus.
    WidgetSubMenu(const std::string& name, const std::string& label, Command command, bool padded);

    bool mouseEnter(double, double, const osgWidget::WindowManager*) override;
    bool mouseLeave(double, double, const osgWidget::WindowManager*) override;
    bool mouseRelease(double, double, const osgWidget::WindowManager*) override;

    bool HasCommand() const { return static_cast<bool>(m_command); }
    void SetCodes(int region, int group, int type)
    {
        regionCode = region;
        groupCode = group;
        typeCode = type;
    }

    int regionCode = 0;
    int groupCode = 0;
    int typeCode = 0;

protected:
    ~WidgetSubMenu() override = default;

private:
    Command m_command;
};

} // namespace USERINTERFACE
