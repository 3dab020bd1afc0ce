#include "app/config/UserConfig.h"

#include <filesystem>
#include <fstream>
#include <json/writer.h>

#include "app/config/JsonFile.h"
#include "platform/Diagnostics.h"
#include "platform/SafeFile.h"
#include "platform/Text.h"
#include "platform/UserFolders.h"

std::string UserSkinName;

namespace {

float ColorComponent(const Json::Value& color, Json::ArrayIndex index)
{
    if (!color.isArray() || index >= color.size())
        return 0.0f;
    const Json::Value& element = color[index];
    return element.isNumeric() ? element.asFloat() : 0.0f;
}

// jsoncpp's styled layout (three-blank indent, " : ", arrays on one line while they
// fit) without its UTF-8 escaping, which would mangle GBK texts. The value holds no
// comments; with comment style "All" the stream writer would break every array into
// lines, which the styled writer does not.
std::string WriteStyled(const Json::Value& root)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "   ";
    builder["commentStyle"] = "None";
    builder["emitUTF8"] = true;
    // The styled writer ends its document with one line end; the stream writer does not.
    return Json::writeString(builder, root) + "\n";
}

} // namespace

bool LoadUserConfig(const std::string& folder)
{
    CJsonFile file;
    std::string path = (folder.empty() ? Platform::UserConfigDir() : folder) + "user.cfg";
    std::error_code missing;
    if (folder.empty() && !std::filesystem::exists(Platform::ToFsPath(path), missing))
        path = Platform::AppDir() + "user.cfg";
    if (!file.Load(path)) {
        std::error_code error;
        if (std::filesystem::exists(Platform::ToFsPath(path), error))
            Platform::Diag("LoadUserConfig() user.cfg 无法读取，使用默认的外观和背景色");
        return false;
    }
    const Json::Value skin = file.Get("skin");
    // Arrays and objects have no text form; a number or a flag keeps jsoncpp's text.
    UserSkinName = skin.isConvertibleTo(Json::stringValue) ? skin.asString() : std::string();
    const Json::Value color = file.Get("bg_color");
    UserBackgroundColor.set(ColorComponent(color, 0), ColorComponent(color, 1),
                            ColorComponent(color, 2), 1.0f);
    return true;
}

bool SaveUserConfig(const std::string& folder)
{
    Json::Value root(Json::objectValue);
    root["skin"] = UserSkinName;
    Json::Value color(Json::arrayValue);
    color.append(UserBackgroundColor.r());
    color.append(UserBackgroundColor.g());
    color.append(UserBackgroundColor.b());
    root["bg_color"] = color;

    // Never half written: a crash or a full disk leaves the old settings.
    return Platform::WriteFileSafely(
        (folder.empty() ? Platform::UserConfigDir() : folder) + "user.cfg", WriteStyled(root) + '\n');
}
