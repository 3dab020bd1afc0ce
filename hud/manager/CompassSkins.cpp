#include "hud/manager/CompassSkins.h"

#include <algorithm>
#include <exception>
#include <fstream>
#include <json/reader.h>
#include <vector>

#include "hud/links/FrameLink.h"
#include "hud/manager/Compass.h"
#include "hud/widgets/WidgetLookMenu.h"
#include "hud/widgets/WidgetMenuBox.h"
#include "platform/AppDir.h"
#include "platform/Folders.h"
#include "platform/Text.h"
#include "scene/view/SceneRenderer.h"

namespace USERINTERFACE {

namespace {

constexpr int kMaxLookItems = 30;

std::string& SkinsFolderOverride()
{
    static std::string s_folder;
    return s_folder;
}

// The background of a skin's theme.cfg: false when the file is missing, is no JSON or
// has no "bg_color" of three numbers.
bool ReadThemeBackground(const std::string& path, osg::Vec4& colour)
{
    std::ifstream file(Platform::ToFsPath(path), std::ios::binary);
    if (!file.is_open())
        return false;
    Json::Value theme;
    try {
        Json::CharReaderBuilder builder;
        std::string errors;
        if (!Json::parseFromStream(builder, file, &theme, &errors))
            return false;
    } catch (const std::exception&) {
        return false; // nesting beyond the parser's limit
    }
    if (!theme.isObject())
        return false;
    const Json::Value* bg = theme.find("bg_color", "bg_color" + 8);
    if (!bg || !bg->isArray() || bg->size() != 3)
        return false;
    for (Json::ArrayIndex i = 0; i < 3; ++i)
        if (!(*bg)[i].isNumeric())
            return false;
    colour.set((*bg)[0].asFloat(), (*bg)[1].asFloat(), (*bg)[2].asFloat(), 1.0f);
    return true;
}

} // namespace

std::string SkinsFolder()
{
    const std::string& folder = SkinsFolderOverride();
    return folder.empty() ? Platform::AppDir() + "Data/UserInterface/" : folder;
}

void SetSkinsFolder(const std::string& folder)
{
    SkinsFolderOverride() = folder;
}

void BuildLookItems(CCompass& compass, WidgetMenuBox& box, int firstType)
{
    compass.lookItemCount = 0;
    compass.currentLookIndex = 0;
    std::vector<std::string> folders;
    if (!Platform::ForEachSubFolder(SkinsFolder(), folders))
        return;
    const int count = static_cast<int>(std::min<std::size_t>(folders.size(), kMaxLookItems));
    for (int k = 0; k < count; ++k) {
        osg::ref_ptr<WidgetLookMenu> item = new WidgetLookMenu(folders[k], folders[k], k, true);
        item->regionCode = 1;
        item->groupCode = 5;
        item->typeCode = k + firstType;
        compass.lookItems[k] = item;
        if (folders[k] == compass.GetSkinName())
            compass.currentLookIndex = k;
    }
    compass.lookItemCount = count;
    // The box stacks upwards: the last skin goes in first so that the first one is on top.
    for (int k = count - 1; k >= 0; --k)
        box.AddItem(compass.lookItems[k].get());
    if (count > 0)
        compass.lookItems[compass.currentLookIndex]->SetChecked();
}

void CCompass::ApplySkin(int index)
{
    if (index < 0 || index >= lookItemCount || !lookItems[index])
        return;
    const std::string name = lookItems[index]->GetSkinName();
    const std::string folder = SkinsFolder() + name + "/";
    m_skinName = name;
    m_skinFolder = folder;
    ReloadButtonImages(folder);
    FrameLink().SetUserSkinName(name);

    // Without a usable theme.cfg the background stays; the pictures are switched anyway.
    osg::Vec4 background;
    if (!ReadThemeBackground(folder + "theme.cfg", background))
        return;
    // The view link stores the colour with the user's settings as well.
    if (RENDERENGINE::CSceneRenderer* renderer = RENDERENGINE::CSceneRenderer::Instance())
        renderer->GetViewLink().SetBackgroundColor(background);
}

} // namespace USERINTERFACE
