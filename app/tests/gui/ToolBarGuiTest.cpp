// The tool bar, the confirm bar and the menu bar in the real frame, driven with pointer
// events at the widgets' places: a flat drawn with the wall and room buttons, undone and
// redone from the menu, the skin switched from the 外观 menu; the tools' cursors on the
// 3D view.
#include <algorithm>
#include <fstream>
#include <osg/ComputeBoundsVisitor>
#include <osg/Viewport>
#include <osgViewer/View>
#include "app/panels/DlgManufacture.h"
#include "platform/UserFolders.h"
#include <QImage>
#include <functional>
#include <memory>
#include <set>
#include <QWindow>
#include <QAbstractButton>
#include <QApplication>
#include <QScreen>

#include "app/frame/RenderBootstrap.h"
#include "app/tests/gui/FrameTestSupport.h"
#include "platform/tests/support/DialogDriver.h"
#include "hud/links/FrameCommands.h"
#include "hud/manager/MenuCommandTable.h"
#include "hud/widgets/WidgetButton.h"
#include "hud/widgets/WidgetCheckMenu.h"
#include "hud/widgets/WidgetPopUpMenu.h"
#include "platform/AppDir.h"
#include "platform/ModalUi.h"
#include "platform/Text.h"
#include "scene/records/DesignState.h"
#include "scene/records/DesignString.h"
#include "scene/view/SceneGraph.h"
#include "tools/framework/CursorManager.h"
#include "tools/framework/DesignOperation.h"
#include "tools/framework/DesignOperationManager.h"
#include "tools/rooms/DrawFloor.h"
#include "tools/walls/DrawWall.h"
#include "web/tests/support/TempFolder.h"

namespace {

using namespace FrameTest;
using USERINTERFACE::CCompass;

bool RadiositySettingOpen()
{
    return TestSupport::VisibleTopLevel("CRadiositySetting") != nullptr;
}

// Window centre of `widget` in its window; (-1, -1) when there is none.
osg::Vec2 CentreOfWidget(osgWidget::Widget* widget)
{
    osgWidget::Window* window = widget ? widget->getParent() : nullptr;
    if (!window || !window->isVisible())
        return osg::Vec2(-1, -1);
    const osgWidget::XYCoord origin = window->getAbsoluteOrigin();
    return osg::Vec2(origin.x() + widget->getX() + widget->getWidth() / 2,
                     origin.y() + widget->getY() + widget->getHeight() / 2);
}

// Menu entries are named like their labels; the built-in ones put a tab or several
// blanks before the shortcut.
std::string Collapsed(const std::string& name)
{
    std::string out;
    for (char c : name) {
        const bool blank = c == ' ' || c == '\t';
        if (blank && (out.empty() || out.back() == ' '))
            continue;
        out += blank ? ' ' : c;
    }
    return out;
}

osgWidget::Widget* EntryNamed(osgWidget::Window* menu, const std::string& name)
{
    if (!menu)
        return nullptr;
    for (auto& widget : menu->getObjects())
        if (widget.valid() && Collapsed(widget->getName()) == name)
            return widget.get();
    return nullptr;
}

class ToolBarGuiTest : public FrameFixture {
protected:
    // The skin and background a case chooses are written to user.cfg at exit: the next
    // cases find the settings as they were.
    void SetUp() override
    {
        settings = WebTest::ReadFile(SettingsFile());
        FrameFixture::SetUp();
    }
    void TearDown() override
    {
        FrameFixture::TearDown();
        if (settings.empty())
            std::filesystem::remove(SettingsFile());
        else
            WebTest::WriteFile(SettingsFile(), settings);
    }
    static std::filesystem::path SettingsFile()
    {
        return Platform::ToFsPath(Platform::UserConfigDir() + "user.cfg");
    }
    osg::Vec2 Button(const std::string& name)
    {
        return ReadOnRenderThread<osg::Vec2>(
            [name] { return CentreOfWidget(CCompass::Instance()->GetButton(name)); });
    }
    // The title `title` of the menu bar, or an entry named `entry` of its pull-down.
    osg::Vec2 Menu(const std::string& title, const std::string& entry = std::string())
    {
        return ReadOnRenderThread<osg::Vec2>([title, entry] {
            CCompass* compass = CCompass::Instance();
            if (!compass->menuBar)
                return osg::Vec2(-1, -1);
            osgWidget::Widget* item = compass->menuBar->getByName(title);
            if (entry.empty() || !item)
                return CentreOfWidget(item);
            auto* popUp = dynamic_cast<USERINTERFACE::WidgetPopUpMenu*>(item);
            osgWidget::Window* pullDown = popUp ? popUp->GetSubmenu() : nullptr;
            return CentreOfWidget(EntryNamed(pullDown, entry));
        });
    }
    void ClickAt(const osg::Vec2& at)
    {
        ASSERT_GT(at.x(), 0) << "the widget is not shown";
        Click(at.x(), at.y());
    }
    // Opens a pull-down and chooses an entry, once the menu bar shows its title (a load
    // just made may not have drawn it yet on a loaded machine).
    void ChooseFromMenu(const std::string& title, const std::string& entry)
    {
        osg::Vec2 bar;
        ASSERT_TRUE(WaitUntil([&] { return (bar = Menu(title)).x() > 0; }, 30s))
            << title << " is not on the menu bar";
        ClickAt(bar);
        osg::Vec2 at;
        ASSERT_TRUE(WaitUntil([&] { return (at = Menu(title, entry)).x() > 0; }, 30s))
            << title << " / " << entry;
        ClickAt(at);
    }
    std::string settings;

