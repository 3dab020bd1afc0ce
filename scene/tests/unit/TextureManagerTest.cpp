// The texture cache keyed by material id, with the download picture under -1.
#include "scene/furniture/TextureManager.h"

#include <gtest/gtest.h>

#include "ModelCacheTestSupport.h"
#include "platform/Diagnostics.h"

namespace {

// Cache ids of these tests (in the test process's own cache folder).
const int kPicture = ModelCacheTest::TestId(50); // 8 x 8
const int kOther = ModelCacheTest::TestId(51);   // 4 x 2, written over kPicture's file in one case
const int kMissing = ModelCacheTest::TestId(52); // never written

// Managers are locals of the tests and not fixture members, so each test starts without an
// instance. The download picture must be on disk before a manager is built, because the
// constructor loads it under -1.
class TextureManagerTest : public testing::Test {
protected:
    void SetUp() override
    {
        ModelCacheTest::EnsureDownloadPicture();
        files.AddPicture(kPicture, 8, 8);
        files.AddPicture(kOther, 4, 2);
    }
    ModelCacheTest::ScopedCacheFiles files;
};

TEST_F(TextureManagerTest, TheCacheIsTheSingletonAndStartsWithTheDownloadPicture)
{
    // The constructor registers the object and the destructor clears the pointer again, as the
    // check after the inner block shows.
    EXPECT_EQ(CTextureManager::Instance(), nullptr);
    {
        CTextureManager manager;
        EXPECT_EQ(CTextureManager::Instance(), &manager);
        osg::ref_ptr<osg::Texture2D> texture;
        ASSERT_TRUE(manager.GetTexture(-1, texture));
        ASSERT_TRUE(texture && texture->getImage());
        EXPECT_EQ(texture->getImage()->s(), ModelCacheTest::DownloadPictureWidth());
        EXPECT_EQ(texture->getWrap(osg::Texture::WRAP_S), osg::Texture::REPEAT);
        EXPECT_EQ(texture->getWrap(osg::Texture::WRAP_T), osg::Texture::REPEAT);
    }
    EXPECT_EQ(CTextureManager::Instance(), nullptr);
}

TEST_F(TextureManagerTest, IdsAreAddedOnceAndLookedUpFromMinusOneOn)
{
    CTextureManager manager;
    ASSERT_TRUE(manager.AddTexture(kPicture));
    osg::ref_ptr<osg::Texture2D> first;
    ASSERT_TRUE(manager.GetTexture(kPicture, first));

    // The id's file changes in the cache; the cached texture is not replaced.
    files.AddPicture(kPicture, 4, 2);
    EXPECT_FALSE(manager.AddTexture(kPicture));
    osg::ref_ptr<osg::Texture2D> again;
    ASSERT_TRUE(manager.GetTexture(kPicture, again));
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->getImage()->s(), 8);

    struct Case {
        const char* name;
        int id;
        bool found;
    };
    const Case cases[] = {{"below -1", -2, false}, {"not added", kOther, false}};
    for (const Case& c : cases) {
        // Starts out holding a valid texture, so the null checked below shows that a failed lookup
        // clears its output and does not leave the old value in place.
        osg::ref_ptr<osg::Texture2D> texture = first;
        EXPECT_EQ(manager.GetTexture(c.id, texture), c.found) << c.name;
        EXPECT_EQ(texture, nullptr) << c.name;
    }
    // The lowest id is -1, used for the download picture; anything below it is refused.
    EXPECT_FALSE(manager.AddTexture(-2));
}

TEST_F(TextureManagerTest, AnUnreadablePictureIsNotCached)
{
    CTextureManager manager;
    Platform::DiagCapture diag;
    // Reading fails because this id has no file: one diagnostic line is written and no empty entry
    // stays behind for a later lookup to find.
    EXPECT_FALSE(manager.AddTexture(kMissing));
    EXPECT_EQ(diag.Lines(),
              std::vector<std::string>{"CTextureManager::AddTexture()无法读入文件！"});
    osg::ref_ptr<osg::Texture2D> texture;
    EXPECT_FALSE(manager.GetTexture(kMissing, texture));
}

TEST_F(TextureManagerTest, RemovingNeedsACachedIdFromMinusOnOn)
{
    CTextureManager manager;
    ASSERT_TRUE(manager.AddTexture(kOther));
    EXPECT_FALSE(manager.RemoveTexture(-2));
    // This id has a file on disk but was never added to this manager, so there is nothing to
    // remove.
    EXPECT_FALSE(manager.RemoveTexture(kPicture));
    EXPECT_TRUE(manager.RemoveTexture(kOther));
    EXPECT_FALSE(manager.RemoveTexture(kOther));
    // The download picture can be removed like any other entry. After that a lookup of -1 fails
    // until AddDefaultTexture loads it again.
    EXPECT_TRUE(manager.RemoveTexture(-1));
    osg::ref_ptr<osg::Texture2D> texture;
    EXPECT_FALSE(manager.GetTexture(-1, texture));
    EXPECT_TRUE(manager.AddDefaultTexture());
    EXPECT_TRUE(manager.GetTexture(-1, texture));
}

} // namespace
