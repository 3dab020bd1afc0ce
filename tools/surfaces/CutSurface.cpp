#include "tools/surfaces/CutSurface.h"

namespace DWELLIX {

bool CCutSurface::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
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

void CCutSurface::Execute()
{
    Reset();
}

} // namespace DWELLIX
