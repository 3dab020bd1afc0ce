#include "scene/view/SceneRenderer.h"

#include <atomic>
#include <cassert>
#include <osgViewer/View>

#include "platform/Heap.h"
#include "scene/links/InViewLink.h"
#include "scene/view/LightMapManager.h"
#include "scene/view/SceneGraph.h"

namespace RENDERENGINE {
namespace {

// Read by any thread that posts a command record.
std::atomic<CSceneRenderer*> g_renderer{nullptr};

} // namespace

CSceneRenderer::CSceneRenderer() : m_viewLink(new MFCLinker::OsgToMFCLinker)
{
}

CSceneRenderer::~CSceneRenderer()
{
    CSceneRenderer* self = this;
    g_renderer.compare_exchange_strong(self, nullptr);
}

void CSceneRenderer::Init(Platform::CGLSurface* view)
{
    assert(view);
    // Every frame frees and takes again the same few megabytes: kept, not returned.
    Platform::KeepFreedHeap();
    m_viewLink->Init(view);
    osg::Group* root = m_viewLink->GetRootNode();
    if (CSceneGraph* graph = CSceneGraph::Instance()) {
        root->addChild(graph);
        if (graph->compass)
            root->addChild(graph->compass.get());
    }
}

bool CSceneRenderer::ScreenToWorld(float x, float y, osg::Vec3& nearPoint,
                                   osg::Vec3& farPoint) const
{
    const osgViewer::View* view = m_viewLink->GetView(0);
    if (!view || !view->getCamera())
        return false;
    return RENDERENGINE::ScreenToWorld(*view->getCamera(), x, y, nearPoint, farPoint);
}

void CSceneRenderer::Frame()
{
    CLightMapManager* lighting = CLightMapManager::Instance();
    if (lighting->GetLightingSwitch() != 0) {
        lighting->SetupDimLights();
    } else if (osgViewer::View* view = m_viewLink->GetView(0);
               view && view->getCameraManipulator()) {
        lighting->SetupHeadLights(view->getCameraManipulator()->getInverseMatrix());
    }
    m_viewLink->Frame();
}

int CSceneRenderer::GetViewMode() const
{
    return m_viewLink->GetViewMode();
}

void CSceneRenderer::SetViewMode(int mode, bool home)
{
    m_viewLink->SetViewMode(mode, home);
    // Every path that changes the view (the view commands, a design load, a plan import,
    // a drawing export) passes here, so the view menu follows the view that is shown.
    InViewLink().ShowViewMode(m_viewLink->GetViewMode());
}

CSceneRenderer* CSceneRenderer::Instance()
{
    return g_renderer;
}

void CSceneRenderer::SetInstance(CSceneRenderer* renderer)
{
    g_renderer = renderer;
}

bool ScreenToWorld(const osg::Camera& camera, float x, float y, osg::Vec3& nearPoint,
                   osg::Vec3& farPoint)
{
    const osg::Viewport* viewport = camera.getViewport();
    if (!viewport)
        return false;
    // OSG's invert does not always report a singular matrix; its result then holds NaN.
    osg::Matrixd inverse;
    if (!inverse.invert(camera.getViewMatrix() * camera.getProjectionMatrix() *
                        viewport->computeWindowMatrix()))
        return false;
    const osg::Vec3 nearOut = osg::Vec3(x, y, 0.0f) * inverse;
    const osg::Vec3 farOut = osg::Vec3(x, y, 1.0f) * inverse;
    if (!nearOut.valid() || !farOut.valid())
        return false;
    nearPoint = nearOut;
    farPoint = farOut;
    return true;
}

} // namespace RENDERENGINE
