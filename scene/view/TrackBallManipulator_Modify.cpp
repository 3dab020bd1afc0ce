/*
 * Steers a tilted view from above by panning, turning and zooming, and lets a quick release keep
 * the view gliding. Each drag step shifts the current pointer position into the previous one, and
 * ApplyMotion turns the difference into a pan or a turn according to the buttons of the stored
 * event. A throw leaves that pair and event untouched, so every frame event repeats the last step
 * until a new press or drag ends it.
 */
#include "scene/view/TrackBallManipulator_Modify.h"

#include <limits>
#include <osg/Math>

#include "scene/links/InViewLink.h"
#include "scene/view/ManipulatorSupport.h"

using namespace ManipulatorSupport;
using E = osgGA::GUIEventAdapter;

namespace {

// A release this soon after the last drag step throws the view.
constexpr double kThrowTime = 0.02;
// The eye never comes lower than this when zooming in.
constexpr double kMinEyeHeight = 50.0;
// The viewing direction's z must stay at or below this (about 44 degrees down).
constexpr double kMaxViewZ = -0.7;

} // namespace

TrackBallManipulator_Modify::TrackBallManipulator_Modify() = default;

void TrackBallManipulator_Modify::ResetMotion()
{
    m_PressX = m_PressY = m_CurrentX = m_CurrentY = 0.0;
}

void TrackBallManipulator_Modify::StartMotionAt(const osgGA::GUIEventAdapter& event)
{
    ResetMotion();
    const osg::Vec2d p = NormalisedPointer(event);
    m_PressX = m_CurrentX = p.x();
    m_PressY = m_CurrentY = p.y();
    m_LastEvent = &event;
}

bool TrackBallManipulator_Modify::handle(const osgGA::GUIEventAdapter& event,
                                         osgGA::GUIActionAdapter&)
{
    // Runs before the handled test, so a glide goes on even when something else has taken the
    // frame event.
    if (event.getEventType() == E::FRAME && _thrown && m_LastEvent)
        ApplyMotion();
    if (event.getHandled())
        return true;

    switch (event.getEventType()) {
    case E::KEYDOWN: return OnKey(event.getKey());
    case E::SCROLL: {
        const double oldDistance = _distance;
        if (event.getScrollingMotion() == E::SCROLL_UP) {
            _distance *= 0.9;
            // The eye's height follows from the new distance, so it is tried first and undone if
            // too low: straight above a centre at z = 0, 54 would become 48.6 and stays 54.
            if (getMatrix().getTrans().z() < kMinEyeHeight)
                _distance = oldDistance;
            return true;
        }
        if (event.getScrollingMotion() == E::SCROLL_DOWN) {
            _distance *= 1.1;
            // Without walls the radius is negative, so the distance never grows.
            if (_distance > 10.0 * GetWallRadius(m_WallGroup.get()))
                _distance = oldDistance;
            return true;
        }
        return false;
    }
    case E::MOVE: m_IsDragging = false; return false;
    case E::PUSH: {
        const unsigned button = static_cast<unsigned>(event.getButton());
        if (button != kLeft && button != kMiddle && button != kRight)
            return false;
        m_IsDragging = true;
        StartMotionAt(event);
        RENDERENGINE::InViewLink().HideOperationBar();
        _thrown = false;
        return true;
    }
    case E::RELEASE: {
        m_IsDragging = false;
        // Restarting here keeps the step made with the released button from counting for the one
        // still down.
        if (event.getButtonMask() != 0) { // another button is still held
            StartMotionAt(event);
            return true;
        }
        const double dt = m_LastEvent ? event.getTime() - m_LastEvent->getTime()
                                      : std::numeric_limits<double>::infinity();
        // Clearing makes both positions equal, so the test below sees no motion: a release 0.05 s
        // after the last drag step stops the view, one after 0.01 s throws it.
        if (dt > kThrowTime)
            ResetMotion();
        if (m_CurrentX != m_PressX || m_CurrentY != m_PressY) {
            _thrown = true; // the stored drag event keeps its buttons for the frames
            return true;
        }
        StartMotionAt(event);
        return true;
    }
    case E::DRAG: {
        if (!m_IsDragging)
            return false;
        const osg::Vec2d p = NormalisedPointer(event);
        m_PressX = m_CurrentX;
        m_PressY = m_CurrentY;
        m_CurrentX = p.x();
        m_CurrentY = p.y();
        m_LastEvent = &event;
        _thrown = false;
        return ApplyMotion();
    }
    default: return false;
    }
}

bool TrackBallManipulator_Modify::ApplyMotion()
{
    const double dx = m_CurrentX - m_PressX, dy = m_CurrentY - m_PressY;
    if (dx == 0.0 && dy == 0.0)
        return false;
    const unsigned buttons = m_LastEvent ? m_LastEvent->getButtonMask() : 0u;
    // The mask must be exactly one button; a combination moves nothing.
    if (buttons == kLeft || buttons == kMiddle) {
        // The minus sign makes the scene follow the pointer, and the distance scales the step: dx
        // = 0.1 at distance 1000 moves the centre by 60.
        const double k = -0.6 * _distance;
        _center += _rotation * osg::Vec3d(dx * k, dy * k, 0.0);
        return true;
    }
    if (buttons == kRight) {
        osg::Vec3d axis;
        float angle = 0.0f;
        // The pointer's 0..1 range becomes the -1..1 that trackball takes, so 0.75 turns into 0.5.
        trackball(axis, angle, 2.0 * m_PressX - 1.0, 2.0 * m_PressY - 1.0, 2.0 * m_CurrentX - 1.0,
                  2.0 * m_CurrentY - 1.0);
        // Tested before it is stored, so a turn that goes too flat is dropped whole and the last
        // allowed rotation stays.
        const osg::Quat turned = _rotation * osg::Quat(angle, axis);
        if ((turned * osg::Vec3d(0.0, 0.0, -1.0)).z() <= kMaxViewZ)
            _rotation = turned;
        return true;
    }
    return false;
}

void TrackBallManipulator_Modify::home(double currentTime)
{
    HomeOnWalls(*this, m_WallGroup.get(), currentTime);
    // Set after the shared homing so that this tilt is what remains. Its viewing direction has z =
    // -cos 30°, about -0.87, within the limit for turning.
    setRotation(osg::Quat(osg::DegreesToRadians(30.0), osg::X_AXIS));
}

bool TrackBallManipulator_Modify::OnKey(int key)
{
    return PanByKey(key, _distance, _rotation, _center);
}
