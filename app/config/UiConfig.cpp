#include "app/config/UiConfig.h"

#include "app/config/JsonFile.h"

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
    if (!file.Load(folder + "ui.cfg"))
        return false;
    info = file.Get("info");
    if (IsEmptyText(info))
        return false;
    menu = file.Get("menu");
    if (IsEmptyText(menu))
        return false;
    return true;
}

WindowTexts ReadWindowTexts(const std::string& folder)
{
    WindowTexts texts;
    CUiConfig config;
    if (config.Load(folder)) {
        texts.title = TextOr(config.info, "title", kProductTitle);
        texts.about = TextOr(config.info, "about", kProductTitle);
    }
    return texts;
}
