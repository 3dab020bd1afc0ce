/*
 * Moves the check mark and the active skin to the entry on which the mouse is released. Entries do
 * not know each other: the interface object keeps the list and the current index, and the chosen
 * entry uses both to find the one to untick.
 */
#include "hud/widgets/WidgetLookMenu.h"

#include "hud/links/FrameLink.h"
#include "hud/manager/Compass.h"
#include "hud/widgets/InterfaceFontConfig.h"
#include "hud/widgets/WidgetSubMenu.h"

namespace USERINTERFACE {

WidgetLookMenu::WidgetLookMenu(const std::string& name, const std::string& label, int index,
                               bool padded)
    : WidgetMenuBase(name, label, padded), m_skinName(label), m_index(index)
{
}

void WidgetLookMenu::SetChecked()
{
    // Built from the bare skin name, so repeated calls never pile up marks or blanks.
    SetMenuItemLabel(this, " √ " + m_skinName + "    ");
}

void WidgetLookMenu::SetUnchecked()
{
    SetMenuItemLabel(this, "    " + m_skinName + "    ");
}

bool WidgetLookMenu::mouseEnter(double x, double y, const osgWidget::WindowManager* wm)
{
    WidgetMenuBase::mouseEnter(x, y, wm);
    ShowMenuEntryCursor();
    return true;
}

bool WidgetLookMenu::mouseLeave(double x, double y, const osgWidget::WindowManager* wm)
{
    WidgetMenuBase::mouseLeave(x, y, wm);
    RestoreMenuEntryCursor();
    return true;
}

bool WidgetLookMenu::mouseRelease(double, double, const osgWidget::WindowManager*)
{
    CCompass* compass = CCompass::Instance();
    if (!compass)
        return true;
    compass->CloseMenuBar();
    compass->HideContextMenus();
    const int current = compass->currentLookIndex;
    // Unticking comes before ticking: when the current skin is chosen again, both calls hit this
    // same entry, and the reverse order would leave it without its mark. An index outside the list
    // or an empty slot means there is nothing to untick.
    if (current >= 0 && current < compass->lookItemCount && compass->lookItems[current])
        compass->lookItems[current]->SetUnchecked();
    SetChecked();
    FrameLink().AddUsageRecord(regionCode, groupCode, typeCode);
    compass->currentLookIndex = m_index;
    // Unlike a command entry, the side panel a pull-down hid is not shown here; the next
    // click elsewhere brings it back.
    compass->ApplySkin(m_index);
    return true;
}

} // namespace USERINTERFACE
