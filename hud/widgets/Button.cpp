/*
 * Turns a push and release on a label into an action on the owning input box. The push stores
 * which mouse buttons are down, and the release acts on that stored mask, so the two must come in
 * this order. Entering and leaving only change the colour.
 */
#include "hud/widgets/Button.h"

#include <osg/ref_ptr>
#include <osgWidget/WindowManager>

#include "hud/boxes/InputBox.h"
#include "hud/widgets/InterfaceFontConfig.h"
#include "scene/objects/ColorPalette.h"

namespace USERINTERFACE {

Button::Button(const std::string& name, const std::string& caption, InputBox* ownerBox,
               int buttonKind)
    : osgWidget::Label(name, ""), kind(buttonKind), owner(ownerBox)
{
    // osgWidget delivers only the events named in this mask, so a handler whose event is missing
    // here would not run.
    setEventMask(osgWidget::EVENT_MOUSE_ENTER | osgWidget::EVENT_MOUSE_OVER |
                 osgWidget::EVENT_MOUSE_LEAVE | osgWidget::EVENT_MOUSE_DRAG |
                 osgWidget::EVENT_MOUSE_PUSH | osgWidget::EVENT_MOUSE_RELEASE);
    setColor(CColorPalette::GetPanelWhite());
    InputBox::StyleLabel(this);
    SetLabelText(this, caption);
}

bool Button::mouseEnter(double, double, const osgWidget::WindowManager*)
{
    setColor(CColorPalette::GetHalfWhite());
    return true;
}

bool Button::mouseLeave(double, double, const osgWidget::WindowManager*)
{
    setColor(CColorPalette::GetPanelWhite());
    return true;
}

bool Button::mousePush(double, double, const osgWidget::WindowManager* wm)
{
    pressedMask = wm ? wm->getMouseKeysDown() : 0;
    return true;
}

bool Button::mouseRelease(double, double, const osgWidget::WindowManager*)
{
    // Left with right gives 1 + 4 = 5 and is refused. Clearing the mask afterwards makes a second
    // release without a push do nothing.
    if (pressedMask != 1 || !owner)
        return false;
    pressedMask = 0;
    // The box may close and leave the window manager here; it stays alive until this
    // event is over.
    osg::ref_ptr<InputBox> keep = owner;
    if (kind == 1) {
        owner->ApplyInput();
        return true;
    }
    if (kind == 2) {
        owner->hide();
        owner->Close();
        return true;
    }
    return false;
}

} // namespace USERINTERFACE
