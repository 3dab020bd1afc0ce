/*
 * Supplies the look, the hover colours and the text placement that the menu items share.
 */
#include "hud/widgets/WidgetMenuBase.h"

#include <cmath>

#include "hud/widgets/InterfaceFontConfig.h"

namespace USERINTERFACE {

WidgetMenuBase::WidgetMenuBase(const std::string& name, const std::string& label, bool padded)
    : osgWidget::Label(name, "")
{
    ApplyInterfaceFont(this);
    setFontSize(14);
    setFontColor(0.0666667f, 0.129412f, 0.290196f, 1.0f);
    Rest();
    setCanFill(true);
    setAlignVertical(osgWidget::Widget::VA_BOTTOM);
    setAlignHorizontal(osgWidget::Widget::HA_LEFT);
    setSize(70.0f, 20.0f);
    setEventMask(osgWidget::EVENT_MOUSE_ENTER | osgWidget::EVENT_MOUSE_OVER |
                 osgWidget::EVENT_MOUSE_LEAVE | osgWidget::EVENT_MOUSE_DRAG |
                 osgWidget::EVENT_MOUSE_PUSH | osgWidget::EVENT_MOUSE_RELEASE);
    // With padding, "Open" becomes 4 + 4 + 4 = 12 characters; without it the label is used
    // unchanged.
    SetMenuItemLabel(this, padded ? "    " + label + "    " : label);
}

void WidgetMenuBase::Highlight()
{
    setColor(1.0f, 1.0f, 1.0f, 1.0f);
}

void WidgetMenuBase::Rest()
{
    setColor(0.768627f, 0.768627f, 0.768627f, 1.0f);
}

bool WidgetMenuBase::mouseEnter(double, double, const osgWidget::WindowManager*)
{
    Highlight();
    return true;
}

bool WidgetMenuBase::mouseLeave(double, double, const osgWidget::WindowManager*)
{
    Rest();
    return true;
}

// Places the text itself and does not call the base version. Only y is rounded: an item at y 100,
// 20 high, with text 13 high gives 100 + 3.5, rounded to 104.
void WidgetMenuBase::positioned()
{
    const osgWidget::XYCoord size = getTextSize();
    const float x = getX() + getPadLeft();
    const float y = std::round(getY() + (getHeight() - size.y()) / 2.0f);
    // One layer above the item, so that its own filled background does not cover the text.
    _text->setPosition(osg::Vec3(x, y, _calculateZ(getLayer() + 1)));
}

} // namespace USERINTERFACE
