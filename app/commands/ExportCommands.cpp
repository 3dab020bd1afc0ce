// The main frame's commands that turn the design into pictures: the three drawings and
// the render, each through the image-save dialog, and the design's screenshot.
// Render thread.
#include "app/commands/ExportCommands.h"

#include <chrono>
#include <filesystem>
#include <system_error>

#include <osg/Group>
#include <osgGA/KeySwitchMatrixManipulator>

#include "app/frame/MainFrame.h"
#include "app/frame/RenderBootstrap.h"
#include "hud/boxes/ModeBox.h"
#include "hud/manager/Compass.h"
#include "platform/CLocale.h"
#include "platform/Diagnostics.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "plans/capture/CaptureSceneImage.h"
#include "plans/capture/RenderImageExport.h"
#include "plans/drawings/ExportDrawing.h"
#include "plans/links/PlansShellLink.h"
#include "scene/links/ShellMessages.h"
#include "scene/records/ComPara.h"
#include "scene/records/DesignState.h"
#include "scene/view/SceneGraph.h"
#include "scene/view/SceneRenderer.h"
#include "tools/framework/DesignOperationManager.h"
#include "web/UserLog.h"

namespace {

constexpr const char* kDrawingFilter = "PNG图像 (*png)|*.png|BMP 图像(*bmp)|*.bmp||";
constexpr const char* kRenderFilter = "BMP文件(*.bmp)|*.bmp||";

class CPlansServices : public EXPORTER::IPlansShellLink {
public:
    void OnDesignScreenshotReady(const std::string& path) override
    {
        if (CMainFrame* frame = CMainFrame::Instance())
            frame->OnDesignScreenshotReady(path);
    }
    void OnRenderFinished() override
    {
        if (CMainFrame* frame = CMainFrame::Instance())
            frame->m_Rendering = 0;
    }
};

CPlansServices g_plansServices;

bool MayExport()
{
    return RENDERENGINE::CSceneRenderer::Instance() && !GetLightMapFlag();
}

void AskForPicture(HWND frame, int answerKind, const std::string& name, int flags,
                   const char* filter)
{
    DialogRequest request;
    request.requestKind = 2;
    request.answerKind = answerKind;
    request.imageFileName = name;
    request.dialogFlags = flags;
    request.filter = filter;
    // The window thread copies the request and returns at once; the dialog runs later.
    Platform::SendMessage(frame, WM_APP_RUN_MODAL_DIALOG, reinterpret_cast<WPARAM>(&request), 0);
}

// A design that cannot have the drawing (no walls, no room) is told so before a file is
// asked for.
void AskForDrawing(HWND frame, EXPORTER::DrawingKind kind, int answerKind, const std::string& name)
{
    if (!MayExport())
        return;
    const std::string refusal = EXPORTER::DrawingRefusal(kind);
    if (!refusal.empty()) {
        USERINTERFACE::ShowAFX_MB(refusal, "提示");
        return;
    }
    AskForPicture(frame, answerKind, name, 6, kDrawingFilter);
}

// The drawing is written in the next two frames, and an in-view box then says where (or
// that it could not be); a drawing that cannot start is told at once, why.
template <typename Exporter>
void ExportDrawing(int dialogResult, const std::string& path)
{
    if (dialogResult != 1)
        return;
    Exporter* exporter = new Exporter(path);
    const bool started = exporter->Export();
    const std::string notice = exporter->Notice();
    delete exporter;
    if (!started && !notice.empty())
        USERINTERFACE::ShowAFX_MB(notice, "提示");
}

} // namespace

RenderSettings& GetRenderSettings()
{
    static RenderSettings settings;
    return settings;
}

int& RenderCounter()
{
    static int counter = 1;
    return counter;
}

void RegisterExportServices()
{
    EXPORTER::RegisterPlansShellLink(&g_plansServices);
}

