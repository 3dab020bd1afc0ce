// The in-view menus: the menu bar built from ui.cfg's "menu" or the built-in menus, the
// entries' commands and usage codes, the check entries, the context menus, and the skin
// entries of the 外观 menu with the skin they apply.
#include <gtest/gtest.h>

#include <QWindow>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <json/reader.h>
#include <memory>
#include <set>
#include <unistd.h>

#include "hud/links/FrameCommands.h"
#include "hud/manager/CompassSkins.h"
#include "hud/manager/MenuCommandTable.h"
#include "hud/widgets/InterfaceFontConfig.h"
#include "hud/widgets/WidgetCheckMenu.h"
#include "hud/widgets/WidgetLookMenu.h"
#include "hud/widgets/WidgetMenuBox.h"
#include "hud/widgets/WidgetPopUpMenu.h"
#include "hud/widgets/WidgetSepMenu.h"
#include "hud/widgets/WidgetSubMenu.h"
#include "platform/AppDir.h"
#include "platform/Folders.h"
#include "platform/GLSurface.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "scene/links/ShellMessages.h"
#include "scene/tests/unit/OffscreenQt.h"
#include "scene/view/BackgroundColor.h"
#include "scene/view/LightMapManager.h"
#include "scene/view/SceneGraph.h"
#include "scene/view/SceneRenderer.h"
#include "tools/framework/CursorManager.h"
#include "tools/framework/DesignOperation.h"
#include "tools/walls/DrawWall.h"

#include "hud/tests/unit/BoxTestSupport.h"

using namespace USERINTERFACE;
namespace fs = std::filesystem;

namespace {

// The shell as the menus see it: a ui.cfg menu when one is given, a stored skin, and a
// record of the usage records, side-panel changes and skin names in order.
struct MenuFrame : HudTest::RecordingFrame {
    // Returning false leaves the output untouched and makes the menus fall back to the built-in
    // set.
    bool LoadMenuDescription(Json::Value& out) override
    {
        if (!hasMenu)
            return false;
        out = menu;
        return true;
    }
    // An empty stored name stands for a user without settings. The colour argument is never
    // written, so a test can't rely on a stored colour.
    bool LoadUserSettings(std::string& skin, osg::Vec4&) override
    {
        if (storedSkin.empty())
            return false;
        skin = storedSkin;
        return true;
    }
    // The skin change goes into the same list as the usage records, which lets a test check the
    // order of the two.
    void SetUserSkinName(const std::string& skin) override { calls.push_back("skin " + skin); }

    bool hasMenu = false;
    Json::Value menu;
    std::string storedSkin;
};

// A parse error is reported with EXPECT because ASSERT can't be used in a function that returns a
// value. The test then goes on with whatever was parsed.
Json::Value ParseJson(const std::string& text)
{
    Json::Value value;
    Json::Reader reader;
    EXPECT_TRUE(reader.parse(text, value)) << reader.getFormattedErrorMessages();
    return value;
}

// A label without its padding and check mark.
std::string Bare(const std::string& label)
{
    // Worked example: " √ 灯光    " loses its leading blank, then the mark and the blank behind it,
    // then the four trailing blanks, and "灯光" is left.
    std::string text = label;
    const std::string check = "√";
    const auto first = text.find_first_not_of(' ');
    // A label of blanks alone has no first character to keep, so the whole text is erased and the
    // steps below work on an empty string.
    text.erase(0, first == std::string::npos ? text.size() : first);
    // Positions count bytes, and the mark takes three in UTF-8, so the search for the next
    // character starts behind all of them. If only blanks follow, the search finds nothing and the
    // erase takes everything.
    if (text.compare(0, check.size(), check) == 0)
        text.erase(0, text.find_first_not_of(' ', check.size()));
    // When nothing but blanks is left, the search gives npos and adding 1 wraps to 0, so the erase
    // empties the text instead of failing.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// The text begins with a blank so that it can be appended to a label: region 1, group 3, type 7
// give " (1 3 7)".
std::string Codes(int region, int group, int type)
{
    return " (" + std::to_string(region) + " " + std::to_string(group) + " " +
           std::to_string(type) + ")";
}

// One entry as the tests compare it: "--" for a separator, else the bare label with the
// usage codes the entry writes, or "(no command)".
std::string Describe(WidgetMenuBase* item)
{
    // Separators are sorted out first because they have no label or codes worth comparing.
    if (dynamic_cast<WidgetSepMenu*>(item))
        return "--";
    const std::string label = Bare(GetLabelText(item));
    if (auto* look = dynamic_cast<WidgetLookMenu*>(item))
        return label + Codes(look->regionCode, look->groupCode, look->typeCode);
    // An entry without a command is shown without its codes, since it writes no usage record.
    if (auto* entry = dynamic_cast<WidgetSubMenu*>(item))
        return entry->HasCommand()
                   ? label + Codes(entry->regionCode, entry->groupCode, entry->typeCode)
                   : label + " (no command)";
    // An item of an unexpected kind gets a text no expected list contains, so it shows up as a
    // difference rather than being dropped.
    return label + " (?)";
}

// The items of a box as they stand on screen: top to bottom for a vertical box, left to
// right for the menu bar.
std::vector<WidgetMenuBase*> OnScreen(WidgetMenuBox* box)
{
    // The order inside the box need not be the order on screen, so the items are sorted by
    // position. Items at the same position keep their order in the box.
    std::vector<WidgetMenuBase*> items;
    for (unsigned int i = 0; i < box->CountItems(); ++i)
        items.push_back(box->GetItem(i));
    // Type 1 is the bar, sorted by rising x. In the other boxes y grows upwards, so the top entry
    // has the largest y and comes first.
    if (box->GetBoxType() == 1)
        std::stable_sort(items.begin(), items.end(),
                         [](auto* a, auto* b) { return a->getX() < b->getX(); });
    else
        std::stable_sort(items.begin(), items.end(),
                         [](auto* a, auto* b) { return a->getY() > b->getY(); });
    return items;
}

// The usage record an entry writes, as the recording shell shows it.
std::string LogOf(const WidgetSubMenu* entry)
{
    // Built from the entry's own codes, so a test using it checks that a record was written, not
    // which codes are right.
    return "log " + std::to_string(entry->regionCode) + " " + std::to_string(entry->groupCode) +
           " " + std::to_string(entry->typeCode);
}

std::vector<std::string> Describe(WidgetMenuBox* box)
{
    std::vector<std::string> shown;
    for (WidgetMenuBase* item : OnScreen(box))
        shown.push_back(Describe(item));
    return shown;
}

// Each test gets its own skins folder and a recording shell. The tests set the menu, stored skin
// and skin folders first and then call Build, because the menus are made from what is there at
// that moment.
class MenusTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs running side by side apart, and the counter does the
        // same for tests within one process. The path ends in a slash because skin names are
        // appended to it directly.
        static std::atomic<int> counter{0};
        skins = Platform::FromFsPath(testing::TempDir()) + "皮肤" + std::to_string(::getpid()) +
                "_" + std::to_string(counter++) + "/";
        // A process id can be reused, so a folder left by an earlier run is removed before the new
        // one is made.
        fs::remove_all(Platform::ToFsPath(skins));
        ASSERT_TRUE(fs::create_directories(Platform::ToFsPath(skins)));
        SetSkinsFolder(skins);
        RegisterFrameLink(&frame);
    }
    void TearDown() override
    {
        // The interface goes first, while the shell link and the commands it may call still exist.
        compass = nullptr;
        // The recorded commands hold a pointer to this fixture and must not outlive it.
        ClearFrameCommands();
        RegisterFrameLink(nullptr);
        SetSkinsFolder("");
        fs::remove_all(Platform::ToFsPath(skins));
    }

