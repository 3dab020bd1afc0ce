/*
 * Lays out menu items in a row or column and tracks the open one. While the box is marked open,
 * entering another pop-up item moves the open state there, so a menu bar needs only one click.
 */
#include "hud/widgets/WidgetMenuBox.h"

#include "hud/widgets/WidgetPopUpMenu.h"

namespace USERINTERFACE {

WidgetMenuBox::WidgetMenuBox(const std::string& name, int boxType, bool uniform)
    : osgWidget::Box(name, boxType == 1 ? osgWidget::Box::HORIZONTAL : osgWidget::Box::VERTICAL,
                     uniform),
      m_boxType(boxType)
{
    setVisibilityMode(osgWidget::Window::VM_ENTIRE);
    getBackground()->setColor(1.0f, 1.0f, 1.0f, 0.0f);
}

void WidgetMenuBox::AddItem(osgWidget::Widget* item)
{
    if (!item)
        return;
    addWidget(item);
    resize();
    resize(getWidth(), getHeight());
}

unsigned int WidgetMenuBox::CountItems() const
{
    // The background widget sits in the same list; the canClone test keeps it out of the count.
    unsigned int count = 0;
    for (ConstIterator i = begin(); i != end(); ++i)
        if (i->valid() && i->get()->canClone())
            ++count;
    return count;
}

WidgetMenuBase* WidgetMenuBox::GetItem(unsigned int index) const
{
    unsigned int n = 0;
    for (ConstIterator i = begin(); i != end(); ++i) {
        if (!i->valid() || !i->get()->canClone())
            continue;
        // The index counts menu items only: with the background, A and B in the list, 1 gives B.
        // Past the end, or for an item of another type, the result is null.
        if (n++ == index)
            return dynamic_cast<WidgetMenuBase*>(i->get());
    }
    return nullptr;
}

void WidgetMenuBox::PositionAll()
{
    for (Iterator i = begin(); i != end(); ++i)
        if (i->valid() && i->get()->canClone())
            i->get()->positioned();
    resize();
}

// Visits all pop-up items, not just the recorded one, and HideSubmenu calls back into this method
// for the deeper levels.
void WidgetMenuBox::CloseSubmenus()
{
    for (Iterator i = begin(); i != end(); ++i)
        if (auto* popUp = dynamic_cast<WidgetPopUpMenu*>(i->get()))
            popUp->HideSubmenu();
    m_open = false;
    m_openItem = nullptr;
}

void WidgetMenuBox::SetOpenItem(WidgetPopUpMenu* item)
{
    m_open = true;
    m_openItem = item;
}

void WidgetMenuBox::CloseOpenItem()
{
    m_open = false;
    if (m_openItem) {
        m_openItem->HideSubmenu();
        m_openItem = nullptr;
    }
}

} // namespace USERINTERFACE
