// Input on the 3D view's window reaches the scene-graph event queue whole, with the
// library's coordinates, buttons and keys; the render thread follows resizes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QWheelEvent>
#include <osgGA/EventQueue>

#include "platform/GLSurface.h"
#include "platform/GraphicsWindowQt.h"
#include "platform/tests/support/TestSupport.h"

using namespace Platform;
using E = osgGA::GUIEventAdapter;

// sendEvent runs the surface's handlers before it returns, so the queue can be read straight
// afterwards without turning an event loop.
TEST(GraphicsWindowQtGuiTest, QtInputArrivesAsSceneGraphEvents)
{
    CGLSurface surface;
    surface.resize(200, 100);
    surface.show();
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return surface.isExposed(); }));
    osg::ref_ptr<CGraphicsWindowQt> window = new CGraphicsWindowQt(&surface);
    osgGA::EventQueue::Events drained;
    window->getEventQueue()->takeEvents(drained); // whatever showing the window produced
    drained.clear();

    const QPointF at(30, 20); // Qt: from the top left
    QMouseEvent press(QEvent::MouseButtonPress, at, surface.mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&surface, &press);
    // A move names no button of its own. The left button in the held state is what makes it a
    // DRAG, and it is expected again in the button mask.
    QMouseEvent drag(QEvent::MouseMove, QPointF(40, 25), surface.mapToGlobal(QPointF(40, 25)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&surface, &drag);
    // Naming the right button here, after a left press, shows that the released button is read
    // from this event and not remembered from the press.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(40, 25),
                        surface.mapToGlobal(QPointF(40, 25)), Qt::RightButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(&surface, &release);
    // An angle of -120 is one wheel notch towards the user, hence SCROLL_DOWN. The pixel delta is
    // null, so only the angle can tell the direction.
    QWheelEvent wheel(QPointF(10, 10), surface.mapToGlobal(QPointF(10, 10)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&surface, &wheel);
    // Ctrl+Z carries the control character 0x1a as its text, which is the key 26 expected below
    // instead of the letter's code.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier, "\x1a");
    QCoreApplication::sendEvent(&surface, &key);

    osgGA::EventQueue::Events events;
    window->getEventQueue()->takeEvents(events);
    // These are bare pointers: `events` owns the objects and must not be refilled while `got` is
    // still in use.
    std::vector<E*> got;
    for (auto& event : events)
        if (auto* e = event->asGUIEventAdapter())
            got.push_back(e);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0]->getEventType(), E::PUSH);
    EXPECT_EQ(got[0]->getButton(), int(E::LEFT_MOUSE_BUTTON));
    EXPECT_FLOAT_EQ(got[0]->getX(), 30);
    // The height is 100, so Qt's y of 20 from the top becomes 100 - 20 = 80 from the bottom.
    EXPECT_FLOAT_EQ(got[0]->getY(), 80); // bottom-left origin
    EXPECT_EQ(got[1]->getEventType(), E::DRAG);
    EXPECT_EQ(got[1]->getButtonMask(), unsigned(E::LEFT_MOUSE_BUTTON));
    EXPECT_EQ(got[2]->getEventType(), E::RELEASE);
    EXPECT_EQ(got[2]->getButton(), int(E::RIGHT_MOUSE_BUTTON));
    EXPECT_EQ(got[3]->getEventType(), E::SCROLL);
    EXPECT_EQ(got[3]->getScrollingMotion(), E::SCROLL_DOWN);
    EXPECT_EQ(got[4]->getEventType(), E::KEYDOWN);
    EXPECT_EQ(got[4]->getKey(), 26);
    EXPECT_NE(got[4]->getModKeyMask() & E::MODKEY_CTRL, 0u);
    // Equal times are allowed, since two events may fall within one clock step.
    for (std::size_t i = 1; i < got.size(); ++i)
        EXPECT_GE(got[i]->getTime(), got[i - 1]->getTime());

    // A resize is seen at once in the events and by the cameras at the next checkEvents.
    QResizeEvent resize(QSize(300, 150), QSize(200, 100));
    QCoreApplication::sendEvent(&surface, &resize);
    window->getEventQueue()->takeEvents(events);
    // The traits keep the old width until checkEvents takes the new size over.
    EXPECT_EQ(window->getTraits()->width, 200);
    window->checkEvents();
    EXPECT_EQ(window->getTraits()->width, 300);
    EXPECT_EQ(window->getTraits()->height, 150);
}
