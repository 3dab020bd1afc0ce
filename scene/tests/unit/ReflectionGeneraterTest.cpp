// The floor reflection: the mirror nodes over the scene graph's own object groups, and the
// blending each update gives the floor faces.
#include "scene/surroundings/ReflectionGenerater.h"

#include <gtest/gtest.h>

#include <memory>

#include <osg/BlendColor>
#include <osg/BlendFunc>
#include <osg/ClipNode>
#include <osg/Image>
#include <osg/MatrixTransform>

#include "platform/Diagnostics.h"
#include "platform/GLSurface.h"
#include "scene/view/SceneRenderer.h"
#include "OffscreenQt.h"
#include "scene/rooms/Floor.h"
#include "scene/view/SceneGraph.h"

using namespace RENDERENGINE;

namespace {

// After the '#' come the outline's corners as x@y pairs: (0, 0), (100, 0), (100, 80), (0, 80).
// AddFloor centres its first part on the middle of this outline, (50, 40), so change the two
// together.
const char* const kRoom = "房#0.000000@0.000000@100.000000@0.000000@100.000000@80.000000@"
                          "0.000000@80.000000@";

osg::ref_ptr<osg::Image> SolidImage()
{
    osg::ref_ptr<osg::Image> image = new osg::Image;
    image->allocateImage(2, 2, 1, GL_RGB, GL_UNSIGNED_BYTE);
    std::fill(image->data(), image->data() + image->getTotalSizeInBytes(), 128);
    return image;
}

// What the face's state says about its blending.
struct Blend {
    // Set once both the blend colour and the blend function are found; until then the other fields
    // keep their defaults. Check it before trusting `on`, which is false both for a face switched
    // off and for a face never touched.
    bool present = false;
    bool on = false;
    float alpha = -1.0f;
    GLenum source = 0, destination = 0;
};

// Reads the state the face itself carries, not what it would inherit from its parents. The face
// must already have a state set, because it is used without a null check.
Blend BlendOf(const CSurface* face)
{
    Blend blend;
    const osg::StateSet* state = face->getStateSet();
    const auto* colour =
        dynamic_cast<const osg::BlendColor*>(state->getAttribute(osg::StateAttribute::BLENDCOLOR));
    const auto* function =
        dynamic_cast<const osg::BlendFunc*>(state->getAttribute(osg::StateAttribute::BLENDFUNC));
    // Leaving here skips the mode check below, so a face without blending, such as a ceiling, can
    // be asked about without failing the test.
    if (!colour || !function)
        return blend;
    blend.present = true;
    blend.alpha = colour->getConstantColor().a();
    blend.source = function->getSource();
    blend.destination = function->getDestination();
    // Off is set explicitly, so nothing above the face can switch the mixing on.
    const unsigned mode = state->getMode(GL_BLEND);
    // A mode nobody set reads as INHERIT and fails here, as does ON or OFF combined with OVERRIDE
    // or PROTECTED.
    EXPECT_TRUE(mode == osg::StateAttribute::ON || mode == osg::StateAttribute::OFF) << mode;
    blend.on = mode == osg::StateAttribute::ON;
    return blend;
}

class ReflectionGeneraterTest : public testing::Test {
protected:
    void SetUp() override
    {
        InitRenderEngine();
        graph = CSceneGraph::Instance();
        ASSERT_NE(graph, nullptr);
        reflection = CReflectionGenerater::Instance();
        // The singleton and the graph's own member must be one object, since the cases change the
        // graph and then call Update() through this pointer.
        ASSERT_EQ(reflection, graph->reflection.get());
    }
    void TearDown() override { ReleaseRenderEngine(); }

    // Hangs a floor under its own transform in the graph's floor group. It does not call Update(),
    // so a case must do that before it looks at the blending.
    CFloor* AddFloor(int reflectionValue, bool textured)
    {
        ObjInfo info;
        info.type = 3;
        info.kind = 14;
        info.name = kRoom;
        info.parts.resize(5);
        info.parts[0].centre.set(50, 40, 0);
        // The first part carries the reflection value, from 0 to 100 in these cases; the constant
        // alpha expected later is this value divided by 100.
        info.parts[0].reflection = reflectionValue;
        osg::ref_ptr<CFloor> floor = new CFloor(&info);
        if (textured)
            floor->GetFloorSurface()->SetImage(SolidImage().get());
        osg::ref_ptr<osg::MatrixTransform> transform = new osg::MatrixTransform;
        transform->addChild(floor.get());
        graph->floorGroup->addChild(transform.get());
        // The local references end here and the transform in floorGroup keeps the floor alive, so
        // the pointer is good only while the floor stays in the graph.
        return floor.get();
    }

