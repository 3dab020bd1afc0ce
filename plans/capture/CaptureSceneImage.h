#pragma once
// The off-screen capture of the 3D scene: a camera of its own renders the scene into an
// image of the asked size in the next frame, and the image is written to a file (PNG,
// BMP, ... by the path's extension).
//
// Render thread (the capture cameras hang under the scene root). The capture group is
// program-wide: added under the current scene root at the first capture (and again under
// a new root), it holds one camera per pending capture, so captures started one after
// the other (a render's picture and a save's screenshot) each write and report once.
#include <functional>
#include <string>

namespace osg {
class Camera;
class Group;
class Node;
} // namespace osg

// Captures `node` as seen through `camera` (its view and projection matrices and clear
// colour) at width x height pixels into `path` (GBK) after the next frame, then calls
// OnDesignScreenshotReady of the shell (the written path, "" when writing failed).
// False, with nothing set up, for a null node or camera, a size under 10 or an empty
// path, or when there is no scene root.
bool CaptureSceneImage(osg::Node* node, osg::Camera* camera, int width, int height,
                       const std::string& path);

namespace EXPORTER {

// The same capture, reporting to `done` instead of the shell (render thread, in the
// update of the frame after the picture was drawn).
bool CaptureSceneImage(osg::Node* node, osg::Camera* camera, int width, int height,
                       const std::string& path, std::function<void(const std::string&)> done);

// Render thread: the group that holds the pending captures' cameras (null before the
// first capture).
osg::Node* CaptureGroup();
// Render thread: the capture group, made and put under the current scene root when it
// is not there yet; null without a scene root.
osg::Group* AttachedCaptureGroup();

// The screenshot's size for a view of viewWidth x viewHeight: the longer side becomes
// `longSide`, the other keeps the view's aspect (truncated). 0 x 0 for an empty view.
void ScreenshotSize(double viewWidth, double viewHeight, int longSide, int& width, int& height);

} // namespace EXPORTER