    // The interface with its menus, as the start-up builds them.
    void Build()
    {
        // The steps depend on each other: the interface has to exist and know its size before the
        // menus are built. A test that builds twice releases the first compass beforehand.
        compass = new CCompass;
        compass->CreateInterface(nullptr);
        compass->SetProjectionSize(1024, 768);
        compass->BuildMenus();
        // A failed ASSERT leaves only this helper, and the calling test goes on.
        ASSERT_NE(compass->menuBar, nullptr);
    }
    // A null theme makes a skin folder without a theme.cfg, which is different from one with an
    // unusable file.
    void AddSkin(const std::string& name, const char* theme = nullptr)
    {
        ASSERT_TRUE(fs::create_directories(Platform::ToFsPath(skins + name)));
        if (theme)
            std::ofstream(Platform::ToFsPath(skins + name + "/theme.cfg"), std::ios::binary)
                << theme;
    }
    // The skin folders in the file system's order.
    std::vector<std::string> SkinOrder() const
    {
        // Folder order is up to the file system, so expected lists are built from this result
        // instead of from the order in which the skins were added.
        std::vector<std::string> names;
        Platform::ForEachSubFolder(skins, names);
        return names;
    }
    // Titles are found by widget name, not by label, because the built-in labels carry two leading
    // blanks and those from ui.cfg carry none.
    WidgetPopUpMenu* Title(const std::string& name) const
    {
        for (WidgetMenuBase* item : OnScreen(compass->menuBar.get()))
            if (item->getName() == name)
                return dynamic_cast<WidgetPopUpMenu*>(item);
        return nullptr;
    }
    // An unknown title gives null, and Entry accepts a null box, so the two can be nested and the
    // result checked once.
    WidgetMenuBox* PullDown(const std::string& title) const
    {
        WidgetPopUpMenu* item = Title(title);
        return item ? item->GetSubmenu() : nullptr;
    }
    std::vector<std::string> Titles() const
    {
        // Name and label are joined as "文件|  文件", which keeps the padding visible in the
        // comparison.
        std::vector<std::string> titles;
        for (WidgetMenuBase* item : OnScreen(compass->menuBar.get()))
            titles.push_back(item->getName() + "|" + GetLabelText(item));
        return titles;
    }
    // The entry of `box` whose bare label is `label`.
    template <typename Item = WidgetSubMenu>
    Item* Entry(WidgetMenuBox* box, const std::string& label) const
    {
        // The first match from the top decides. If it is of another type than asked for, the
        // result is null and the search doesn't go on to a later entry with the same label.
        if (box)
            for (WidgetMenuBase* item : OnScreen(box))
                if (Bare(GetLabelText(item)) == label)
                    return dynamic_cast<Item*>(item);
        return nullptr;
    }
    // Every command name in `names` runs into `ran`.
    void RecordCommands(const std::vector<std::string>& names)
    {
        // The name is captured by value, since the command runs long after the loop variable is
        // gone.
        for (const std::string& name : names)
            SetFrameCommand(name, [this, name] {
                ran.push_back(name);
                // The number of calls at this moment shows whether the usage record was written
                // before or after the command.
                recordsWhenRun.push_back(frame.calls.size());
            });
    }

    MenuFrame frame;
    std::string skins;
    std::vector<std::string> ran;
    std::vector<std::size_t> recordsWhenRun; // usage records written when each command ran
    osg::ref_ptr<CCompass> compass;
};

// --- The built-in menus ---

