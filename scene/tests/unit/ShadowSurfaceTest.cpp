// Shadow quads: one picture, texture and state set for all of them, made again for
// another picture.
#include "scene/objects/ShadowSurface.h"

#include <gtest/gtest.h>

#include <osg/Texture2D>

#include "SceneTestObjects.h"
#include "scene/objects/ShadowVisitors.h"

using namespace RENDERENGINE;

namespace {

// Returns the first quad in drawable order, or null when there is none, so the tests also use it
// as a yes or no answer.
const CShadowSurface* ShadowOf(const osg::Geode& object)
{
    for (unsigned i = 0; i < object.getNumDrawables(); ++i)
        if (const auto* quad = dynamic_cast<const CShadowSurface*>(object.getDrawable(i)))
            return quad;
    return nullptr;
}

// Kind 0 is a kind that gets a shadow. The size goes into the box, so objects of different sizes
// need quads with different corners.
osg::ref_ptr<SceneTest::CTestObject> Shadowed(float size)
{
    osg::ref_ptr<SceneTest::CTestObject> object = new SceneTest::CTestObject(0);
    object->addDrawable(SceneTest::BoxGeometry({0, 0, 0}, {size, size, size}).get());
    AddShadowQuad(object.get());
    return object;
}

TEST(ShadowSurface, AllQuadsShowOneStateSetAndOnePictureFileEach)
{
    SceneTest::ScopedShadowPicture picture;
    osg::ref_ptr<SceneTest::CTestObject> small = Shadowed(1), large = Shadowed(5);
    ASSERT_TRUE(ShadowOf(*small) && ShadowOf(*large));
    // Pointers are compared, not contents: the look must be one shared object, while each quad
    // keeps its own corners.
    EXPECT_EQ(ShadowOf(*small)->getStateSet(), ShadowOf(*large)->getStateSet());
    EXPECT_NE(ShadowOf(*small)->getVertexArray(), ShadowOf(*large)->getVertexArray());

    // Taken away and built again (the walk-through): the same look.
    removeShadowDrawable remove;
    small->accept(remove);
    EXPECT_FALSE(ShadowOf(*small));
    addShadowDrawable add;
    small->accept(add);
    ASSERT_TRUE(ShadowOf(*small));
    EXPECT_EQ(ShadowOf(*small)->getStateSet(), ShadowOf(*large)->getStateSet());

    // Another picture file: quads made from now on show it.
    const osg::StateSet* before = ShadowOf(*large)->getStateSet();
    // The first picture is still in scope here, so the newer one has to win. The large object
    // keeps its old quad, and with it the old state set, so the address in before cannot be reused
    // by the new one.
    SceneTest::ScopedShadowPicture other;
    osg::ref_ptr<SceneTest::CTestObject> later = Shadowed(2);
    ASSERT_TRUE(ShadowOf(*later));
    EXPECT_NE(ShadowOf(*later)->getStateSet(), before);
    const auto* texture = dynamic_cast<const osg::Texture2D*>(
        ShadowOf(*later)->getStateSet()->getTextureAttribute(0, osg::StateAttribute::TEXTURE));
    ASSERT_TRUE(texture && texture->getImage());
    // The folder in the image's file name proves which of the two pictures was loaded.
    EXPECT_NE(texture->getImage()->getFileName().find(other.Folder()), std::string::npos);
}

} // namespace
