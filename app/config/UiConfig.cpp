#include "app/config/UiConfig.h"

#include "app/config/JsonFile.h"
#include "platform/Diagnostics.h"
#include "platform/Text.h"

namespace {

bool IsEmptyText(const Json::Value& value)
{
    return value.isString() && value.asString().empty();
}

std::string TextOr(const Json::Value& object, const char* key, const char* fallback)
{
    // find() would throw on an array or a scalar "info".
    const Json::Value* member =
        object.isObject() ? object.find(key, key + std::char_traits<char>::length(key)) : nullptr;
    if (!member || member->isNull() || !member->isConvertibleTo(Json::stringValue))
        return fallback;
    return member->asString();
}

} // namespace

bool CUiConfig::Load(const std::string& folder)
{
    CJsonFile file;
    if (!file.Load(folder + "ui.cfg")) {
        if (!file.ParseError().empty()) // a missing file is no fault: the built-in menus
            Platform::Diag("CUiConfig::Load() " + folder + "ui.cfg 不是可用的JSON文件，未采用：" +
                           Platform::TruncateGbk(file.ParseError(), 200));
        return false;
    }
    info = file.Get("info");
    menu = file.Get("menu");
    if (IsEmptyText(info) || IsEmptyText(menu)) {
        Platform::Diag("CUiConfig::Load() " + folder + "ui.cfg 缺少 \"info\" 或 \"menu\"，未采用");
        return false;
    }
    return true;
}

WindowTexts ReadWindowTexts(const std::string& folder)
{
    // Without a usable ui.cfg the window keeps the program's own title.
    WindowTexts texts{kProductTitle, kProductTitle};
    CUiConfig config;
    if (config.Load(folder)) {
        texts.title = TextOr(config.info, "title", kProductTitle);
        texts.about = TextOr(config.info, "about", kProductTitle);
    }
    return texts;
}
