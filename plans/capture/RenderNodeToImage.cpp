#include "plans/capture/RenderNodeToImage.h"

#include <algorithm>
#include <vector>
#include <osg/ComputeBoundsVisitor>
#include <osg/Group>
#include <osgDB/WriteFile>

#include "platform/Diagnostics.h"
#include "platform/Text.h"
#include "plans/capture/CaptureSceneImage.h"

namespace EXPORTER {

namespace {

// The drawing camera still pending, so that a newer request can take its place; the
// capture group holds the reference.
osg::observer_ptr<osg::Camera>& PendingDrawingCamera()
{
    static osg::observer_ptr<osg::Camera> camera;
    return camera;
}

std::vector<osg::ref_ptr<const osg::Referenced>>& RetiredCallbacks()
{
    static std::vector<osg::ref_ptr<const osg::Referenced>> retired;
    return retired;
}

} // namespace

void RetireDrawCallback(const osg::Referenced* callback)
{
    // Callbacks retired in an earlier draw have returned long since.
    std::vector<osg::ref_ptr<const osg::Referenced>>& retired = RetiredCallbacks();
    retired.erase(std::remove_if(retired.begin(), retired.end(),
                                 [callback](const auto& r) { return r.get() != callback; }),
                  retired.end());
    if (callback && retired.empty())
        retired.push_back(callback);
}

CAttachImageCallback::CAttachImageCallback(osg::Image* image, std::string outputPath,
                                           osg::Camera::DrawCallback* followUp)
    : m_image(image), m_path(std::move(outputPath)), m_followUp(followUp)
{
}

void CAttachImageCallback::operator()(osg::RenderInfo& renderInfo) const
{
    osg::Camera* camera = renderInfo.getCurrentCamera();
    // Replacing the camera's callback would release this object while the library still
    // reads it after the call: it stays alive until a later draw.
    RetireDrawCallback(this);
    osg::ref_ptr<osg::Camera::DrawCallback> followUp = m_followUp;
    bool written = false;
    if (m_image) {
        m_image->dirty();
        written = osgDB::writeImageFile(*m_image, Platform::ToFsPath(m_path));
    }
    if (!camera)
        return;
    if (written && followUp) {
        // The camera draws the node once more; the follow-up runs after that draw.
        camera->setPostDrawCallback(followUp.get());
        return;
    }
    if (!written) {
        Platform::Diag("RenderNodeToImage() 无法写入图片：" + m_path);
        if (auto* waiting = dynamic_cast<const CCaptureFollowUp*>(followUp.get()))
            waiting->OnPictureNotWritten();
    }
    EmptyCaptureCamera(camera);
}

void EmptyCaptureCamera(osg::Camera* camera)
{
    if (!camera)
        return;
    camera->removeChildren(0, camera->getNumChildren());
    camera->setPostDrawCallback(nullptr);
}

bool RenderNodeToImage(osg::Node* node, std::string outputPath, float width, float height,
                       osg::Camera::DrawCallback* followUp)
{
    osg::ref_ptr<osg::Camera::DrawCallback> keepFollowUp(followUp);
    if (!node || width < 10 || height < 10)
        return true;
    osg::Group* group = AttachedCaptureGroup();
    if (!group)
        return true;
    osg::observer_ptr<osg::Camera>& pending = PendingDrawingCamera();
    osg::ref_ptr<osg::Camera> older;
    if (pending.lock(older)) {
        EmptyCaptureCamera(older.get());
        group->removeChild(older.get());
    }

    osg::ref_ptr<osg::Camera> camera = new osg::Camera;
    camera->setClearMask(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    camera->setRenderOrder(osg::Camera::PRE_RENDER, 0);
    camera->setRenderTargetImplementation(osg::Camera::FRAME_BUFFER_OBJECT);
    camera->setReferenceFrame(osg::Transform::ABSOLUTE_RF);
    camera->addChild(node);

    osg::ComputeBoundsVisitor bounds(osg::NodeVisitor::TRAVERSE_ALL_CHILDREN);
    node->accept(bounds);
    const osg::BoundingBox& box = bounds.getBoundingBox();
    if (!box.valid())
        return true;
    const double hx = (box.xMax() - box.xMin()) * 0.5, hy = (box.yMax() - box.yMin()) * 0.5;
    // A flat group (everything at one height) still gets a depth range to start from;
    // the camera's automatic near/far replaces it while culling.
    const double hz = std::max((box.zMax() - box.zMin()) * 0.5, 1.0);
    camera->setProjectionMatrixAsOrtho(-hx, hx, -hy, hy, hz, -hz);
    const osg::Vec3d centre = box.center();
    camera->setViewMatrixAsLookAt(osg::Vec3d(centre.x(), centre.y(), box.zMax() + hz), centre,
                                  osg::Vec3d(0, 1, 0));
    const int w = static_cast<int>(width), h = static_cast<int>(height);
    camera->setViewport(0, 0, w, h);
    camera->setClearColor(osg::Vec4(1, 1, 1, 1));

    osg::ref_ptr<osg::Image> image = new osg::Image;
    image->allocateImage(w, h, 1, GL_RGBA, GL_UNSIGNED_BYTE, 1);
    camera->attach(osg::Camera::COLOR_BUFFER, image.get());
    camera->setPostDrawCallback(new CAttachImageCallback(image.get(), std::move(outputPath), followUp));
    group->addChild(camera.get());
    pending = camera;
    return true;
}

} // namespace EXPORTER
