// The tool bars and panels of the in-view interface: the main tool bar and its hint
// strip, the help, panel, view, price-list and price windows, the side-page opener and
// closer, the hint line, the selection bar, the confirm bar and the tooltip box.
#include <algorithm>
#include <cstdio>

#include "hud/links/FrameCommands.h"
#include "hud/manager/Compass.h"
#include "hud/widgets/InterfaceFontConfig.h"
#include "hud/widgets/WidgetButton.h"
#include "scene/records/SceneUpdater.h"
#include "tools/placement/PickSceneObject.h"
#include "tools/selection/SelectObject.h"

namespace USERINTERFACE {

namespace {

// A null `command` leaves `onClick` unset, as for the hint strip and the total-price picture. The
// pictures are not loaded here, so each caller must call `LoadImages` on the result. `name` is
// stored as `imageName`, which is also the key that `GetButton` compares, so renaming a picture
// changes how its button is found.
osg::ref_ptr<CWidgetButton> MakeButton(const std::string& name, float width, float height,
                                       const char* command)
{
    CWidgetButton::Record record;
    record.imageName = name;
    record.hoverGrey = 1.0f;
    record.restGrey = 1.0f;
    record.width = width;
    record.height = height;
    if (command)
        record.onClick = FrameCommand(command);
    return new CWidgetButton(record);
}

// With `transparent` the background's alpha is 0, so only the widgets inside the box are seen. The
// hint strip, the hint line and the tooltip are made with `new osgWidget::Box` directly because
// they keep a background.
osg::ref_ptr<osgWidget::Box> MakeBox(const std::string& name, osgWidget::Box::BoxType type,
                                     bool transparent = true)
{
    osg::ref_ptr<osgWidget::Box> box = new osgWidget::Box(name, type);
    if (transparent)
        box->getBackground()->setColor(0.0f, 0.0f, 0.0f, 0.0f);
    return box;
}

// Also used for the selection buttons and for the single buttons handed to `add` in
// `BuildToolBars`. `command` may be null for a button that is only a picture.
struct MainButton {
    const char* name;
    float size[2];
    const char* command;
};

// In tool-bar order; usage codes (3, -1, position + 1).
const MainButton kMainButtons[10] = {
    {"new", {64, 64}, "NewDesign"},
    {"save", {64, 64}, "SaveToServer"},
    {"export", {64, 64}, "ExportRenderPicture"},
    {"undo", {64, 64}, "Undo"},
    {"redo", {64, 64}, "Redo"},
    {"drawWall", {64, 64}, "StartDrawWall"},
    {"drawRoom", {64, 64}, "StartDrawRoom"},
    {"cut", {64, 64}, "StartCutSurface"},
    {"hole", {64, 64}, "StartHollowSurface"},
    {"hold", {16, 16}, "ToggleToolBarHold"},
};

// The order matters. `BuildToolBars` puts entries 0 to 3 into the bar for good, while
// `ShowOperationBar` adds entry 4 or 5 by index according to the selected object. Moving a row
// means changing both methods.
const MainButton kSelectionButtons[6] = {
    {"info", {16, 16}, "ShowSelectedItemInfo"},
    {"rotate", {16, 16}, "RotateSelection"},
    {"copy", {16, 16}, "CopySelection"},
    {"delete", {16, 16}, "DeleteSelection"},
    {"placeWindowDoor", {16, 16}, "EmbedDoorWindow"},
    {"onOffLight", {16, 16}, "ToggleSelectedLights"},
};

// The label starts with no text, and callers fill it through `SetLabelText` once the font is set.
// A fractional `fontSize` is cut to a whole number.
osg::ref_ptr<osgWidget::Label> MakeLabel(const std::string& name, float fontSize,
                                         const osg::Vec4& colour)
{
    osg::ref_ptr<osgWidget::Label> label = new osgWidget::Label(name, "");
    ApplyInterfaceFont(label.get());
    label->setFontSize(static_cast<unsigned int>(fontSize));
    label->setFontColor(colour);
    return label;
}

} // namespace

// Builds once: `basicBox` marks that it has run, so a second call returns at once. Without a
// window manager nothing is made and the marker stays null, so a later call can still build
// everything.
void CCompass::BuildToolBars()
{
    osgWidget::WindowManager* wm = m_windowManager.get();
    if (!wm || basicBox)
        return;
    const std::string& folder = m_skinFolder;

    // 1. The main tool bar: made and coded first, then pictures, leave handler, place.
    basicBox = MakeBox("Hbox_basic", osgWidget::Box::HORIZONTAL);
    basicBox->setVisibilityMode(osgWidget::Window::VM_ENTIRE);
    for (int i = 0; i < 10; ++i) {
        const MainButton& b = kMainButtons[i];
        mainButtons[i] = MakeButton(b.name, b.size[0], b.size[1], b.command);
        mainButtons[i]->regionCode = 3;
        mainButtons[i]->groupCode = -1;
        mainButtons[i]->typeCode = i + 1;
    }
    for (auto& button : mainButtons) {
        button->LoadImages(folder);
        button->onLeave = FrameCommand("OnToolBarButtonLeave");
        basicBox->addWidget(button.get());
    }

    // 2. The hint strip that stands in for the hidden tool bar.
    bottomHintBox = new osgWidget::Box("Hbox_bottomhint", osgWidget::Box::HORIZONTAL);
    bottomHintButton = MakeButton("", 0.0f, 0.0f, nullptr);
    bottomHintButton->setMinimumSize(0.0f, 0.0f); // a strip 4 pixels high
    bottomHintButton->onEnter = FrameCommand("OnBottomHintEnter");
    bottomHintButton->LoadImages(folder);
    bottomHintBox->addWidget(bottomHintButton.get());
    wm->addChild(basicBox.get());
    wm->addChild(bottomHintBox.get());
    // Hidden because the main bar starts out shown. `AutoHideToolBar` and `ShowToolBarAgain` later
    // swap the two, so that one stands in for the other.
    bottomHintBox->hide();

    // 3. Help and panel pairs, the side-page buttons, view, price list and price.
    auto add = [&](osg::ref_ptr<osgWidget::Box>& box, const char* boxName,
                   osgWidget::Box::BoxType type,
                   std::initializer_list<std::pair<osg::ref_ptr<CWidgetButton>*, MainButton>> buttons) {
        // `box` refers to a member and `slot` points to one, so this helper fills the members
        // themselves. They hold the references that the other methods use later to show, place and
        // find these widgets.
        box = MakeBox(boxName, type);
        for (const auto& [slot, b] : buttons) {
            *slot = MakeButton(b.name, b.size[0], b.size[1], b.command);
            (*slot)->LoadImages(folder);
            box->addWidget(slot->get());
        }
        wm->addChild(box.get());
    };
    add(helpBox, "HBox_help", osgWidget::Box::HORIZONTAL,
        {{&storeRoomButton, {"storeRoom", {64, 64}, "ShowStoreRoomPanel"}},
         {&helpButton, {"help", {64, 64}, "ShowHelpPanel"}}});
    add(help2Box, "HBox_help2", osgWidget::Box::HORIZONTAL,
        {{&nakedHouseButton, {"naked_house", {64, 64}, "ShowFloorPlanPanel"}},
         {&decoratedHouseButton, {"decorated_house", {64, 64}, "ShowSampleRoomPanel"}}});
    add(furselBox, "Hbox_fursel", osgWidget::Box::VERTICAL,
        {{&openPageButton, {"openPage", {30, 100}, "ShowFurniturePanel"}}});
    add(closeBox, "HBox_close", osgWidget::Box::HORIZONTAL,
        {{&hidePageButton, {"hidePage", {32, 32}, "HideFurniturePanel"}}});
    // Stays hidden until `SetHidePageBoxVisible(true)`, which also places it.
    closeBox->hide();
    add(viewBox, "Hbox_view", osgWidget::Box::HORIZONTAL,
        {{&changeViewButton, {"changeView", {64, 64}, "NextView"}}});
    changeViewButton->regionCode = 3;
    changeViewButton->groupCode = -1;
    changeViewButton->typeCode = 10;
    add(listBox, "HBox_list", osgWidget::Box::HORIZONTAL,
        {{&priceListButton, {"priceList", {64, 64}, "ShowCostList"}}});

    priceBox = MakeBox("Hbox_price", osgWidget::Box::HORIZONTAL);
    priceLabel = MakeLabel("label_price", 12, osg::Vec4(0.0f, 0.608f, 1.0f, 1.0f));
    // This clears the label's own rectangle, not its text colour, so the total-price picture
    // beneath shows through around the digits.
    priceLabel->setColor(0.0f, 0.0f, 0.0f, 0.0f);
    priceLabel->setAlignHorizontal(osgWidget::Widget::HA_LEFT);
    // Stands until the first `UpdatePriceLabel`, which writes the same form with one decimal.
    SetLabelText(priceLabel.get(), "0.0");
    priceBox->addWidget(priceLabel.get());
    wm->addChild(priceBox.get());
    add(rectangleBox, "Hbox_rectangle", osgWidget::Box::VERTICAL,
        {{&totalPriceButton, {"totalPrice", {64, 64}, nullptr}}});
    // The panel's picture lies under the price label, which was placed before it.
    rectangleBox->setStrata(osgWidget::Window::STRATA_BACKGROUND);

    // The menu bar and the context menus come right after the price panel.
    BuildMenus();

    // 4. The hint line beside the menu bar.
    tipBox = new osgWidget::Box("HBox_tip", osgWidget::Box::HORIZONTAL);
    tipBox->getBackground()->setColor(0.768627f, 0.768627f, 0.768627f, 1.0f);
    // Without the focus bit the hint line cannot take the window manager's focus from another
    // window when the mouse reaches it.
    tipBox->setEventMask(tipBox->getEventMask() & ~osgWidget::EVENT_MASK_FOCUS);
    tipBox->setStrata(osgWidget::Window::STRATA_BACKGROUND);
    tipLabel = MakeLabel("label_tip", 14, osg::Vec4(1.0f, 0.3f, 0.0f, 1.0f));
    // Lets the label stretch to the size of its box, so that the bottom and right alignment below
    // work against the box's edges and not the text's own size.
    tipLabel->setCanFill(true);
    tipLabel->setAlignVertical(osgWidget::Widget::VA_BOTTOM);
    tipLabel->setAlignHorizontal(osgWidget::Widget::HA_RIGHT);
    // `m_hintText` must match what the label shows, because `SetHintLabel` compares against it and
    // skips an equal text.
    m_hintText = "Welcome";
    SetLabelText(tipLabel.get(), m_hintText);
    tipBox->addWidget(tipLabel.get());
    wm->addChild(tipBox.get());

    // 5. The selection bar: six buttons that keep the selection, four of them shown.
    operationBox = MakeBox("Hbox_operation", osgWidget::Box::HORIZONTAL);
    for (int i = 0; i < 6; ++i) {
        const MainButton& b = kSelectionButtons[i];
        selectionButtons[i] = MakeButton(b.name, b.size[0], b.size[1], b.command);
        selectionButtons[i]->LoadImages(folder);
        selectionButtons[i]->keepSelection = true;
        // Buttons 4 and 5 are made and loaded like the rest but stay out of the box. The
        // `selectionButtons` references keep them alive until `ShowOperationBar` needs one.
        if (i < 4)
            operationBox->addWidget(selectionButtons[i].get());
    }
    wm->addChild(operationBox.get());
    operationBox->hide();
}

// Independent of `BuildToolBars`, with `confirmBar` as its own marker against building twice.
// Despite the similar names, this is the confirm and cancel pair, not the selection bar in
// `operationBox`.
void CCompass::BuildOperationToolBar()
{
    osgWidget::WindowManager* wm = m_windowManager.get();
    if (!wm || confirmBar)
        return;
    confirmBar = MakeBox("OperationToolBar", osgWidget::Box::HORIZONTAL);
    confirmButton = MakeButton("confirm", 16, 16, "ConfirmOperation");
    cancelButton = MakeButton("cancel", 16, 16, "CancelOperation");
    for (CWidgetButton* button : {confirmButton.get(), cancelButton.get()}) {
        button->LoadImages(m_skinFolder);
        confirmBar->addWidget(button);
    }
    wm->addChild(confirmBar.get());
    // The bar is built ahead of need and waits hidden for `ShowConfirmBar`.
    HideOperationToolBar();
}

// Builds once, with `tooltipBox` as the marker, and leaves the box hidden.
void CCompass::BuildTooltipBox()
{
    osgWidget::WindowManager* wm = m_windowManager.get();
    if (!wm || tooltipBox)
        return;
    tooltipBox = new osgWidget::Box("box_tooltip", osgWidget::Box::HORIZONTAL);
    tooltipLabel = MakeLabel("label_tooltip", 11, osg::Vec4(1.0f, 1.0f, 1.0f, 1.0f));
    tooltipLabel->setColor(0.0f, 0.0f, 0.0f, 0.0f);
    tooltipLabel->setAlignHorizontal(osgWidget::Widget::HA_CENTER);
    tooltipLabel->setAlignVertical(osgWidget::Widget::VA_CENTER);
    SetLabelText(tooltipLabel.get(), "welcome");
    tooltipLabel->setWidth(300.0f);
    tooltipBox->addWidget(tooltipLabel.get());
    wm->addChild(tooltipBox.get());
    tooltipBox->hide();
    // Must come after both members are set, since `SetTooltip` returns early otherwise. It
    // replaces the first text with an empty one and gives the box an origin, but does not show it.
    SetTooltip(500.0, 500.0, "");
}

// Reads `g_totalPrice` at the time of the call, so it has to be called again after the price
// changes. The text is rounded to one decimal: 1234.56 becomes "1234.6". Before `BuildToolBars`
// there is no label and the call does nothing.
void CCompass::UpdatePriceLabel()
{
    if (!priceLabel)
        return;
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(g_totalPrice));
    SetLabelText(priceLabel.get(), text);
}

