// The clickable containers of the in-view interface: tool-bar buttons and their usage
// records, and the menu bar whose pull-downs follow the pointer once one is open.
#include "hud/widgets/WidgetButton.h"
#include "hud/widgets/WidgetMenuBox.h"
#include "hud/widgets/WidgetPopUpMenu.h"

#include "hud/tests/unit/BoxTestSupport.h"

using namespace USERINTERFACE;

namespace {

using MenuTest = HudTest::Interface;

// The two mouse events follow different rules. A release runs onClick and logs only when
// regionCode is not 0, while an enter with an onEnter handler logs whatever the region is.
TEST_F(MenuTest, AButtonRecordsUsageOnlyWithARegionAndAlwaysOnEnter)
{
    int clicks = 0, enters = 0;
    CWidgetButton::Record record;
    record.imageName = "none";
    record.onClick = [&] { ++clicks; };
    osg::ref_ptr<CWidgetButton> button = new CWidgetButton(record);
    button->mouseRelease(0, 0, nullptr);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(frame.calls.empty()) << "region 0: no record on a click";

    button->regionCode = 3;
    button->typeCode = 7;
    button->mouseRelease(0, 0, nullptr);
    EXPECT_EQ(clicks, 2);
    button->onEnter = [&] { ++enters; };
    button->regionCode = 0;
    button->mouseEnter(0, 0, nullptr);
    EXPECT_EQ(enters, 1);
    // The three logged numbers are region, group and type. The group was never set and stays 0,
    // and type 7 is still in place when the enter logs with region 0.
    EXPECT_EQ(frame.calls, (std::vector<std::string>{"log 3 0 7", "log 0 0 7"}));
}

// A two-title bar for the test: the bar is a box of type 1, the pull-downs are boxes of type 0,
// and each title is given its own pull-down.
struct MenuBar {
    osg::ref_ptr<WidgetMenuBox> bar = new WidgetMenuBox("主菜单", 1, false);
    osg::ref_ptr<WidgetMenuBox> fileMenu = new WidgetMenuBox("file", 0, false);
    osg::ref_ptr<WidgetMenuBox> viewMenu = new WidgetMenuBox("view", 0, false);
    osg::ref_ptr<WidgetPopUpMenu> file, view;

    explicit MenuBar(osgWidget::WindowManager* wm)
    {
        fileMenu->AddItem(new WidgetMenuBase("new", "新建", true));
        viewMenu->AddItem(new WidgetMenuBase("plan", "平面", true));
        file = new WidgetPopUpMenu({"file", "文件", true, false, 0, fileMenu.get()});
        view = new WidgetPopUpMenu({"view", "视角", true, false, 0, viewMenu.get()});
        bar->AddItem(file.get());
        bar->AddItem(view.get());
        // Only the bar is added by hand. The pull-downs have to reach the window manager through
        // their titles.
        wm->addChild(bar.get());
    }
};

TEST_F(MenuTest, AnOpenPullDownFollowsThePointerAlongTheBar)
{
    MenuBar menus(compass->GetWindowManager());
    EXPECT_EQ(menus.bar->CountItems(), 2u);
    EXPECT_EQ(menus.bar->GetItem(1), menus.view.get());
    // An index one past the last item gives null, so callers can probe without checking the count
    // first.
    EXPECT_EQ(menus.bar->GetItem(2), nullptr);
    ASSERT_EQ(menus.fileMenu->getWindowManager(), compass->GetWindowManager())
        << "the pull-downs join the window manager with their titles";
    EXPECT_FALSE(menus.fileMenu->isVisible());

    // Without an open pull-down, hovering only highlights.
    menus.view->mouseEnter(0, 0, nullptr);
    EXPECT_FALSE(menus.viewMenu->isVisible());

    // The panel must count as shown, or the push would have nothing to hide and nothing to record.
    frame.sidePanelShown = true;
    menus.file->mousePush(0, 0, nullptr);
    EXPECT_TRUE(menus.fileMenu->isVisible());
    EXPECT_TRUE(menus.bar->IsOpen());
    EXPECT_TRUE(compass->menusHidSidePanel);
    EXPECT_EQ(frame.calls, std::vector<std::string>{"hide panel"});

    // No push is needed here: with one pull-down open, entering the other title closes the first
    // and opens its own.
    menus.view->mouseEnter(0, 0, nullptr);
    EXPECT_FALSE(menus.fileMenu->isVisible());
    EXPECT_TRUE(menus.viewMenu->isVisible());
    EXPECT_EQ(menus.bar->GetOpenItem(), menus.view.get());

    // CloseMenuBar works on the compass's own bar, so the test lends it this one and takes it back
    // at the end.
    compass->menuBar = menus.bar;
    compass->CloseMenuBar();
    EXPECT_FALSE(menus.viewMenu->isVisible());
    EXPECT_FALSE(menus.bar->IsOpen());
    compass->menuBar = nullptr;
}

TEST_F(MenuTest, AnItemWithoutASubmenuOnlyHidesTheContextMenus)
{
    osg::ref_ptr<WidgetMenuBox> context = new WidgetMenuBox("一般右键菜单", 0, false);
    compass->GetWindowManager()->addChild(context.get());
    compass->contextMenus[0] = context;
    osg::ref_ptr<WidgetPopUpMenu> item = new WidgetPopUpMenu({"x", "项", true, true, 0, nullptr});
    // The label is the text behind four blanks, followed by five blanks and the arrow.
    EXPECT_EQ(GetLabelText(item.get()), "    项     ＞");
    context->AddItem(item.get());
    EXPECT_TRUE(context->isVisible());
    item->mousePush(0, 0, nullptr);
    EXPECT_FALSE(context->isVisible());
    EXPECT_TRUE(frame.calls.empty()) << "the side panel is left alone";
    compass->contextMenus[0] = nullptr;
}

} // namespace
