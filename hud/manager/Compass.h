#pragma once
// The in-view interface object: a head-up-display camera drawn after the scene, which
// owns the window manager of every in-view window (tool bars, menus, the confirm bar),
// the progress box and the slot of the one modal box (message or input box) now open,
// and lays them all out again when the 3D window changes size.
//
// Render thread, except the progress box's texts and flags (any thread, see
// ProgressBox.h). CreateInterface runs once on the render start-up path (window thread,
// before the render thread starts). Made with new by the scene graph through the in-view
// link and held by the scene graph (osg::ref_ptr); Instance() finds it while it lives.
#include <osg/Camera>
#include <osgWidget/Box>
#include <osgWidget/Label>
#include <osgWidget/WindowManager>
#include <string>
#include <vector>

#include "hud/boxes/ProgressBox.h"
#include "hud/widgets/InterfaceFontConfig.h"
#include "hud/widgets/WidgetMenuBox.h"
#include "platform/Singleton.h"

namespace osgViewer {
class View;
}

// Set to true when the frame starts closing, before it stops the viewer; the in-view
// layout stops then. A process-wide byte, written by the window thread only.
extern bool SuppressLayout;

namespace USERINTERFACE {

class CWidgetButton;
class WidgetCheckMenu;
class WidgetLookMenu;

class CCompass : public osg::Camera, public Platform::Singleton<CCompass> {
public:
    // An orthographic 2D projection (-100, 144, -100, 90) until the first resize, an
    // absolute reference frame with the identity view, only the depth buffer cleared,
    // drawn post-render (order 0), lighting off and protected.
    CCompass();

    // Builds the interface once in `view` (view 0 of the view link; null: the renderer's
    // view 0): the window manager, the user's skin and background, the interface font,
    // the progress box, the widget handlers of the view.
    void CreateInterface(osgViewer::View* view = nullptr);
    // Lays every window out for a 3D window of `width` x `height` pixels; nothing once
    // the frame began to close (SuppressLayout).
    void Resize(double width, double height);
    // The HUD projection (0, width, 0, height) and the window manager's size.
    void SetProjectionSize(double width, double height);
    // Resize to the renderer's 3D window; nothing without a renderer.
    void ResizeToRenderWindow();

    // A message box's veil is in the window manager.
    bool IsModal() const;
    osgWidget::Box* GetModalBox() const { return m_modalBox; }
    void SetModalBox(osgWidget::Box* box) { m_modalBox = box; }

    CProgressBox& GetProgressBox() { return m_progressBox; }
    osgWidget::WindowManager* GetWindowManager() const { return m_windowManager.get(); }
    // The band along the right edge of the 3D window that no in-view window takes: from
    // the bottom of the right-hand column (the small plan view, the view and price-list
    // buttons, the price) down to the top of the corner buttons (我的库房, 帮助, 毛坯户型,
    // 样板间), in window pixels from the top, with the window height of that layout.
    // All zero before the first layout. Any thread: each layout sets it on the render
    // thread.
    struct RightBand {
        int top = 0;
        int bottom = 0;
        int windowHeight = 0;
    };
    static RightBand FreeRightBand();

    // Height of the menu bar window; 0 while there is none.
    double GetMenuBarHeight() const;
    double GetMenuBarWidth() const;
    const std::string& GetSkinName() const { return m_skinName; }
    const std::string& GetSkinFolder() const { return m_skinFolder; }

    // --- Tool bars and panels (ToolBar.cpp) ---
    // The tool bars, the side and price panels, the hint line and the selection bar, in
    // the window manager's order, with the menus built after the price panel.
    void BuildToolBars();
    // The confirm bar "OperationToolBar" (hidden) and the hidden tooltip box.
    void BuildOperationToolBar();
    void BuildTooltipBox();
    // The design's total price ("%.1f") into "label_price".
    void UpdatePriceLabel();
    // The hint line "label_tip" takes `hint` (GBK) when it differs; nothing without it.
    void SetHintLabel(const std::string& hint);
    // The hint line beside the menu bar of a `w` x `h` window: as wide as the space right
    // of the menu bar, or as its measured text where that is wider, then it reaches left
    // over the menu bar; its text always ends at the window's right edge.
    void LayOutHintLine(double w, double h);
    // The side panel's close button beside the panel's right edge, under the menu bar.
    void PlaceHidePageBox(double h);
    // The selection bar beside the selection at (x, y) of a W x H view, with the lamp
    // or opening button its first object's kind asks for.
    void ShowOperationBar(double W, double H, float x, float y);
    void HideOperationBar();
    // The confirm bar beside the mouse at (x, y), with the window manager's focus.
    void ShowConfirmBar(float W, float H, float x, float y);
    void HideOperationToolBar();
    void ToggleToolBarPinned();
    // Unpinned: the tool bar gives way to the hint strip.
    void AutoHideToolBar();
    // The tool bar back, the hint strip hidden.
    void ShowToolBarAgain();
    void SetHidePageBoxVisible(bool visible);
    void SetTooltip(double x, double y, const std::string& text);
    // Every button of the tool bars reloads its four pictures from `folder` (GBK, with
    // its trailing '/').
    void ReloadButtonImages(const std::string& folder);
    // The button of `name` ("new", "drawWall", ..., "" the hint strip); null when none.
    CWidgetButton* GetButton(const std::string& name) const;

