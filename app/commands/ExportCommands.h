#pragma once
// The render settings of the frame's render command and the shell's side of the plans
// and exports (the end of a screenshot or a render).
#include <string>

#include "plans/raytracer/OfflineRender.h"

// Written only by CMainFrame::StartOfflineRender (render thread); lives for the program.
struct RenderSettings {
    int width = 0;
    int height = 0;
    std::string path;
    // The render driver keeps a pointer to it while it writes the scene.
    OfflineRenderCamera camera;
    // Kept from one render to the next; the origin before the first.
    osg::Vec3 lightPosition;
};
RenderSettings& GetRenderSettings();
// The number in the next render's default name ("render1", "render2", ...); 1 at start.
int& RenderCounter();

// Window thread: the frame registers its plans link before the render thread starts
// and takes it back after the render thread ended.
void RegisterExportServices();
void UnregisterExportServices();
