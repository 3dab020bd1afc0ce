/*
 * Turns key, wheel and button events of the plan inset into changes to its own camera or a jump of
 * the walk-through eye in the main view. Panning and zooming are left to shared helpers. A left
 * release runs PlaceWalkEye, which has the shell show the walk-through, casts the clicked pixel as
 * a ray through the inset's camera, cuts it with a level plane and gives the hit to the main
 * view's walking manipulator.
 */
#include "scene/view/TrackBallManipulator_Aux.h"

#include <osg/LineSegment>
#include <osg/Plane>

#include "scene/view/FPSManipulator.h"
#include "scene/objects/GeometryMath.h"
#include "scene/view/ManipulatorSupport.h"
#include "scene/view/OsgToMFCLinker.h"
#include "scene/links/ShellLink.h"

using namespace ManipulatorSupport;
using E = osgGA::GUIEventAdapter;

TrackBallManipulator_Aux::TrackBallManipulator_Aux() = default;
TrackBallManipulator_Aux::~TrackBallManipulator_Aux() = default;

bool TrackBallManipulator_Aux::handle(const osgGA::GUIEventAdapter& event,
                                      osgGA::GUIActionAdapter& action)
{
    if (event.getHandled())
        return true;
    switch (event.getEventType()) {
    case E::KEYDOWN: return PanByKey(event.getKey(), _distance, _rotation, _center);
    case E::SCROLL: return ZoomOrtho(event, action, m_WallGroup.get(), m_PlanBackground.get());
    case E::PUSH: {
        const unsigned button = static_cast<unsigned>(event.getButton());
        if (button != kLeft && button != kMiddle)
            return false;
        const osg::Vec2d p = NormalisedPointer(event);
        m_PressX = m_CurrentX = p.x();
        m_PressY = m_CurrentY = p.y();
        return true;
    }
    // The eye goes to where the button comes up, not to where it went down.
    case E::RELEASE:
        if (static_cast<unsigned>(event.getButton()) != kLeft)
            return false;
        PlaceWalkEye(static_cast<int>(event.getX()), static_cast<int>(event.getY()));
        return true;
    default: return false;
    }
}

void TrackBallManipulator_Aux::PlaceWalkEye(int x, int y)
{
    if (RENDERENGINE::ShellLink().IsDesignEmpty())
        return;
    // Comes before the manipulator lookup below, which finds the walking one only once the switch
    // has gone through.
    RENDERENGINE::ShellLink().ShowWalkView();

    MFCLinker::OsgToMFCLinker* link = m_Link;
    if (!link)
        return;
    osgViewer::View* mainView = link->GetView(0);
    osgViewer::View* auxView = link->GetView(1);
    if (!mainView || !auxView || !mainView->getCamera()->getViewport())
        return;

    // Window pixels of the inset back to the world: the inverse of view x projection x
    // the inset's window transform (without its offset: the pointer is made relative).
    const MFCLinker::OsgToMFCLinker::Rect rect = link->GetAuxRect();
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    const osg::Camera* auxCamera = auxView->getCamera();
    // Maps -1..1 to pixels: with w = 200, x = -1 gives 0 and x = 1 gives 200.
    const osg::Matrixd window =
        osg::Matrixd::translate(1.0, 1.0, 1.0) * osg::Matrixd::scale(w / 2.0, h / 2.0, 0.5);
    const osg::Matrixd toWorld = osg::Matrixd::inverse(auxCamera->getViewMatrix() *
                                                       auxCamera->getProjectionMatrix() * window);

    const int H = static_cast<int>(mainView->getCamera()->getViewport()->height());
    const int px = x - rect.left;
    // The rectangle counts from the top, y from the bottom. With H = 600, top = 10, h = 150 and y
    // = 500, the click is 90 below the inset's top, so py = 60.
    const int py = h - (H - y - rect.top);
    const osg::Vec3d nearPoint = osg::Vec3d(px, py, 0.0) * toWorld;
    const osg::Vec3d farPoint = osg::Vec3d(px, py, 1.0) * toWorld;
    osg::ref_ptr<osg::LineSegment> line = new osg::LineSegment(nearPoint, farPoint);
    // The plane is z = 0.1, level with the ground plane and just above it.
    const osg::Vec3f hit =
        GeometryMath::IntersectLineWithPlane(osg::Plane(0.0, 0.0, 1.0, -0.1), *line);

    osgGA::KeySwitchMatrixManipulator* mainSwitch = link->GetMainManipulator();
    // Null when the main view is not walking, for instance after a refused switch; the eye then
    // stays put.
    auto* walk = mainSwitch
                     ? dynamic_cast<FPSManipulator*>(mainSwitch->getCurrentMatrixManipulator())
                     : nullptr;
    if (walk) {
        const osg::Vec3d eye = walk->GetEyePosition();
        walk->SetEyePosition(osg::Vec3d(hit.x(), hit.y(), eye.z()));
    }
}

void TrackBallManipulator_Aux::home(double currentTime)
{
    HomeOnWalls(*this, m_WallGroup.get(), currentTime);
}

bool TrackBallManipulator_Aux::OnKey(int)
{
    return false;
}
