#include "plans/raytracer/OfflineRender.h"

#include <osg/Group>
#include <osg/Matrixd>

#include "hud/manager/Compass.h"
#include "platform/Diagnostics.h"
#include "plans/capture/CaptureSceneImage.h"
#include "plans/links/PlansShellLink.h"
#include "scene/view/SceneGraph.h"
#include "scene/view/SceneRenderer.h"

namespace OFFLINE_RENDER {

namespace {

USERINTERFACE::CProgressBox* Progress()
{
    USERINTERFACE::CCompass* compass = USERINTERFACE::CCompass::Instance();
    return compass ? &compass->GetProgressBox() : nullptr;
}

void Finish()
{
    if (USERINTERFACE::CProgressBox* progress = Progress()) {
        progress->Stop(4);
        progress->ShowBriefly();
    }
    EXPORTER::PlansShellLink().OnRenderFinished();
}

} // namespace

void COfflineRender::AddDefaultLights(const osg::Vec3& position, const osg::Vec3& colour)
{
    m_lights.push_back({position, colour});
}

bool COfflineRender::Render(const std::string& path, std::uint16_t width, std::uint16_t height)
{
    if (USERINTERFACE::CProgressBox* progress = Progress())
        progress->Start(4);
    RENDERENGINE::CSceneRenderer* renderer = RENDERENGINE::CSceneRenderer::Instance();
    RENDERENGINE::CSceneGraph* graph = RENDERENGINE::CSceneGraph::Instance();
    osgViewer::View* view = renderer ? renderer->GetViewLink().GetView(0) : nullptr;
    if (!m_camera || !graph || !view || path.empty()) {
        Platform::Diag("COfflineRender::Render() 无法开始渲染");
        Finish();
        return false;
    }
    Platform::Diag("COfflineRender::Render() 光线追踪尚未接入，以场景截图代替：" + path + " " +
                   std::to_string(width) + "x" + std::to_string(height));
    // The ray tracer's view: the camera record; its projection the main view's, whose
    // field of view and aspect the record was taken from.
    osg::ref_ptr<osg::Camera> camera = new osg::Camera;
    camera->setProjectionMatrix(view->getCamera()->getProjectionMatrix());
    camera->setClearColor(view->getCamera()->getClearColor());
    camera->setViewMatrix(osg::Matrixd::lookAt(m_camera->location, m_camera->lookAt, m_camera->sky));
    osg::ref_ptr<osg::Group> scene = new osg::Group;
    for (const auto& light : graph->lights)
        if (light)
            scene->addChild(light.get());
    scene->addChild(graph->objectRoot.get());
    scene->addChild(graph->groundGroup.get());
    if (!EXPORTER::CaptureSceneImage(scene.get(), camera.get(), width, height, path,
                                     [](const std::string&) { Finish(); })) {
        Platform::Diag("COfflineRender::Render() 无法开始渲染");
        Finish();
        return false;
    }
    return true;
}

} // namespace OFFLINE_RENDER