// An unchanged text returns early, which saves a new layout. A hint given before the label exists
// is dropped and not remembered, so `BuildToolBars` still begins with its own text.
void CCompass::SetHintLabel(const std::string& hint)
{
    if (!tipLabel || hint == m_hintText)
        return;
    m_hintText = hint;
    SetLabelText(tipLabel.get(), hint);
    // The line is laid out again for the new text, using the window manager's current size.
    if (m_windowManager)
        LayOutHintLine(m_windowManager->getWidth(), m_windowManager->getHeight());
}

// Shows the selection bar near (x, y) in a view of W by H, with an extra button when the first
// selected object has a kind that uses one.
void CCompass::ShowOperationBar(double W, double H, float x, float y)
{
    if (!operationBox)
        return;
    // Both optional buttons are taken out first, so the one from the previous selection does not
    // linger and none is added twice.
    operationBox->removeWidget(selectionButtons[4].get());
    operationBox->removeWidget(selectionButtons[5].get());
    DWELLIX::SelectObject* select = DWELLIX::SelectObject::Instance();
    if (select && select->HasSelection()) {
        // Only the first selected object decides. Kinds 3, 4 and 5 bring the light switch, 7 and 8
        // the door and window button, and other kinds leave the four fixed buttons.
        const int kind = DWELLIX::GetSceneObjectKind(select->GetSelection().front().node.get());
        if (kind == 3 || kind == 4 || kind == 5)
            operationBox->addWidget(selectionButtons[5].get());
        else if (kind == 7 || kind == 8)
            operationBox->addWidget(selectionButtons[4].get());
    }
    // Limits x on the right only. With W = 1024, x = 1000 is cut to 944 and gives a left edge of
    // 954, while x = 300 gives 310.
    const double left = std::min(static_cast<double>(x), W - 80.0) + 10.0;
    // The bar sits 36 below y, but a y under 60 sends it to the opposite edge. With H = 768, y =
    // 400 gives 364 and y = 30 gives 768 - 60 - 36 = 672.
    const double bottom = (y < 60.0f ? H - 60.0 : static_cast<double>(y)) - 36.0;
    operationBox->setOrigin(left, bottom);
    operationBox->update();
    operationBox->show();
    // The number of buttons may have changed between four and five since the last showing, so the
    // box is fitted to its contents again.
    operationBox->resize();
}