    // --- Menus (CompassMenus.cpp) ---
    // The menu bar (from ui.cfg, or the built-in menus) and the three context menus.
    void BuildMenus();
    // Closes the pull-downs of the menu bar; hides the context menus.
    void CloseMenuBar();
    void HideContextMenus();
    // The general (0), wall-drawing (1) or cutting (2) context menu with its top left
    // corner at (x, y); another type shows none.
    void ShowContextMenu(int type, float x, float y);

    // --- Skins (CompassSkins.cpp) ---
    // The button pictures of look item `index`'s skin and its theme.cfg background.
    void ApplySkin(int index);

    // Takes an open box and its veil window out of `wm` (null: nothing to remove): the
    // window manager forgets them, the modal slot is cleared when it holds `box`, and
    // both are retired until the closing event is over.
    void CloseModalWindows(osgWidget::Box* box, osgWidget::Box* veilBox,
                           osgWidget::WindowManager* wm);
    // A window that left the window manager inside an event of its own: kept until that
    // event is over (the window manager's handlers are still inside its widgets).
    void RetireWindow(osgWidget::Window* window);
    // Lets the retired windows go; called at the start of each event.
    void ReleaseRetiredWindows();

    // Set when opening a pull-down hid the web side panel; the next menu command or a
    // click elsewhere shows it again.
    bool menusHidSidePanel = false;
    // When false, leaving a tool-bar button hides the tool bar.
    bool toolBarPinned = true;

    // Windows of the menus; null until built.
    osg::ref_ptr<WidgetMenuBox> menuBar;
    osg::ref_ptr<WidgetMenuBox> contextMenus[4]; // general, wall drawing, cutting, a room
    // The view menu's check entries by view mode (0 design, 1 walk-through, 2 plan).
    osg::ref_ptr<WidgetCheckMenu> viewItems[3];
    // One per skin folder (at most 30), and the checked one.
    osg::ref_ptr<WidgetLookMenu> lookItems[30];
    int lookItemCount = 0;
    int currentLookIndex = 0;

    // Boxes, buttons and labels of the tool bars and panels; null until built.
    osg::ref_ptr<osgWidget::Box> basicBox, bottomHintBox, helpBox, help2Box, furselBox,
        closeBox, viewBox, listBox, priceBox, rectangleBox, tipBox, operationBox, confirmBar,
        tooltipBox;
    osg::ref_ptr<CWidgetButton> mainButtons[10];
    osg::ref_ptr<CWidgetButton> selectionButtons[6]; // info, rotate, copy, delete, placeWindowDoor, onOffLight
    osg::ref_ptr<CWidgetButton> totalPriceButton, changeViewButton, openPageButton, bottomHintButton,
        storeRoomButton, helpButton, nakedHouseButton, decoratedHouseButton, priceListButton,
        hidePageButton, confirmButton, cancelButton;
    osg::ref_ptr<osgWidget::Label> priceLabel;   // "label_price"
    osg::ref_ptr<osgWidget::Label> tipLabel;     // "label_tip"
    osg::ref_ptr<osgWidget::Label> tooltipLabel; // "label_tooltip"

protected:
    ~CCompass() override;

private:
    osg::ref_ptr<osgWidget::WindowManager> m_windowManager;
    CProgressBox m_progressBox;
    osgWidget::Box* m_modalBox = nullptr; // not owned; the window manager holds it
    std::string m_skinName;
    std::string m_skinFolder;
    InterfaceFontConfig m_fontConfig;
    std::vector<osg::ref_ptr<osgWidget::Window>> m_retired;
    std::string m_hintText; // what tipLabel shows
};

} // namespace USERINTERFACE
