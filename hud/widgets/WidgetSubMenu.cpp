/*
 * Runs an entry's command on release and swaps the mouse cursor while the pointer is over it.
 * Entering puts the hand in place of the arrow, leaving asks the cursor manager's host window to
 * bring back the previous cursor, and a release writes the usage record, runs the command and only
 * then closes the menus.
 */
#include "hud/widgets/WidgetSubMenu.h"

#include "hud/links/FrameLink.h"
#include "hud/manager/Compass.h"
#include "platform/Window.h"
#include "scene/links/ShellMessages.h"
#include "tools/framework/CursorManager.h"
#include "tools/framework/DesignOperation.h"

namespace USERINTERFACE {

void ShowMenuEntryCursor()
{
    if (DWELLIX::IsToolCursorShown(DWELLIX::kCursorArrow))
        DWELLIX::SetToolCursor(DWELLIX::kCursorHand);
}

void RestoreMenuEntryCursor()
{
    CCursorManager* cursors = CCursorManager::Instance();
    // A cursor set by someone else since the hand was shown stays, and without a previous cursor
    // nothing is sent.
    if (cursors && cursors->GetCurrent() == cursors->Get(DWELLIX::kCursorHand) &&
        cursors->GetPrevious())
        Platform::SendMessage(cursors->HostWindow(), WM_APP_SET_CURSOR,
                              reinterpret_cast<WPARAM>(cursors->GetPrevious()), 0);
}

WidgetSubMenu::WidgetSubMenu(const std::string& name, const std::string& label, Command command,
                             bool padded)
    : WidgetMenuBase(name, label, padded), m_command(std::move(command))
{
}

bool WidgetSubMenu::mouseEnter(double x, double y, const osgWidget::WindowManager* wm)
{
    WidgetMenuBase::mouseEnter(x, y, wm);
    ShowMenuEntryCursor();
    return true;
}

bool WidgetSubMenu::mouseLeave(double x, double y, const osgWidget::WindowManager* wm)
{
    WidgetMenuBase::mouseLeave(x, y, wm);
    RestoreMenuEntryCursor();
    return true;
}

bool WidgetSubMenu::mouseRelease(double, double, const osgWidget::WindowManager*)
{
    // The command may rebuild or close parts of the interface; the entry stays alive
    // until this event is over.
    osg::ref_ptr<WidgetSubMenu> keep(this);
    // The record is written first, so it does not depend on what the command does to the
    // interface.
    if (m_command) {
        FrameLink().AddUsageRecord(regionCode, groupCode, typeCode);
        m_command();
    }
    if (CCompass* compass = CCompass::Instance()) {
        compass->CloseMenuBar();
        compass->HideContextMenus();
        // The side panel that opening the pull-down hid comes back directly, not through
        // the render thread.
        if (compass->menusHidSidePanel) {
            // Cleared before the call, so one hiding brings the panel back once.
            compass->menusHidSidePanel = false;
            FrameLink().ShowSidePanel(true);
        }
    }
    return true;
}

} // namespace USERINTERFACE