void CCompass::HideOperationBar()
{
    if (operationBox)
        operationBox->hide();
}

// Places the confirm bar near (x, y) and gives it the focus. With W = 1024 and x = 1000 the left
// edge is 962 + 30 = 992, so the two 16-pixel buttons end exactly at 1024. With H = 768 and y =
// 760 the bottom is 738 - 46 = 692.
void CCompass::ShowConfirmBar(float W, float H, float x, float y)
{
    if (!confirmBar)
        return;
    const float left = std::min(x, W - 62.0f) + 30.0f;
    const float bottom = std::min(y, H - 30.0f) - 46.0f;
    confirmBar->setOrigin(left, bottom);
    confirmBar->update();
    confirmBar->show();
    if (m_windowManager)
        m_windowManager->setFocused(confirmBar.get());
}

// Hides the confirm bar only; the selection bar has its own `HideOperationBar`.
void CCompass::HideOperationToolBar()
{
    if (confirmBar)
        confirmBar->hide();
}

// Only flips the flag. A bar that is hidden now stays hidden until `ShowToolBarAgain`, and the
// flag is next looked at in `AutoHideToolBar`.
void CCompass::ToggleToolBarPinned()
{
    toolBarPinned = !toolBarPinned;
}

// Does nothing while the bar is pinned. Both boxes are required, so the tool bar is not hidden
// unless the strip can take its place.
void CCompass::AutoHideToolBar()
{
    if (toolBarPinned || !basicBox || !bottomHintBox)
        return;
    basicBox->hide();
    bottomHintBox->show();
}