TEST_F(MenusTest, BuiltInMenusStandInTheirOrderWithTheirUsageCodes)
{
    Build();
    EXPECT_EQ(Titles(), (std::vector<std::string>{"文件|  文件", "物品|  物品", "户型|  户型",
                                                  "视角|  视角", "外观|  外观", "用户|  用户",
                                                  "图纸|  图纸", "帮助|  帮助"}));
    struct Case {
        const char* title;
        std::vector<std::string> entries; // top to bottom
    };
    // The second code is the position of the pull-down on the bar, from 1 to 8. The third is not a
    // running count: 户型 goes from 2 to 4, and 更换背景色 has 4 although no entry with a command stands
    // above it.
    const Case cases[] = {
        {"文件",
         {"新建 Ctrl+N (1 1 1)", "打开 Ctrl+O (1 1 2)", "保存 Ctrl+S (1 1 3)", "另存为 (1 1 4)",
          "--", "导入habi文件 (1 1 5)", "导出habi文件 (1 1 6)", "导入户型图 (1 1 7)",
          "导出效果图 (1 1 8)", "--", "关闭 (1 1 9)"}},
        {"物品",
         {"撤消 Ctrl+Z (1 2 1)", "恢复 Ctrl+Y (1 2 2)", "复制 Ctrl+C (1 2 3)",
          "旋转 Ctrl+R (1 2 4)", "删除 Delete (1 2 5)", "信息 Ctrl+I (1 2 6)"}},
        {"户型",
         {"回到上次户型 (1 3 1)", "建墙 (1 3 2)", "建房 (1 3 4)", "分割 (1 3 5)", "挖空 (1 3 6)",
          "灯光 (1 3 7)", "价格清单 (1 3 8)", "户型设置 (1 3 9)"}},
        {"视角",
         {"切换视角 Ctrl+Q (1 4 1)", "正交俯视 (1 4 2)", "室内漫游 (1 4 3)", "室外设计 (1 4 4)",
          "相片级漫游 (1 4 5)"}},
        {"外观", {"--", "更换背景色 (1 5 4)"}}, // no skin folders here
        {"用户", {"注册 (1 6 1)", "登录/退出 (1 6 2)", "我的库房 (1 6 3)"}},
        {"图纸", {"导出地面图 (1 7 1)", "导出平面图 (1 7 2)", "导出灯位图 (1 7 3)"}},
        {"帮助", {"帮助中心 (1 8 1)", "版本更新 (1 8 2)", "关于Habiro (1 8 3)"}},
    };
    for (const Case& c : cases) {
        WidgetMenuBox* box = PullDown(c.title);
        ASSERT_NE(box, nullptr) << c.title;
        EXPECT_EQ(box->getName(), c.title);
        EXPECT_EQ(Describe(box), c.entries) << c.title;
    }

    // Separators are white lines of one pixel between the grey entries of 20.
    for (WidgetMenuBase* item : OnScreen(PullDown("文件"))) {
        const bool separator = dynamic_cast<WidgetSepMenu*>(item) != nullptr;
        EXPECT_EQ(item->getHeight(), separator ? 1.0f : 20.0f) << Describe(item);
        EXPECT_EQ(item->getColor(), separator ? osg::Vec4(1, 1, 1, 1)
                                              : osg::Vec4(0.768627f, 0.768627f, 0.768627f, 1));
    }
    // Widget names are the labels but for five with a tab or four blanks.
    const std::pair<const char*, const char*> names[] = {
        {"新建 Ctrl+N", "新建\tCtrl+N"},   {"打开 Ctrl+O", "打开    Ctrl+O"},
        {"保存 Ctrl+S", "保存    Ctrl+S"}, {"另存为", "另存为"},
        {"撤消 Ctrl+Z", "撤消\tCtrl+Z"},   {"恢复 Ctrl+Y", "恢复\tCtrl+Y"},
        {"复制 Ctrl+C", "复制 Ctrl+C"},
    };
    // The label is looked up in 文件 first and then in 物品, as the list mixes entries of both.
    for (const auto& [label, name] : names) {
        WidgetSubMenu* entry = Entry(PullDown("文件"), label);
        if (!entry)
            entry = Entry(PullDown("物品"), label);
        ASSERT_NE(entry, nullptr) << label;
        EXPECT_EQ(entry->getName(), name);
        // Whatever separates text and shortcut in the name, the label has a single blank there and
        // four blanks on either side.
        EXPECT_EQ(GetLabelText(entry), std::string("    ") + label + "    ");
    }

    // The view items follow the view modes; the design view is checked at the start.
    const char* const views[] = {"室外设计", "室内漫游", "正交俯视"};
    // The indexes run against the screen order: 正交俯视 stands highest of the three and is item 2,
    // 室外设计 stands lowest and is item 0.
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(compass->viewItems[i], nullptr);
        EXPECT_EQ(compass->viewItems[i]->GetBareText(), views[i]);
        EXPECT_EQ(compass->viewItems[i]->IsChecked(), i == 0);
    }
    // The mark with its two blanks takes the place of the four leading blanks, so code that
    // compares labels has to expect either beginning.
    EXPECT_EQ(GetLabelText(compass->viewItems[0].get()), " √ 室外设计    ");
    EXPECT_EQ(GetLabelText(compass->viewItems[1].get()), "    室内漫游    ");
}

TEST_F(MenusTest, UnusableMenuDescriptionsGiveTheBuiltInMenus)
{
    struct Case {
        const char* name;
        bool loads;
        const char* menu;
    } cases[] = {
        {"no ui.cfg", false, "[]"},
        {"a \"menu\" that is no array", true, R"({"file": []})"},
    };
    // In the first case the load itself fails and the given text is never read. In the second the
    // load succeeds, but the value is an object and can't be walked as a list of menus.
    for (const Case& c : cases) {
        frame.hasMenu = c.loads;
        frame.menu = ParseJson(c.menu);
        Build();
        EXPECT_EQ(compass->menuBar->CountItems(), 8u) << c.name;
        EXPECT_NE(PullDown("帮助"), nullptr) << c.name;
        // The old interface is let go before the next round builds another.
        compass = nullptr;
    }
}

