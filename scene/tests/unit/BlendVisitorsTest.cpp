// Translucent walls: the blend attributes go on every geode of the walk but floors,
// are shared, and come off again without touching anything else.
#include "scene/objects/BlendVisitors.h"

#include <gtest/gtest.h>

#include <osg/BlendColor>
#include <osg/BlendEquation>
#include <osg/BlendFunc>
#include <osg/Group>
#include <osg/Material>

#include "scene/objects/SceneObject.h"
#include "scene/tests/unit/SceneTestObjects.h"

using namespace RENDERENGINE;

namespace {

using SceneTest::CTypedObject;

// Null means either no state set or no blend colour in it. The lookup must not create a state set,
// because the test checks that the floor still has none.
const osg::BlendColor* ColorOf(const osg::Node* node)
{
    const osg::StateSet* state = node->getStateSet();
    return state ? dynamic_cast<const osg::BlendColor*>(
                       state->getAttribute(osg::StateAttribute::BLENDCOLOR))
                 : nullptr;
}

const osg::BlendFunc* FunctionOf(const osg::Node* node)
{
    const osg::StateSet* state = node->getStateSet();
    return state ? dynamic_cast<const osg::BlendFunc*>(
                       state->getAttribute(osg::StateAttribute::BLENDFUNC))
                 : nullptr;
}

TEST(BlendVisitorsTest, WallsBecomeTranslucentFloorsStayAndTheBlendComesOffAgain)
{
    osg::ref_ptr<osg::Group> walls = new osg::Group;
    osg::ref_ptr<CTypedObject> wall = new CTypedObject(2);
    // Wall and floor are built alike but for this number, and the walk is expected to pass over
    // the one made with 3.
    osg::ref_ptr<CTypedObject> floor = new CTypedObject(3);
    osg::ref_ptr<osg::Geode> face = new osg::Geode; // a plain geode deeper down
    osg::ref_ptr<osg::Group> nested = new osg::Group;
    walls->addChild(wall.get());
    walls->addChild(floor.get());
    walls->addChild(nested.get());
    nested->addChild(face.get());
    // A wall's own state that the blend must not disturb.
    osg::ref_ptr<osg::Material> material = new osg::Material;
    wall->getOrCreateStateSet()->setAttributeAndModes(material.get());
    wall->getOrCreateStateSet()->setAttributeAndModes(new osg::BlendEquation);

    visitor_EnableBlend enable;
    walls->accept(enable);
    for (const osg::Node* node :
         {static_cast<osg::Node*>(wall.get()), static_cast<osg::Node*>(face.get())}) {
        ASSERT_NE(ColorOf(node), nullptr);
        EXPECT_EQ(ColorOf(node)->getConstantColor(), osg::Vec4(0.5f, 0.5f, 0.5f, 0.5f));
        ASSERT_NE(FunctionOf(node), nullptr);
        EXPECT_EQ(FunctionOf(node)->getSource(), GLenum(osg::BlendFunc::CONSTANT_COLOR));
        EXPECT_EQ(FunctionOf(node)->getDestination(), GLenum(osg::BlendFunc::ONE));
        // The wall's own blend equation already switches GL_BLEND on, so it is the plain geode
        // that proves the walk sets the mode.
        EXPECT_EQ(node->getStateSet()->getMode(GL_BLEND), osg::StateAttribute::ON);
    }
    // These compare pointers, not values: equal but separate attributes would fail.
    EXPECT_EQ(ColorOf(wall.get()), ColorOf(face.get())) << "one shared blend colour";
    EXPECT_EQ(FunctionOf(wall.get()), FunctionOf(face.get())) << "one shared blend function";
    // Not even an empty state set may be left on a floor.
    EXPECT_EQ(floor->getStateSet(), nullptr);

    // A second walk later in the program uses the same pair.
    osg::ref_ptr<osg::Geode> later = new osg::Geode;
    // The same visitor object is used again on a geode outside the group, so the pair has to
    // outlive the first walk.
    later->accept(enable);
    EXPECT_EQ(ColorOf(later.get()), ColorOf(wall.get()));

    visitor_DisableBlend disable;
    walls->accept(disable);
    for (const osg::Node* node :
         {static_cast<osg::Node*>(wall.get()), static_cast<osg::Node*>(face.get())}) {
        // The state set itself is expected to stay after the blend is gone, also on the geode that
        // had none before, so it is read without a null check.
        const osg::StateSet* state = node->getStateSet();
        EXPECT_EQ(state->getAttribute(osg::StateAttribute::BLENDCOLOR), nullptr);
        EXPECT_EQ(state->getAttribute(osg::StateAttribute::BLENDFUNC), nullptr);
        // The wall came with its own blend equation, and that is expected to go too: the disable
        // walk clears this attribute whoever set it.
        EXPECT_EQ(state->getAttribute(osg::StateAttribute::BLENDEQUATION), nullptr);
        // INHERIT is what OSG reports for a mode that is not listed. OFF would be different, as it
        // would override a parent that blends.
        EXPECT_EQ(state->getMode(GL_BLEND), osg::StateAttribute::INHERIT);
    }
    // The wall must keep the very same material object, not an equal copy.
    EXPECT_EQ(wall->getStateSet()->getAttribute(osg::StateAttribute::MATERIAL), material.get());
    EXPECT_EQ(floor->getStateSet(), nullptr);
}

} // namespace
