// The model description beside a cached model: its four values, what a file without
// them or with broken JSON leaves alone, and the model file deciding whether it is read.
#include "app/config/ModelDescription.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/AppDir.h"
#include "platform/Text.h"
#include "scene/furniture/ModelCache.h"

namespace {

namespace fs = std::filesystem;

constexpr int kGroup = 901; // a cache folder of these cases alone
// A group covers 1024 ids, and its number is id / 1024 + 1. This is 900 * 1024 = 921600, the first
// id of group 901; 921599 is the last one of group 900.
constexpr int kFirst = (kGroup - 1) << 10;

void Write(const std::string& gbkPath, const std::string& text)
{
    // The group's folder does not exist at first, so it is created before the file is opened.
    const fs::path path = Platform::ToFsPath(gbkPath);
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

class ModelDescriptionTest : public testing::Test {
protected:
    // Clearing beforehand as well removes files left by a run that ended before its TearDown.
    void SetUp() override { TearDown(); }
    void TearDown() override
    {
        // Both groups are cleared because the tests use ids on either side of the boundary.
        // remove_all accepts a folder that is not there.
        for (int group : {kGroup - 1, kGroup})
            fs::remove_all(Platform::ToFsPath(RENDERENGINE::ModelCacheFolder() + "modelfiles/" +
                                              std::to_string(group)));
    }
};

TEST_F(ModelDescriptionTest, ReadTakesTheValuesThatAreThereAndLeavesTheRest)
{
    struct Case {
        const char* name;
        const char* text; // null: no file
        int id, reflection, textureType;
        float price;
    };
    // Every record starts from id 7, reflection 8, texture type 9, price 1.5.
    const Case cases[] = {
        {"all four", R"({"fur_id": 42, "fur_reflection": 3, "texture_type": 2, "fur_price": 12.5})",
         42, 3, 2, 12.5f},
        {"an integer price, comments and other members",
         "// written by the catalogue\n{\"fur_price\": 20, \"fur_name\": \"椅子\", \"fur_id\": 5}",
         5, 8, 9, 20.0f},
        {"missing keys", R"({"other": 1})", 7, 8, 9, 1.5f},
        {"members of other types",
         R"({"fur_id": "42", "fur_reflection": 2.5, "texture_type": true, "fur_price": "12.5"})",
         7, 8, 9, 1.5f},
        {"not an object", "[1, 2, 3]", 7, 8, 9, 1.5f},
        {"broken JSON", R"({"fur_id": 42, "fur_price": )", 7, 8, 9, 1.5f},
        {"no file", nullptr, 7, 8, 9, 1.5f},
    };
    const std::string path = RENDERENGINE::ModelCacheFile(kFirst, "txt");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the file of the row before, so that the row without a text really has none.
        fs::remove(Platform::ToFsPath(path));
        if (c.text)
            Write(path, c.text);
        ModelDescription description;
        description.fur_id = 7;
        description.fur_reflection = 8;
        description.texture_type = 9;
        description.fur_price = 1.5f;
        // Read returns true even for broken JSON or a missing file, so its result does not tell
        // whether anything was read.
        EXPECT_TRUE(description.Read(path));
        EXPECT_EQ(description.fur_id, c.id);
        EXPECT_EQ(description.fur_reflection, c.reflection);
        EXPECT_EQ(description.texture_type, c.textureType);
        EXPECT_FLOAT_EQ(description.fur_price, c.price);
        // The name stays empty even in the row whose file has a fur_name.
        EXPECT_EQ(description.name, "");
    }
}

TEST_F(ModelDescriptionTest, LoadReadsTheDescriptionOnlyBesideACachedModel)
{
    // The last id of one group and the first of the next.
    const int ids[] = {kFirst - 1, kFirst};
    for (int id : ids) {
        Write(RENDERENGINE::ModelCacheFile(id, "txt"),
              "{\"fur_id\": " + std::to_string(id) + ", \"fur_price\": 3.25}");
        ModelDescription description;
        // The description file is already there, but without the model file Load returns false and
        // does not read it, so fur_id keeps its initial 0.
        EXPECT_FALSE(description.Load(id)) << "no model file yet";
        EXPECT_EQ(description.fur_id, 0);

        Write(RENDERENGINE::ModelCacheFile(id, "x3d"), "model");
        // The same object is loaded again, now with the model file present, and this time it takes
        // the values.
        EXPECT_TRUE(description.Load(id));
        EXPECT_EQ(description.fur_id, id);
        EXPECT_FLOAT_EQ(description.fur_price, 3.25f);
    }
    // The two neighbouring ids must land in different folders, 921599 in 900 and 921600 in 901.
    // The folders are written out here to check the path rule itself.
    EXPECT_TRUE(fs::exists(Platform::ToFsPath(RENDERENGINE::ModelCacheFolder() + "modelfiles/900/" +
                                              std::to_string(kFirst - 1) + ".txt")));
    EXPECT_TRUE(fs::exists(Platform::ToFsPath(RENDERENGINE::ModelCacheFolder() + "modelfiles/901/" +
                                              std::to_string(kFirst) + ".txt")));
}

} // namespace
