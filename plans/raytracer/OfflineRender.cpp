#include "plans/raytracer/OfflineRender.h"

#include <QImage>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#include "hud/boxes/ModeBox.h"
#include "hud/manager/Compass.h"
#include "platform/CLocale.h"
#include "platform/Diagnostics.h"
#include "platform/RayTracer.h"
#include "platform/Text.h"
#include "platform/UserFolders.h"
#include "plans/links/PlansShellLink.h"
#include "scene/records/ComPara.h"

namespace OFFLINE_RENDER {

namespace {

std::atomic<bool> g_cancelRender{false};

// How long the render's last line stays in the progress box after the render.
constexpr double kResultSeconds = 5.0;

// The workers under way: Render counts one in before it starts it, the worker counts
// itself out as its very last step (under the lock, so that a shut-down that waited for
// it may end the process as soon as it has the lock back).
std::mutex g_workersLock;
std::condition_variable g_workersEnded;
int g_workers = 0;

USERINTERFACE::CProgressBox* RenderProgress()
{
    USERINTERFACE::CCompass* compass = USERINTERFACE::CCompass::Instance();
    return compass ? &compass->GetProgressBox() : nullptr;
}

void SetRenderText(const std::string& text)
{
    if (USERINTERFACE::CProgressBox* progress = RenderProgress())
        progress->SetText(text);
}

std::string LowerExtension(const std::string& path)
{
    std::string extension = std::filesystem::path(path).extension().string();
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return extension;
}

// Leaves the ray tracer's PNG at `outputPath`: converted to BMP under a ".bmp" name, the
// PNG itself under any other (a name such as "kitchen.final" names no format to convert
// to). A BMP that cannot be written leaves the PNG under the chosen name instead.
bool PlacePicture(const std::string& picture, const std::string& outputPath)
{
    const std::string from = Platform::ToFsPath(picture), to = Platform::ToFsPath(outputPath);
    if (LowerExtension(to) == ".bmp") {
        const QImage image(QString::fromStdString(from));
        if (!image.isNull() && image.save(QString::fromStdString(to), "BMP"))
            return true;
        Platform::Diag("RenderThreadProc() 无法写入 BMP 图片，保留 PNG 图片：" + outputPath);
    }
    std::error_code error;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
    return !error;
}

// The picture could not be written where the user chose: it is kept in the user's
// renders folder, under the chosen name with ".png" (and "-2", "-3" ... when taken).
// Answers the kept picture's path (GBK), empty when even that failed.
std::string KeepPicture(const std::string& picture, const std::string& outputPath)
{
    const std::string folder = COfflineRender::KeptPicturesFolder();
    std::error_code error;
    std::filesystem::create_directories(Platform::ToFsPath(folder), error);
    const std::size_t slash = outputPath.find_last_of("/\\");
    std::string stem = slash == std::string::npos ? outputPath : outputPath.substr(slash + 1);
    if (const std::size_t dot = stem.rfind('.'); dot != std::string::npos)
        stem = stem.substr(0, dot);
    if (stem.empty())
        stem = "render";
    std::string kept = folder + stem + ".png";
    for (int n = 2; std::filesystem::exists(Platform::ToFsPath(kept), error); ++n)
        kept = folder + stem + "-" + std::to_string(n) + ".png";
    std::filesystem::copy_file(Platform::ToFsPath(picture), Platform::ToFsPath(kept), error);
    return error ? std::string() : kept;
}

void EmptyFolder(const std::string& folder)
{
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator(Platform::ToFsPath(folder), error)) {
        std::error_code ignored;
        if (entry.is_regular_file(ignored) || entry.is_symlink(ignored))
            std::filesystem::remove(entry.path(), ignored);
    }
}

} // namespace

std::string COfflineRender::ImagesFolder()
{
    return Platform::UserCacheDir() + "images/";
}

std::string COfflineRender::SceneFileName(const std::string& outputPath)
{
    const std::size_t slash = outputPath.find_last_of("/\\");
    std::string base = slash == std::string::npos ? std::string() : outputPath.substr(slash + 1);
    if (const std::size_t dot = base.rfind('.'); dot != std::string::npos)
        base = base.substr(0, dot);
    // The name becomes an option of the ray tracer's command line: nothing in it may read
    // as an option or a path of its own.
    for (char& c : base) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= 'A' && byte <= 'Z') || c == '_' || c == '-';
        if (!plain)
            c = '_';
    }
    return base + ".model";
}

std::string COfflineRender::KeptPicturesFolder()
{
    return Platform::UserDataDir() + "renders/";
}

void COfflineRender::CancelRender()
{
    g_cancelRender = true;
}

