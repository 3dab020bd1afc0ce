#pragma once
// The render command's picture in the plan view: the view itself, without the in-view
// tool bars and the auxiliary view, read from the window at the start of the next draw
// and written at the asked size; the shell gets it as the design screenshot.
//
// Render thread. Made for one Export on the heap and deleted after it; the window capture
// it installs outlives it and removes itself after its one read.
#include <string>

namespace RENDERENGINE {
class CSceneRenderer;
} // namespace RENDERENGINE

namespace EXPORTER {

struct RenderImageRequest {
    std::string path; // GBK
    int width = 0, height = 0;
};

class CRenderImageExport {
public:
    explicit CRenderImageExport(const RenderImageRequest& request)
        : m_path(request.path), m_width(request.width), m_height(request.height)
    {
    }
    void SetRenderer(RENDERENGINE::CSceneRenderer* renderer) { m_renderer = renderer; }
    // Nothing without a renderer.
    void Export();

private:
    void HideForCapture();
    void AttachWindowCapture();
    void RestoreAfterCapture();

    std::string m_path;
    int m_width, m_height;
    RENDERENGINE::CSceneRenderer* m_renderer = nullptr;
    int m_auxLeft = 0, m_auxTop = 0, m_auxWidth = 0, m_auxHeight = 0;
};

} // namespace EXPORTER
