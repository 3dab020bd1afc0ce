#include "hud/widgets/Veil.h"

namespace USERINTERFACE {

Veil::Veil(const std::string& name, float width, float height)
    : osgWidget::Widget(name, width, height)
{
    setEventMask(osgWidget::EVENT_ALL);
}

} // namespace USERINTERFACE
