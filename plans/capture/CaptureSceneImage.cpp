#include "plans/capture/CaptureSceneImage.h"

#include <atomic>
#include <memory>
#include <osg/Camera>
#include <osg/Group>
#include <osg/Image>
#include <osg/NodeCallback>
#include <osgDB/WriteFile>

#include "platform/Diagnostics.h"
#include "platform/Text.h"
#include "plans/links/PlansShellLink.h"
#include "scene/view/SceneGraph.h"

namespace EXPORTER {

namespace {

osg::ref_ptr<osg::Group>& SharedCaptureGroup()
{
    static osg::ref_ptr<osg::Group> group;
    return group;
}

// The image is read back from the camera's frame buffer object before its final draw
// callback runs; the callback only marks the picture as drawn (the scene graph is not
// changed during the draw).
class MarkDrawn : public osg::Camera::DrawCallback {
public:
    explicit MarkDrawn(std::shared_ptr<std::atomic<bool>> drawn) : m_drawn(std::move(drawn)) {}
    void operator()(osg::RenderInfo&) const override { *m_drawn = true; }

private:
    std::shared_ptr<std::atomic<bool>> m_drawn;
};

// Update traversal of the frame after the draw: write the file, take the camera out of
// the group, report.
class WriteWhenDrawn : public osg::NodeCallback {
public:
    WriteWhenDrawn(osg::Camera* camera, osg::Image* image, std::string path,
                   std::shared_ptr<std::atomic<bool>> drawn,
                   std::function<void(const std::string&)> done)
        : m_camera(camera), m_image(image), m_path(std::move(path)), m_drawn(std::move(drawn)),
          m_done(std::move(done))
    {
    }
    void operator()(osg::Node* node, osg::NodeVisitor* nv) override
    {
        osg::ref_ptr<WriteWhenDrawn> keep = this; // removing the callback would free it
        traverse(node, nv);
        if (!*m_drawn)
            return;
        auto* group = static_cast<osg::Group*>(node);
        group->setUpdateCallback(nullptr);
        group->removeChild(m_camera.get());
        const bool written = osgDB::writeImageFile(*m_image, Platform::ToFsPath(m_path));
        if (!written)
            Platform::Diag("CaptureSceneImage() 无法写入图片：" + m_path);
        if (m_done)
            m_done(written ? m_path : std::string());
    }

private:
    osg::ref_ptr<osg::Camera> m_camera;
    osg::ref_ptr<osg::Image> m_image;
    std::string m_path;
    std::shared_ptr<std::atomic<bool>> m_drawn;
    std::function<void(const std::string&)> m_done;
};

} // namespace

osg::Node* CaptureGroup()
{
    return SharedCaptureGroup().get();
}

bool CaptureSceneImage(osg::Node* node, osg::Camera* camera, int width, int height,
                       const std::string& path, std::function<void(const std::string&)> done)
{
    RENDERENGINE::CSceneGraph* root = RENDERENGINE::CSceneGraph::Instance();
    if (!node || !camera || width < 10 || height < 10 || path.empty() || !root)
        return false;
    osg::ref_ptr<osg::Group>& group = SharedCaptureGroup();
    if (!group)
        group = new osg::Group;
    if (!root->containsNode(group.get()))
        root->addChild(group.get());
    group->removeChildren(0, group->getNumChildren());

    osg::ref_ptr<osg::Image> image = new osg::Image;
    image->allocateImage(width, height, 1, GL_RGB, GL_UNSIGNED_BYTE);
    osg::ref_ptr<osg::Camera> capture = new osg::Camera;
    capture->setReferenceFrame(osg::Transform::ABSOLUTE_RF);
    capture->setRenderOrder(osg::Camera::PRE_RENDER);
    capture->setRenderTargetImplementation(osg::Camera::FRAME_BUFFER_OBJECT);
    capture->setViewport(0, 0, width, height);
    capture->setViewMatrix(camera->getViewMatrix());
    capture->setProjectionMatrix(camera->getProjectionMatrix());
    capture->setClearColor(camera->getClearColor());
    capture->setClearMask(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    capture->attach(osg::Camera::COLOR_BUFFER, image.get());
    auto drawn = std::make_shared<std::atomic<bool>>(false);
    capture->setFinalDrawCallback(new MarkDrawn(drawn));
    capture->addChild(node);
    group->addChild(capture.get());
    group->setUpdateCallback(new WriteWhenDrawn(capture.get(), image.get(), path, drawn, std::move(done)));
    return true;
}

} // namespace EXPORTER

bool CaptureSceneImage(osg::Node* node, osg::Camera* camera, int width, int height,
                       const std::string& path)
{
    return EXPORTER::CaptureSceneImage(node, camera, width, height, path, [](const std::string& written) {
        EXPORTER::PlansShellLink().OnDesignScreenshotReady(written);
    });
}
