/*
 * Draws one frame in view mode 2 with the compass windows and the auxiliary viewport hidden, then
 * hangs a window capture on the main view's camera and puts the display back. Export fixes the
 * order: hiding stores the viewport that restoring needs, and the previous view mode returns last.
 */
#include "plans/capture/RenderImageExport.h"

#include <osgViewer/View>
#include <osgWidget/WindowManager>

#include "hud/manager/Compass.h"
#include "plans/capture/WindowCapture.h"
#include "scene/view/SceneRenderer.h"
#include "tools/selection/SelectObject.h"

namespace EXPORTER {

void CRenderImageExport::Export()
{
    if (!m_renderer)
        return;
    const int mode = m_renderer->GetViewMode();
    m_renderer->SetViewMode(2, true);
    if (DWELLIX::SelectObject* select = DWELLIX::SelectObject::Instance())
        select->Reset();
    HideForCapture();
    // Comes after the hiding, so that this frame is drawn without the overlays.
    m_renderer->Frame();
    AttachWindowCapture();
    RestoreAfterCapture();
    m_renderer->SetViewMode(mode, true);
}

void CRenderImageExport::HideForCapture()
{
    if (USERINTERFACE::CCompass* compass = USERINTERFACE::CCompass::Instance())
        if (osgWidget::WindowManager* manager = compass->GetWindowManager())
            manager->setNodeMask(0);
    MFCLinker::OsgToMFCLinker& link = m_renderer->GetViewLink();
    // The link hands out edges but takes a size back: left 10 and right 210 are kept as width 200.
    const MFCLinker::OsgToMFCLinker::Rect aux = link.GetAuxRect();
    m_auxLeft = aux.left;
    m_auxTop = aux.top;
    m_auxWidth = aux.right - aux.left;
    m_auxHeight = aux.bottom - aux.top;
    link.SetAuxViewport(0, 0, 0, 0);
}

void CRenderImageExport::AttachWindowCapture()
{
    osgViewer::View* view = m_renderer->GetViewLink().GetView(0);
    // Without a view no capture is attached, but Export still restores the display.
    if (!view)
        return;
    // An initial draw callback runs before its camera draws, so it is the next frame that triggers
    // it, not the one Export has just drawn.
    view->getCamera()->setInitialDrawCallback(new CWindowCaptureCallback(
        CWindowCaptureCallback::READ_PIXELS, CWindowCaptureCallback::START_FRAME, GL_BACK, m_path,
        static_cast<float>(m_width), static_cast<float>(m_height)));
}

void CRenderImageExport::RestoreAfterCapture()
{
    if (USERINTERFACE::CCompass* compass = USERINTERFACE::CCompass::Instance())
        if (osgWidget::WindowManager* manager = compass->GetWindowManager())
            manager->setNodeMask(0xffffffff);
    // Uses the values stored by HideForCapture, which must have run before.
    m_renderer->GetViewLink().SetAuxViewport(m_auxLeft, m_auxTop, m_auxWidth, m_auxHeight);
}

} // namespace EXPORTER
