/*
 * Links a menu item to the box it opens. The sub-menu is a window of its own, so it has to be
 * added to the window manager, placed beside its item and hidden separately from the parent box. A
 * push opens it; after that, merely entering a neighbouring item switches menus through the parent
 * box's open state.
 */
#include "hud/widgets/WidgetPopUpMenu.h"

#include <osgWidget/WindowManager>

#include "hud/links/FrameLink.h"
#include "hud/manager/Compass.h"
#include "hud/widgets/InterfaceFontConfig.h"

namespace USERINTERFACE {

WidgetPopUpMenu::WidgetPopUpMenu(const Record& record)
    : WidgetMenuBase(record.name, record.text, record.padded), m_submenu(record.submenu),
      m_value(record.value)
{
    // Replaces the text the base has just set, whatever the record's padded flag says.
    if (record.arrow)
        SetMenuItemLabel(this, "    " + record.text + "     ＞");
}

void WidgetPopUpMenu::HideSubmenu()
{
    if (!m_submenu)
        return;
    // Deeper levels are closed first; they are separate windows and would stay on screen if only
    // this one were hidden.
    m_submenu->CloseSubmenus();
    m_submenu->hide();
}

void WidgetPopUpMenu::AddSubmenuToWindowManager()
{
    osgWidget::Window* window = getParent();
    osgWidget::WindowManager* wm = window ? window->getWindowManager() : nullptr;
    // Does nothing until the item has both a parent and a manager, and a repeated call does not
    // add the sub-menu twice.
    if (!m_submenu || !wm || m_submenu->getWindowManager() == wm)
        return;
    wm->addChild(m_submenu.get());
    m_submenu->hide();
}

void WidgetPopUpMenu::parented(osgWidget::Window* window)
{
    WidgetMenuBase::parented(window);
    // A box already in the window manager takes the sub-menu now; one added later does
    // when it becomes managed.
    AddSubmenuToWindowManager();
}

void WidgetPopUpMenu::managed(osgWidget::WindowManager* wm)
{
    WidgetMenuBase::managed(wm);
    AddSubmenuToWindowManager();
}

void WidgetPopUpMenu::positioned()
{
    WidgetMenuBase::positioned();
    auto* box = dynamic_cast<WidgetMenuBox*>(getParent());
    if (!m_submenu || !box)
        return;
    // Under the menu bar the sub-menu hangs down, as y grows upwards: a bar at y 580 and a
    // sub-menu 100 high give an origin at y 480.
    if (box->GetBoxType() == 1)
        m_submenu->setOrigin(box->getX() + getX(), box->getY() - m_submenu->getHeight());
    else
        m_submenu->setOrigin(box->getX() + box->getWidth() + getX(), box->getY() - getY());
    m_submenu->resize();
    m_submenu->update();
    // Passes the new position on, so sub-menus nested further down follow too.
    m_submenu->PositionAll();
}

bool WidgetPopUpMenu::mousePush(double, double, const osgWidget::WindowManager*)
{
    CCompass* compass = CCompass::Instance();
    if (compass)
        compass->HideContextMenus();
    if (!m_submenu)
        return true;
    if (compass) {
        compass->menusHidSidePanel = FrameLink().IsSidePanelShown();
        FrameLink().ShowSidePanel(false);
    }
    if (auto* box = dynamic_cast<WidgetMenuBox*>(getParent())) {
        // Close before set: CloseOpenItem clears the record, so the reverse order would hide this
        // item's own sub-menu and forget it.
        box->CloseOpenItem();
        box->SetOpenItem(this);
    }
    m_submenu->show();
    return true;
}

bool WidgetPopUpMenu::mouseEnter(double, double, const osgWidget::WindowManager*)
{
    Highlight();
    auto* box = dynamic_cast<WidgetMenuBox*>(getParent());
    // Hovering opens nothing until a push has opened the box. An item without a sub-menu still
    // closes its neighbour's and keeps the box marked open.
    if (box && box->IsOpen()) {
        box->CloseOpenItem();
        box->SetOpenItem(this);
        if (m_submenu)
            m_submenu->show();
    }
    return true;
}

bool WidgetPopUpMenu::mouseLeave(double, double, const osgWidget::WindowManager*)
{
    if (m_submenu)
        Rest();
    return true;
}

} // namespace USERINTERFACE