    static unsigned Count(osg::ref_ptr<osg::Group> RENDERENGINE::CSceneGraph::*group)
    {
        return ReadOnRenderThread<unsigned>(
            [group] { return (RENDERENGINE::CSceneGraph::Instance()->*group)->getNumChildren(); });
    }
    template <typename Tool>
    static bool IsCurrent()
    {
        return ReadOnRenderThread<bool>([] {
            return DWELLIX::DesignOperationManager::Instance()->GetCurrentOperation() ==
                   Tool::Instance();
        });
    }
    // The cursor the 3D view shows is the cursor set's slot `slot`.
    bool ViewShowsCursor(int slot)
    {
        CCursorManager* cursors = CCursorManager::Instance();
        const QCursor* wanted = cursors ? cursors->Get(slot) : nullptr;
        return wanted && frame->View()->cursor().pixmap().toImage() == wanted->pixmap().toImage();
    }
};

// The real shell answers the interface's calls: the menu bar is built from ui.cfg, the
// close button stands beside the shown side panel, a pull-down hides the side panel while
// it is open, and the skin chosen in the 外观 menu is the skin of the next start.
class ShellLinkGuiTest : public ToolBarGuiTest {
protected:
    void SetUp() override
    {
        menuFile = Platform::ToFsPath(Platform::AppDir() + "ui.cfg");
        std::ofstream(menuFile, std::ios::binary | std::ios::trunc)
            << "{\"info\": {\"title\": \"t\", \"about\": \"a\"}, \"menu\": [\n"
               " [{\"item\": \"look\", \"name\": \"样子\"}, {\"name\": \"\", \"type\": 1},\n"
               "  {\"name\": \"更换背景色\", \"type\": 0, \"msg\": 38}]]}\n";
        ToolBarGuiTest::SetUp();
    }
    void TearDown() override
    {
        ToolBarGuiTest::TearDown();
        std::filesystem::remove(menuFile);
    }
    std::filesystem::path menuFile;
};

TEST_F(ShellLinkGuiTest, MenusFromUiCfgTheSidePanelsPlaceAndASkinThatOutlivesTheRun)
{
    EXPECT_GT(Menu("样子").x(), 0) << "the menu bar of ui.cfg";
    EXPECT_LT(Menu("文件").x(), 0) << "not the built-in menus";

    CDlgManufacture* panel = frame->LoginPanel();
    ASSERT_TRUE(panel);
    panel->ShowPanel(true, false);
    ASSERT_TRUE(WaitUntil([&] { return panel->isVisible(); }, 30s));
    EXPECT_TRUE(WaitUntil(
        [&] {
            return ReadOnRenderThread<int>([] {
                       return int(CCompass::Instance()->closeBox->getX());
                   }) == panel->width();
        },
        30s))
        << "the close button beside the side panel, without another layout";

    ClickAt(Menu("样子"));
    EXPECT_TRUE(WaitUntil([&] { return !panel->isVisible(); }, 30s))
        << "hidden while the pull-down is open";
    ASSERT_TRUE(WaitUntil([&] { return Menu("样子", "清爽").x() > 0; }, 30s));
    Click(grab->Width() * 0.6f, grab->Height() * 0.5f); // a click beside the menus closes them
    EXPECT_TRUE(WaitUntil([&] { return panel->isVisible(); }, 30s))
        << "back once the pull-down is closed";
    ChooseFromMenu("样子", "清爽");
    EXPECT_TRUE(WaitUntil(
        [] { return ReadOnRenderThread<bool>([] { return CCompass::Instance()->GetSkinName() == "清爽"; }); },
        30s));

    // The next start comes up in the chosen skin.
    g_designModified = false;
    Platform::SendMessage(frame->GetSafeHwnd(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(Closed());
    frame = new CMainFrame;
    frame->show();
    ASSERT_TRUE(WaitUntil([] { return IsViewReady(); }));
    EXPECT_EQ(ReadOnRenderThread<std::string>([] { return CCompass::Instance()->GetSkinName(); }),
              "清爽");
}

TEST_F(ToolBarGuiTest, ThePhotoWalkThroughOfTheViewMenuOpensTheRadiositySettings)
{
    // The dialog comes up on this thread while the command waits on the render thread;
    // it is cancelled from inside its modal loop, once the screen behind it is taken.
    std::string title;
    QImage screen;
    TestSupport::DialogDriver<> cancelling(
        [] { return TestSupport::VisibleTopLevel("CRadiositySetting"); },
        [&](QWidget* window) {
            title = Platform::FromQString(window->windowTitle());
            screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            if (auto* cancel = window->findChild<QAbstractButton*>("2"))
                cancel->click();
        },
        20ms);
    osg::Vec2 bar, entry;
    ASSERT_TRUE(WaitUntil([&] { return (bar = Menu("视角")).x() > 0; }, 30s));
    ClickAt(bar);
    ASSERT_TRUE(WaitUntil([&] { return (entry = Menu("视角", "相片级漫游")).x() > 0; }, 30s));
    ASSERT_TRUE(grab->Take());
    // The open pull-down's look around its entry, a row of pixels across it.
    const int y = int(entry.y());
    std::vector<Rgb> pullDown;
    for (int dx = -30; dx <= 30; dx += 3)
        pullDown.push_back(grab->At(int(entry.x()) + dx, y));
    ClickAt(entry);
    ASSERT_TRUE(WaitUntil([&] { return cancelling.Driven(); }, 60s));
    EXPECT_EQ(title, "Lumasolv参数设置");
    // Behind the open dialog the view was drawn once more without the pull-down.
    int same = 0;
    for (std::size_t i = 0; i < pullDown.size(); ++i) {
        const QPoint at = frame->View()->mapToGlobal(
            QPoint(int(entry.x()) - 30 + 3 * int(i), frame->View()->height() - 1 - y));
        const QColor shown = screen.pixelColor(at);
        same += bool(Near(pullDown[i], Rgb{shown.red(), shown.green(), shown.blue()}));
    }
    EXPECT_LT(same, int(pullDown.size()) / 2) << "the pull-down stays painted behind the dialog";
    EXPECT_TRUE(WaitUntil([] { return !RadiositySettingOpen(); }, 30s));
    EXPECT_FALSE(GetLightMapFlag());
    EXPECT_TRUE(grab->Take()) << "the view draws again";
}

TEST_F(ToolBarGuiTest, AFlatIsDrawnFromTheToolBarUndoneFromTheMenuAndTheSkinSwitches)
{
    ASSERT_TRUE(grab->Take());
    const osg::Vec2 wallButton = Button("drawWall");
    ASSERT_GT(wallButton.x(), 0);
    const Rgb faceBefore = grab->At(int(wallButton.x()), int(wallButton.y()));
    EXPECT_FALSE(Near(faceBefore, grab->At(5, 5))) << "the tool bar is drawn over the view";

    ClickAt(wallButton);
    ASSERT_TRUE(WaitUntil([] { return IsCurrent<DWELLIX::CDrawWall>(); }, 30s));
    EXPECT_TRUE(WaitUntil([&] { return ViewShowsCursor(DWELLIX::kCursorDrawWall); }, 30s))
        << "the wall tool's cursor on the 3D view";

    // Four walls around a rectangle in the middle of the plan view, closed at the start.
    const float w = float(grab->Width()), h = float(grab->Height());
    const float left = w * 0.3f, right = w * 0.65f, bottom = h * 0.35f, top = h * 0.7f;
    for (auto [x, y] : {std::pair{left, top}, {right, top}, {right, bottom}, {left, bottom}, {left, top}})
        Click(x, y);
    ASSERT_TRUE(WaitUntil([] { return Count(&RENDERENGINE::CSceneGraph::wallGroup) == 4; }, 30s));
    ClickAt(Button("confirm")); // the confirm bar beside the last click
    EXPECT_TRUE(WaitUntil([this] { return Button("confirm").x() < 0; }, 30s))
        << "the confirm bar goes with the confirmation";

    {
        Platform::ScriptedModalAnswers answers({{Platform::IDOK, "客厅"}});
        ClickAt(Button("drawRoom"));
        ASSERT_TRUE(WaitUntil([] { return IsCurrent<DWELLIX::CDrawFloor>(); }, 30s));
        Click((left + right) / 2, (bottom + top) / 2);
        ASSERT_TRUE(WaitUntil([] { return Count(&RENDERENGINE::CSceneGraph::floorGroup) == 1; }, 30s));
    }
    ASSERT_TRUE(grab->Take());
    grab->Save("toolbar-flat");
    const Rgb wall = grab->At(int(left), int((bottom + top) / 2));
    const Rgb floor = grab->At(int((left + right) / 2), int(bottom + (top - bottom) * 0.2f));
    EXPECT_FALSE(Near(wall, grab->At(5, 5))) << "a wall is drawn";
    EXPECT_FALSE(Near(floor, grab->At(5, 5))) << "the room's floor is drawn";

    ChooseFromMenu("物品", "撤消 Ctrl+Z");
    EXPECT_TRUE(WaitUntil([] { return Count(&RENDERENGINE::CSceneGraph::floorGroup) == 0; }, 30s));
    ChooseFromMenu("物品", "恢复 Ctrl+Y");
    EXPECT_TRUE(WaitUntil([] { return Count(&RENDERENGINE::CSceneGraph::floorGroup) == 1; }, 30s));

    // The light skin: other button pictures and its theme's grey background.
    ChooseFromMenu("外观", "清爽");
    ASSERT_TRUE(grab->Take());
    grab->Save("toolbar-light-skin");
    EXPECT_FALSE(Near(grab->At(int(wallButton.x()), int(wallButton.y())), faceBefore));
    EXPECT_TRUE(Near(grab->At(5, 5), {217, 217, 217})) << "the skin's background";
}

// 正交俯视 shows the whole flat in the part of the view the user sees: beside the side
// panel when that is open (also when the menu's pull-down hid it for a moment), between
// the menu bar and the tool bar, left of the right-hand buttons, and filling that part on
// one axis.
TEST_F(ToolBarGuiTest, TheTopViewFitsTheFlatIntoThePartOfTheViewNotCovered)
{
    auto viewMode = [] {
        return ReadOnRenderThread<int>(
            [] { return RENDERENGINE::CSceneRenderer::Instance()->GetViewMode(); });
    };
    ASSERT_TRUE(LoadSampleDesign("modelroom", 1, [] { return Floors() == 2; }));
    CDlgManufacture* panel = frame->LoginPanel();
    ASSERT_TRUE(panel);
    const struct {
        const char* name;
        bool panelOpen, fromMenu;
    } cases[] = {
        {"from the menu, the side panel open", true, true},
        {"the frame command, the side panel open", true, false},
        {"from the menu, the side panel closed", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(RunFrameCommandOnRenderThread(c.panelOpen ? "ShowFurniturePanel" : "HideFurniturePanel"));
        ASSERT_TRUE(WaitUntil([&] { return panel->isVisible() == c.panelOpen; }, 30s));
        ASSERT_TRUE(RunFrameCommandOnRenderThread("ShowDesignView"));
        if (c.fromMenu)
            ChooseFromMenu("视角", "正交俯视");
        else
            ASSERT_TRUE(RunFrameCommandOnRenderThread("ShowPlanView"));
        ASSERT_TRUE(
            WaitUntil([&] { return viewMode() == 2 && panel->isVisible() == c.panelOpen; }, 30s));
        ASSERT_TRUE(grab->Take());
        grab->Save(c.panelOpen ? "top-view-beside-panel" : "top-view-whole");

        // The uncovered part, in window pixels from the bottom left.
        const QWidget* view = frame->centralWidget();
        const int viewLeft = view->mapToGlobal(QPoint(0, 0)).x();
        const double left = c.panelOpen ? panel->frameGeometry().right() + 1 - viewLeft : 0.0;
        ASSERT_TRUE(!c.panelOpen || left > 300) << "the panel lies over the view";
        struct Part {
            double bottom, top, right;
        };
        // Above the tool bar, below the menu bar, left of the column of the view switch,
        // the price list and the price.
        const Part part = ReadOnRenderThread<Part>([] {
            USERINTERFACE::CCompass* compass = USERINTERFACE::CCompass::Instance();
            const osg::Viewport* viewport = RENDERENGINE::CSceneRenderer::Instance()
                                                ->GetViewLink()
                                                .GetView(0)
                                                ->getCamera()
                                                ->getViewport();
            return Part{compass->basicBox->getY() + compass->basicBox->getHeight(),
                        viewport->height() - compass->GetMenuBarHeight(),
                        std::min({compass->viewBox->getX(), compass->listBox->getX(),
                                  compass->rectangleBox->getX()})};
        });
        // Where the corners of the walls' box are drawn.
        const osg::BoundingBox walls = ReadOnRenderThread<osg::BoundingBox>([] {
            osg::ComputeBoundsVisitor bounds;
            RENDERENGINE::CSceneGraph::Instance()->wallGroup->accept(bounds);
            return bounds.getBoundingBox();
        });
        ASSERT_TRUE(walls.valid());
        const osg::Matrixd toWindow = ReadOnRenderThread<osg::Matrixd>(MainViewToWindow);
        osg::BoundingBox drawn;
        for (unsigned i = 0; i < 8; ++i)
            drawn.expandBy(walls.corner(i) * toWindow);
        EXPECT_GE(drawn.xMin(), left);
        EXPECT_LE(drawn.xMax(), part.right);
        EXPECT_GE(drawn.yMin(), part.bottom);
        EXPECT_LE(drawn.yMax(), part.top);
        // Not lost in it either: the flat spans nine tenths of the part on one axis.
        const double seenWidth = part.right - left, seenHeight = part.top - part.bottom;
        EXPECT_TRUE(drawn.xMax() - drawn.xMin() >= 0.9 * seenWidth ||
                    drawn.yMax() - drawn.yMin() >= 0.9 * seenHeight)
            << drawn.xMin() << ".." << drawn.xMax() << " x " << drawn.yMin() << ".."
            << drawn.yMax();
    }
}

// The 视角 menu's check mark names the view that is shown, whichever way the view
// changed: its own entries, the tool bar's button, Ctrl+Q, a design load.
TEST_F(ToolBarGuiTest, TheViewMenusCheckMarkNamesTheViewShown)
{
    const std::string design = SampleDesign("modelroom", 1);
    ASSERT_FALSE(design.empty());
    auto load = [design] {
        ASSERT_TRUE(OnRenderThread([design] {
            SetDesignString(design);
            ExecuteLoadDesign();
        }));
    };
    load();
    ASSERT_TRUE(WaitUntil([] { return Count(&RENDERENGINE::CSceneGraph::floorGroup) == 2; }, 30s));
    auto ctrlQ = [this] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier, QString(QChar(17)));
        QCoreApplication::sendEvent(frame->View(), &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Q, Qt::ControlModifier, QString(QChar(17)));
        QCoreApplication::sendEvent(frame->View(), &release);
    };
    struct Step {
        const char* name;
        std::function<void()> act;
        int mode;
    };
    const Step steps[] = {
        {"正交俯视 from the menu", [&] { ChooseFromMenu("视角", "正交俯视"); }, 2},
        {"a design load", load, 0},
        {"室内漫游 from the menu", [&] { ChooseFromMenu("视角", "室内漫游"); }, 1},
        {"Ctrl+Q", ctrlQ, 2},
        {"the tool bar's 切换视角", [&] { ClickAt(Button("changeView")); }, 0},
        {"Ctrl+Q again", ctrlQ, 1},
        {"a load in the walk-through", load, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        ASSERT_TRUE(WaitUntil(
            [&] {
                return ReadOnRenderThread<int>([] {
                           return RENDERENGINE::CSceneRenderer::Instance()->GetViewMode();
                       }) == step.mode;
            },
            30s));
        // One mark, on the entry of the view shown (the items are numbered by view mode).
        const std::string marks = ReadOnRenderThread<std::string>([] {
            std::string text;
            for (auto& item : CCompass::Instance()->viewItems)
                text += !item ? '-' : item->IsChecked() ? 'x' : 'o';
            return text;
        });
        std::string wanted = "ooo";
        wanted[step.mode] = 'x';
        EXPECT_EQ(marks, wanted);
    }
}

// While a co-design partner holds the design right, the wall button leaves the tool off
// and the hint line says why.
TEST_F(ToolBarGuiTest, WithoutTheDesignRightTheWallButtonSaysWhy)
{
    SetDesignRight(false);
    const osg::Vec2 wallButton = Button("drawWall");
    ClickAt(wallButton);
    EXPECT_TRUE(WaitUntil(
        [] {
            Platform::CriticalSectionLock lock(HintLock);
            return HintText == "您现在没有设计权，不能修改户型";
        },
        30s));
    EXPECT_FALSE(IsCurrent<DWELLIX::CDrawWall>());
    SetDesignRight(true);
    ClickAt(wallButton);
    EXPECT_TRUE(WaitUntil([] { return IsCurrent<DWELLIX::CDrawWall>(); }, 30s));
}

} // namespace

namespace {

// The frame registers a command for every slot of the menu command table and every
// button.
TEST_F(ToolBarGuiTest, TheMenuTableAndTheButtonsReachRegisteredFrameCommands)
{
    std::set<std::string> names;
    for (int i = 0; i < USERINTERFACE::kMenuCommandSlots; ++i)
        if (const char* command = USERINTERFACE::MenuCommandAt(i).command)
            names.insert(command);
    EXPECT_EQ(names.size(), 37u) << "38 slots, two of them the same command";
    for (const char* command :
         {"ToggleToolBarHold", "OnToolBarButtonLeave", "OnBottomHintEnter", "EmbedDoorWindow",
          "ConfirmOperation", "CancelOperation", "ShowWallLengthBox", "ShowWallWidthBox",
          "ToggleAutoAlign", "ShowCutRectBox", "ShowFloorPlanPanel", "ShowSampleRoomPanel",
          "ShowFurniturePanel", "HideFurniturePanel", "ToggleSelectedLights"})
        names.insert(command);
    for (const std::string& name : names)
        EXPECT_TRUE(USERINTERFACE::HasFrameCommand(name)) << name;
}

} // namespace