// Each command slot of the table is reached by the built-in entry with its label, which
// writes its usage record before the command runs.
TEST_F(MenusTest, EveryCommandOfTheTableRunsFromItsBuiltInEntry)
{
    Build();
    // Slots without a command are passed over here and in the loop below, so gaps in the table are
    // allowed.
    std::vector<std::string> commands;
    for (int i = 0; i < kMenuCommandSlots; ++i)
        if (MenuCommandAt(i).command)
            commands.push_back(MenuCommandAt(i).command);
    RecordCommands(commands);
    int reached = 0;
    for (int i = 0; i < kMenuCommandSlots; ++i) {
        const MenuCommandSlot slot = MenuCommandAt(i);
        if (!slot.command)
            continue;
        // The pull-downs are searched from left to right and the first entry with the slot's label
        // is taken, so two entries sharing a label would hide the second.
        WidgetSubMenu* entry = nullptr;
        for (WidgetMenuBase* title : OnScreen(compass->menuBar.get()))
            if (!entry)
                entry = Entry(static_cast<WidgetPopUpMenu*>(title)->GetSubmenu(), slot.label);
        ASSERT_NE(entry, nullptr) << "slot " << i << " " << slot.label;
        // All three lists are emptied for each slot, so the comparisons below see just this one
        // release.
        ran.clear();
        recordsWhenRun.clear();
        frame.calls.clear();
        entry->mouseRelease(0, 0, nullptr);
        EXPECT_EQ(ran, std::vector<std::string>{slot.command}) << "slot " << i;
        EXPECT_EQ(frame.calls, std::vector<std::string>{LogOf(entry)}) << "slot " << i;
        // The list of calls was empty before the release, so a 1 means the record was already
        // there when the command ran. A 0 would mean the command came first.
        EXPECT_EQ(recordsWhenRun, std::vector<std::size_t>{1}) << "the record comes first";
        ++reached;
    }
    // The count keeps the loop from passing on an empty table. It matches the built-in entries
    // other than separators: 9 + 6 + 8 + 5 + 1 + 3 + 3 + 3 = 38.
    EXPECT_EQ(reached, 38);
}

// --- Menus from ui.cfg ---

// What each pull-down does, top to bottom: "--", or the entry's bare label, whether it
// is a check entry and the frame command its release runs.
std::vector<std::string> Behaviour(CCompass& compass, std::vector<std::string>& ran)
{
    // Usage codes are left out for ordinary entries, because they may differ between the two
    // sources of menus while the commands must agree.
    std::vector<std::string> shown;
    for (WidgetMenuBase* title : OnScreen(compass.menuBar.get())) {
        shown.push_back("[" + title->getName() + "]");
        for (WidgetMenuBase* item : OnScreen(static_cast<WidgetPopUpMenu*>(title)->GetSubmenu())) {
            // Skin entries are described but not released, since a release would change the skin
            // in use halfway through the listing.
            if (dynamic_cast<WidgetSepMenu*>(item) || dynamic_cast<WidgetLookMenu*>(item)) {
                shown.push_back(Describe(item));
                continue;
            }
            // Emptied before each release so that a line names its own commands only. An entry
            // that runs nothing gets no arrow, and one that runs two gets two.
            ran.clear();
            item->mouseRelease(0, 0, nullptr);
            std::string line = Bare(GetLabelText(item));
            if (dynamic_cast<WidgetCheckMenu*>(item))
                line += " (check)";
            for (const std::string& command : ran)
                line += " -> " + command;
            shown.push_back(line);
        }
    }
    return shown;
}

TEST_F(MenusTest, TheShippedUiCfgGivesTheBuiltInMenus)
{
    std::ifstream file(Platform::ToFsPath(Platform::AppDir() + "../AppDir/ui.cfg"),
                       std::ios::binary);
    ASSERT_TRUE(file.is_open());
    const Json::Value shipped = ParseJson(std::string(std::istreambuf_iterator<char>(file), {}));
    // Checks that the right file was found and read before its menu is used.
    ASSERT_TRUE(shipped.isMember("info"));
    std::vector<std::string> commands;
    for (int i = 0; i < kMenuCommandSlots; ++i)
        if (MenuCommandAt(i).command)
            commands.push_back(MenuCommandAt(i).command);
    RecordCommands(commands);

    Build();
    // The built-in menus are recorded first, while the shell still reports no menu. The recorded
    // commands stay registered by name and serve both builds.
    const std::vector<std::string> builtIn = Behaviour(*compass, ran);
    compass = nullptr;
    frame.hasMenu = true;
    frame.menu = shipped["menu"];
    Build();
    EXPECT_EQ(Behaviour(*compass, ran), builtIn);
    // The view items are checked apart from the listing, which shows labels and commands but not
    // which item has which index or which one is marked.
    ASSERT_NE(compass->viewItems[0], nullptr);
    EXPECT_EQ(compass->viewItems[0]->GetBareText(), "室外设计");
    EXPECT_EQ(compass->viewItems[2]->GetBareText(), "正交俯视");
    EXPECT_TRUE(compass->viewItems[0]->IsChecked());
}

// The first object of each element names the menu by key and title, and the others are its
// entries. Type 0 is a command entry, 1 a separator and 2 a check entry, and "msg" picks the
// command slot. Odd values are mixed in on purpose: an empty element, an unknown type, a type
// given as text, no type, and slots that are negative, too large, absent or without a command.
const char* const kUiCfgMenu = R"([
  [{"item": "file", "name": "文件"},
   {"name": "新建", "type": 0, "msg": 3},
   {"type": 1},
   {"name": "关闭", "type": 0, "msg": 11},
   {"name": "勾选", "type": 2, "msg": 8}],
  [],
  [{"item": "house", "name": "户型"},
   {"name": "灯光", "type": 2, "msg": 27},
   {"name": "建房", "type": 0, "msg": 24},
   {"name": "未知", "type": 7, "msg": 23},
   {"name": "文字", "type": "0", "msg": 23},
   {"name": "无类型", "msg": 29}],
  [{"item": "view", "name": "视角"},
   {"name": "切换视角", "type": 0, "msg": 35},
   {"type": 1},
   {"name": "室外设计", "type": 2, "msg": 32},
   {"name": "室内漫游", "type": 2, "msg": 33},
   {"name": "正交俯视", "type": 2, "msg": 34}],
  [{"item": "look", "name": "外观"},
   {"name": "勾选外观", "type": 2, "msg": 38},
   {"type": 1},
   {"name": "更换背景色", "type": 0, "msg": 38}],
  [{"item": "tools", "name": "工具"},
   {"name": "建墙", "type": 0, "msg": 23}],
  [{"item": "help", "name": "帮助"},
   {"name": "帮助中心", "type": 0, "msg": 51},
   {"name": "越界", "type": 0, "msg": 64},
   {"name": "负数", "type": 0, "msg": -1},
   {"name": "缺省", "type": 0},
   {"name": "空槽", "type": 0, "msg": 0}]
])";

