#pragma once
// The window of the in-view menu bar (horizontal) and of each pull-down or context menu
// (vertical): it holds the items and remembers which one has its sub-menu open.
//
// Render thread. Held by the in-view interface object (the menu bar, the context menus)
// or by the item that opens it, and by the window manager while it is added.
#include <osgWidget/Box>

namespace USERINTERFACE {

class WidgetMenuBase;
class WidgetPopUpMenu;

class WidgetMenuBox : public osgWidget::Box {
public:
    // `boxType` 1 horizontal (the menu bar), 0 vertical.
    WidgetMenuBox(const std::string& name, int boxType, bool uniform);

    // Null is ignored.
    void AddItem(osgWidget::Widget* item);
    // The menu items (the clonable widgets after the background).
    unsigned int CountItems() const;
    WidgetMenuBase* GetItem(unsigned int index) const;
    // Every item positions itself (an open item's sub-menu follows it).
    void PositionAll();
    // Hides every sub-menu of the items; nothing is open afterwards.
    void CloseSubmenus();
    void SetOpenItem(WidgetPopUpMenu* item);
    void CloseOpenItem();

    int GetBoxType() const { return m_boxType; }
    bool IsOpen() const { return m_open; }
    WidgetPopUpMenu* GetOpenItem() const { return m_openItem; }

protected:
    ~WidgetMenuBox() override = default;

private:
    int m_boxType;
    bool m_open = false;
    WidgetPopUpMenu* m_openItem = nullptr; // one of this box's items
};

} // namespace USERINTERFACE
