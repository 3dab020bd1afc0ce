#pragma once
// Synthetic input for the camera manipulators: scene-graph events as the 3D view's
// graphics window makes them (window pixels, origin bottom left), a wall group made of
// boxes, and fakes of the shell and the in-view interface that record what they were
// asked.
#include <functional>
#include <string>
#include <vector>

#include <osg/Geode>
#include <osg/Group>
#include <osg/MatrixTransform>
#include <osg/ShapeDrawable>
#include <osgGA/GUIEventAdapter>

#include "scene/links/InViewLink.h"
#include "scene/links/ShellLink.h"

namespace ManipulatorTest {

using E = osgGA::GUIEventAdapter;

// Button masks (and the changed button of pushes and releases).
constexpr unsigned kLeft = E::LEFT_MOUSE_BUTTON;
constexpr unsigned kMiddle = E::MIDDLE_MOUSE_BUTTON;
constexpr unsigned kRight = E::RIGHT_MOUSE_BUTTON;

constexpr int kWindowWidth = 200;
constexpr int kWindowHeight = 100;

// Makes events with a clock the test advances.
class EventMaker {
public:
    double time = 0.0;

    osg::ref_ptr<E> Make(E::EventType type, double x = 0.0, double y = 0.0, unsigned buttonMask = 0,
                         int button = 0) const
    {
        osg::ref_ptr<E> event = new E;
        event->setEventType(type);
        event->setTime(time);
        // In this order, as the graphics window does: the window rectangle would set the
        // input range one pixel short.
        event->setWindowRectangle(0, 0, kWindowWidth, kWindowHeight);
        event->setInputRange(0, 0, kWindowWidth, kWindowHeight);
        event->setMouseYOrientation(E::Y_INCREASING_UPWARDS);
        event->setX(static_cast<float>(x));
        event->setY(static_cast<float>(y));
        event->setButtonMask(buttonMask);
        event->setButton(button);
        return event;
    }
    osg::ref_ptr<E> Key(int key) const
    {
        osg::ref_ptr<E> event = Make(E::KEYDOWN);
        event->setKey(key);
        return event;
    }
    osg::ref_ptr<E> Scroll(E::ScrollingMotion motion) const
    {
        osg::ref_ptr<E> event = Make(E::SCROLL);
        event->setScrollingMotion(motion);
        return event;
    }
};

// A wall group whose one wall is a solid box from `min` to `max`.
inline osg::ref_ptr<osg::Group> Walls(const osg::Vec3& min, const osg::Vec3& max)
{
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(new osg::ShapeDrawable(
        new osg::Box((min + max) * 0.5f, max.x() - min.x(), max.y() - min.y(), max.z() - min.z())));
    osg::ref_ptr<osg::MatrixTransform> wall = new osg::MatrixTransform;
    wall->addChild(geode.get());
    osg::ref_ptr<osg::Group> group = new osg::Group;
    group->addChild(wall.get());
    return group;
}

class FakeShell : public RENDERENGINE::IShellLink {
public:
    void SetHintText(const std::string& text) override { hints.push_back(text); }
    void ShowWalkView() override
    {
        ++walkViewRequests;
        if (onShowWalkView)
            onShowWalkView();
    }
    bool IsDesignEmpty() override { return designEmpty; }

    std::vector<std::string> hints;
    int walkViewRequests = 0;
    bool designEmpty = false;
    std::function<void()> onShowWalkView;
};

class FakeInView : public RENDERENGINE::IInViewLink {
public:
    void HideOperationBar() override { ++hideOperationBarCalls; }
    bool IsModal() override { return modal; }
    int hideOperationBarCalls = 0;
    bool modal = false;
};

// Registers both fakes for one test.
class ScopedFakeLinks {
public:
    ScopedFakeLinks()
    {
        RENDERENGINE::RegisterShellLink(&shell);
        RENDERENGINE::RegisterInViewLink(&inView);
    }
    ~ScopedFakeLinks()
    {
        RENDERENGINE::RegisterShellLink(nullptr);
        RENDERENGINE::RegisterInViewLink(nullptr);
    }
    ScopedFakeLinks(const ScopedFakeLinks&) = delete;
    ScopedFakeLinks& operator=(const ScopedFakeLinks&) = delete;

    FakeShell shell;
    FakeInView inView;
};

} // namespace ManipulatorTest