TEST_F(MenusTest, MenusFromUiCfgStandInFileOrderWithTheirUsageCodes)
{
    // The skins must exist before Build, because the 外观 pull-down gets one entry for each folder
    // in addition to those of the file.
    AddSkin("默认");
    AddSkin("蓝色");
    frame.hasMenu = true;
    frame.menu = ParseJson(kUiCfgMenu);
    Build();

    EXPECT_EQ(Titles(), (std::vector<std::string>{"文件|文件", "户型|户型", "视角|视角",
                                                  "外观|外观", "工具|工具", "帮助|帮助"}))
        << "the empty element adds no menu; titles are not padded";
    const std::vector<std::string> skinOrder = SkinOrder();
    ASSERT_EQ(skinOrder.size(), 2u);
    struct Case {
        const char* title;
        std::vector<std::string> entries; // top to bottom
    };
    // Codes can't be carried over from the built-in menus. 灯光 has type 6 here and 7 there, 建房 has
    // 3 and 4, and skins count from 1 here but from 0 there. The kind of entry matters too: slot
    // 38 gives 1 5 1 as a check entry and 1 5 4 as a command entry.
    const Case cases[] = {
        {"文件", {"新建 (1 1 1)", "--", "关闭 (1 1 9)", "勾选 (1 0 0)"}},
        // An unknown type adds nothing; without a type the entry is a command entry.
        {"户型", {"灯光 (1 3 6)", "建房 (1 3 3)", "无类型 (1 3 8)"}},
        {"视角",
         {"切换视角 (1 4 1)", "--", "室外设计 (1 4 4)", "室内漫游 (1 4 3)", "正交俯视 (1 4 2)"}},
        {"外观",
         {skinOrder[0] + " (1 5 1)", skinOrder[1] + " (1 5 2)", "勾选外观 (1 5 1)", "--",
          "更换背景色 (1 5 4)"}},
        {"工具", {}}, // an unknown key: the title alone
        {"帮助",
         {"帮助中心 (1 8 1)", "越界 (no command)", "负数 (no command)", "缺省 (no command)",
          "空槽 (no command)"}},
    };
    for (const Case& c : cases) {
        WidgetMenuBox* box = PullDown(c.title);
        ASSERT_NE(box, nullptr) << c.title;
        EXPECT_EQ(Describe(box), c.entries) << c.title;
    }

    // View items are numbered from the file's end: its last check entry is item 0 and
    // the only one checked.
    const char* const views[] = {"正交俯视", "室内漫游", "室外设计"};
    // This file lists 室外设计 first, so it becomes item 2 and starts unmarked. A file that wants it
    // marked at the start has to put it last among the view's check entries.
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(compass->viewItems[i], nullptr);
        EXPECT_EQ(compass->viewItems[i]->GetBareText(), views[i]);
        EXPECT_EQ(compass->viewItems[i]->IsChecked(), i == 0) << views[i];
    }
}

TEST_F(MenusTest, AHelpEntryFromUiCfgRunsItsCommandAndClosesTheMenus)
{
    frame.hasMenu = true;
    frame.menu = ParseJson(R"([[{"item": "help", "name": "帮助"},
                                {"name": "帮助中心", "type": 0, "msg": 51}]])");
    Build();
    ASSERT_EQ(compass->menuBar->CountItems(), 1u);
    RecordCommands({"ShowHelpPanel"});

    // Opening the pull-down hid the side panel; choosing the entry brings it back.
    frame.sidePanelShown = true;
    Title("帮助")->mousePush(0, 0, nullptr);
    ASSERT_TRUE(PullDown("帮助")->isVisible());
    // Drops the "hide panel" written by the push, so that what follows comes from the release
    // alone.
    frame.calls.clear();
    Entry(PullDown("帮助"), "帮助中心")->mouseRelease(0, 0, nullptr);
    EXPECT_EQ(ran, std::vector<std::string>{"ShowHelpPanel"});
    // The usage record comes before the panel returns.
    EXPECT_EQ(frame.calls, (std::vector<std::string>{"log 1 8 1", "show panel"}));
    EXPECT_FALSE(PullDown("帮助")->isVisible());
    EXPECT_FALSE(compass->menuBar->IsOpen());
    // The flag is cleared along with the panel's return, so a later closing has no reason to show
    // it again.
    EXPECT_FALSE(compass->menusHidSidePanel);
}

TEST_F(MenusTest, AnEntryWithoutACommandOnlyClosesTheMenus)
{
    frame.hasMenu = true;
    frame.menu = ParseJson(kUiCfgMenu);
    Build();
    RecordCommands({"ShowHelpPanel", "NewDesign"});
    // The four labels cover a slot beyond the table, a negative one, none at all, and one inside
    // the table that has no command.
    for (const char* label : {"越界", "负数", "缺省", "空槽"}) {
        // A context menu is shown as well, since choosing an entry has to close both kinds of
        // menu.
        compass->ShowContextMenu(0, 100, 100);
        Title("帮助")->mousePush(0, 0, nullptr);
        ASSERT_TRUE(PullDown("帮助")->isVisible());
        frame.calls.clear();
        Entry(PullDown("帮助"), label)->mouseRelease(0, 0, nullptr);
        EXPECT_TRUE(frame.calls.empty()) << label << ": no usage record";
        EXPECT_FALSE(PullDown("帮助")->isVisible()) << label;
        EXPECT_FALSE(compass->contextMenus[0]->isVisible()) << label;
    }
    // Checked once after the loop, because nothing empties the list between the rounds.
    EXPECT_TRUE(ran.empty());
}

