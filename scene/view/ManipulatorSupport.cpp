#include "scene/view/ManipulatorSupport.h"

#include <algorithm>
#include <osg/Camera>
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
    return {(event.getXnormalized() + 1.0) * 0.5, (event.getYnormalized() + 1.0) * 0.5};
}

bool PanByKey(int key, double distance, const osg::Quat& rotation, osg::Vec3d& center)
{
    using E = osgGA::GUIEventAdapter;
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
    center += rotation * step;
    return true;
}

bool ZoomOrtho(const osgGA::GUIEventAdapter& event, osgGA::GUIActionAdapter& action,
               const osg::Group* wallGroup)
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
        const double width = (right - left) * f, height = (top - bottom) * f;
        if (width > 10.0 * r || width < 0.1 * r || height > 10.0 * r || height < 0.1 * r)
            f = 1.0;
    }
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
        manipulator.setRotation(osg::Quat());
        return;
    }
    manipulator.setHomePosition(osg::Vec3d(0.0, 0.0, 4.0 * g_wallHeight), osg::Vec3d(),
                                osg::Vec3d(0.0, 1.0, 0.0), false);
    manipulator.osgGA::TrackballManipulator::home(currentTime);
}

} // namespace ManipulatorSupport
