#pragma once
// What the camera manipulators of the 3D view share: the walls' extent that their
// homing and limits follow, the pointer in window fractions, key panning and the
// orthographic zoom of the plan views.
//
// Render thread only (the manipulators' event handling and the view-mode switch). The
// wall group is borrowed: the scene graph owns it.
#include <osg/BoundingBox>
#include <osg/Group>
#include <osg/Quat>
#include <osg/Vec2d>
#include <osgGA/GUIActionAdapter>
#include <osgGA/GUIEventAdapter>
#include <osgGA/TrackballManipulator>

namespace ManipulatorSupport {

// Button masks as the event adapter carries them.
constexpr unsigned kLeft = osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON;     // 1
constexpr unsigned kMiddle = osgGA::GUIEventAdapter::MIDDLE_MOUSE_BUTTON; // 2
constexpr unsigned kRight = osgGA::GUIEventAdapter::RIGHT_MOUSE_BUTTON;   // 4

// Walls exist when the wall group has a child.
bool HasWalls(const osg::Group* wallGroup);
// The walls' bounding box in the wall group's frame. False without walls, and while the
// walls have no geometry yet (the box would be empty).
bool GetWallBox(osg::Group* wallGroup, osg::BoundingBox& box);
// Radius of the wall group's bounding sphere; negative without walls (an empty bound).
double GetWallRadius(const osg::Group* wallGroup);

// The pointer as fractions of the window: 0 left .. 1 right, 0 bottom .. 1 top.
osg::Vec2d NormalisedPointer(const osgGA::GUIEventAdapter& event);

// Key panning of the trackballs: A/a/Left, D/d/Right, S/s/Down, W/w/Up move `center`
// by 0.02 x `distance` along the camera's axes (`rotation`). False, nothing moved, for
// other keys.
bool PanByKey(int key, double distance, const osg::Quat& rotation, osg::Vec3d& center);

// Wheel zoom of an orthographic view: scales the projection of the view that sent the
// event by 0.9 (wheel up) or 1.1 (down) about the eye. While walls exist the step is
// refused when the new width or height would leave 0.1 .. 10 times the walls' bounding
// radius; with a plan background (`planBackground`, may be null or empty) the range
// stretches to 0.1 .. 10 times its bounding radius as well, so an imported drawing much
// smaller or larger than the walls can be zoomed over. A step that brings a view outside
// the range back towards it is always taken. False for other scroll motions, or when the
// view has no orthographic projection.
bool ZoomOrtho(const osgGA::GUIEventAdapter& event, osgGA::GUIActionAdapter& action,
               const osg::Group* wallGroup, const osg::Node* planBackground = nullptr);

// Homing of the plan trackballs: with walls the centre of their box, looking straight
// down from the larger of its x and y extents, +Y up on screen; without walls the
// library's homing from (0, 0, 4 x g_wallHeight) towards the origin.
void HomeOnWalls(osgGA::TrackballManipulator& manipulator, osg::Group* wallGroup,
                 double currentTime);

} // namespace ManipulatorSupport