// --- Check entries ---

TEST_F(MenusTest, TheLightsEntryShowsTheSwitchOnceTheMouseLeavesIt)
{
    Build();
    auto* lights = Entry<WidgetCheckMenu>(PullDown("户型"), "灯光");
    ASSERT_NE(lights, nullptr);
    RENDERENGINE::CLightMapManager* manager = RENDERENGINE::CLightMapManager::Instance();
    // The switch counts the other way round from the mark: 0 means the lights are on and the entry
    // is checked.
    ASSERT_EQ(manager->GetLightingSwitch(), 0);
    EXPECT_EQ(GetLabelText(lights), " √ 灯光    ") << "lights on at the start";
    // The command refers to a local variable, so it may run only while this test body does.
    // TearDown removes it afterwards.
    SetFrameCommand("ToggleLights", [&] { manager->FlipLightingSwitch(); });

    lights->mouseEnter(0, 0, nullptr);
    lights->mouseRelease(0, 0, nullptr);
    EXPECT_EQ(manager->GetLightingSwitch(), 1);
    EXPECT_TRUE(lights->IsChecked()) << "the mark waits for the mouse to leave";
    // Leaving reads the switch again, finds 1 and takes the mark away.
    lights->mouseLeave(0, 0, nullptr);
    EXPECT_EQ(GetLabelText(lights), "    灯光    ");

    // The second round shows the way back and also returns the shared manager to 0, the value this
    // test demands at its start.
    lights->mouseRelease(0, 0, nullptr);
    lights->mouseLeave(0, 0, nullptr);
    EXPECT_EQ(manager->GetLightingSwitch(), 0);
    EXPECT_TRUE(lights->IsChecked());
    // Two releases give two records. Entering and leaving write none.
    EXPECT_EQ(frame.calls, (std::vector<std::string>{"log 1 3 7", "log 1 3 7"}));
}

TEST_F(MenusTest, TheAutoAlignEntryFollowsTheWallTool)
{
    Build();
    // The tool is made after the menus, so the entry has to look up the flag when the mouse leaves
    // it and can't keep a value from the build.
    osg::ref_ptr<DWELLIX::CDrawWall> wallTool = new DWELLIX::CDrawWall;
    ASSERT_TRUE(wallTool->IsAutoAlign());
    auto* align = Entry<WidgetCheckMenu>(compass->contextMenus[1].get(), "自动对齐");
    ASSERT_NE(align, nullptr);
    SetFrameCommand("ToggleAutoAlign", [&] { wallTool->SetAutoAlign(!wallTool->IsAutoAlign()); });

    // Leaving without a release must keep the mark, because the flag hasn't changed.
    align->mouseLeave(0, 0, nullptr);
    EXPECT_EQ(GetLabelText(align), " √ 自动对齐    ");
    align->mouseRelease(0, 0, nullptr);
    align->mouseLeave(0, 0, nullptr);
    EXPECT_FALSE(wallTool->IsAutoAlign());
    EXPECT_EQ(GetLabelText(align), "    自动对齐    ");
    // An entry with a command is logged even with all codes 0, unlike a tool-bar button, which
    // skips the record on a click in region 0.
    EXPECT_EQ(frame.calls, std::vector<std::string>{"log 0 0 0"});

    // Any other check entry keeps its mark whatever the flags do.
    WidgetCheckMenu* design = compass->viewItems[0].get();
    design->mouseLeave(0, 0, nullptr);
    EXPECT_EQ(GetLabelText(design), " √ 室外设计    ");
}

// --- Context menus ---

TEST_F(MenusTest, ContextMenusHoldTheirEntriesAndHangBelowTheMouse)
{
    Build();
    // Context entries have no codes of their own, so every one is listed with zeros. The position
    // in this table is the number passed to ShowContextMenu.
    const std::vector<std::string> entries[4] = {
        {"继续 (0 0 0)", "取消 (0 0 0)"},
        {"设置墙体长度 (0 0 0)", "设置墙体宽度 (0 0 0)", "自动对齐 (0 0 0)", "继续 (0 0 0)",
         "取消 (0 0 0)"},
        {"继续 (0 0 0)", "取消 (0 0 0)", "设置尺寸 (0 0 0)"},
        {"房间风格… (0 0 0)", "继续 (0 0 0)", "取消 (0 0 0)"},
    };
    const char* const names[4] = {"一般右键菜单", "画墙右键菜单", "切割右键菜单", "房间右键菜单"};
    // The four menus are made and handed to the window manager by the build and stay hidden until
    // asked for.
    for (int i = 0; i < 4; ++i) {
        WidgetMenuBox* menu = compass->contextMenus[i].get();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->getName(), names[i]);
        EXPECT_EQ(menu->getWindowManager(), compass->GetWindowManager());
        EXPECT_FALSE(menu->isVisible()) << names[i];
        EXPECT_EQ(Describe(menu), entries[i]);
    }

    // A right click near the top of the view while drawing walls: the menu's top edge is
    // at the mouse; showing another hides it.
    compass->ShowContextMenu(1, 300, 760);
    WidgetMenuBox* wall = compass->contextMenus[1].get();
    EXPECT_TRUE(wall->isVisible());
    EXPECT_FLOAT_EQ(wall->getX(), 300.0f);
    // A box is placed by its lower left corner, so the menu's y is the mouse's y less the menu's
    // height. With a height of 100 it would be 660.
    EXPECT_FLOAT_EQ(wall->getY() + wall->getHeight(), 760.0f);
    // A box of no height would meet the check above without hanging below the mouse at all.
    EXPECT_GT(wall->getHeight(), 0.0f);
    EXPECT_FALSE(compass->contextMenus[0]->isVisible());
    EXPECT_FALSE(compass->contextMenus[2]->isVisible());

    compass->ShowContextMenu(2, 10, 400);
    EXPECT_FALSE(wall->isVisible());
    EXPECT_TRUE(compass->contextMenus[2]->isVisible());
    EXPECT_FLOAT_EQ(compass->contextMenus[2]->getY() + compass->contextMenus[2]->getHeight(),
                    400.0f);

    // Types run from 0 to 3, so 4 is the first one outside. It still hides the menu shown before
    // it.
    compass->ShowContextMenu(4, 10, 400);
    for (auto& menu : compass->contextMenus)
        EXPECT_FALSE(menu->isVisible()) << "another type shows none";

    // An entry runs its frame command and hides the menu.
    RecordCommands({"ShowCutRectBox"});
    compass->ShowContextMenu(2, 10, 400);
    Entry(compass->contextMenus[2].get(), "设置尺寸")->mouseRelease(0, 0, nullptr);
    EXPECT_EQ(ran, std::vector<std::string>{"ShowCutRectBox"});
    EXPECT_FALSE(compass->contextMenus[2]->isVisible());
}

