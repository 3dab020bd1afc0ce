/*
 * Builds the in-view interface once, inside a window manager hung under this camera, and places
 * its windows for a given view size. CreateInterface has to run before a layout has anything to
 * place; boxes that do not exist are skipped. Resize works from the plan view down the right-hand
 * column, each box taking its height from the one above, and then publishes the free band under a
 * lock for FreeRightBand. Closed modal windows move to a retired list, which holds them until
 * ReleaseRetiredWindows.
 */
#include "hud/manager/Compass.h"

#include <algorithm>
#include <cmath>
#include <mutex>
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
#include "platform/Screen.h"
#include "scene/view/SceneRenderer.h"

bool SuppressLayout = false;

namespace USERINTERFACE {

namespace {

constexpr unsigned int kPickMask = 0xF0000000;

// The last layout's free band on the right (written by the render thread's layout, read
// by the window thread, which places the chat windows in it).
std::mutex g_bandLock;
CCompass::RightBand g_band;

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
    // PROTECTED keeps an OVERRIDE set higher in the scene graph from switching lighting back on.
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
    // LoadUserSettings leaves both values untouched when it answers false, so the view then
    // becomes opaque black.
    osg::Vec4 background(0.0f, 0.0f, 0.0f, 1.0f);
    if (FrameLink().LoadUserSettings(skin, background))
        m_skinName = skin;
    else
        m_skinName = "默认";
    // Settings can load and still hold an empty skin name, which would leave the folder path
    // without a skin directory.
    if (m_skinName.empty())
        m_skinName = "默认";
    if (RENDERENGINE::CSceneRenderer* renderer = RENDERENGINE::CSceneRenderer::Instance())
        renderer->GetViewLink().SetBackgroundColor(background);
    m_skinFolder = Platform::AppDir() + "Data/UserInterface/" + m_skinName + "/";

    std::string font;
    m_fontConfig.Load(font);