    CSceneGraph* graph = nullptr;
    CReflectionGenerater* reflection = nullptr;
};

TEST_F(ReflectionGeneraterTest, TheMirrorHoldsTheObjectGroupsMirroredAboutAPlaneJustAboveTheFloor)
{
    osg::Group* root = reflection->GetReflectionRoot();
    // Mirroring turns front faces into back faces, so culling has to be off, and OVERRIDE keeps
    // state further down from switching it on again.
    EXPECT_EQ(root->getStateSet()->getMode(GL_CULL_FACE),
              osg::StateAttribute::OFF | osg::StateAttribute::OVERRIDE);
    EXPECT_EQ(root->getStateSet()->getBinNumber(), 0);
    EXPECT_EQ(root->getStateSet()->getRenderBinMode(), osg::StateSet::USE_RENDERBIN_DETAILS);

    ASSERT_EQ(root->getNumChildren(), 1u);
    auto* clip = dynamic_cast<osg::ClipNode*>(root->getChild(0));
    ASSERT_NE(clip, nullptr);
    ASSERT_EQ(clip->getNumClipPlanes(), 1u);
    EXPECT_EQ(clip->getClipPlane(0)->getClipPlaneNum(), 0u);
    const osg::Vec4d plane = clip->getClipPlane(0)->getClipPlane();
    // The plane keeps points where 0.4 - z is not negative. It sits above the mirror transform and
    // so tests the images: a lamp at z 300 has its image at -299.2 and stays, while a point at z 0
    // lands at 0.8 and is cut. The comparison is exact, so the sum must stay in float; a double
    // 0.4 would not match.
    EXPECT_EQ(plane, osg::Vec4d(0.0, 0.0, -1.0, 0.1f + 0.3f));

    ASSERT_EQ(clip->getNumChildren(), 1u);
    auto* mirror = dynamic_cast<osg::MatrixTransform*>(clip->getChild(0));
    ASSERT_NE(mirror, nullptr);
    // z becomes 0.8 - z: a lamp 6 m up lies 6 m below, the mirror plane stays put.
    struct Case {
        osg::Vec3d point, image;
    };
    for (const Case& c : {Case{{10, -20, 300}, {10, -20, 0.8f - 300}},
                          Case{{0, 0, 0.4f}, {0, 0, 0.4f}}, Case{{5, 5, 0}, {5, 5, 0.8f}}}) {
        const osg::Vec3d image = c.point * mirror->getMatrix();
        // The tolerance absorbs float rounding, since 0.8f - 300 is worked out in float before it
        // is widened.
        EXPECT_NEAR((image - c.image).length(), 0.0, 1e-4) << c.point.z();
    }
    ASSERT_EQ(mirror->getNumChildren(), 1u);
    EXPECT_EQ(mirror->getChild(0), reflection->GetMirroredGroup());

    // The very groups of the scene, drawn after the mirror.
    osg::Group* mirrored = reflection->GetMirroredGroup();
    // The groups are shared, not copied, so a floor added to floorGroup later appears in the
    // mirror without another step.
    ASSERT_EQ(mirrored->getNumChildren(), 4u);
    for (osg::Group* group : {graph->wallGroup.get(), graph->floorGroup.get(),
                              graph->furnitureGroup.get(), graph->lightGroup.get()}) {
        EXPECT_TRUE(mirrored->containsNode(group));
        EXPECT_EQ(group->getStateSet()->getBinNumber(), 1);
    }
}

TEST_F(ReflectionGeneraterTest, UpdateMixesTexturedFloorsByTheirReflectionValue)
{
    CFloor* dull = AddFloor(0, true);
    CFloor* mirror = AddFloor(100, true);
    CFloor* half = AddFloor(50, true);
    CFloor* plain = AddFloor(80, false);
    reflection->Update();

    struct Case {
        const char* name;
        CFloor* floor;
        bool on;
        float alpha;
    };
    // With these factors the result is picture * (1 - alpha) + mirror * alpha: value 50 gives half
    // of each, 0 the picture alone and 100 the mirror alone. The plain floor still gets its alpha
    // of 0.8, but with blending off it has no effect.
    const Case cases[] = {
        {"reflection 0: opaque", dull, true, 0.0f},
        {"reflection 100: only the mirror", mirror, true, 1.0f},
        {"reflection 50", half, true, 0.5f},
        {"plain colour: never mixed", plain, false, 0.8f},
    };
    for (const Case& c : cases) {
        const Blend blend = BlendOf(c.floor->GetFloorSurface());
        ASSERT_TRUE(blend.present) << c.name;
        EXPECT_EQ(blend.on, c.on) << c.name;
        EXPECT_FLOAT_EQ(blend.alpha, c.alpha) << c.name;
        EXPECT_EQ(blend.source, GLenum(GL_ONE_MINUS_CONSTANT_ALPHA)) << c.name;
        EXPECT_EQ(blend.destination, GLenum(GL_CONSTANT_ALPHA)) << c.name;
        // The ceiling is never touched.
        EXPECT_FALSE(BlendOf(c.floor->GetRoofSurface()).present) << c.name;
    }
    EXPECT_EQ(reflection->GetReflectionRoot()->getNodeMask(), 0xFFFFFFFFu);

    // Two floors of one picture and different values keep their own mixing.
    EXPECT_NE(dull->GetFloorSurface()->getStateSet(), mirror->GetFloorSurface()->getStateSet());

    // Colour given to a mixed floor later: drawn opaque at once, before the next update.
    half->GetFloorSurface()->SetColor(osg::Vec4(1, 0, 0, 1));
    EXPECT_FALSE(BlendOf(half->GetFloorSurface()).on);
}

TEST_F(ReflectionGeneraterTest, SwitchedOffTheMirrorHidesAndNoFloorIsMixed)
{
    CFloor* floor = AddFloor(60, true);
    reflection->Update();
    // Makes sure the mixing was on, so that finding it off below shows a real change.
    ASSERT_TRUE(BlendOf(floor->GetFloorSurface()).on);

    graph->reflectionOff = true;
    reflection->Update();
    EXPECT_FALSE(BlendOf(floor->GetFloorSurface()).on);
    EXPECT_EQ(reflection->GetReflectionRoot()->getNodeMask(), 0u);

    // Without floors an update changes nothing, not even the mirror's mask.
    graph->floorGroup->removeChildren(0, graph->floorGroup->getNumChildren());
    // The removed floor was owned by the group, so `floor` must not be used from here on; the last
    // step adds a new one.
    graph->reflectionOff = false;
    reflection->Update();
    EXPECT_EQ(reflection->GetReflectionRoot()->getNodeMask(), 0u);

    // Back on with a floor again.
    CFloor* again = AddFloor(60, true);
    reflection->Update();
    EXPECT_TRUE(BlendOf(again->GetFloorSurface()).on);
    EXPECT_EQ(reflection->GetReflectionRoot()->getNodeMask(), 0xFFFFFFFFu);
}

TEST_F(ReflectionGeneraterTest, ThePlanViewHidesTheMirrorAndUnmixesEveryFloor)
{
    SceneTest::EnsureOffscreenQt();
    Platform::CGLSurface surface;
    surface.resize(64, 64);
    auto renderer = std::make_unique<CSceneRenderer>();
    renderer->Init(&surface);
    // The view mode belongs to the renderer, so this case registers one of its own. The unique_ptr
    // still owns it.
    CSceneRenderer::SetInstance(renderer.get());

    CFloor* floor = AddFloor(40, true);
    struct Case {
        const char* name;
        int viewMode;
        bool shown;
    };
    // The plan view stands between two views that show the mirror, so the last case also proves
    // that mirror and mixing come back.
    for (const Case& c : {Case{"design view", 0, true}, Case{"plan view", 2, false},
                          Case{"walk-through", 1, true}}) {
        renderer->SetViewMode(c.viewMode, false);
        reflection->Update();
        EXPECT_EQ(BlendOf(floor->GetFloorSurface()).on, c.shown) << c.name;
        EXPECT_EQ(reflection->GetReflectionRoot()->getNodeMask(), c.shown ? 0xFFFFFFFFu : 0u)
            << c.name;
    }
    // Must happen before the renderer is destroyed at the end of this scope, or the instance
    // pointer would dangle into TearDown().
    CSceneRenderer::SetInstance(nullptr);
}

TEST_F(ReflectionGeneraterTest, AFloorWithDrawablesButNoFloorFaceIsReportedAndSkipped)
{
    osg::ref_ptr<CFloor> broken = new CFloor;
    // A bare geometry makes the drawable count non-zero without giving the floor a floor face,
    // which is what sets this floor apart from the empty one below.
    broken->addDrawable(new osg::Geometry);
    osg::ref_ptr<osg::MatrixTransform> transform = new osg::MatrixTransform;
    transform->addChild(broken.get());
    graph->floorGroup->addChild(transform.get());
    // A floor nothing was built for is passed over quietly.
    osg::ref_ptr<osg::MatrixTransform> empty = new osg::MatrixTransform;
    empty->addChild(new CFloor);
    graph->floorGroup->addChild(empty.get());
    // Added last, so it is mixed only if Update() carries on past the two floors before it.
    CFloor* good = AddFloor(30, true);

    Platform::DiagCapture diag;
    reflection->Update();
    // Comparing the whole list also proves that the empty floor added no line of its own.
    EXPECT_EQ(diag.Lines(), std::vector<std::string>{"Reflection get floor drawable wrong"});
    EXPECT_TRUE(BlendOf(good->GetFloorSurface()).on);
}

} // namespace
