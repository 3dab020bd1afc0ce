#pragma once
// The 3D view's background colour, in two copies.
//
// SceneBackgroundColor: the clear colour of both views and the colour the outdoor
// ground is built with. UserBackgroundColor: the copy kept with the user's settings
// (written to user.cfg at exit, read by the in-view interface). Both are opaque black at
// start; MFCLinker::OsgToMFCLinker::SetBackgroundColor writes both once the views took
// the colour.
//
// Render thread: both are written and read inside the frame (user.cfg is read there
// too, when the in-view interface is built); the window thread writes user.cfg from
// UserBackgroundColor only after the render thread has ended.
#include <osg/Vec4f>

extern osg::Vec4f SceneBackgroundColor;
extern osg::Vec4f UserBackgroundColor;
