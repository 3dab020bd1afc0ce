#include "hud/manager/Compass.h"

#include <algorithm>
#include <osgViewer/View>
#include <osgWidget/ViewerEventHandlers>

#include "hud/boxes/InputBox.h"
#include "hud/boxes/ModeBox.h"
#include "hud/widgets/WidgetButton.h"
#include "hud/widgets/WidgetCheckMenu.h"
#include "hud/widgets/WidgetLookMenu.h"
#include "hud/links/FrameLink.h"
#include "hud/widgets/WidgetMouseEventHandler.h"
#include "hud/widgets/WindowManagerAccess.h"
#include "platform/AppDir.h"
#include "scene/view/SceneRenderer.h"

bool SuppressLayout = false;

namespace USERINTERFACE {

namespace {

constexpr unsigned int kPickMask = 0xF0000000;

osgWidget::Window* WindowNamed(osgWidget::WindowManager* wm, const std::string& name)
{
    return wm ? wm->getByName(name) : nullptr;
}

} // namespace

CCompass::CCompass()
{
    setProjectionMatrix(osg::Matrix::ortho2D(-100.0, 144.0, -100.0, 90.0));
    setReferenceFrame(osg::Transform::ABSOLUTE_RF);
    setViewMatrix(osg::Matrix::identity());
    // The scene's colours stay visible under the widgets.
    setClearMask(GL_DEPTH_BUFFER_BIT);
    setRenderOrder(osg::Camera::POST_RENDER, 0);
    getOrCreateStateSet()->setMode(GL_LIGHTING,
                                   osg::StateAttribute::OFF | osg::StateAttribute::PROTECTED);
}

CCompass::~CCompass()
{
    m_retired.clear();
}

void CCompass::CreateInterface(osgViewer::View* view)
{
    if (m_windowManager)
        return; // built once
    if (!view)
        if (RENDERENGINE::CSceneRenderer* renderer = RENDERENGINE::CSceneRenderer::Instance())
            view = renderer->GetViewLink().GetView(0);
    // osgWidget's flags differ from the design's (0x18 would turn on pick debugging):
    // none are needed.
    m_windowManager = new osgWidget::WindowManager(view, 1024.0f, 768.0f, kPickMask, 0);

    std::string skin;
    osg::Vec4 background(0.0f, 0.0f, 0.0f, 1.0f);
    if (FrameLink().LoadUserSettings(skin, background))
        m_skinName = skin;
    else
        m_skinName = "默认";
    if (m_skinName.empty())
        m_skinName = "默认";
    if (RENDERENGINE::CSceneRenderer* renderer = RENDERENGINE::CSceneRenderer::Instance())
        renderer->GetViewLink().SetBackgroundColor(background);
    m_skinFolder = Platform::AppDir() + "Data/UserInterface/" + m_skinName + "/";

    std::string font;
    m_fontConfig.Load(font);

    // The tool bars, the price panel and the menus are built here with the tool bar.
    m_progressBox.Create(m_windowManager.get());
    if (view) {
        view->addEventHandler(new WidgetMouseEventHandler(m_windowManager.get()));
        view->addEventHandler(new osgWidget::ResizeHandler(m_windowManager.get(), this));
    }
    addChild(m_windowManager.get());
}

void CCompass::SetProjectionSize(double width, double height)
{
    setProjectionMatrix(osg::Matrix::ortho2D(0.0, width, 0.0, height));
    if (m_windowManager) {
        m_windowManager->setSize(width, height);
        m_windowManager->setWindowSize(width, height);
        m_windowManager->resizeAllWindows();
    }
}

double CCompass::GetMenuBarHeight() const
{
    return menuBar ? menuBar->getHeight() : 0.0;
}

double CCompass::GetMenuBarWidth() const
{
    return menuBar ? menuBar->getWidth() : 0.0;
}

void CCompass::Resize(double w, double h)
{
    if (SuppressLayout)
        return;
    SetProjectionSize(w, h);
    osgWidget::WindowManager* wm = m_windowManager.get();
    const double p = static_cast<int>(std::min(w, h) / 6.0); // the auxiliary plan view
    const double m = 32.0;                                   // margin
    const double menuHeight = GetMenuBarHeight();
    const double menuWidth = GetMenuBarWidth();

    // The tool bars and panels (built with the tool bar) are placed here as they exist.
    if (tipLabel) {
        tipLabel->setSize(w - menuWidth, menuHeight);
    }
    if (osgWidget::Window* basic = WindowNamed(wm, "Hbox_basic")) {
        basic->setOrigin((w - basic->getWidth()) / 2.0, 4.0);
        if (osgWidget::Window* hint = WindowNamed(wm, "Hbox_bottomhint"))
            hint->setOrigin((w - basic->getWidth()) / 2.0, 0.0);
    }
    if (osgWidget::Window* tip = WindowNamed(wm, "HBox_tip")) {
        tip->setOrigin(menuWidth, h - menuHeight);
        tip->update();
    }
    if (osgWidget::Window* close = WindowNamed(wm, "HBox_close"))
        close->setOrigin(FrameLink().SidePanelClientWidth(), h - menuHeight - close->getHeight());
    if (menuBar) {
        menuBar->setOrigin(0.0, h - menuHeight);
        menuBar->PositionAll();
    }

    // An open box stays centred over a veil that covers the whole view.
    if (m_modalBox && wm) {
        auto* message = dynamic_cast<CModeBox*>(m_modalBox);
        auto* input = dynamic_cast<InputBox*>(m_modalBox);
        if (message || input) {
            osgWidget::Widget* veil = message ? message->GetVeil() : input->GetVeil();
            veil->setSize(wm->getWidth() + 20.0, wm->getHeight() + 20.0);
            if (message) {
                message->GetVeilBox()->setOrigin(-1.0, -1.0);
                message->GetVeilBox()->resize();
            } else {
                input->GetVeilBox()->resize();
            }
            m_modalBox->setOrigin(static_cast<int>((wm->getWidth() - m_modalBox->getWidth()) / 2.0),
                                  static_cast<int>((wm->getHeight() - m_modalBox->getHeight()) / 2.0));
            m_modalBox->update();
        }
    }

    if (RENDERENGINE::CSceneRenderer* renderer = RENDERENGINE::CSceneRenderer::Instance())
        renderer->GetViewLink().SetAuxViewport(static_cast<int>(w - p - m), static_cast<int>(m),
                                               static_cast<int>(p), static_cast<int>(p));
    m_progressBox.UpdateLayout();
    if (wm)
        wm->resizeAllWindows();
}

void CCompass::ResizeToRenderWindow()
{
    RENDERENGINE::CSceneRenderer* renderer = RENDERENGINE::CSceneRenderer::Instance();
    if (!renderer)
        return;
    double width = 0, height = 0;
    renderer->GetViewLink().ReadClientSize(width, height);
    Resize(width, height);
}

bool CCompass::IsModal() const
{
    return WindowNamed(m_windowManager.get(), "box_veil") != nullptr;
}

void CCompass::UpdatePriceLabel()
{
}

void CCompass::SetHintLabel(const std::string& hint)
{
    if (!tipLabel || hint == m_hintText)
        return;
    m_hintText = hint;
    SetLabelText(tipLabel.get(), hint);
}

void CCompass::CloseMenuBar()
{
    if (menuBar)
        menuBar->CloseSubmenus();
}

void CCompass::HideContextMenus()
{
    for (auto& menu : contextMenus)
        if (menu)
            menu->hide();
}

void CCompass::CloseModalWindows(osgWidget::Box* box, osgWidget::Box* veilBox,
                                 osgWidget::WindowManager* wm)
{
    if (wm) {
        ForgetPushedWidgetOf(wm, veilBox);
        ForgetPushedWidgetOf(wm, box);
        wm->removeChild(veilBox);
        wm->removeChild(box);
    }
    if (m_modalBox == box)
        m_modalBox = nullptr;
    ClearLastPointerWidget(wm);
    // Freed once the event that closed them is over.
    RetireWindow(veilBox);
    RetireWindow(box);
}

void CCompass::RetireWindow(osgWidget::Window* window)
{
    if (window)
        m_retired.emplace_back(window);
}

void CCompass::ReleaseRetiredWindows()
{
    m_retired.clear();
}

} // namespace USERINTERFACE
