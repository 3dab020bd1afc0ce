/*
 * Restyles the base menu item into a thin filled strip, once the base constructor has run.
 */
#include "hud/widgets/WidgetSepMenu.h"

namespace USERINTERFACE {

WidgetSepMenu::WidgetSepMenu() : WidgetMenuBase("", "", false)
{
    setFontSize(1);
    setFontColor(0.0666667f, 0.129412f, 0.290196f, 1.0f);
    setColor(1.0f, 1.0f, 1.0f, 1.0f);
    setCanFill(true);
    setHeight(1.0f);
}

} // namespace USERINTERFACE
