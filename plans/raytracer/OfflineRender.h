#pragma once
// The photo-realistic still. On the render thread the design is written as a scene file
// with its image maps into the images folder (a working folder in the user's cache);
// then one worker runs the ray tracer on it and leaves the picture at the path the user
// chose: BMP converted from the ray tracer's PNG under a ".bmp" name, the PNG itself under
// any other. The user follows it in the progress box (activity channel 4): "正在导出, 请
// 稍候", "开始渲染, 请稍候", "渲染已完成%d%%", and at the end "导出成功"; "渲染失败" when
// the ray tracer failed, was stopped or left no picture. A finished picture that cannot
// be written where the user chose is kept in KeptPicturesFolder(): the box then says
// "渲染图片已另存" and an in-view notice names both paths. The last line stays in the box
// for five seconds. Afterwards the images folder is emptied and the shell's rendering
// flag goes back to 0.
//
// Render thread: the driver is made on the stack for one render; the camera record it
// is given is borrowed and must stay valid while Render runs. The worker keeps its own
// copies of paths and size and outlives the driver.
#include <chrono>
#include <string>

#include "plans/raytracer/ExportScene.h"

namespace OFFLINE_RENDER {

class COfflineRender : public CExportScene {
public:
    // Writes the scene and starts the worker; returns without waiting for it.
    void Render(std::string outputPath, short width, short height);

    // The working folder of the renders (GBK, with a trailing '/').
    static std::string ImagesFolder();
    // The scene file's name for an output path: its file name without the extension,
    // kept to letters, digits, '_' and '-', plus ".model".
    static std::string SceneFileName(const std::string& outputPath);
    // Stops a render under way (any thread); it ends as a failed one.
    static void CancelRender();
    // Stops a render under way and waits, at most `limit`, until its worker has ended
    // (the ray tracer ended and reaped with it). True when no worker is left. Any thread
    // but the worker's; the shut-down calls it so that no ray tracer outlives the program.
    static bool StopRender(std::chrono::milliseconds limit);
    // Where a picture goes that cannot be written where the user chose (GBK, with a
    // trailing '/'): "renders/" in the user's data folder.
    static std::string KeptPicturesFolder();
};

// Handed to the worker, which deletes it.
struct RenderThreadArgs {
    std::string scenePath;
    std::string outputPath;
    int width = 0;
    int height = 0;
};

// The worker's procedure: runs the ray tracer, puts the picture in place, empties the
// images folder, reports the end. Returns 1.
int RenderThreadProc(RenderThreadArgs* args);

// Runs the ray tracer on four option strings ("+I<scene>", "+O<picture>", "+W<width>",
// "+H<height>") in the folder `workFolder`, with anti-aliasing (+A0.1) and PNG output
// (+FN32); the progress goes to the progress box. 0 when the ray tracer finished and
// wrote its picture, else 1 (its messages go to the diagnostic output).
int RenderSceneFile(const std::string& workFolder, const char* input, const char* output,
                    const char* width, const char* height);

} // namespace OFFLINE_RENDER
