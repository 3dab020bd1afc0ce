#include "plans/capture/CaptureSceneImage.h"

#include <atomic>
#include <memory>
#include <vector>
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

// One capture waiting for its picture: its camera hangs in the capture group until the
// picture has been drawn, written and reported.
struct PendingCapture {
    osg::ref_ptr<osg::Camera> camera;
    osg::ref_ptr<osg::Image> image;
    std::string path;
    std::shared_ptr<std::atomic<bool>> drawn;
    std::function<void(const std::string&)> done;
};

// Update traversal of the capture group: every capture whose picture was drawn in the
// last frame is written, taken out of the group and reported, each once; the others
// wait for their frame. A report may start a new capture, which then waits its turn.
class WriteWhenDrawn : public osg::NodeCallback {
public:
    void Add(PendingCapture capture) { m_pending.push_back(std::move(capture)); }
    void operator()(osg::Node* node, osg::NodeVisitor* nv) override
    {
        osg::ref_ptr<WriteWhenDrawn> keep = this;
        traverse(node, nv);
        std::vector<PendingCapture> finished;
        for (auto it = m_pending.begin(); it != m_pending.end();) {
            if (*it->drawn) {
                finished.push_back(std::move(*it));
                it = m_pending.erase(it);
            } else {
                ++it;
            }
        }
        auto* group = static_cast<osg::Group*>(node);
        for (PendingCapture& capture : finished) {
            group->removeChild(capture.camera.get());
            const bool written =
                osgDB::writeImageFile(*capture.image, Platform::ToFsPath(capture.path));
            if (!written)
                Platform::Diag("CaptureSceneImage() 无法写入图片：" + capture.path);
            if (capture.done)
                capture.done(written ? capture.path : std::string());
        }
    }

private:
    std::vector<PendingCapture> m_pending;
};

osg::ref_ptr<WriteWhenDrawn>& SharedWriter()
{
    static osg::ref_ptr<WriteWhenDrawn> writer;
    return writer;
}

} // namespace

osg::Node* CaptureGroup()
{
    return SharedCaptureGroup().get();
}

osg::Group* AttachedCaptureGroup()
{
    RENDERENGINE::CSceneGraph* root = RENDERENGINE::CSceneGraph::Instance();
    if (!root)
        return nullptr;
    osg::ref_ptr<osg::Group>& group = SharedCaptureGroup();
    if (!group) {
        group = new osg::Group;
        group->setDataVariance(osg::Object::DYNAMIC);
    }
    if (!root->containsNode(group.get()))
        root->addChild(group.get());
    osg::ref_ptr<WriteWhenDrawn>& writer = SharedWriter();
    if (!writer)
        writer = new WriteWhenDrawn;
    if (group->getUpdateCallback() != writer.get())
        group->setUpdateCallback(writer.get());
    return group.get();
}

void ScreenshotSize(double viewWidth, double viewHeight, int longSide, int& width, int& height)
{
    width = height = 0;
    if (viewWidth < 1 || viewHeight < 1 || longSide < 1)
        return;
    width = longSide;
    height = static_cast<int>(longSide * viewHeight / viewWidth);
    if (viewHeight > viewWidth) {
        height = longSide;
        width = static_cast<int>(longSide * viewWidth / viewHeight);
    }
}

bool CaptureSceneImage(osg::Node* node, osg::Camera* camera, int width, int height,
                       const std::string& path, std::function<void(const std::string&)> done)
{
    if (!node || !camera || width < 10 || height < 10 || path.empty())
        return false;
    osg::Group* group = AttachedCaptureGroup();
    if (!group)
        return false;
    osg::ref_ptr<WriteWhenDrawn>& writer = SharedWriter();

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
    writer->Add({capture, image, path, drawn, std::move(done)});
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