void UnregisterExportServices()
{
    // A render still running at shut-down is stopped, and waited for while this frame and
    // the in-view interface it reports to are still there: its ray tracer must not
    // outlive us. The worker ends a ray tracer that does not stop when asked within a
    // few seconds; the wait is bounded all the same.
    if (!OFFLINE_RENDER::COfflineRender::StopRender(std::chrono::seconds(6)))
        Platform::Diag("UnregisterExportServices() 渲染线程未能及时结束");
    EXPORTER::RegisterPlansShellLink(nullptr);
}

void CMainFrame::ExportPlaneDrawing()
{
    AskForDrawing(GetSafeHwnd(), EXPORTER::DrawingKind::Plane, 4, "平面图");
}

void CMainFrame::ExportLightDrawing()
{
    AskForDrawing(GetSafeHwnd(), EXPORTER::DrawingKind::Light, 5, "灯位图");
}

void CMainFrame::ExportFloorDrawing()
{
    AskForDrawing(GetSafeHwnd(), EXPORTER::DrawingKind::Floor, 6, "地面图");
}

// The drawings do not use the dialog's scale.
void CMainFrame::OnPlaneDrawingChosen(int dialogResult, float, const std::string& path)
{
    ExportDrawing<EXPORTER::CExportPlane>(dialogResult, path);
}

void CMainFrame::OnLightDrawingChosen(int dialogResult, float, const std::string& path)
{
    ExportDrawing<EXPORTER::CExportLight>(dialogResult, path);
}

void CMainFrame::OnFloorDrawingChosen(int dialogResult, float, const std::string& path)
{
    ExportDrawing<EXPORTER::CExportFloor>(dialogResult, path);
}

void CMainFrame::ExportRenderPicture()
{
    if (CUserLog* log = CUserLog::Instance())
        log->AddRecord(5, -1, 8, Json::Value(""));
    if (IsDesignEmpty() || !MayExport())
        return;
    if (m_Rendering) {
        USERINTERFACE::ShowAFX_MB("正处于渲染中，无法开启新的渲染!", "警告");
        return;
    }
    if (DWELLIX::DesignOperationManager* manager = DWELLIX::DesignOperationManager::Instance())
        manager->CancelCurrentOperation();
    if (RENDERENGINE::CSceneRenderer::Instance()->GetViewMode() == 2) {
        USERINTERFACE::ShowAFX_MB("该视角下无法渲染，请先切换视角!", "警告");
        return;
    }
    // The counter moves on also when the dialog is cancelled.
    const std::string name = Platform::FormatC("render%d", RenderCounter()++);
    AskForPicture(GetSafeHwnd(), 7, name, 14, kRenderFilter);
}

void CMainFrame::OnRenderPictureChosen(int dialogResult, float scale, int option,
                                       const std::string& path)
{
    RENDERENGINE::CSceneRenderer* renderer = RENDERENGINE::CSceneRenderer::Instance();
    if (!renderer || dialogResult != 1)
        return;
    double clientWidth = 0, clientHeight = 0;
    renderer->GetViewLink().ReadClientSize(clientWidth, clientHeight);
    const int width = static_cast<int>(clientWidth * scale);
    const int height = static_cast<int>(clientHeight * scale);
    if (renderer->GetViewMode() == 2) {
        // The plan view is saved as it is drawn and handed on as the design's screenshot.
        // The export draws a frame of its own: it runs between frames, not inside this
        // one's command handling.
        PostRenderTask([path, width, height] {
            RENDERENGINE::CSceneRenderer* current = RENDERENGINE::CSceneRenderer::Instance();
            if (!current)
                return;
            auto* exporter = new EXPORTER::CRenderImageExport({path, width, height});
            exporter->SetRenderer(current);
            exporter->Export();
            delete exporter;
        });
        return;
    }
    if (USERINTERFACE::CCompass* compass = USERINTERFACE::CCompass::Instance()) {
        compass->GetProgressBox().SetText("准备渲染, 请稍候");
        compass->GetProgressBox().Start(4);
    }
    RefreshStatusLabels();
    // The render writes its scene on this thread: it starts in the next frame, so the
    // frame drawn in between shows the progress text first.
    PostRenderTask([option, path, width, height] {
        if (CMainFrame* frame = CMainFrame::Instance())
            frame->StartOfflineRender(option, path, width, height);
    });
}

