/*
 * Translates menu slot numbers into frame commands and labels, and labels back into slot numbers.
 * Entries from ui.cfg go straight to MenuCommandAt with their "msg", while built-in entries first
 * get their number from MenuCommandIndexOfLabel. Both read one table, filled on first use and
 * constant afterwards.
 */
#include "hud/manager/MenuCommandTable.h"

#include <array>

namespace USERINTERFACE {

namespace {

const std::array<MenuCommandSlot, kMenuCommandSlots>& Table()
{
    static const std::array<MenuCommandSlot, kMenuCommandSlots> s_table = [] {
        // Value-initialised, so numbers not assigned below, such as 12 and 13, stay empty and
        // yield no command.
        std::array<MenuCommandSlot, kMenuCommandSlots> t{};
        t[3] = {"NewDesign", "新建 Ctrl+N"};
        t[4] = {"ShowStoreRoomPanel", "打开 Ctrl+O"};
        t[5] = {"SaveToServer", "保存 Ctrl+S"};
        t[6] = {"SaveAsNewToServer", "另存为"};
        t[7] = {"ImportDesignFile", "导入habi文件"};
        t[8] = {"ExportDesignFile", "导出habi文件"};
        t[9] = {"ImportPlan", "导入户型图"};
        t[10] = {"ExportRenderPicture", "导出效果图"};
        t[11] = {"ExitApplication", "关闭"};
        t[14] = {"Undo", "撤消 Ctrl+Z"};
        t[15] = {"Redo", "恢复 Ctrl+Y"};
        t[16] = {"CopySelection", "复制 Ctrl+C"};
        t[17] = {"RotateSelection", "旋转 Ctrl+R"};
        t[18] = {"DeleteSelection", "删除 Delete"};
        t[19] = {"ShowSelectedItemInfo", "信息 Ctrl+I"};
        t[22] = {"OpenAutosave", "回到上次户型"};
        t[23] = {"StartDrawWall", "建墙"};
        t[24] = {"StartDrawRoom", "建房"};
        t[25] = {"StartCutSurface", "分割"};
        t[26] = {"StartHollowSurface", "挖空"};
        t[27] = {"ToggleLights", "灯光"};
        t[28] = {"ShowCostList", "价格清单"};
        t[29] = {"ShowWallSettingsBox", "户型设置"};
        // The number also feeds the usage code: the ui.cfg view menu records 36 - msg for check
        // entries, so 32 gives 4.
        t[32] = {"ShowDesignView", "室外设计"};
        t[33] = {"ShowWalkView", "室内漫游"};
        t[34] = {"ShowPlanView", "正交俯视"};
        t[35] = {"NextView", "切换视角 Ctrl+Q"};
        t[36] = {"StartPhotoWalkThrough", "相片级漫游"};
        t[38] = {"ChangeBackgroundColor", "更换背景色"};
        t[41] = {"Register", "注册"};
        t[42] = {"LoginLogout", "登录/退出"};
        t[43] = {"ShowStoreRoomPanel", "我的库房"};
        t[46] = {"ExportFloorDrawing", "导出地面图"};
        t[47] = {"ExportPlaneDrawing", "导出平面图"};
        t[48] = {"ExportLightDrawing", "导出灯位图"};
        t[51] = {"ShowHelpPanel", "帮助中心"};
        t[52] = {"StartUpdater", "版本更新"};
        t[53] = {"ShowAboutBox", "关于Habiro"};
        return t;
    }();
    return s_table;
}

} // namespace

MenuCommandSlot MenuCommandAt(int index)
{
    // "msg" comes from a file and is -1 when missing; operator[] checks no bounds.
    if (index < 0 || index >= kMenuCommandSlots)
        return {};
    return Table()[index];
}

int MenuCommandIndexOfLabel(const std::string& label)
{
    // The match is exact, shortcut text included. Empty slots are skipped because a string must
    // not be compared with a null pointer.
    for (int i = 0; i < kMenuCommandSlots; ++i)
        if (Table()[i].label && label == Table()[i].label)
            return i;
    // MenuCommandAt turns -1 into an empty slot, so an unknown label gives an entry without a
    // command.
    return -1;
}

} // namespace USERINTERFACE
