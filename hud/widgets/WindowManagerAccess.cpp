#include "hud/widgets/WindowManagerAccess.h"

#include <osgWidget/WindowManager>

namespace USERINTERFACE {

namespace {

// osgWidget keeps the two pointers private and offers no call that clears them. An
// explicit instantiation may name a private member; it hands the member pointer out
// through a friend function of the tag type.
template <typename Tag, typename Tag::type Member>
struct MemberOf {
    friend typename Tag::type Get(Tag) { return Member; }
};

struct LastEvent {
    using type = osgWidget::EventInterface* osgWidget::WindowManager::*;
    friend type Get(LastEvent);
};
struct LastPush {
    using type = osgWidget::EventInterface* osgWidget::WindowManager::*;
    friend type Get(LastPush);
};

template struct MemberOf<LastEvent, &osgWidget::WindowManager::_lastEvent>;
template struct MemberOf<LastPush, &osgWidget::WindowManager::_lastPush>;

bool Inside(const osgWidget::EventInterface* target, const osgWidget::Window* window)
{
    if (!target || !window)
        return false;
    const osgWidget::Window* owner = nullptr;
    if (const auto* widget = dynamic_cast<const osgWidget::Widget*>(target))
        owner = widget->getParent();
    else
        owner = dynamic_cast<const osgWidget::Window*>(target);
    for (; owner; owner = owner->getParent())
        if (owner == window)
            return true;
    return false;
}

} // namespace

void ClearLastPointerWidget(osgWidget::WindowManager* wm)
{
    if (wm)
        wm->*Get(LastEvent()) = nullptr;
}

void ForgetPushedWidgetOf(osgWidget::WindowManager* wm, const osgWidget::Window* window)
{
    if (wm && Inside(wm->*Get(LastPush()), window))
        wm->*Get(LastPush()) = nullptr;
}

} // namespace USERINTERFACE
