/*
 * Turns pointer, wheel and key events into pans and zooms for an orthographic camera. A push arms
 * dragging and stores the start point, each drag step shifts the inherited centre by the offset
 * since the previous step, and a left release or a plain move disarms it. Zooming, key panning and
 * homing go to shared helpers.
 */
#include "scene/view/TrackBallManipulator_Ort.h"

#include "scene/links/InViewLink.h"
#include "scene/view/ManipulatorSupport.h"

using namespace ManipulatorSupport;
using E = osgGA::GUIEventAdapter;

TrackBallManipulator_Ort::TrackBallManipulator_Ort() = default;

bool TrackBallManipulator_Ort::handle(const osgGA::GUIEventAdapter& event,
                                      osgGA::GUIActionAdapter& action)
{
    if (event.getHandled())
        return true;
    switch (event.getEventType()) {
    case E::KEYDOWN: return OnKey(event.getKey());
    case E::SCROLL: return ZoomOrtho(event, action, m_WallGroup.get(), m_PlanBackground.get());
    // A move comes without a held button, so this also ends a drag after a middle release, which
    // the release case leaves armed.
    case E::MOVE: m_IsDragging = false; return false;
    case E::PUSH: {
        const unsigned button = static_cast<unsigned>(event.getButton());
        if (button != kLeft && button != kMiddle)
            return false;
        m_IsDragging = true;
        const osg::Vec2d p = NormalisedPointer(event);
        m_PressX = p.x();
        m_PressY = p.y();
        RENDERENGINE::InViewLink().HideOperationBar();
        return true;
    }
    case E::RELEASE:
        // Not consumed: the tools behind see the release too.
        if (static_cast<unsigned>(event.getButton()) == kLeft)
            m_IsDragging = false;
        return false;
    case E::DRAG: {
        const unsigned buttons = event.getButtonMask();
        if (!m_IsDragging || (buttons != kLeft && buttons != kMiddle))
            return false;
        const osg::Vec2d p = NormalisedPointer(event);
        m_CurrentX = p.x();
        m_CurrentY = p.y();
        const double dx = m_CurrentX - m_PressX, dy = m_CurrentY - m_PressY;
        if (dx == 0.0 && dy == 0.0)
            return true;
        // The sign moves the centre against the pointer, so the scene follows it: at distance
        // 1000, dx 0.1 gives -30 along the view's x.
        const double k = -0.3 * _distance;
        _center += _rotation * osg::Vec3d(dx * k, dy * k, 0.0);
        m_PressX = m_CurrentX;
        m_PressY = m_CurrentY;
        return true;
    }
    default: return false;
    }
}

void TrackBallManipulator_Ort::home(double currentTime)
{
    HomeOnWalls(*this, m_WallGroup.get(), currentTime);
}

bool TrackBallManipulator_Ort::OnKey(int key)
{
    return PanByKey(key, _distance, _rotation, _center);
}
