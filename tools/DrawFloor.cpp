/*
 * Past the base class's checks it takes only Esc, which cancels; other unhandled events pass on,
 * and Execute just resets.
 */
#include "tools/DrawFloor.h"

namespace DWELLIX {

bool CDrawFloor::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    if (ea.getHandled())
        return true;
    if (!DesignOperation::handle(ea, aa))
        return false;
    if (IsEscapeKeyDown(ea)) {
        Cancel();
        return true;
    }
    return false;
}

void CDrawFloor::Execute()
{
    Reset();
}

} // namespace DWELLIX
