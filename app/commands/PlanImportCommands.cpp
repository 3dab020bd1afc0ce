// The plan import: the file dialog for a plan picture or drawing, and the render
// thread's step that lays the chosen picture under the design with the scale ruler
// shown over it.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include <osg/ComputeBoundsVisitor>
#include <osg/Image>
#include <osgDB/ReadFile>

#include "app/frame/DwgGraphHolder.h"
#include "app/frame/MainFrame.h"
#include "hud/boxes/ModeBox.h"
#include "plans/import/DwgGeometryNodes.h"
#include "plans/import/DwgReader.h"
#include "platform/AppDir.h"
#include "platform/Diagnostics.h"
#include "platform/Fonts.h"
#include "platform/ModalUi.h"
#include "platform/Text.h"
#include "platform/dwg/DwgToolkit.h"
#include "scene/links/ShellMessages.h"
#include "scene/records/ComPara.h"
#include "scene/ruler/ScaleRuler.h"
#include "scene/view/SceneGraph.h"
#include "scene/view/SceneRenderer.h"

namespace {

// The background node has not yet been put into the scene.
unsigned char FirstPlanImport = 1;

// The drawing versions the reader takes (R2007 it refuses with a notice).
const char* const kPlanFilter = "图像文件 (*.jpeg;*.jpg;*png;*bmp)|*.jpeg;*.jpg;*.png;*.bmp|"
                                "DWG文件[R13至R2018版本，R2007除外](*.dwg)|*.dwg||";
const char* const kBadPicture = "户型图文件错误！";

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

void ShowBadPicture()
{
    Platform::MessageBox(nullptr, kBadPicture, "", Platform::MB_OK);
}

// The in-view notice for a drawing the reader refuses, from the toolkit's reason (its
// text names the version code of a drawing of another version).
std::string RefusedDrawingNotice(int error, const std::string& reason)
{
    if (error == DwgToolkit::kUnsupportedVersion) {
        const std::size_t at = reason.find("AC");
        const std::string code = at == std::string::npos ? std::string() : reason.substr(at, 6);
        return "不支持此版本的DWG文件（" + code +
               "），请在绘图软件中另存为R2000、R2004或R2018版本后再导入。";
    }
    if (error == DwgToolkit::kCannotOpen)
        return "无法打开此DWG文件！";
    return "此文件不是可以读入的DWG图纸！";
}

} // namespace

void HidePlanBackground()
{
    auto hide = [] {
        if (RENDERENGINE::CScaleRuler* ruler = RENDERENGINE::CScaleRuler::Instance())
            ruler->SetState(0);
        if (CDwgGraphHolder* holder = CDwgGraphHolder::Instance())
            holder->ClearBackground();
    };
    if (!PostRenderTask(hide))
        hide();
}

void CMainFrame::ImportPlan()
{
    if (CUserLog* log = CUserLog::Instance())
        log->AddRecord(5, -1, 7, Json::Value(""));
    DialogRequest request;
    request.requestKind = 0;
    request.answerKind = 3;
    request.openDialog = 1;
    request.dialogFlags = 14;
    request.filter = kPlanFilter;
    Platform::SendMessage(GetSafeHwnd(), WM_APP_RUN_MODAL_DIALOG,
                          reinterpret_cast<WPARAM>(&request), 0);
}

void CMainFrame::ImportPlanFile(int dialogResult, const std::string& chosenPath,
                                const std::string& chosenExtension)
{
    std::string path, extension;
    if (dialogResult == 1) {
        path = chosenPath;
        extension = Lower(chosenExtension);
    }
    RENDERENGINE::CSceneGraph* graph = RENDERENGINE::CSceneGraph::Instance();
    CDwgGraphHolder* holder = CDwgGraphHolder::Instance();
    RENDERENGINE::CScaleRuler* ruler = RENDERENGINE::CScaleRuler::Instance();
    if (FirstPlanImport && graph && holder) {
        graph->objectRoot->addChild(holder->GetNode());
        // Drawing texts take the program's own font (the CJK font fontconfig finds), so
        // Chinese room names and figures show as drawn.
        holder->SetFontFile(Platform::ProgramFontFile());
        FirstPlanImport = 0;
    }
    bool drawingLoaded = false;
    if (!path.empty() && extension == "dwg") {
        if (!InitDwgToolkit(Platform::AppDir())) {
            Platform::Diag("无法找到必须的 ADINIT.DAT 文件！");
            return;
        }
        // A file the reader refuses (another version, not a drawing) leaves the plan as it
        // was and says why in the view; the toolkit is shut down as after a load.
        if (DwgToolkit::CheckFile(Platform::ToFsPath(path)) > 0) {
            const int error = DwgToolkit::LastError();
            const std::string reason = DwgToolkit::ErrorText(error);
            Platform::Diag("DWG file error: " + reason);
            DwgToolkit::Shutdown();
            USERINTERFACE::ShowAFX_MB(RefusedDrawingNotice(error, reason), "提示");
            return;
        }
        if (ruler)
            ruler->SetState(0);
        if (holder) {
            holder->ClearBackground();
            holder->LoadDwg(path);
            drawingLoaded = true;
        }
        // A drawing is rescaled with the ruler like a picture.
        if (ruler && holder && holder->GetNode()->GetBackgroundWidth() > 0.0f)
            ruler->SetState(1);
    }
    if (!path.empty() &&
        (extension == "bmp" || extension == "jpg" || extension == "jpeg" || extension == "png")) {
        if (extension == "jpg") {
            // The picture is read as ".jpeg": the file takes that name.
            const std::size_t dot = path.rfind('.');
            const std::string renamed = path.substr(0, dot) + ".jpeg";
            std::error_code error;
            if (std::filesystem::exists(Platform::ToFsPath(renamed), error) || error) {
                ShowBadPicture();
                return;
            }
            std::filesystem::rename(Platform::ToFsPath(path), Platform::ToFsPath(renamed), error);
            if (error) {
                ShowBadPicture();
                return;
            }
            path = renamed;
        }
        if (!osgDB::readImageFile(Platform::ToFsPath(path))) {
            ShowBadPicture();
            return;
        }
        if (holder)
            holder->LoadImage(path);
        if (ruler)
            ruler->SetState(1);
    }
    if (RENDERENGINE::CSceneRenderer* renderer = RENDERENGINE::CSceneRenderer::Instance()) {
        // The wheel zoom's range reaches the plan's size, however large or small it is
        // beside the walls.
        if (holder)
            renderer->GetViewLink().SetPlanBackground(holder->GetNode());
        renderer->SetViewMode(2, true);
        // A picture lies centred on the origin in the plan view's reach; a drawing lies
        // where its own coordinates put it: the view goes to it.
        osg::MatrixTransform* child = holder ? holder->GetNode()->GetChildTransform() : nullptr;
        auto* drawing = drawingLoaded && child && child->getNumChildren()
                            ? dynamic_cast<DwgGeometry::CDwgDrawing*>(child->getChild(0))
                            : nullptr;
        if (drawing)
            renderer->GetViewLink().FitPlanView(drawing->FitBox());
    }
}
