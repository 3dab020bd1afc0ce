// The scene graph's layout, which every object address and tool relies on: the groups
// in their order, their state, the plan-view aids, the scene lights and the in-view
// interface object made through the in-view link.
#include "scene/view/SceneGraph.h"

#include <gtest/gtest.h>

#include <osg/Geode>
#include <osg/Light>

#include "scene/view/GridLine.h"
#include "scene/links/InViewLink.h"

using namespace RENDERENGINE;

namespace {

// Every test starts from a newly initialised engine and releases it afterwards, so changes to the
// graph do not leak between tests. The graph member is a plain pointer that owns nothing: it must
// not be used once TearDown has released the engine. The fatal check in SetUp keeps a test body
// from running on a null graph.
class SceneGraphTest : public testing::Test {
protected:
    void SetUp() override
    {
        InitRenderEngine();
        graph = CSceneGraph::Instance();
        ASSERT_NE(graph, nullptr);
    }
    void TearDown() override { ReleaseRenderEngine(); }
    CSceneGraph* graph = nullptr;
};

// A node without a state set answers INHERIT, the same value a state set gives for a mode it does
// not list. Both forms of "nothing set here" therefore compare equal in the tables below.
unsigned Mode(const osg::Node* node, GLenum mode)
{
    if (!node->getStateSet())
        return osg::StateAttribute::INHERIT;
    return node->getStateSet()->getMode(mode);
}

// Position matters here as well as membership, because a group is found by its index under its
// parent. Inserting a new group before an existing one shifts every later index and fails this
// test, even if all groups are still present.
TEST_F(SceneGraphTest, GroupsStandInTheirAddressOrder)
{
    struct Case {
        const char* name;
        const osg::Group* parent;
        unsigned index;
        const osg::Node* child;
    };
    const Case cases[] = {
        {"objects first", graph, 0, graph->objectRoot.get()},
        {"tool drawings", graph, 1, graph->toolDrawingGroup.get()},
        {"outdoor ground", graph, 2, graph->groundGroup.get()},
        {"plan aids", graph, 3, graph->planAidGroup.get()},
        {"type 0 furniture", graph->objectRoot.get(), 0, graph->furnitureGroup.get()},
        {"type 1 lamps", graph->objectRoot.get(), 1, graph->lightGroup.get()},
        {"type 2 walls", graph->objectRoot.get(), 2, graph->wallGroup.get()},
        {"type 3 floors", graph->objectRoot.get(), 3, graph->floorGroup.get()},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.child, nullptr) << c.name;
        // The index is checked first because getChild must not be asked for a child past the end;
        // the fatal form stops the test before that read.
        ASSERT_LT(c.index, c.parent->getNumChildren()) << c.name;
        EXPECT_EQ(c.parent->getChild(c.index), c.child) << c.name;
    }
    // Then the scale ruler: its two handle transforms and its line geode.
    EXPECT_EQ(graph->objectRoot->getNumChildren(), 7u);
    // Then the lights and, last, the floor reflection's root.
    EXPECT_EQ(graph->getNumChildren(), 4u + 8u + 1u);
    // Four groups fill indices 0 to 3 and eight lights fill 4 to 11, which leaves index 12 for the
    // thirteenth and last child.
    EXPECT_EQ(graph->getChild(12), graph->reflection->GetReflectionRoot());
    for (unsigned i = 0; i < 8; ++i)
        EXPECT_EQ(graph->getChild(4 + i), graph->lights[i].get()) << "light " << i;
    for (const osg::Group* group :
         {graph->furnitureGroup.get(), graph->lightGroup.get(), graph->wallGroup.get(),
          graph->floorGroup.get(), graph->toolDrawingGroup.get(), graph->groundGroup.get()})
        EXPECT_EQ(group->getNumChildren(), 0u);
}

TEST_F(SceneGraphTest, StateOfTheRootAndTheObjectGroups)
{
    using A = osg::StateAttribute;
    struct Case {
        const char* name;
        const osg::Node* node;
        GLenum mode;
        unsigned value;
    };
    // Values are compared whole, so a plain ON does not satisfy a row that asks for ON | OVERRIDE.
    // The override makes the object root's setting win over state set further down, unless that
    // state is protected.
    const Case cases[] = {
        {"objects normalize", graph->objectRoot.get(), GL_NORMALIZE, A::ON | A::OVERRIDE},
        {"objects line smooth", graph->objectRoot.get(), GL_LINE_SMOOTH, A::ON | A::OVERRIDE},
        {"root rescale normal", graph, GL_RESCALE_NORMAL, A::ON},
        {"root lighting", graph, GL_LIGHTING, A::ON},
        {"tools inherit lighting", graph->toolDrawingGroup.get(), GL_LIGHTING, A::INHERIT},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Mode(c.node, c.mode), c.value) << c.name;

    // The object groups draw after the floor reflection's bin 0.
    for (const osg::Group* group : {graph->furnitureGroup.get(), graph->lightGroup.get(),
                                    graph->wallGroup.get(), graph->floorGroup.get()}) {
        const osg::StateSet* state = group->getStateSet();
        ASSERT_NE(state, nullptr);
        // All three settings count: the bin number and name take effect through the details mode,
        // and bins are drawn in rising number, so bin 1 follows bin 0.
        EXPECT_EQ(state->getRenderBinMode(), osg::StateSet::USE_RENDERBIN_DETAILS);
        EXPECT_EQ(state->getBinNumber(), 1);
        EXPECT_EQ(state->getBinName(), "RenderBin");
    }
}

