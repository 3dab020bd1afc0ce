/*
 * Runs three kinds of node visitor over small graphs built by hand: the pair that takes shadow
 * quads away and puts them back, the merger that fills a target object from a model, and the one
 * that switches textures to linear filtering. Each test builds its graph, lets the root accept the
 * visitor and then reads the drawables or state left behind. In the two tests where quads are
 * made, a ScopedShadowPicture is created first and lives until the end. Quads are told from other
 * drawables by their dynamic type.
 */
#include "scene/objects/DrawableMerger.h"
#include "scene/objects/ProcessingTextureVisitor.h"
#include "scene/objects/ShadowVisitors.h"

#include "SceneTestObjects.h"
#include "scene/objects/ShadowSurface.h"

#include <gtest/gtest.h>

#include <osg/Group>
#include <osg/MatrixTransform>
#include <osg/Texture2D>

namespace {

using RENDERENGINE::CShadowSurface;
using SceneTest::CTestObject;

// Counts by dynamic type, so boxes, labels and outlines in the same geode do not add to the
// result.
std::size_t ShadowCount(osg::Geode& geode)
{
    std::size_t count = 0;
    for (unsigned int i = 0; i < geode.getNumDrawables(); ++i)
        count += dynamic_cast<CShadowSurface*>(geode.getDrawable(i)) ? 1 : 0;
    return count;
}

// The box is the single drawable that is not a quad, so a count of 1 after removal means that the
// box survived and nothing else did.
osg::ref_ptr<CTestObject> ObjectWithBox(int kind)
{
    osg::ref_ptr<CTestObject> object = new CTestObject(kind);
    object->addDrawable(SceneTest::BoxGeometry({0, 0, 0}, {2, 2, 2}).get());
    return object;
}

// Objects as the scene holds them: each alone under its transform in a group.
struct ShadowScene {
    // The default initializers run in declaration order before the constructor body, so the body
    // finds all five nodes made and only has to link them.
    osg::ref_ptr<osg::Group> root = new osg::Group;
    osg::ref_ptr<CTestObject> sofa = ObjectWithBox(0);
    osg::ref_ptr<CTestObject> table = ObjectWithBox(0);
    osg::ref_ptr<CTestObject> wallItem = ObjectWithBox(1);
    osg::ref_ptr<osg::Geode> plain = new osg::Geode;

