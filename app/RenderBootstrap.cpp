#include "app/RenderBootstrap.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "app/ShellServices.h"
#include "app/UserMessageHandle.h"
#include "chat/NetworkControler.h"
#include "hud/InViewInterface.h"
#include "platform/GLSurface.h"
#include "platform/MessageQueue.h"
#include "scene/ComPara.h"
#include "scene/OsgToMFCLinker.h"
#include "scene/SceneGraph.h"
#include "scene/SceneRenderer.h"

Platform::CRITICAL_SECTION DesignRightLock;
Platform::CRITICAL_SECTION LightMapFlagLock;
Platform::CRITICAL_SECTION HintLock;
std::string HintText = "欢迎您";

namespace {

std::atomic<bool> g_viewReady{false};
Platform::CGLSurface* g_view = nullptr; // the frame's 3D view; outlives the render thread

} // namespace

bool IsViewReady()
{
    return g_viewReady;
}

void StartRenderEngine(Platform::CGLSurface* view)
{
    g_view = view;
    Platform::InitializeCriticalSection(&DesignRightLock);
    Platform::InitializeCriticalSection(&LightMapFlagLock);
    Platform::InitializeCriticalSection(&HintLock);
    static CShellServices shell; // lives to the end of the process: the link is global
    RENDERENGINE::RegisterShellLink(&shell);
    static NetworkControler coDesign; // the one co-design controller, kept to the end
    RENDERENGINE::RegisterCoDesignLink(&coDesign);
    USERINTERFACE::RegisterInViewInterface();
    RENDERENGINE::InitRenderEngine();
    // The design-tool manager joins here (CreateDesignOperationManager) with the tools.
    auto* renderer = new RENDERENGINE::CSceneRenderer;
    renderer->Init(view);
    // Published only once Init is complete: posting threads read the view link through
    // it, and the graphics window is written by Init.
    RENDERENGINE::CSceneRenderer::SetInstance(renderer);
    // The in-view interface builds itself here (CCompass::CreateInterface) with its widgets.
    osgViewer::View* main = renderer->GetViewLink().GetView(0);
    main->addEventHandler(new CUserMessageHandle);
    // ... then the tool manager's current tool.
    g_viewReady = true;
}

void RenderThreadProc()
{
    RENDERENGINE::CSceneRenderer* renderer = RENDERENGINE::CSceneRenderer::Instance();
    if (!renderer)
        return;
    osgViewer::CompositeViewer* viewer = renderer->GetViewLink().GetViewer();
    while (!viewer->done()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Platform::ServePending();
        // Until the frame is shown its view has no native window to draw into; a frame
        // drawn without a current context would call into GL with nothing behind it.
        if (!g_view->MakeCurrent())
            continue;
        RefreshStatusLabels();
        renderer->Frame();
    }
    // Tear down with the context current: the GL objects go with the viewer.
    g_viewReady = false;
    RENDERENGINE::CSceneRenderer::SetInstance(nullptr);
    g_view->MakeCurrent();
    delete renderer;
    g_view->ReleaseContext();
}

void RefreshStatusLabels()
{
    std::string hint;
    {
        Platform::CriticalSectionLock lock(HintLock);
        hint = HintText;
    }
    // The progress box and the hint label are refreshed here once the widgets exist.
    (void)hint;
}

bool PostSceneChanged(int flags)
{
    osg::ref_ptr<CComPara> record = new CComPara;
    record->code = 7;
    record->flags = flags;
    PostCommand(record);
    return true;
}

bool NotifySceneChanged(int flags)
{
    if (!g_viewReady)
        return false;
    // bit 1: CLightMapManager::Update, bit 2: CReflectionGenerater::Update, once they exist.
    (void)flags;
    return true;
}

bool SetProgressText(const std::string& text)
{
    RENDERENGINE::InViewLink().SetText(text);
    return true;
}

void DeleteRenderLocks()
{
    Platform::DeleteCriticalSection(&DesignRightLock);
    Platform::DeleteCriticalSection(&LightMapFlagLock);
    Platform::DeleteCriticalSection(&HintLock);
}