TEST_F(SceneGraphTest, PlanAidsHoldThreeSymbolGeodesAndTheGrid)
{
    const osg::Group* aids = graph->planAidGroup.get();
    // DYNAMIC tells OSG that the contents may change between frames, so a threaded viewer does not
    // update them while they are still being drawn.
    EXPECT_EQ(aids->getDataVariance(), osg::Object::DYNAMIC);
    ASSERT_EQ(aids->getNumChildren(), 4u);
    for (unsigned i = 0; i < 3; ++i) {
        const osg::Geode* symbols = dynamic_cast<const osg::Geode*>(aids->getChild(i));
        ASSERT_NE(symbols, nullptr) << i;
        EXPECT_EQ(symbols->getNumDrawables(), 0u) << i;
        EXPECT_EQ(symbols->getDataVariance(), osg::Object::DYNAMIC) << i;
    }
    // The grid comes after the three symbol geodes, so a loop over indices 0 to 2 reaches symbols
    // alone.
    EXPECT_EQ(aids->getChild(3), CGridLine::Instance());
}

TEST_F(SceneGraphTest, LightsZeroToThreeHangAboveTheOriginFourToSevenKeepTheDefaults)
{
    // A fresh osg::Light supplies the expected defaults, so the test does not repeat the library's
    // own numbers.
    const osg::ref_ptr<osg::Light> defaults = new osg::Light;
    for (int i = 0; i < 8; ++i) {
        ASSERT_NE(graph->lights[i], nullptr) << i;
        const osg::Light* light = graph->lights[i]->getLight();
        EXPECT_EQ(light->getLightNum(), i);
        if (i < 4) {
            EXPECT_EQ(light->getDiffuse(), osg::Vec4(0.45f, 0.45f, 0.45f, 1.0f)) << i;
            // The fourth component is 1, which makes this a point light at height 300; with 0 it
            // would be a direction instead.
            EXPECT_EQ(light->getPosition(), osg::Vec4(0.0f, 0.0f, 300.0f, 1.0f)) << i;
        } else {
            EXPECT_EQ(light->getDiffuse(), defaults->getDiffuse()) << i;
            EXPECT_EQ(light->getPosition(), defaults->getPosition()) << i;
        }
        EXPECT_EQ(light->getAmbient(), defaults->getAmbient()) << i;
    }
}

// This runs without the fixture because it must see the state before initialisation and go through
// two complete init and release rounds itself.
TEST(SceneGraphLifetimeTest, OneGraphFromInitToReleaseWithTheCompassOfTheInViewLink)
{
    class FakeInView : public IInViewLink {
    public:
        osg::ref_ptr<osg::Camera> CreateCompass() override
        {
            made = new osg::Camera;
            return made;
        }
        // Keeping a reference lets the test compare the very camera it handed out with the one the
        // graph stored.
        osg::ref_ptr<osg::Camera> made;
    };

    EXPECT_EQ(CSceneGraph::Instance(), nullptr);
    EXPECT_EQ(CGridLine::Instance(), nullptr);

    InitRenderEngine(); // the do-nothing link makes no compass
    ASSERT_NE(CSceneGraph::Instance(), nullptr);
    EXPECT_EQ(CSceneGraph::Instance()->compass, nullptr);
    ReleaseRenderEngine();
    EXPECT_EQ(CSceneGraph::Instance(), nullptr);
    EXPECT_EQ(CGridLine::Instance(), nullptr);

    FakeInView inView;
    // The link has to be registered before InitRenderEngine, since the compass is requested while
    // the graph is being set up.
    RegisterInViewLink(&inView);
    InitRenderEngine();
    ASSERT_NE(inView.made, nullptr);
    EXPECT_EQ(CSceneGraph::Instance()->compass, inView.made);
    // The renderer adds it to the view; the scene graph only keeps it.
    EXPECT_EQ(inView.made->getNumParents(), 0u);

    // Whoever still holds the graph (the view's root) keeps it alive.
    osg::ref_ptr<CSceneGraph> held = CSceneGraph::Instance();
    // Release gives up the engine's hold but does not destroy a graph that is still referenced.
    // Instance() keeps answering with it until the last reference goes, and then turns null.
    ReleaseRenderEngine();
    EXPECT_EQ(CSceneGraph::Instance(), held.get());
    held = nullptr;
    EXPECT_EQ(CSceneGraph::Instance(), nullptr);
    // The link is a local object and its address was registered, so it must be withdrawn before
    // the function ends.
    RegisterInViewLink(nullptr);
}

} // namespace
