#include "hud/widgets/Veil.h"

#include <osg/Depth>
#include <osgWidget/Box>

namespace USERINTERFACE {

Veil::Veil(const std::string& name, float width, float height)
    : osgWidget::Widget(name, width, height)
{
    setEventMask(osgWidget::EVENT_ALL);
}

void PrepareVeilWindow(osgWidget::Box* veilWindow)
{
    // Protected: the window manager's own state would otherwise decide the depth writes
    // of its windows.
    veilWindow->getOrCreateStateSet()->setAttributeAndModes(
        new osg::Depth(osg::Depth::LESS, 0.0, 1.0, false),
        osg::StateAttribute::ON | osg::StateAttribute::PROTECTED);
}

} // namespace USERINTERFACE
