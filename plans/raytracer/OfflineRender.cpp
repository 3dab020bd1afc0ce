#include "plans/raytracer/OfflineRender.h"

#include <QImage>
#include <atomic>
#include <filesystem>
#include <system_error>
#include <thread>

#include "hud/manager/Compass.h"
#include "platform/CLocale.h"
#include "platform/Diagnostics.h"
#include "platform/RayTracer.h"
#include "platform/Text.h"
#include "platform/UserFolders.h"
#include "plans/links/PlansShellLink.h"

namespace OFFLINE_RENDER {

namespace {

std::atomic<bool> g_cancelRender{false};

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

// Leaves the ray tracer's PNG at `outputPath` in the format its extension names.
bool PlacePicture(const std::string& picture, const std::string& outputPath)
{
    const std::string from = Platform::ToFsPath(picture), to = Platform::ToFsPath(outputPath);
    const std::string extension = LowerExtension(to);
    if (extension == ".png") {
        std::error_code error;
        std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing,
                                   error);
        return !error;
    }
    QImage image(QString::fromStdString(from));
    if (image.isNull())
        return false;
    const char* format = extension == ".bmp" ? "BMP" : nullptr;
    if (!format && extension.empty())
        format = "PNG"; // no extension: the ray tracer's own format
    return image.save(QString::fromStdString(to), format);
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

void COfflineRender::CancelRender()
{
    g_cancelRender = true;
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
    bool ok = RenderSceneFile(folder, input.c_str(), output.c_str(), width.c_str(),
                              height.c_str()) == 0;
    if (ok && !PlacePicture(folder + pictureName, args->outputPath)) {
        Platform::Diag("RenderThreadProc() 无法写入渲染图片：" + args->outputPath);
        ok = false;
    }
    EmptyFolder(folder);
    if (USERINTERFACE::CProgressBox* progress = RenderProgress()) {
        progress->SetText(ok ? "导出成功" : "渲染失败");
        progress->Stop(4);
        progress->ShowBriefly();
    }
    Platform::Diag(ok ? "RenderThreadProc() 导出成功" : "RenderThreadProc() 渲染失败");
    delete args;
    EXPORTER::PlansShellLink().OnRenderFinished();
    return 1;
}

} // namespace OFFLINE_RENDER
