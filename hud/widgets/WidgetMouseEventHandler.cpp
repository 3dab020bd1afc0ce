#include "hud/widgets/WidgetMouseEventHandler.h"

#include <osgWidget/WindowManager>

#include "hud/boxes/InputBox.h"
#include "hud/boxes/ModeBox.h"
#include "hud/links/FrameLink.h"
#include "hud/manager/Compass.h"

namespace USERINTERFACE {

namespace {

using E = osgGA::GUIEventAdapter;

bool IsInputKey(int key)
{
    return (key >= '0' && key <= '9') || key == '.' || key == E::KEY_BackSpace ||
           key == E::KEY_Tab || (key >= 0xFF95 && key <= 0xFF9F);
}

} // namespace

WidgetMouseEventHandler::WidgetMouseEventHandler(osgWidget::WindowManager* wm)
    : osgWidget::MouseHandler(wm)
{
}

bool WidgetMouseEventHandler::handle(const osgGA::GUIEventAdapter& ea,
                                     osgGA::GUIActionAdapter& aa, osg::Object* object,
                                     osg::NodeVisitor* visitor)
{
    CCompass* compass = CCompass::Instance();
    if (!compass || !_wm.valid())
        return false;
    // Boxes closed by an earlier event are no longer reachable by the window manager.
    compass->ReleaseRetiredWindows();

    const bool keyDown = ea.getEventType() == E::KEYDOWN;
    const int key = ea.getKey();
    // 1. Return and Escape press the open message box's first and cancelling button.
    if (keyDown && (key == E::KEY_Return || key == E::KEY_Escape) && compass->IsModal()) {
        if (auto* box = dynamic_cast<CModeBox*>(compass->GetModalBox())) {
            if (MB_Button* button =
                    box->FindButton(key == E::KEY_Return ? "button_yes" : "button_no")) {
                button->pressedMask = 1;
                button->mouseRelease(0.0, 0.0, _wm.get());
            }
            return true;
        }
    }
    // 1b. In an open number box Return (or the keypad's Enter) confirms what was typed,
    // as 确定 does, and Escape cancels the box, as 取消 does.
    if (keyDown && (key == E::KEY_Return || key == E::KEY_KP_Enter || key == E::KEY_Escape) &&
        compass->IsModal()) {
        if (auto* box = dynamic_cast<InputBox*>(compass->GetModalBox())) {
            // The box may close and leave the window manager here.
            osg::ref_ptr<InputBox> keep = box;
            if (key == E::KEY_Escape) {
                box->hide();
                box->Close();
            } else {
                box->ApplyInput();
            }
            return true;
        }
    }
    // 2. Digits, the point, BackSpace, Tab and the keypad go to the active input.
    if (keyDown && IsInputKey(key) && compass->IsModal()) {
        auto* box = dynamic_cast<InputBox*>(compass->GetModalBox());
        if (box && box->GetActiveInput()) {
            box->GetActiveInput()->keyDown(key, ea.getModKeyMask(), _wm.get());
            return true;
        }
    }
    // 3. Picking. While a box is open nothing else happens and everything is handled.
    const bool handled = osgWidget::MouseHandler::handle(ea, aa, object, visitor);
    if (handled || compass->IsModal())
        return true;
    // 4. A click elsewhere closes the menus; Escape and a left click also bring back the
    // side panel that opening a menu hid.
    if (ea.getEventType() == E::RELEASE && ea.getButton() == E::RIGHT_MOUSE_BUTTON) {
        compass->CloseMenuBar();
        compass->HideContextMenus();
    } else if ((ea.getEventType() == E::RELEASE && ea.getButton() == E::LEFT_MOUSE_BUTTON) ||
               (keyDown && key == E::KEY_Escape)) {
        if (compass->menusHidSidePanel) {
            compass->menusHidSidePanel = false;
            FrameLink().ShowSidePanel(true);
        }
        compass->CloseMenuBar();
        compass->HideContextMenus();
    }
    return false;
}

} // namespace USERINTERFACE