// --- The hand cursor over entries ---

// The window that receives the cursor changes, as the main frame's host window does.
struct CursorHost : Platform::CWindow {
    // The cursor change arrives as a message with the handle in wParam and has to be passed back
    // to the manager, or its current cursor would never change. Without a manager the message just
    // goes on to the base class.
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == WM_APP_SET_CURSOR && CCursorManager::Instance())
            CCursorManager::Instance()->SetCursor(reinterpret_cast<HCURSOR>(wParam));
        return Platform::CWindow::WindowProc(msg, wParam, lParam);
    }
};

TEST_F(MenusTest, EntriesShowTheHandOnlyOverTheArrowAndGiveBackThePreviousCursor)
{
    // Qt needs its application object before a QWindow can be made.
    SceneTest::EnsureOffscreenQt();
    // One skin is enough to give the third case an entry to hover over.
    AddSkin("默认");
    Build();
    CursorHost host;
    QWindow view;
    // The manager sends its changes to the host window, so the host has to be created first. As
    // the last of the three locals it is also destroyed first.
    CCursorManager cursors(host.Create(), &view);
    HCURSOR arrow = cursors.Get(DWELLIX::kCursorArrow);
    HCURSOR hand = cursors.Get(DWELLIX::kCursorHand);
    HCURSOR wall = cursors.Get(DWELLIX::kCursorDrawWall);
    ASSERT_TRUE(arrow && hand && wall);

    struct Case {
        const char* name;
        osgWidget::Widget* entry;
    } cases[] = {
        {"command entry", Entry(PullDown("文件"), "关闭")},
        {"check entry", compass->viewItems[1].get()},
        {"skin entry", compass->lookItems[0].get()},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.entry, nullptr) << c.name;
        // Each round sets the arrow itself, because the round before ends with the wall cursor.
        cursors.SetCursor(arrow);
        c.entry->mouseEnter(0, 0, nullptr);
        EXPECT_EQ(cursors.GetCurrent(), hand) << c.name;
        // The highlight is plain white, in place of the entry's usual grey.
        EXPECT_EQ(c.entry->getColor(), osg::Vec4(1, 1, 1, 1)) << c.name;
        c.entry->mouseLeave(0, 0, nullptr);
        EXPECT_EQ(cursors.GetCurrent(), arrow) << c.name;

        // Over a tool's own cursor the entry leaves the cursor alone.
        cursors.SetCursor(wall);
        // Both events are sent before the check: entering must not put up the hand, and leaving
        // must not put back an arrow from the earlier hover.
        c.entry->mouseEnter(0, 0, nullptr);
        c.entry->mouseLeave(0, 0, nullptr);
        EXPECT_EQ(cursors.GetCurrent(), wall) << c.name;
    }
    host.Destroy();
}

// --- Skins ---

TEST_F(MenusTest, SkinEntriesListTheSkinFoldersAboveTheLookMenuAndCheckTheSkinInUse)
{
    AddSkin("默认");
    AddSkin("蓝色");
    // A hidden folder and a plain file lie beside the skins, and neither may become an entry.
    AddSkin(".svn");
    std::ofstream(Platform::ToFsPath(skins + "说明.txt")) << "not a skin";
    // The stored name is read while the menus are built, so it has to be set before that.
    frame.storedSkin = "蓝色";
    Build();

    const std::vector<std::string> order = SkinOrder();
    ASSERT_EQ(order.size(), 2u);
    // Compared as a set, since the order of the two folders isn't fixed.
    EXPECT_EQ(std::set<std::string>(order.begin(), order.end()),
              (std::set<std::string>{"默认", "蓝色"}));
    ASSERT_EQ(compass->lookItemCount, 2);
    // In the built-in menu a skin's type code is its index, starting at 0.
    EXPECT_EQ(Describe(PullDown("外观")),
              (std::vector<std::string>{order[0] + " (1 5 0)", order[1] + " (1 5 1)", "--",
                                        "更换背景色 (1 5 4)"}));
    // The index of the stored skin depends on the folder order, so it is worked out here and not
    // written as a number.
    const int blue = order[0] == "蓝色" ? 0 : 1;
    EXPECT_EQ(compass->currentLookIndex, blue);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(compass->lookItems[k]->GetSkinName(), order[k]);
        EXPECT_EQ(compass->lookItems[k]->GetIndex(), k);
        EXPECT_EQ(GetLabelText(compass->lookItems[k].get()),
                  (k == blue ? " √ " : "    ") + order[k] + "    ");
    }
}

