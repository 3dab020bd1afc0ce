/*
 * Keeps the flag and the shown text in step by rebuilding the whole label from the bare caption on
 * each change.
 */
#include "hud/widgets/WidgetCheckButton.h"

#include "hud/widgets/InterfaceFontConfig.h"
#include "scene/objects/ColorPalette.h"

namespace USERINTERFACE {

WidgetCheckButton::WidgetCheckButton(const std::string& name, const std::string& text)
    : osgWidget::Label(name, ""), m_text(text)
{
    ApplyInterfaceFont(this);
    setFontSize(16);
    setFontColor(CColorPalette::GetInterfaceTextColor());
    setColor(196.0f / 255.0f, 196.0f / 255.0f, 196.0f / 255.0f, 1.0f);
    setCanFill(true);
    setAlignVertical(osgWidget::Widget::VA_TOP);
    setAlignHorizontal(osgWidget::Widget::HA_LEFT);
    setSize(64.0f, 64.0f);
    setEventMask(osgWidget::EVENT_MOUSE_ENTER | osgWidget::EVENT_MOUSE_OVER |
                 osgWidget::EVENT_MOUSE_LEAVE | osgWidget::EVENT_MOUSE_PUSH |
                 osgWidget::EVENT_MOUSE_RELEASE);
    // The base was given an empty label, so this call writes the first text as well as setting the
    // flag.
    SetChecked(true);
}

void WidgetCheckButton::SetChecked(bool on)
{
    m_checked = on;
    // For the caption "A" this gives " ●  A    " when checked and " ◎  A    " when not.
    SetLabelText(this, (on ? " ●  " : " ◎  ") + m_text + "    ");
}

bool WidgetCheckButton::mousePush(double, double, const osgWidget::WindowManager*)
{
    SetChecked(!IsChecked());
    return true;
}

} // namespace USERINTERFACE