    BuildToolBars(); // with the menus after the price panel
    m_progressBox.Create(m_windowManager.get());
    BuildOperationToolBar();
    BuildTooltipBox();
    if (view) {
        view->addEventHandler(new WidgetMouseEventHandler(m_windowManager.get()));
        // The handler gets this camera too, so a window resize also resets the camera's
        // projection.
        view->addEventHandler(new osgWidget::ResizeHandler(m_windowManager.get(), this));
    }
    addChild(m_windowManager.get());
}

void CCompass::SetProjectionSize(double width, double height)
{
    // One unit is one pixel with the origin at the bottom left, which lets Resize place windows in
    // pixels.
    setProjectionMatrix(osg::Matrix::ortho2D(0.0, width, 0.0, height));
    if (m_windowManager) {
        m_windowManager->setSize(width, height);
        m_windowManager->setWindowSize(width, height);
        m_windowManager->resizeAllWindows();
    }
}

CCompass::RightBand CCompass::FreeRightBand()
{
    // Copied under the lock, so the three numbers belong to the same layout.
    std::lock_guard<std::mutex> lock(g_bandLock);
    return g_band;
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
    // A sixth of the shorter side: a 1200 x 900 view gives 150.
    const double p = static_cast<int>(std::min(w, h) / 6.0); // the auxiliary plan view
    const double m = 32.0;                                   // margin
    const double menuHeight = GetMenuBarHeight();

    const double r = 128.0; // the price panel
    for (auto& button : selectionButtons)
        if (button)
            button->setSize(16.0f, 16.0f);
    if (priceLabel) {
        // 114 x 22, which leaves 7 at each side and 5 above and below within 128 x 32; priceBox is
        // offset by the same 7 and 5 further down.
        priceLabel->setSize(r - 14.0, r / 4.0 - 10.0);
        priceLabel->setPadLeft(0.0f);
        priceLabel->positioned();
    }
    if (bottomHintButton && basicBox)
        bottomHintButton->setSize(basicBox->getWidth(), 4.0f);
    if (basicBox) {
        const double x = (w - basicBox->getWidth()) / 2.0;
        basicBox->setOrigin(x, 4.0);
        if (bottomHintBox)
            bottomHintBox->setOrigin(x, 0.0);
    }
    // With w 1200 and p 150 this is 1093, the middle of the plan view, which spans 1018 to 1168.
    const double column = w - m - p / 2.0; // centre of the right-hand column
    // The order matters from here: listBox reads viewBox's y, rectangleBox reads listBox's and
    // priceBox reads rectangleBox's. Origins are bottom edges, so each box subtracts its own
    // height and a gap.
    if (viewBox && changeViewButton)
        viewBox->setOrigin(column - changeViewButton->getWidth() / 2.0,
                           h - p - m - changeViewButton->getHeight() - 20.0);
    if (listBox && priceListButton && viewBox)
        listBox->setOrigin(column - priceListButton->getWidth() / 2.0,
                           viewBox->getY() - priceListButton->getHeight() - 20.0);
    if (rectangleBox && listBox)
        rectangleBox->setOrigin(column - r / 2.0, listBox->getY() - r / 4.0 - 10.0);
    PlaceHidePageBox(h);
    if (priceBox && rectangleBox)
        priceBox->setOrigin(rectangleBox->getX() + 7.0, rectangleBox->getY() + 5.0);
    if (furselBox && openPageButton)
        furselBox->setOrigin(0.0, h - menuHeight - 300.0 - openPageButton->getHeight());
    LayOutHintLine(w, h);
    if (menuBar) {
        menuBar->setOrigin(0.0, h - menuHeight);
        menuBar->PositionAll();
    }
    if (helpBox) {
        helpBox->setOrigin(w - helpBox->getWidth() - 20.0, 4.0);
        if (help2Box) {
            // The primary screen's width decides, not the view's: side by side on a wide screen,
            // otherwise help2Box stacked on top of helpBox.
            if (Platform::PrimaryScreenWidth() > 1024)
                help2Box->setOrigin(w - helpBox->getWidth() - help2Box->getWidth() - 20.0, 4.0);
            else
                help2Box->setOrigin(w - help2Box->getWidth() - 20.0, helpBox->getHeight() + 4.0);
        }
    }

    // An open box stays centred over a veil that covers the whole view.
    if (m_modalBox && wm) {
        // The modal slot holds a plain Box, and the two kinds share no veil accessor here, so the
        // type is asked. A box of another kind is left where it is.
        auto* message = dynamic_cast<CModeBox*>(m_modalBox);
        auto* input = dynamic_cast<InputBox*>(m_modalBox);
        if (message || input) {
            osgWidget::Widget* veil = message ? message->GetVeil() : input->GetVeil();
            // The extra 20 lets the veil reach past the right and top edges even when its origin
            // is at -1.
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

    // What the right-hand column and the corner buttons leave free along the right edge
    // (osgWidget's y runs upwards from the window's bottom).
    {
        // Starts at the plan view's lower edge and drops with each visible box. For h 900, p 150
        // and no visible boxes it is 718, which becomes a band top of 182 once counted from the
        // window's top.
        double columnBottom = h - m - p; // the small plan view
        for (osgWidget::Box* box :
             {viewBox.get(), listBox.get(), rectangleBox.get(), priceBox.get()})
            if (box && box->isVisible())
                columnBottom = std::min(columnBottom, static_cast<double>(box->getY()));
        double cornerTop = 0.0;
        for (osgWidget::Box* box : {helpBox.get(), help2Box.get()})
            if (box)
                cornerTop =
                    std::max(cornerTop, static_cast<double>(box->getY() + box->getHeight()));
        std::lock_guard<std::mutex> lock(g_bandLock);
        // Rounded inwards, top up and bottom down, so the band does not overlap a window by a
        // fraction of a pixel: 181.4 becomes 182 and 840.7 becomes 840.
        g_band.top = static_cast<int>(std::ceil(h - columnBottom));
        g_band.bottom = static_cast<int>(std::floor(h - cornerTop));
        g_band.windowHeight = static_cast<int>(h);
    }

    if (RENDERENGINE::CSceneRenderer* renderer = RENDERENGINE::CSceneRenderer::Instance())
        renderer->GetViewLink().SetAuxViewport(static_cast<int>(w - p - m), static_cast<int>(m),
                                               static_cast<int>(p), static_cast<int>(p));
    // Comes after the menu bar is placed, whose height it reads; the view size it uses comes from
    // the renderer, not from w and h.
    m_progressBox.UpdateLayout();
    if (wm)
        wm->resizeAllWindows();
}

void CCompass::PlaceHidePageBox(double h)
{
    // A hidden side panel reports width 0, which puts the button at the left edge.
    if (closeBox && hidePageButton)
        closeBox->setOrigin(FrameLink().SidePanelClientWidth(),
                            h - GetMenuBarHeight() - hidePageButton->getHeight());
}

void CCompass::LayOutHintLine(double w, double h)
{
    if (!tipBox || !tipLabel)
        return;
    const double menuHeight = GetMenuBarHeight();
    const double textWidth = tipLabel->getTextSize().x() + 8.0; // a little room at the edge
    // In a 1000 wide view with a 700 wide menu bar, a text of 250 needs 258 and gets the free 300,
    // starting at 700. A text of 350 needs 358, so the line starts at 642 and covers 58 of the
    // menu bar.
    const double width = std::max({w - GetMenuBarWidth(), textWidth, 0.0});
    tipLabel->setSize(width, menuHeight);
    tipBox->resize();
    // A line wider than the view starts at 0 instead of left of it.
    tipBox->setOrigin(std::max(w - width, 0.0), h - menuHeight);
    tipBox->update();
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
    // Asks the window manager by name and not m_modalBox, so the answer follows the veil window
    // itself.
    return WindowNamed(m_windowManager.get(), "box_veil") != nullptr;
}

void CCompass::CloseModalWindows(osgWidget::Box* box, osgWidget::Box* veilBox,
                                 osgWidget::WindowManager* wm)
{
    if (wm) {
        // The window manager must not keep a pushed widget that belongs to a window about to leave
        // it, so this comes before the removal.
        ForgetPushedWidgetOf(wm, veilBox);
        ForgetPushedWidgetOf(wm, box);
        wm->removeChild(veilBox);
        wm->removeChild(box);
    }
    // Closing one box leaves the slot alone when another box has already taken it.
    if (m_modalBox == box)
        m_modalBox = nullptr;
    ClearLastPointerWidget(wm);
    // Freed once the event that closed them is over.
    RetireWindow(veilBox);
    RetireWindow(box);
}

void CCompass::RetireWindow(osgWidget::Window* window)
{
    // The list's counted reference keeps the window alive; null is ignored.
    if (window)
        m_retired.emplace_back(window);
}

void CCompass::ReleaseRetiredWindows()
{
    // Drops the references, which destroys each window that nothing else holds, so no handler may
    // still be inside one of them.
    m_retired.clear();
}

} // namespace USERINTERFACE
