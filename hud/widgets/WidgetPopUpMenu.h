#pragma once
// A menu item that opens a sub-menu: a title of the menu bar or a cascading item.
//
// Render thread. Held by its menu box; it holds its sub-menu.
#include <osg/ref_ptr>

#include "hud/widgets/WidgetMenuBase.h"
#include "hud/widgets/WidgetMenuBox.h"

namespace USERINTERFACE {

class WidgetPopUpMenu : public WidgetMenuBase {
public:
    struct Record {
        std::string name, text; // GBK
        bool padded = true;
        bool arrow = false; // the text gets a "＞" after it
        int value = 0;
        WidgetMenuBox* submenu = nullptr; // may be null
    };
    explicit WidgetPopUpMenu(const Record& record);

    void HideSubmenu();
    WidgetMenuBox* GetSubmenu() const { return m_submenu.get(); }

    // Added to a window: the sub-menu joins the item's window manager, hidden.
    void parented(osgWidget::Window* window) override;
    void managed(osgWidget::WindowManager* wm) override;
    // The sub-menu follows the item: under a menu-bar title, beside a cascading item.
    void positioned() override;
    bool mousePush(double, double, const osgWidget::WindowManager*) override;
    bool mouseEnter(double, double, const osgWidget::WindowManager*) override;
    bool mouseLeave(double, double, const osgWidget::WindowManager*) override;
    // The release of the click that opened the sub-menu is the title's own: the widget
    // handler must not take it for a click elsewhere, which closes the menus.
    bool mouseRelease(double, double, const osgWidget::WindowManager*) override
    {
        return m_submenu.valid();
    }

protected:
    ~WidgetPopUpMenu() override = default;

private:
    void AddSubmenuToWindowManager();

    osg::ref_ptr<WidgetMenuBox> m_submenu;
    int m_value;
};

} // namespace USERINTERFACE
