// The menu bar of the 3D view (from ui.cfg's "menu", or the built-in menus) and the
// three context menus of the design tools.
//
// Menu boxes are vertical osgWidget boxes, which stack their widgets upwards: the first
// widget added is the lowest. Entries are therefore added last-first so that they read
// top to bottom in their listed order (the built-in view menu is the one exception).
#include <json/value.h>
#include <osgWidget/WindowManager>
#include <string>
#include <vector>

#include "hud/links/FrameCommands.h"
#include "hud/links/FrameLink.h"
#include "hud/manager/Compass.h"
#include "hud/manager/CompassSkins.h"
#include "hud/manager/MenuCommandTable.h"
#include "hud/widgets/WidgetCheckMenu.h"
#include "hud/widgets/WidgetMenuBox.h"
#include "hud/widgets/WidgetPopUpMenu.h"
#include "hud/widgets/WidgetSepMenu.h"
#include "hud/widgets/WidgetSubMenu.h"

namespace USERINTERFACE {

namespace {

// Entry types of ui.cfg (also used by the built-in tables).
enum EntryType { kCommandEntry = 0, kSeparator = 1, kCheckEntry = 2 };

constexpr int kMenuBarRegion = 1;
constexpr int kViewGroup = 4;
constexpr int kLookGroup = 5;
constexpr int kHouseGroup = 3;

// The command of table slot `msg`; none for an empty slot or an index outside the table.
WidgetSubMenu::Command SlotCommand(int msg)
{
    const MenuCommandSlot slot = MenuCommandAt(msg);
    return slot.command ? FrameCommand(slot.command) : WidgetSubMenu::Command();
}

WidgetSubMenu* MakeEntry(EntryType type, const std::string& name, const std::string& label,
                         WidgetSubMenu::Command command, int region, int group, int code)
{
    WidgetSubMenu* entry = type == kCheckEntry
                               ? new WidgetCheckMenu(name, label, std::move(command), true)
                               : new WidgetSubMenu(name, label, std::move(command), true);
    entry->SetCodes(region, group, code);
    return entry;
}

// A pull-down and its title in the menu bar.
WidgetMenuBox* AddPullDown(WidgetMenuBox& bar, const std::string& title, const std::string& label)
{
    osg::ref_ptr<WidgetMenuBox> box = new WidgetMenuBox(title, 0, false);
    WidgetPopUpMenu::Record record;
    record.name = title;
    record.text = label;
    record.padded = false;
    record.arrow = false;
    record.submenu = box.get();
    bar.AddItem(new WidgetPopUpMenu(record));
    return box.get(); // held by its title
}

// --- ui.cfg ---

// ui.cfg is outside input: members are read only from objects and only with the
// expected type.
const Json::Value* Member(const Json::Value& object, const char* key)
{
    if (!object.isObject())
        return nullptr;
    return object.find(key, key + std::char_traits<char>::length(key));
}

std::string TextMember(const Json::Value& object, const char* key)
{
    const Json::Value* member = Member(object, key);
    return member && member->isString() ? member->asString() : std::string();
}

// `absent` when there is no such member, `invalid` when it is no integer.
int IntMember(const Json::Value& object, const char* key, int absent, int invalid)
{
    const Json::Value* member = Member(object, key);
    if (!member)
        return absent;
    return member->isInt() ? member->asInt() : invalid;
}

struct FileEntry {
    std::string name;
    int type;
    int msg;
};

FileEntry ReadEntry(const Json::Value& entry)
{
    // A missing "type" reads as a command entry, one that is no integer as an unknown
    // type; a missing or non-integer "msg" as no command.
    return {TextMember(entry, "name"), IntMember(entry, "type", kCommandEntry, -1),
            IntMember(entry, "msg", -1, -1)};
}

// Group and the base subtracted from "msg" for the operate type, by menu key.
struct OrdinaryMenu {
    const char* key;
    int group;
    int msgBase;
};
constexpr OrdinaryMenu kOrdinaryMenus[] = {
    {"file", 1, 2},  {"thing", 2, 13}, {"house", kHouseGroup, 21},
    {"user", 6, 40}, {"draw", 7, 45},  {"help", 8, 50},
};

const OrdinaryMenu* FindOrdinaryMenu(const std::string& key)
{
    for (const OrdinaryMenu& menu : kOrdinaryMenus)
        if (key == menu.key)
            return &menu;
    return nullptr;
}

void FillOrdinaryMenu(WidgetMenuBox& box, const Json::Value& element, const OrdinaryMenu& menu)
{
    const bool house = menu.group == kHouseGroup;
    for (Json::ArrayIndex j = element.size() - 1; j >= 1; --j) {
        const FileEntry e = ReadEntry(element[j]);
        if (e.type == kSeparator)
            box.AddItem(new WidgetSepMenu);
        else if (e.type == kCommandEntry)
            box.AddItem(MakeEntry(kCommandEntry, e.name, e.name, SlotCommand(e.msg), kMenuBarRegion,
                                  menu.group, e.msg - menu.msgBase));
        else if (e.type == kCheckEntry)
            box.AddItem(MakeEntry(kCheckEntry, e.name, e.name, SlotCommand(e.msg), kMenuBarRegion,
                                  house ? kHouseGroup : 0, house ? e.msg - menu.msgBase : 0));
    }
}

// The view items are numbered in the order they are made, which is the reverse of the
// file's: the file's last check entry is view item 0 and starts checked.
void FillViewMenu(CCompass& compass, WidgetMenuBox& box, const Json::Value& element)
{
    int viewCount = 0;
    for (Json::ArrayIndex j = element.size() - 1; j >= 1; --j) {
        const FileEntry e = ReadEntry(element[j]);
        if (e.type == kSeparator) {
            box.AddItem(new WidgetSepMenu);
        } else if (e.type == kCheckEntry) {
            WidgetSubMenu* entry = MakeEntry(kCheckEntry, e.name, e.name, SlotCommand(e.msg),
                                             kMenuBarRegion, kViewGroup, 36 - e.msg);
            if (viewCount < 3)
                compass.viewItems[viewCount++] = static_cast<WidgetCheckMenu*>(entry);
            box.AddItem(entry);
        } else if (e.type == kCommandEntry) {
            box.AddItem(MakeEntry(kCommandEntry, e.name, e.name, SlotCommand(e.msg), kMenuBarRegion,
                                  kViewGroup, 1));
        }
    }
    if (compass.viewItems[0])
        compass.viewItems[0]->SetCheckedLabel(true);
}

void FillLookMenu(CCompass& compass, WidgetMenuBox& box, const Json::Value& element)
{
    for (Json::ArrayIndex j = element.size() - 1; j >= 1; --j) {
        const FileEntry e = ReadEntry(element[j]);
        if (e.type == kSeparator)
            box.AddItem(new WidgetSepMenu);
        else if (e.type == kCheckEntry)
            box.AddItem(MakeEntry(kCheckEntry, e.name, e.name, SlotCommand(e.msg), kMenuBarRegion,
                                  kLookGroup, static_cast<int>(j)));
        else if (e.type == kCommandEntry)
            box.AddItem(MakeEntry(kCommandEntry, e.name, e.name, SlotCommand(e.msg), kMenuBarRegion,
                                  kLookGroup, 4));
    }
    BuildLookItems(compass, box, 1);
}

void BuildFileMenus(CCompass& compass, WidgetMenuBox& bar, const Json::Value& menus)
{
    for (const Json::Value& element : menus) {
        if (!element.isArray() || element.empty())
            continue; // an empty element adds no menu
        const Json::Value& header = element[0];
        const std::string key = TextMember(header, "item");
        const std::string title = TextMember(header, "name");
        WidgetMenuBox* box = AddPullDown(bar, title, title);
        if (const OrdinaryMenu* menu = FindOrdinaryMenu(key))
            FillOrdinaryMenu(*box, element, *menu);
        else if (key == "view")
            FillViewMenu(compass, *box, element);
        else if (key == "look")
            FillLookMenu(compass, *box, element);
        // Any other key: the title with an empty pull-down.
    }
}

// --- The built-in menus ---

struct BuiltInEntry {
    EntryType type;
    const char* label; // also the command's label in the table; null for a separator
    int code;          // the operate type of the usage record
    const char* name;  // the widget name when it differs from the label
};

constexpr BuiltInEntry kSep = {kSeparator, nullptr, 0, nullptr};

struct BuiltInMenu {
    const char* title;
    int group;
    std::vector<BuiltInEntry> entries; // top to bottom
};

const std::vector<BuiltInMenu>& OrdinaryBuiltInMenus()
{
    static const std::vector<BuiltInMenu> s_menus = {
        {"文件",
         1,
         {{kCommandEntry, "新建 Ctrl+N", 1, "新建\tCtrl+N"},
          {kCommandEntry, "打开 Ctrl+O", 2, "打开    Ctrl+O"},
          {kCommandEntry, "保存 Ctrl+S", 3, "保存    Ctrl+S"},
          {kCommandEntry, "另存为", 4, nullptr},
          kSep,
          {kCommandEntry, "导入habi文件", 5, nullptr},
          {kCommandEntry, "导出habi文件", 6, nullptr},
          {kCommandEntry, "导入户型图", 7, nullptr},
          {kCommandEntry, "导出效果图", 8, nullptr},
          kSep,
          {kCommandEntry, "关闭", 9, nullptr}}},
        {"物品",
         2,
         {{kCommandEntry, "撤消 Ctrl+Z", 1, "撤消\tCtrl+Z"},
          {kCommandEntry, "恢复 Ctrl+Y", 2, "恢复\tCtrl+Y"},
          {kCommandEntry, "复制 Ctrl+C", 3, nullptr},
          {kCommandEntry, "旋转 Ctrl+R", 4, nullptr},
          {kCommandEntry, "删除 Delete", 5, nullptr},
          {kCommandEntry, "信息 Ctrl+I", 6, nullptr}}},
        {"户型",
         3,
         {{kCommandEntry, "回到上次户型", 1, nullptr},
          {kCommandEntry, "建墙", 2, nullptr},
          {kCommandEntry, "建房", 4, nullptr},
          {kCommandEntry, "分割", 5, nullptr},
          {kCommandEntry, "挖空", 6, nullptr},
          {kCheckEntry, "灯光", 7, nullptr},
          {kCommandEntry, "价格清单", 8, nullptr},
          {kCommandEntry, "户型设置", 9, nullptr}}},
    };
    return s_menus;
}

const std::vector<BuiltInMenu>& TrailingBuiltInMenus()
{
    static const std::vector<BuiltInMenu> s_menus = {
        {"用户",
         6,
         {{kCommandEntry, "注册", 1, nullptr},
          {kCommandEntry, "登录/退出", 2, nullptr},
          {kCommandEntry, "我的库房", 3, nullptr}}},
        {"图纸",
         7,
         {{kCommandEntry, "导出地面图", 1, nullptr},
          {kCommandEntry, "导出平面图", 2, nullptr},
          {kCommandEntry, "导出灯位图", 3, nullptr}}},
        {"帮助",
         8,
         {{kCommandEntry, "帮助中心", 1, nullptr},
          {kCommandEntry, "版本更新", 2, nullptr},
          {kCommandEntry, "关于Habiro", 3, nullptr}}},
    };
    return s_menus;
}

osgWidget::Widget* MakeBuiltInEntry(const BuiltInEntry& e, int group)
{
    if (e.type == kSeparator)
        return new WidgetSepMenu;
    const MenuCommandSlot slot = MenuCommandAt(MenuCommandIndexOfLabel(e.label));
    return MakeEntry(e.type, e.name ? e.name : e.label, e.label,
                     slot.command ? FrameCommand(slot.command) : WidgetSubMenu::Command(),
                     kMenuBarRegion, group, e.code);
}

WidgetMenuBox* AddBuiltInPullDown(WidgetMenuBox& bar, const char* title)
{
    return AddPullDown(bar, title, std::string("  ") + title);
}

void AddBuiltInMenu(WidgetMenuBox& bar, const BuiltInMenu& menu)
{
    WidgetMenuBox* box = AddBuiltInPullDown(bar, menu.title);
    for (auto e = menu.entries.rbegin(); e != menu.entries.rend(); ++e)
        box->AddItem(MakeBuiltInEntry(*e, menu.group));
}

void BuildBuiltInMenus(CCompass& compass, WidgetMenuBox& bar)
{
    for (const BuiltInMenu& menu : OrdinaryBuiltInMenus())
        AddBuiltInMenu(bar, menu);

    // The view menu is filled first-first: on screen it reads 切换视角, 正交俯视, 室内漫游,
    // 室外设计, 相片级漫游, and the view items follow the view modes (0 design,
    // 1 walk-through, 2 plan).
    WidgetMenuBox* view = AddBuiltInPullDown(bar, "视角");
    view->AddItem(MakeBuiltInEntry({kCommandEntry, "相片级漫游", 5, nullptr}, kViewGroup));
    const BuiltInEntry viewEntries[] = {
        {kCheckEntry, "室外设计", 4, nullptr},
        {kCheckEntry, "室内漫游", 3, nullptr},
        {kCheckEntry, "正交俯视", 2, nullptr},
        {kCommandEntry, "切换视角 Ctrl+Q", 1, nullptr},
    };
    for (int i = 0; i < 4; ++i) {
        osgWidget::Widget* entry = MakeBuiltInEntry(viewEntries[i], kViewGroup);
        if (i < 3)
            compass.viewItems[i] = static_cast<WidgetCheckMenu*>(entry);
        view->AddItem(entry);
    }
    compass.viewItems[0]->SetCheckedLabel(true);

    // The skins stand above the background-colour entry.
    WidgetMenuBox* look = AddBuiltInPullDown(bar, "外观");
    look->AddItem(MakeBuiltInEntry({kCommandEntry, "更换背景色", 4, nullptr}, kLookGroup));
    look->AddItem(new WidgetSepMenu);
    BuildLookItems(compass, *look, 0);

    for (const BuiltInMenu& menu : TrailingBuiltInMenus())
        AddBuiltInMenu(bar, menu);
}

// --- Context menus ---

struct ContextEntry {
    EntryType type;
    const char* label;
    const char* command;
};

osg::ref_ptr<WidgetMenuBox> BuildContextMenu(osgWidget::WindowManager& wm, const char* name,
                                             float width, const std::vector<ContextEntry>& entries)
{
    osg::ref_ptr<WidgetMenuBox> box = new WidgetMenuBox(name, 0, false);
    for (auto e = entries.rbegin(); e != entries.rend(); ++e)
        box->AddItem(MakeEntry(e->type, e->label, e->label, FrameCommand(e->command), 0, 0, 0));
    // A context menu opens over whatever bar stands beside the mouse (the confirm bar
    // follows the pointer), so it stands in front of the ordinary windows.
    box->setStrata(osgWidget::Window::STRATA_FOREGROUND);
    wm.addChild(box.get());
    // The requested width comes on top of the entries' own: the scene graph's box takes
    // an absolute size in resize(), which would cut the menu to a sliver.
    box->resize();
    box->resizeAdd(width, 0.0f);
    box->hide();
    return box;
}

} // namespace

void CCompass::BuildMenus()
{
    if (!m_windowManager || menuBar)
        return; // built once, into the window manager
    menuBar = new WidgetMenuBox("主菜单", 1, false);
    m_windowManager->addChild(menuBar.get());

    Json::Value menus;
    if (FrameLink().LoadMenuDescription(menus) && menus.isArray())
        BuildFileMenus(*this, *menuBar, menus);
    else
        BuildBuiltInMenus(*this, *menuBar);

    osgWidget::WindowManager& wm = *m_windowManager;
    contextMenus[0] = BuildContextMenu(
        wm, "一般右键菜单", 10.0f,
        {{kCommandEntry, "继续", "ConfirmOperation"}, {kCommandEntry, "取消", "CancelOperation"}});
    contextMenus[1] = BuildContextMenu(wm, "画墙右键菜单", 15.0f,
                                       {{kCommandEntry, "设置墙体长度", "ShowWallLengthBox"},
                                        {kCommandEntry, "设置墙体宽度", "ShowWallWidthBox"},
                                        {kCheckEntry, "自动对齐", "ToggleAutoAlign"},
                                        {kCommandEntry, "继续", "ConfirmOperation"},
                                        {kCommandEntry, "取消", "CancelOperation"}});
    contextMenus[2] = BuildContextMenu(wm, "切割右键菜单", 15.0f,
                                       {{kCommandEntry, "继续", "ConfirmOperation"},
                                        {kCommandEntry, "取消", "CancelOperation"},
                                        {kCommandEntry, "设置尺寸", "ShowCutRectBox"}});
    // A selected room (floor) of the selection tool: its style dialog besides the rest.
    contextMenus[3] = BuildContextMenu(wm, "房间右键菜单", 15.0f,
                                       {{kCommandEntry, "房间风格…", "SetSelectedRoomStyle"},
                                        {kCommandEntry, "继续", "ConfirmOperation"},
                                        {kCommandEntry, "取消", "CancelOperation"}});
}

void CCompass::CloseMenuBar()
{
    if (menuBar)
        menuBar->CloseSubmenus();
}

void CCompass::HideContextMenus()
{
    if (!contextMenus[0] || !contextMenus[1] || !contextMenus[2] || !contextMenus[3])
        return;
    for (auto& menu : contextMenus)
        menu->hide();
}

void CCompass::ShowContextMenu(int type, float x, float y)
{
    if (!contextMenus[0] || !contextMenus[1] || !contextMenus[2] || !contextMenus[3])
        return;
    HideContextMenus();
    if (type < 0 || type > 3)
        return;
    WidgetMenuBox* menu = contextMenus[type].get();
    // (x, y) is the mouse in the window manager's frame, y upwards: the menu hangs below.
    menu->setOrigin(x, y - menu->getHeight());
    menu->PositionAll();
    menu->update();
    menu->show();
}

} // namespace USERINTERFACE
