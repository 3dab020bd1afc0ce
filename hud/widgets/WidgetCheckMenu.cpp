#include "hud/widgets/WidgetCheckMenu.h"

#include "hud/widgets/InterfaceFontConfig.h"
#include "scene/view/LightMapManager.h"
#include "tools/walls/DrawWall.h"

namespace USERINTERFACE {

WidgetCheckMenu::WidgetCheckMenu(const std::string& name, const std::string& label, Command command,
                                 bool padded)
    : WidgetSubMenu(name, label, std::move(command), padded), m_bareText(label)
{
    // The two flag entries show their state from the start; the others stay as built
    // until their owner checks them.
    RefreshCheckState();
}

void WidgetCheckMenu::SetCheckedLabel(bool checked)
{
    m_checked = checked;
    SetMenuItemLabel(this, (checked ? " √ " : "    ") + m_bareText + "    ");
}

void WidgetCheckMenu::RefreshCheckState()
{
    if (m_bareText == "灯光") {
        // Lights on (switch 0) is the checked state.
        SetCheckedLabel(RENDERENGINE::CLightMapManager::Instance()->GetLightingSwitch() == 0);
    } else if (m_bareText == "自动对齐") {
        DWELLIX::CDrawWall* wallTool = DWELLIX::CDrawWall::Instance();
        SetCheckedLabel(wallTool && wallTool->IsAutoAlign());
    }
}

bool WidgetCheckMenu::mouseLeave(double x, double y, const osgWidget::WindowManager* wm)
{
    WidgetSubMenu::mouseLeave(x, y, wm);
    // A command run while the mouse was over the entry shows its new state now.
    RefreshCheckState();
    return true;
}

} // namespace USERINTERFACE
