#pragma once
// Off-screen renders of part of the scene from straight above into an image file, for
// the construction drawings. The camera of a request hangs in the program's capture
// group (under the scene root); the picture is drawn, read back and written in the next
// frame, and then the caller's follow-up callback runs after the same camera's draw in
// the frame after that.
//
// Render thread: requests come from the command handling of a frame; the callbacks run
// inside the viewer's draw (single-threaded viewer), on the same thread.
#include <string>

#include <osg/Camera>
#include <osg/Image>
#include <osg/ref_ptr>

namespace osg {
class Node;
} // namespace osg

namespace EXPORTER {

// A follow-up that wants to know when the picture it follows could not be written: it
// never runs then, and this is called instead (render thread, inside the draw).
class CCaptureFollowUp : public osg::Camera::DrawCallback {
public:
    virtual void OnPictureNotWritten() const {}
};

// Post-draw callback of a drawing's off-screen camera: writes the read-back picture to
// its path and hands the camera on to the follow-up. A failed write empties the camera
// (no follow-up), says so in the diagnostic output and tells a CCaptureFollowUp.
class CAttachImageCallback : public osg::Camera::DrawCallback {
public:
    // `image` is borrowed (the camera's colour attachment holds it); `followUp` is kept.
    CAttachImageCallback(osg::Image* image, std::string outputPath,
                         osg::Camera::DrawCallback* followUp);
    void operator()(osg::RenderInfo& renderInfo) const override;

private:
    osg::Image* m_image;
    std::string m_path;
    osg::ref_ptr<osg::Camera::DrawCallback> m_followUp;
};

// Renders `node` orthographically over its bounding box, +y up in the picture, into a
// width x height RGBA picture on white, written to `outputPath` (GBK; format by its
// extension); `followUp` then becomes the camera's post-draw callback and must empty the
// camera (remove its children, clear its callback) when done. A newer request replaces
// a drawing camera still pending. A null node or a side under 10 pixels is ignored.
// Always true.
bool RenderNodeToImage(osg::Node* node, std::string outputPath, float width, float height,
                       osg::Camera::DrawCallback* followUp);

// Keeps `callback` (a draw callback taking itself out of its camera while it runs) alive
// past the call: the library still reads the callback after it returns. Releases the
// callbacks kept by earlier calls. Render thread.
void RetireDrawCallback(const osg::Referenced* callback);

// Ends an off-screen camera's work: no children, no post-draw callback.
void EmptyCaptureCamera(osg::Camera* camera);

} // namespace EXPORTER