void CMainFrame::StartOfflineRender(int lightMode, const std::string& path, int width, int height)
{
    // The render's progress channel was started with "准备渲染, 请稍候" by the dialog's
    // answer; a render that does not start stops it again (the worker does otherwise).
    auto notStarted = [] {
        if (USERINTERFACE::CCompass* compass = USERINTERFACE::CCompass::Instance())
            compass->GetProgressBox().Stop(4);
    };
    RENDERENGINE::CSceneRenderer* renderer = RENDERENGINE::CSceneRenderer::Instance();
    if (!renderer) {
        notStarted();
        return;
    }
    MFCLinker::OsgToMFCLinker& link = renderer->GetViewLink();
    osgGA::KeySwitchMatrixManipulator* manipulator = link.GetMainManipulator();
    osgViewer::View* view = link.GetView(0);
    if (!manipulator || !view) {
        notStarted();
        return;
    }
    osg::Vec3d eye, centre, up;
    manipulator->getInverseMatrix().getLookAt(eye, centre, up, 1.0);
    double fovy = 0, aspect = 0, zNear = 0, zFar = 0;
    view->getCamera()->getProjectionMatrixAsPerspective(fovy, aspect, zNear, zFar);

    RenderSettings& settings = GetRenderSettings();
    OfflineRenderCamera camera;
    camera.location = eye;
    camera.lookAt = centre;
    camera.sky = up;
    camera.angle = static_cast<float>(fovy);
    camera.right = static_cast<float>(-aspect);
    settings.camera = camera;
    if (lightMode == 0) {
        osg::Vec3d away = eye - centre;
        away.normalize();
        settings.lightPosition = eye + away * 80.0;
    }
    settings.path = path;
    settings.width = width;
    settings.height = height;
    m_Rendering = 1;

    OFFLINE_RENDER::COfflineRender render;
    render.SetCamera(&settings.camera);
    render.AddDefaultLights(settings.lightPosition, osg::Vec3(0.8f, 0.8f, 0.8f));
    render.Render(path, static_cast<short>(width), static_cast<short>(height));
}

void CMainFrame::CaptureThumbnail(const std::string& path, int size)
{
    RENDERENGINE::CSceneRenderer* renderer = RENDERENGINE::CSceneRenderer::Instance();
    RENDERENGINE::CSceneGraph* graph = RENDERENGINE::CSceneGraph::Instance();
    osgViewer::View* view = renderer ? renderer->GetViewLink().GetView(0) : nullptr;
    if (size < 1 || path.empty() || !view || !graph) {
        OnDesignScreenshotReady(std::string());
        return;
    }
    const osg::Viewport* viewport = view->getCamera()->getViewport();
    const double w = viewport ? viewport->width() : 0, h = viewport ? viewport->height() : 0;
    int width = 0, height = 0;
    EXPORTER::ScreenshotSize(w, h, size, width, height);
    // A screenshot of an earlier save must not go out with this one if no new one is
    // written.
    std::error_code ignored;
    std::filesystem::remove(Platform::ToFsPath(path), ignored);
    if (width < 10 || height < 10) {
        OnDesignScreenshotReady(std::string());
        return;
    }
    osg::ref_ptr<osg::Camera> camera = new osg::Camera;
    camera->setViewMatrix(view->getCamera()->getViewMatrix());
    camera->setProjectionMatrix(view->getCamera()->getProjectionMatrix());
    camera->setClearColor(view->getCamera()->getClearColor());
    osg::ref_ptr<osg::Group> content = new osg::Group;
    for (const auto& light : graph->lights)
        if (light)
            content->addChild(light.get());
    content->addChild(graph->objectRoot.get());
    if (!::CaptureSceneImage(content.get(), camera.get(), width, height, path))
        OnDesignScreenshotReady(std::string());
}