TEST_F(MenusTest, OnlyThirtySkinsAreOfferedAndAMissingFolderOffersNone)
{
    // Two folders more than the menu takes.
    for (int i = 0; i < 32; ++i)
        AddSkin("皮肤" + std::to_string(i));
    Build();
    EXPECT_EQ(compass->lookItemCount, 30);
    // The 32 has nothing to do with the 32 folders: it is 30 skins + 1 separator + 1 colour entry.
    EXPECT_EQ(PullDown("外观")->CountItems(), 32u) << "30 skins, the separator, the colour";
    const std::vector<std::string> order = SkinOrder();
    // Position 29 is the last skin entry. The cut is made in folder order, so which two skins are
    // left out depends on the file system and not on their names.
    EXPECT_EQ(Bare(GetLabelText(OnScreen(PullDown("外观"))[29])), order[29]);
    compass = nullptr;

    // This path was never created. It has to act like an empty folder and leave the rest of the
    // menu as it is.
    SetSkinsFolder(skins + "没有/");
    Build();
    EXPECT_EQ(compass->lookItemCount, 0);
    EXPECT_EQ(Describe(PullDown("外观")), (std::vector<std::string>{"--", "更换背景色 (1 5 4)"}));
}

// A renderer on an offscreen surface: the view link then takes background colours.
struct OffscreenRenderer {
    OffscreenRenderer()
    {
        // The order matters: the Qt application, then the engine, then a surface with a real size,
        // and only then the renderer that is set up on that surface.
        SceneTest::EnsureOffscreenQt();
        RENDERENGINE::InitRenderEngine();
        surface = std::make_unique<Platform::CGLSurface>();
        surface->resize(200, 100);
        renderer = std::make_unique<RENDERENGINE::CSceneRenderer>();
        renderer->Init(surface.get());
        // Code that asks for the current renderer finds this one from here on.
        RENDERENGINE::CSceneRenderer::SetInstance(renderer.get());
    }
    ~OffscreenRenderer()
    {
        // The shared pointer is cleared before the renderer goes, so that nothing can reach a
        // destroyed object through it. The surface goes last because the renderer was set up on
        // it.
        RENDERENGINE::CSceneRenderer::SetInstance(nullptr);
        renderer.reset();
        RENDERENGINE::ReleaseRenderEngine();
        surface.reset();
        // Both colours are globals and would carry the last skin's background into later tests.
        SceneBackgroundColor.set(0, 0, 0, 1);
        UserBackgroundColor.set(0, 0, 0, 1);
    }
    std::unique_ptr<Platform::CGLSurface> surface;
    std::unique_ptr<RENDERENGINE::CSceneRenderer> renderer;
};

TEST_F(MenusTest, ChoosingASkinSwitchesTheMarkTheSkinAndTheBackgroundOfItsTheme)
{
    struct Case {
        const char* skin;
        const char* theme; // null: no theme.cfg
        osg::Vec4 background;
    } cases[] = {
        {"默认", nullptr, osg::Vec4(0.2f, 0.2f, 0.2f, 1)},
        {"白色", R"({"bg_color": [1, 1, 1], "other": 3})", osg::Vec4(1, 1, 1, 1)},
        {"浅灰", R"({"bg_color": [0.85, 0.5, 0.25]})", osg::Vec4(0.85f, 0.5f, 0.25f, 1)},
        {"两色", R"({"bg_color": [1, 1]})", osg::Vec4(0.2f, 0.2f, 0.2f, 1)},
        {"文字", R"({"bg_color": ["1", 1, 1]})", osg::Vec4(0.2f, 0.2f, 0.2f, 1)},
        {"坏的", R"({"bg_color": [1, 1, 1)", osg::Vec4(0.2f, 0.2f, 0.2f, 1)},
    };
    for (const Case& c : cases)
        AddSkin(c.skin, c.theme);
    // Needed before a skin is chosen, since the background colour is passed to this renderer's
    // view.
    OffscreenRenderer view;
    Build();
    ASSERT_EQ(compass->lookItemCount, 6);

    for (const Case& c : cases) {
        // Set again in every round. Without this, 两色 would start from the colour of 浅灰, and an
        // ignored theme couldn't be told from one that was applied.
        view.renderer->GetViewLink().SetBackgroundColor(osg::Vec4(0.2f, 0.2f, 0.2f, 1));
        Title("外观")->mousePush(0, 0, nullptr);
        const int before = compass->currentLookIndex;
        WidgetLookMenu* item = Entry<WidgetLookMenu>(PullDown("外观"), c.skin);
        ASSERT_NE(item, nullptr) << c.skin;
        frame.calls.clear();
        item->mouseRelease(0, 0, nullptr);

        EXPECT_FALSE(PullDown("外观")->isVisible()) << c.skin;
        EXPECT_EQ(compass->currentLookIndex, item->GetIndex()) << c.skin;
        EXPECT_EQ(GetLabelText(item), std::string(" √ ") + c.skin + "    ");
        // The skin chosen may be the one already in use, and then there is no other entry whose
        // mark has to go.
        if (before != item->GetIndex()) {
            EXPECT_EQ(GetLabelText(compass->lookItems[before].get()),
                      "    " + compass->lookItems[before]->GetSkinName() + "    ")
                << c.skin;
        }
        // Counts the labels that begin with the mark, so a mark left on any other entry is found
        // as well, not just one on the previous entry.
        int checked = 0;
        for (int k = 0; k < compass->lookItemCount; ++k)
            checked += GetLabelText(compass->lookItems[k].get()).rfind(" √ ", 0) == 0;
        EXPECT_EQ(checked, 1) << c.skin;
        // The usage record comes first and the skin name is stored after it.
        EXPECT_EQ(frame.calls,
                  (std::vector<std::string>{"log 1 5 " + std::to_string(item->GetIndex()),
                                            std::string("skin ") + c.skin}))
            << "not shown again: the side panel";
        EXPECT_EQ(compass->GetSkinFolder(), skins + c.skin + "/");
        // The chosen colour has to reach both the stored user colour and the camera that clears
        // the view.
        EXPECT_EQ(UserBackgroundColor, c.background) << c.skin;
        EXPECT_EQ(view.renderer->GetViewLink().GetView(0)->getCamera()->getClearColor(),
                  c.background)
            << c.skin;
    }
    // The renderer is a local and is destroyed at the end of this body, earlier than TearDown
    // runs, so leaving the release to TearDown would be too late.
    compass = nullptr; // before the renderer whose view holds its handlers
}

} // namespace
