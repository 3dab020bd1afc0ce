#include "tools/surfaces/ModifySurface.h"

namespace DWELLIX {

bool CModifySurface::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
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

} // namespace DWELLIX
