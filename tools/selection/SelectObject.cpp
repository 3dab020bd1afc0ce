#include "tools/selection/SelectObject.h"

namespace DWELLIX {

bool SelectObject::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    if (ea.getHandled())
        return true;
    DesignOperation::handle(ea, aa);
    return false;
}

void SelectObject::Cancel()
{
    Reset();
    SetToolCursor(kCursorArrow);
}

} // namespace DWELLIX