    ShadowScene()
    {
        // A braced list needs one element type; the casts bring the CTestObject pointers to
        // osg::Geode*, which plain.get() already is.
        for (osg::Geode* geode :
             {static_cast<osg::Geode*>(sofa.get()), static_cast<osg::Geode*>(table.get()),
              static_cast<osg::Geode*>(wallItem.get()), plain.get()}) {
            osg::ref_ptr<osg::MatrixTransform> transform = new osg::MatrixTransform;
            transform->addChild(geode);
            root->addChild(transform.get());
        }
        // This quad sits in an ordinary geode, so it shows whether the visitors touch anything
        // that is not a scene object.
        plain->addDrawable(new CShadowSurface);
    }
};

TEST(ShadowVisitors, RemovingAndAddingAgainLeavesOneQuadPerFloorStandingObject)
{
    SceneTest::ScopedShadowPicture picture;
    ShadowScene scene;
    RENDERENGINE::AddShadowQuad(scene.sofa.get());
    // Two quads in a row: removal must not skip the second.
    RENDERENGINE::AddShadowQuad(scene.table.get());
    RENDERENGINE::AddShadowQuad(scene.table.get());

    // The visitor starts at the root and has to descend through the transforms to reach the
    // objects.
    RENDERENGINE::removeShadowDrawable remove;
    scene.root->accept(remove);
    EXPECT_EQ(ShadowCount(*scene.sofa), 0u);
    EXPECT_EQ(ShadowCount(*scene.table), 0u);
    // Before the removal the table held its box and two quads, three drawables in all; the box
    // must remain.
    EXPECT_EQ(scene.table->getNumDrawables(), 1u);
    EXPECT_EQ(ShadowCount(*scene.plain), 1u); // not a scene object: skipped

    RENDERENGINE::addShadowDrawable add;
    scene.root->accept(add);
    EXPECT_EQ(ShadowCount(*scene.sofa), 1u);
    EXPECT_EQ(ShadowCount(*scene.table), 1u);
    EXPECT_EQ(ShadowCount(*scene.wallItem), 0u); // kind 1 casts no shadow
    EXPECT_EQ(ShadowCount(*scene.plain), 1u);
}

// The model's geodes replace each other in the target; the hidden one counts too.
TEST(VisitorDrawableMerger, TargetKeepsTheLastGeodePlusShadowAndAuxDrawables)
{
    SceneTest::ScopedShadowPicture picture;
    osg::ref_ptr<osg::Group> model = new osg::Group;
    osg::ref_ptr<osg::Geode> first = new osg::Geode;
    first->addDrawable(SceneTest::BoxGeometry({0, 0, 0}, {50, 50, 50}).get());
    first->addDrawable(SceneTest::BoxGeometry({0, 0, 0}, {1, 1, 1}).get());
    osg::ref_ptr<osg::Geode> second = new osg::Geode;
    osg::ref_ptr<osg::Geometry> seat = SceneTest::BoxGeometry({0, 0, 0}, {4, 2, 1});
    second->addDrawable(seat.get());
    // With a mask of 0 an ordinary OSG traversal passes the node by, yet the merger must still
    // take the seat from it.
    second->setNodeMask(0);
    model->addChild(first.get());
    model->addChild(second.get());

    struct Case {
        const char* name;
        int kind;
        std::size_t shadows;
    };
    // The same model is merged into a new target in each round, so the first merge must leave it
    // usable for the second.
    for (const Case& c : {Case{"floor-standing", 0, 1}, Case{"wall-mounted", 1, 0}}) {
        SCOPED_TRACE(c.name);
        osg::ref_ptr<CTestObject> target = new CTestObject(c.kind);
        target->addDrawable(SceneTest::BoxGeometry({0, 0, 0}, {1, 1, 1}).get()); // placeholder
        RENDERENGINE::visitor_DrawableMerger merger(target.get());
        model->accept(merger);

        // One seat, the shadow if there is one, and eight auxiliary drawables: 10 for kind 0 and 9
        // for kind 1. A drawable left over from the placeholder or the first geode would raise the
        // count.
        ASSERT_EQ(target->getNumDrawables(), 1u + c.shadows + 8u);
        EXPECT_EQ(target->getDrawable(0), seat.get());
        EXPECT_EQ(ShadowCount(*target), c.shadows);
        ASSERT_TRUE(target->outline && target->containsDrawable(target->outline.get()));
        EXPECT_TRUE(target->containsDrawable(target->labels[5].get()));
        // 4.1 is the seat's 4 along x plus a margin of 0.1; an outline that still took in the
        // first geode's box of 50 would lie far outside.
        EXPECT_NEAR((*target->outlineVertices)[1].x(), 4.1f, 1e-5); // the seat's box
    }
}

TEST(CProcessingTextureVisitor, LinearFilterOnUnitsWithTextureCoordinates)
{
    // Both filters start at NEAREST because OSG's own default for magnification is already LINEAR,
    // which would hide a visitor that does nothing.
    const auto texture = [] {
        osg::ref_ptr<osg::Texture2D> t = new osg::Texture2D;
        t->setFilter(osg::Texture::MIN_FILTER, osg::Texture::NEAREST);
        t->setFilter(osg::Texture::MAG_FILTER, osg::Texture::NEAREST);
        return t;
    };
    osg::ref_ptr<osg::Geometry> textured = SceneTest::BoxGeometry({0, 0, 0}, {1, 1, 1});
    // Units 0 and 1 get coordinates while unit 2 gets a texture alone, so its texture must keep
    // NEAREST.
    textured->setTexCoordArray(0, new osg::Vec2Array(2));
    textured->setTexCoordArray(1, new osg::Vec2Array(2));
    osg::ref_ptr<osg::Texture2D> units[3] = {texture(), texture(), texture()};
    for (unsigned int unit = 0; unit < 3; ++unit)
        textured->getOrCreateStateSet()->setTextureAttributeAndModes(unit, units[unit].get());
    osg::ref_ptr<osg::Geometry> bare = SceneTest::BoxGeometry({0, 0, 0}, {1, 1, 1});
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(textured.get());
    geode->addDrawable(bare.get());
    osg::ref_ptr<osg::Group> model = new osg::Group;
    model->addChild(geode.get());

    RENDERENGINE::CProcessingTextureVisitor visitor;
    model->accept(visitor);
    for (unsigned int unit = 0; unit < 2; ++unit) {
        EXPECT_EQ(units[unit]->getFilter(osg::Texture::MIN_FILTER), osg::Texture::LINEAR);
        EXPECT_EQ(units[unit]->getFilter(osg::Texture::MAG_FILTER), osg::Texture::LINEAR);
    }
    EXPECT_EQ(units[2]->getFilter(osg::Texture::MIN_FILTER), osg::Texture::NEAREST);
    // The test gives this geometry no texture and no coordinates; the visitor must get past it,
    // and it must have a state set afterwards.
    EXPECT_NE(bare->getStateSet(), nullptr);
}

} // namespace
