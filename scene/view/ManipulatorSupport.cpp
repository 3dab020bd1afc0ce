/*
 * Turns the extent of the walls, and of a plan drawing if there is one, into camera settings, and
 * turns keys and wheel steps into camera moves. The wall queries report missing walls through
 * false or a negative radius, which homing and zooming test before they use a size. Apart from a
 * one-entry cache of the drawing's size, nothing is remembered between calls: the results go
 * straight into the caller's centre, manipulator or camera.
 */
#include "scene/view/ManipulatorSupport.h"

#include <algorithm>
#include <cmath>
#include <osg/Camera>
#include <osg/ComputeBoundsVisitor>
#include <osg/View>

#include "scene/objects/ComputeAABBVisitor.h"
#include "scene/walls/WallSettings.h"

namespace ManipulatorSupport {

bool HasWalls(const osg::Group* wallGroup)
{
    return wallGroup && wallGroup->getNumChildren() > 0;
}

bool GetWallBox(osg::Group* wallGroup, osg::BoundingBox& box)
{
    if (!HasWalls(wallGroup))
        return false;
    RENDERENGINE::ComputeAABBVisitor visitor;
    wallGroup->accept(visitor);
    box = visitor.getBoundingBox();
    return box.valid();
}

double GetWallRadius(const osg::Group* wallGroup)
{
    if (!HasWalls(wallGroup))
        return -1.0;
    const osg::BoundingSphere& bound = wallGroup->getBound();
    return bound.valid() ? bound.radius() : -1.0;
}

osg::Vec2d NormalisedPointer(const osgGA::GUIEventAdapter& event)
{
    // The event's range of -1 to 1 is shifted and halved, so the middle of the window, 0, becomes
    // 0.5.
    return {(event.getXnormalized() + 1.0) * 0.5, (event.getYnormalized() + 1.0) * 0.5};
}

bool PanByKey(int key, double distance, const osg::Quat& rotation, osg::Vec3d& center)
{
    using E = osgGA::GUIEventAdapter;
    // The step grows with the distance, so a key press moves the picture by a similar amount at
    // every zoom: 10 units at distance 500.
    const double s = 0.02 * distance;
    osg::Vec3d step;
    switch (key) {
    case 'A':
    case 'a':
    case E::KEY_Left: step.set(s, 0.0, 0.0); break;
    case 'D':
    case 'd':
    case E::KEY_Right: step.set(-s, 0.0, 0.0); break;
    case 'S':
    case 's':
    case E::KEY_Down: step.set(0.0, s, 0.0); break;
    case 'W':
    case 'w':
    case E::KEY_Up: step.set(0.0, -s, 0.0); break;
    default: return false;
    }
    // The step is in camera axes; the rotation turns it into world axes. The centre moves against
    // the key's direction, so the picture slides with it.
    center += rotation * step;
    return true;
}

namespace {

// Half the plan diagonal of a node's box, 0 for an empty node. A scaled drawing's
// bounding sphere keeps its unscaled height, so the box is measured, once for each bound
// the node has had (render thread only).
double PlanRadius(const osg::Node* node)
{
    static const osg::Node* lastNode = nullptr;
    static osg::BoundingSphere lastBound;
    static double lastRadius = 0.0;
    const osg::BoundingSphere& bound = node->getBound();
    if (!bound.valid())
        return 0.0;
    // A changed bound stands for changed content, so the costly walk over the drawing is repeated
    // only then. The remembered pointer is merely compared, never followed.
    if (node != lastNode || bound.center() != lastBound.center() ||
        bound.radius() != lastBound.radius()) {
        osg::ComputeBoundsVisitor visitor;
        const_cast<osg::Node*>(node)->accept(visitor);
        const osg::BoundingBox& box = visitor.getBoundingBox();
        lastNode = node, lastBound = bound;
        // A box of 300 by 400 has a diagonal of 500 and gives 250.
        lastRadius =
            box.valid() ? 0.5 * std::hypot(box.xMax() - box.xMin(), box.yMax() - box.yMin()) : 0.0;
    }
    return lastRadius;
}

} // namespace

bool ZoomOrtho(const osgGA::GUIEventAdapter& event, osgGA::GUIActionAdapter& action,
               const osg::Group* wallGroup, const osg::Node* planBackground)
{
    using E = osgGA::GUIEventAdapter;
    double f;
    switch (event.getScrollingMotion()) {
    case E::SCROLL_UP: f = 0.9; break;
    case E::SCROLL_DOWN: f = 1.1; break;
    default: return false;
    }
    osg::View* view = action.asView();
    osg::Camera* camera = view ? view->getCamera() : nullptr;
    double left, right, bottom, top, zNear, zFar;
    if (!camera || !camera->getProjectionMatrixAsOrtho(left, right, bottom, top, zNear, zFar))
        return false;
    if (HasWalls(wallGroup)) {
        const double r = GetWallRadius(wallGroup);
        double smallest = r, largest = r;
        // An absent or empty drawing gives 0 and leaves the walls' range as it is. With a wall
        // radius of 300 and a drawing of 50, widths from 5 to 3000 are allowed.
        if (const double plan = planBackground ? PlanRadius(planBackground) : 0.0; plan > 0.0)
            smallest = std::min(smallest, plan), largest = std::max(largest, plan);
        const double width = (right - left) * f, height = (top - bottom) * f;
        // Only a step away from the range is refused: a view left outside it (fitted to
        // a drawing, or the walls changed since) still zooms back.
        const bool tooLarge = width > 10.0 * largest || height > 10.0 * largest;
        const bool tooSmall = width < 0.1 * smallest || height < 0.1 * smallest;
        if ((f > 1.0 && tooLarge) || (f < 1.0 && tooSmall))
            f = 1.0;
    }
    // Scaling all four edges by one factor keeps the eye's axis at the same spot on screen, even
    // when the projection is not symmetric about it.
    camera->setProjectionMatrixAsOrtho(left * f, right * f, bottom * f, top * f, zNear, zFar);
    return true;
}

void HomeOnWalls(osgGA::TrackballManipulator& manipulator, osg::Group* wallGroup,
                 double currentTime)
{
    osg::BoundingBox box;
    if (GetWallBox(wallGroup, box)) {
        manipulator.setCenter(box.center());
        manipulator.setDistance(std::max(box.xMax() - box.xMin(), box.yMax() - box.yMin()));
        // The identity rotation looks along -Z with +Y up.
        manipulator.setRotation(osg::Quat());
        return;
    }
    // The last argument turns off the automatic home position, which would otherwise replace these
    // values with ones derived from the scene.
    manipulator.setHomePosition(osg::Vec3d(0.0, 0.0, 4.0 * g_wallHeight), osg::Vec3d(),
                                osg::Vec3d(0.0, 1.0, 0.0), false);
    // The qualified name bypasses virtual dispatch. A derived manipulator whose own home calls
    // this function would otherwise recurse without end.
    manipulator.osgGA::TrackballManipulator::home(currentTime);
}

} // namespace ManipulatorSupport
