#pragma once
// The event handler of the in-view window manager: routes Return and Escape to an open
// message box and the number keys to an open input box, lets osgWidget pick the widget
// under the mouse, reports every event handled while a box is open, and closes open
// menus on clicks elsewhere.
//
// Render thread. Made by CCompass::CreateInterface and held by view 0's handler list.
#include <osg/observer_ptr>
#include <osgWidget/ViewerEventHandlers>

namespace USERINTERFACE {

class WidgetMouseEventHandler : public osgWidget::MouseHandler {
public:
    explicit WidgetMouseEventHandler(osgWidget::WindowManager* wm);

    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa, osg::Object* object,
                osg::NodeVisitor* visitor) override;
    using osgWidget::MouseHandler::handle;

protected:
    ~WidgetMouseEventHandler() override = default;
};

} // namespace USERINTERFACE