bool COfflineRender::StopRender(std::chrono::milliseconds limit)
{
    g_cancelRender = true;
    std::unique_lock<std::mutex> lock(g_workersLock);
    return g_workersEnded.wait_for(lock, limit, [] { return g_workers == 0; });
}

void COfflineRender::Render(std::string outputPath, short width, short height)
{
    const std::string folder = ImagesFolder();
    std::error_code ignored;
    std::filesystem::create_directories(Platform::ToFsPath(folder), ignored);
    const std::string scenePath = folder + SceneFileName(outputPath);
    if (USERINTERFACE::CProgressBox* progress = RenderProgress()) {
        progress->Start(4);
        progress->SetText("正在导出, 请稍候");
    }
    // The stream writes numbers in the C locale's form whatever the process locale; the
    // image maps are written beside the scene file, where the ray tracer looks for them.
    Export(scenePath);
    auto* args = new RenderThreadArgs{scenePath, outputPath, width, height};
    g_cancelRender = false;
    {
        std::lock_guard<std::mutex> lock(g_workersLock);
        ++g_workers;
    }
    std::thread(RenderThreadProc, args).detach();
}

int RenderSceneFile(const std::string& workFolder, const char* input, const char* output,
                    const char* width, const char* height)
{
    Platform::RayTraceJob job;
    job.workFolder = workFolder;
    job.options = {input, output, width, height, "+A0.1", "+FN32"};
    job.cancel = &g_cancelRender;
    int shown = -1;
    job.onProgress = [&shown](long done, long total) {
        const int percent = static_cast<int>(done * 100 / total);
        if (percent == shown)
            return;
        shown = percent;
        const std::string text = Platform::FormatC("渲染已完成%d%%", percent);
        SetRenderText(text);
        Platform::Diag("RenderSceneFile() " + text);
    };
    const Platform::RayTraceResult result = Platform::RunRayTracer(job);
    if (!result.Succeeded()) {
        if (!result.messages.empty())
            Platform::Diag(Platform::FromUtf8(result.messages));
        Platform::Diag(result.cancelled ? "RenderSceneFile() 渲染已取消"
                                        : "Failed to render file due to error(s)!");
        return 1;
    }
    if (shown < 100) {
        SetRenderText("渲染已完成100%");
        Platform::Diag("RenderSceneFile() 渲染已完成100%");
    }
    return 0;
}

int RenderThreadProc(RenderThreadArgs* args)
{
    SetRenderText("开始渲染, 请稍候");
    const std::size_t slash = args->scenePath.find_last_of('/');
    const std::string folder = args->scenePath.substr(0, slash + 1);
    const std::string sceneName = args->scenePath.substr(slash + 1);
    // The picture's own name: two dots, so no image map (one dot) can have it.
    const std::string pictureName = sceneName.substr(0, sceneName.size() - 6) + ".picture.png";
    const std::string input = "+I" + sceneName, output = "+O" + pictureName;
    const std::string width = "+W" + std::to_string(args->width);
    const std::string height = "+H" + std::to_string(args->height);
    const bool rendered = RenderSceneFile(folder, input.c_str(), output.c_str(), width.c_str(),
                                          height.c_str()) == 0;
    bool placed = false;
    std::string kept; // where the picture is when it could not go where the user chose
    if (rendered) {
        placed = PlacePicture(folder + pictureName, args->outputPath);
        if (!placed) {
            Platform::Diag("RenderThreadProc() 无法写入渲染图片：" + args->outputPath);
            kept = KeepPicture(folder + pictureName, args->outputPath);
            if (!kept.empty())
                Platform::Diag("RenderThreadProc() 渲染图片已保存到：" + kept);
        }
    }
    EmptyFolder(folder);
    const char* result = placed ? "导出成功" : !kept.empty() ? "渲染图片已另存" : "渲染失败";
    if (USERINTERFACE::CProgressBox* progress = RenderProgress()) {
        // The user has waited for this line: it stays long enough to be read. It is made
        // to stay before the channel stops, so no refresh in between hides it.
        progress->SetText(result);
        progress->ShowBriefly(kResultSeconds);
        progress->Stop(4);
    }
    Platform::Diag(std::string("RenderThreadProc() ") + result);
    if (!kept.empty()) {
        // The user must learn where the picture went: a notice in the view, made on the
        // render thread like every in-view box.
        const std::string notice =
            "无法保存到" + args->outputPath + "\n渲染图片已保存到" + kept;
        PostRenderTask([notice] { USERINTERFACE::ShowAFX_MB(notice, "提示"); });
    }
    delete args;
    EXPORTER::PlansShellLink().OnRenderFinished();
    std::lock_guard<std::mutex> lock(g_workersLock);
    --g_workers;
    g_workersEnded.notify_all();
    return 1;
}

} // namespace OFFLINE_RENDER
