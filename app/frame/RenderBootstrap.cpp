#include "app/frame/RenderBootstrap.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "app/links/InViewServices.h"
#include "web/DesignSystemFacade.h"
#include "web/WebClient.h"
#include "web/download/HttpClient.h"
#include "app/links/ShellServices.h"
#include "scene/radiosity/Radiosity.h"
#include "scene/records/DesignState.h"
#include "hud/manager/Compass.h"
#include "platform/Diagnostics.h"
#include "platform/Fonts.h"
#include "app/frame/UserMessageHandle.h"
#include "chat/codesign/NetworkControler.h"
#include "hud/manager/InViewInterface.h"
#include "platform/GLSurface.h"
#include "platform/MessageQueue.h"
#include "scene/records/ComPara.h"
#include "scene/records/DesignString.h"
#include "scene/links/InViewLink.h"
#include "platform/CLocale.h"
#include "scene/view/OsgToMFCLinker.h"
#include "scene/view/LightMapManager.h"
#include "scene/view/SceneGraph.h"
#include "scene/objects/SceneObject.h"
#include "scene/surroundings/OutdoorGround.h"
#include "scene/surroundings/ReflectionGenerater.h"
#include "scene/view/SceneRenderer.h"
#include "tools/framework/DesignOperation.h"
#include "tools/framework/DesignOperationManager.h"

Platform::CRITICAL_SECTION DesignRightLock;
Platform::CRITICAL_SECTION LightMapFlagLock;
Platform::CRITICAL_SECTION HintLock;
std::string HintText = "欢迎您";

namespace {

std::atomic<bool> g_viewReady{false};
thread_local bool t_insideFrame = false; // the render thread's, see RenderThreadInsideFrame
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
    // A design that loads without some of its objects says so in the view (render thread,
    // where the in-view boxes live).
    SetSkippedObjectsHandler([](int skipped) {
        RENDERENGINE::InViewLink().AFX_MB(
            Platform::FormatC("户型中有%d个物体的数据无效，未能加载。", skipped), "提示");
    });
    static NetworkControler coDesign; // the one co-design controller, kept to the end
    coDesign.SetDesignRightLock(&DesignRightLock);
    RENDERENGINE::RegisterCoDesignLink(&coDesign);
    USERINTERFACE::RegisterInViewInterface();
    // The web client: the scene model's downloads and text records, and its transfer
    // threads (started once per process; they run until it ends).
    RegisterWebClient();
    DesignSystemFacade::s_httpRequest.StartThreads();
    // The own downloader's queue: built with its worker not started and never fed, so
    // every model download still goes through the transfer threads above.
    static CHttpClient ownDownloads;
    static CInViewServices frameServices; // the in-view interface's calls of the shell
    USERINTERFACE::RegisterFrameLink(&frameServices);
    // One font for the 3D labels and the in-view interface: the CJK font fontconfig
    // finds (Debian's fonts-wqy-zenhei, scripts/install-deps).
    RENDERENGINE::g_sceneLabelFont = Platform::ProgramFontFile();
    RENDERENGINE::InitRenderEngine();
    DWELLIX::DesignOperationManager* tools = DWELLIX::CreateDesignOperationManager();
    auto* renderer = new RENDERENGINE::CSceneRenderer;
    renderer->Init(view);
    renderer->GetViewLink().SetOutdoorGroundHook(RENDERENGINE::UpdateOutdoorGround);
    tools->SetRenderer(renderer);
    // Published only once Init is complete: posting threads read the view link through
    // it, and the graphics window is written by Init.
    RENDERENGINE::CSceneRenderer::SetInstance(renderer);
    // View 0's handlers, in this order: the in-view interface's widget mouse handler and
    // widget resize handler (CCompass::CreateInterface appends them), the command
    // handler, then the current tool, whose place (the last) the tool manager rewrites at
    // every tool switch.
    osgViewer::View* main = renderer->GetViewLink().GetView(0);
    if (USERINTERFACE::CCompass* compass = USERINTERFACE::CCompass::Instance())
        compass->CreateInterface(main);
    main->addEventHandler(new CUserMessageHandle);
    main->addEventHandler(tools->GetCurrentOperation());
    g_viewReady = true;
}

void RenderThreadProc(const std::function<void()>& onFirstFrame)
{
    RENDERENGINE::CSceneRenderer* renderer = RENDERENGINE::CSceneRenderer::Instance();
    if (!renderer)
        return;
    osgViewer::CompositeViewer* viewer = renderer->GetViewLink().GetViewer();
    bool firstFrameDrawn = false;
    double laidOutWidth = 0, laidOutHeight = 0;
    while (!viewer->done()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Platform::ServePending();
        // Until the frame is shown its view has no native window to draw into; a frame
        // drawn without a current context would call into GL with nothing behind it.
        if (!g_view->MakeCurrent())
            continue;
        RefreshStatusLabels();
        t_insideFrame = true;
        renderer->Frame();
        t_insideFrame = false;
        // The frame's layout command may run before the view's new size has reached the
        // graphics window (the view is resized after its frame, and a modal dialog at
        // start-up can hold the events back): a size the cameras took in this frame lays
        // the view and its interface out again.
        double width = 0, height = 0;
        renderer->GetViewLink().ReadClientSize(width, height);
        if (firstFrameDrawn && (width != laidOutWidth || height != laidOutHeight)) {
            renderer->SetViewMode(renderer->GetViewMode(), false);
            if (USERINTERFACE::CCompass* compass = USERINTERFACE::CCompass::Instance())
                compass->ResizeToRenderWindow();
        }
        laidOutWidth = width;
        laidOutHeight = height;
        // Once: the start-up benchmark measures up to this line.
        if (!firstFrameDrawn) {
            firstFrameDrawn = true;
            Platform::Diag("RenderThreadProc() 第一帧已画出");
            if (onFirstFrame)
                onFirstFrame();
        }
    }
    // The photo-level walk-through ends with its view: the live scene goes back to the
    // viewer before it goes, and the bridge with its copies.
    if (RENDERENGINE::CRadiosity* radiosity = RENDERENGINE::CRadiosity::Instance()) {
        if (GetLightMapFlag())
            radiosity->ToggleLightMaps();
        delete radiosity;
    }
    // Tear down with the context current: the GL objects go with the viewer.
    g_viewReady = false;
    RENDERENGINE::CSceneRenderer::SetInstance(nullptr);
    DWELLIX::DesignOperationManager* tools = DWELLIX::DesignOperationManager::Instance();
    if (tools)
        tools->SetRenderer(nullptr);
    g_view->MakeCurrent();
    delete renderer;
    g_view->ReleaseContext();
    // The tools go with the render thread that ran them; the viewer held the current one.
    delete tools;
}

bool RenderThreadInsideFrame() { return t_insideFrame; }

void RefreshStatusLabels()
{
    USERINTERFACE::CCompass* compass = USERINTERFACE::CCompass::Instance();
    if (!compass)
        return;
    compass->GetProgressBox().Refresh();
    std::string hint;
    {
        Platform::CriticalSectionLock lock(HintLock);
        hint = HintText;
    }
    compass->SetHintLabel(hint);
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
    if (flags & 1)
        RENDERENGINE::CLightMapManager::Instance()->Update();
    if (flags & 2) {
        if (RENDERENGINE::CReflectionGenerater* reflection =
                RENDERENGINE::CReflectionGenerater::Instance())
            reflection->Update();
    }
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
