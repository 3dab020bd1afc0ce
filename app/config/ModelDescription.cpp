/*
 * Decides by a model's x3d file whether the model is in the cache, then copies the members it
 * recognises from the txt file beside it. Each member is checked by itself, so a bad one costs
 * only its own field.
 */
#include "app/config/ModelDescription.h"

#include "app/config/JsonFile.h"
#include "scene/furniture/ModelCache.h"

namespace {

// jsoncpp's isInt also takes a real with an integral value in range.
void ReadInt(const CJsonFile& file, const char* key, int& field)
{
    const Json::Value value = file.Get(key);
    if (value.isInt())
        field = value.asInt();
}

} // namespace

bool ModelDescription::Load(int id)
{
    if (!RENDERENGINE::CacheFileExists(RENDERENGINE::ModelCacheFile(id, "x3d")))
        return false;
    Read(RENDERENGINE::ModelCacheFile(id, "txt"));
    return true;
}

bool ModelDescription::Read(const std::string& path)
{
    CJsonFile file;
    if (!file.Load(path))
        return true;
    ReadInt(file, "fur_id", fur_id);
    ReadInt(file, "fur_reflection", fur_reflection);
    ReadInt(file, "texture_type", texture_type);
    // Both 12 and 12.5 are numeric and pass, while the text "12" does not and leaves the price
    // alone.
    const Json::Value price = file.Get("fur_price");
    if (price.isNumeric())
        fur_price = price.asFloat();
    return true;
}