// Does not look at the pin, so it brings the bar back in either state.
void CCompass::ShowToolBarAgain()
{
    if (basicBox)
        basicBox->show();
    if (bottomHintBox)
        bottomHintBox->hide();
}

// Showing needs a fresh position and layout, while hiding needs neither. Without a window manager
// the box is shown where it was last placed.
void CCompass::SetHidePageBoxVisible(bool visible)
{
    if (!closeBox)
        return;
    if (visible) {
        // The panel may have been hidden at the last layout: place the button now.
        if (m_windowManager)
            PlaceHidePageBox(m_windowManager->getHeight());
        // Shown after the last layout: its button is placed in it here, or it is not
        // drawn and takes no click.
        closeBox->update();
        closeBox->show();
        closeBox->resize();
    }
    else
        closeBox->hide();
}

// Changes text and position only, and leaves the box shown or hidden as it was. (x, y) becomes the
// box's origin as given, with no limit at the view's edges.
void CCompass::SetTooltip(double x, double y, const std::string& text)
{
    if (!tooltipBox || !tooltipLabel)
        return;
    SetLabelText(tooltipLabel.get(), text);
    tooltipBox->setOrigin(x, y);
    tooltipBox->update();
}

// Loads the pictures of the existing buttons from `folder` and skips those not built yet.
// `m_skinFolder` is not changed here, and the build methods read that one. A new button member has
// to be added to this list and to the one in `GetButton`.
void CCompass::ReloadButtonImages(const std::string& folder)
{
    for (auto& button : mainButtons)
        if (button)
            button->LoadImages(folder);
    for (auto& button : selectionButtons)
        if (button)
            button->LoadImages(folder);
    for (CWidgetButton* button :
         {storeRoomButton.get(), helpButton.get(), nakedHouseButton.get(),
          decoratedHouseButton.get(), totalPriceButton.get(), changeViewButton.get(),
          openPageButton.get(), bottomHintButton.get(), priceListButton.get(),
          hidePageButton.get(), confirmButton.get(), cancelButton.get()})
        if (button)
            button->LoadImages(folder);
    // The pictures have changed, so the windows are laid out again.
    if (m_windowManager)
        m_windowManager->resizeAllWindows();
}

// Compares `name` exactly with each button's `imageName` and returns the first match: main
// buttons, then selection buttons, then the single ones. Optional selection buttons are found even
// while they are outside the bar. The members keep ownership of the result, and null means that no
// built button has the name.
CWidgetButton* CCompass::GetButton(const std::string& name) const
{
    auto named = [&](const osg::ref_ptr<CWidgetButton>& button) {
        return button && button->GetRecord().imageName == name;
    };
    for (const auto& button : mainButtons)
        if (named(button))
            return button.get();
    for (const auto& button : selectionButtons)
        if (named(button))
            return button.get();
    for (const osg::ref_ptr<CWidgetButton>* button :
         {&storeRoomButton, &helpButton, &nakedHouseButton, &decoratedHouseButton,
          &totalPriceButton, &changeViewButton, &openPageButton, &bottomHintButton,
          &priceListButton, &hidePageButton, &confirmButton, &cancelButton})
        if (named(*button))
            return button->get();
    return nullptr;
}

} // namespace USERINTERFACE
