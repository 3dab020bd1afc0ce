// The hemicube renderer in its own GL context, the gathering over real renderings and the
// whole light-map computation of a small lit room, with a context of the caller's current
// throughout (as the program's render thread has its main view's).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/ModalUi.h"
#include "radiosity/gather/LightMapInterpolutor.h"
#include "radiosity/gather/RTTSceneRenderer_LumasolvSG_Opengl.h"
#include "radiosity/gather/SGRenderer.h"
#include "radiosity/gather/TimeEstimate.h"
#include "radiosity/pipeline/RadiosityLightMapGenerator.h"
#include "radiosity/scenegraph/LightMapedModel.h"
#include "radiosity/tests/unit/RadiosityTestSupport.h"
#include "radiosity/unwrap/UVPacker.h"

// X11 last: its macros (Status, None, Bool) would rename the library's names above.
#include <GL/glx.h>

using namespace LumasolvSG;

namespace {

// A GL context of the test's own, current for the fixture's lifetime: the caller's that
// the library must leave current.
class CallerContext {
public:
    CallerContext()
    {
        display = XOpenDisplay(nullptr);
        if (!display)
            return;
        const int attributes[] = {GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, GLX_RENDER_TYPE,
                                  GLX_RGBA_BIT, GLX_DEPTH_SIZE, 16, None};
        int count = 0;
        GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), attributes, &count);
        if (!configs || count == 0)
            return;
        const int size[] = {GLX_PBUFFER_WIDTH, 16, GLX_PBUFFER_HEIGHT, 16, None};
        pbuffer = glXCreatePbuffer(display, configs[0], size);
        context = glXCreateNewContext(display, configs[0], GLX_RGBA_TYPE, nullptr, True);
        XFree(configs);
        glXMakeContextCurrent(display, pbuffer, pbuffer, context);
    }
    ~CallerContext()
    {
        if (!display)
            return;
        glXMakeContextCurrent(display, None, None, nullptr);
        if (context)
            glXDestroyContext(display, context);
        if (pbuffer)
            glXDestroyPbuffer(display, pbuffer);
        XCloseDisplay(display);
    }
    bool Ready() const { return display && context; }
    // The caller's context and drawables are current on this thread.
    bool Current() const
    {
        return glXGetCurrentContext() == context && glXGetCurrentDrawable() == pbuffer &&
               glXGetCurrentReadDrawable() == pbuffer;
    }

    Display* display = nullptr;
    GLXPbuffer pbuffer = 0;
    GLXContext context = nullptr;
};

#define REQUIRE_CALLER_CONTEXT(caller)                                                         \
    ASSERT_TRUE((caller).Ready()) << "no GLX context on the display";                           \
    ASSERT_TRUE((caller).Current())

SGRenderable_Triangles* Quad(float x0, float x1, float z0, float z1, float y)
{
    // A vertical quad in the plane y = const, facing -y.
    return RadiosityTest::MakeTriangles({x0, y, z0, x1, y, z0, x1, y, z1, x1, y, z1, x0, y, z1,
                                         x0, y, z0});
}

const unsigned char* PixelAt(const SGImage& image, int row, int column)
{
    return image.pixels + (static_cast<std::size_t>(row) * image.width + column) * 4;
}

// Component i of a read-back view's pixel in bytes' terms (0..255), from byte or float
// pixels.
double ViewValue(const SGImage& image, int row, int column, int i)
{
    const std::size_t at = (static_cast<std::size_t>(row) * image.width + column) * 4 + i;
    if (image.type == GL_FLOAT)
        return 255.0 * reinterpret_cast<const float*>(image.pixels)[at];
    return image.pixels[at];
}

} // namespace

TEST(HemicubeRendererGuiTest, AUniformRoomGathersTheHemicubeSums)
{
    CallerContext caller;
    REQUIRE_CALLER_CONTEXT(caller);
    ref_ptr<SGNode> root = new SGNode;
    const float lo[3] = {0, 0, 0}, hi[3] = {10, 10, 10};
    ref_ptr<SGRenderable_Triangles> room = RadiosityTest::MakeTriangles(RadiosityTest::RoomCorners(lo, hi));
    RadiosityTest::SetColour(*room, 200 / 255.0f, 100 / 255.0f, 50 / 255.0f);
    root->addChild(room.get());
    struct Case {
        const char* name;
        bool exact;
        float factor;
    } cases[] = {{"five faces", true, 1.2154f}, {"single face", false, 0.6396f}};
    for (const Case& c : cases) {
        const float sky[4] = {1, 1, 1, 1};
        int x = 0, y = 0;
        RTTSceneRenderer_LumasolvSG_Opengl renderer(root.get(), 32, c.exact, &x, &y, sky, nullptr,
                                                    false, true);
        ASSERT_TRUE(renderer.HasContext()) << c.name;
        EXPECT_TRUE(caller.Current()) << c.name;
        // Next to a wall, as a texel is: every view still sees only the room.
        const float P[3] = {5, 5, 1}, N[3] = {0, 0, 1};
        renderer.SetCameraForTexel(P, N);
        float out[4] = {0, 0, 0, 0};
        ASSERT_EQ(renderer.GatherAtTexel(out), S_OK) << c.name;
        EXPECT_NEAR(out[0], 200 / 255.0f * c.factor, 0.002f) << c.name;
        EXPECT_NEAR(out[1], 100 / 255.0f * c.factor, 0.002f) << c.name;
        EXPECT_NEAR(out[2], 50 / 255.0f * c.factor, 0.002f) << c.name;
        EXPECT_TRUE(caller.Current()) << c.name;
        // The next sampling window's place moved on by one face.
        EXPECT_EQ(x, 32) << c.name;
        EXPECT_EQ(y, 0) << c.name;
    }
    EXPECT_TRUE(caller.Current());
}

// The outdoor light of the first pass is the background colour times its intensity, far
// brighter than white: it is gathered at that strength, not cut to 1.
TEST(HemicubeRendererGuiTest, ABackgroundBrighterThanWhiteIsGatheredAtItsStrength)
{
    CallerContext caller;
    REQUIRE_CALLER_CONTEXT(caller);
    ref_ptr<SGNode> root = new SGNode;
    root->addChild(RadiosityTest::MakeTriangles({0, 0, 0, 10, 0, 0, 10, 10, 0, 10, 10, 0, 0, 10, 0,
                                                 0, 0, 0}));
    const float sky[4] = {24, 12, 6, 1}; // 午后's white at intensity 40, and two others
    int x = 0, y = 0;
    RTTSceneRenderer_LumasolvSG_Opengl renderer(root.get(), 32, false, &x, &y, sky, nullptr, false,
                                                true);
    ASSERT_TRUE(renderer.HasContext());
    // At the plate's edge, looking out over it: the single wide view sees only the sky.
    const float P[3] = {10, 5, 0.5f}, N[3] = {1, 0, 0};
    renderer.SetCameraForTexel(P, N);
    float out[4] = {0, 0, 0, 0};
    ASSERT_EQ(renderer.GatherAtTexel(out), S_OK);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(out[i], sky[i] * 0.6396f, sky[i] * 0.01f) << i;
}

TEST(HemicubeRendererGuiTest, ShownSamplingWindowsTileTheScreenAndShowTheViews)
{
    CallerContext caller;
    REQUIRE_CALLER_CONTEXT(caller);
    // Shown windows whose vertical synchronisation cannot be switched off (Xvfb) bring the
    // "警告" box: answered here, as a user would, instead of waiting on the screen.
    Platform::ScriptedModalAnswers answers;
    ref_ptr<SGNode> root = new SGNode;
    const float lo[3] = {0, 0, 0}, hi[3] = {10, 10, 10};
    ref_ptr<SGRenderable_Triangles> room = RadiosityTest::MakeTriangles(RadiosityTest::RoomCorners(lo, hi));
    RadiosityTest::SetColour(*room, 0, 1, 0);
    root->addChild(room.get());
    const float sky[4] = {1, 1, 1, 1};
    // In the bottom right corner of the 1280 x 1024 screen, out of the way of other tests'
    // windows; the place after the corner is the top left again.
    int x = 1024, y = 896;
    std::vector<std::unique_ptr<RTTSceneRenderer_LumasolvSG_Opengl>> renderers;
    for (int i = 0; i < 2; ++i)
        renderers.push_back(std::make_unique<RTTSceneRenderer_LumasolvSG_Opengl>(
            root.get(), 128, true, &x, &y, sky, nullptr, true, true));
    const Screen* screen = DefaultScreenOfDisplay(caller.display);
    ASSERT_EQ(WidthOfScreen(screen), 1280) << "the test expects the suite's screen";
    ASSERT_EQ(HeightOfScreen(screen), 1024);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    for (int i = 0; i < 2; ++i) {
        RTTSceneRenderer_LumasolvSG_Opengl& renderer = *renderers[i];
        ASSERT_NE(renderer.SamplingWindow(), 0u) << i;
        XWindowAttributes attributes{};
        ASSERT_TRUE(XGetWindowAttributes(caller.display, renderer.SamplingWindow(), &attributes)) << i;
        EXPECT_EQ(attributes.x, 1024 + 128 * i) << i;
        EXPECT_EQ(attributes.y, 896) << i;
        EXPECT_EQ(attributes.width, 128) << i;
        EXPECT_EQ(attributes.map_state, IsViewable) << i;
        const float P[3] = {5, 5, 1}, N[3] = {0, 0, 1};
        renderer.SetCameraForTexel(P, N);
        float out[4] = {0, 0, 0, 0};
        ASSERT_EQ(renderer.GatherAtTexel(out), S_OK) << i;
        // Showing the views changes nothing of what is read back.
        EXPECT_NEAR(out[1], 1.2154f, 0.003f) << i;
        EXPECT_NEAR(out[0], 0.0f, 0.001f) << i;
        EXPECT_TRUE(caller.Current()) << i;
    }
}

TEST(HemicubeRendererGuiTest, ClippingPlanesFollowTheSceneBox)
{
    CallerContext caller;
    REQUIRE_CALLER_CONTEXT(caller);
    struct Case {
        const char* name;
        float lo[3], hi[3];
        float far;
    } cases[] = {
        {"cube of 10", {0, 0, 0}, {10, 10, 10}, 2 * std::sqrt(300.0f)},
        {"flat box 3 x 4", {-1, -2, 0}, {2, 2, 0.0001f}, 10.0f},
    };
    for (const Case& c : cases) {
        ref_ptr<SGNode> root = new SGNode;
        root->addChild(RadiosityTest::MakeTriangles(RadiosityTest::RoomCorners(c.lo, c.hi)));
        const float black[4] = {0, 0, 0, 1};
        RTTSceneRenderer_LumasolvSG_Opengl renderer(root.get(), 8, true, nullptr, nullptr, black,
                                                    nullptr, false, true);
        EXPECT_NEAR(renderer.FarPlane(), c.far, c.far * 1e-4f) << c.name;
        EXPECT_NEAR(renderer.NearPlane(), c.far * 0.000001f, c.far * 1e-9f) << c.name;
        // The copy got the caps as its last child; the given root did not change.
        SGNode* copy = renderer.RenderRoot();
        ASSERT_NE(copy, root.get()) << c.name;
        ASSERT_EQ(copy->children.size(), 2u) << c.name;
        EXPECT_STREQ(copy->children.back()->name, "遮挡面") << c.name;
        EXPECT_EQ(root->children.size(), 1u) << c.name;
    }
    EXPECT_TRUE(caller.Current());
}

TEST(HemicubeRendererGuiTest, OccludersAndExtraGeometryRenderBlack)
{
    CallerContext caller;
    REQUIRE_CALLER_CONTEXT(caller);
    RadiosityLightMapGeneratorParam param;
    param.lightmap_unit = 1;
    param.hemicube_resolution = 64;
    param.receivers = new SGNode;
    param.occluders = new SGNode;
    param.extra_root = new SGNode;
    // Three white quads side by side: a receiver, an occluder and extra geometry.
    ref_ptr<SGRenderable_Triangles> receiver = Quad(0, 1, 0, 1, 0);
    ref_ptr<SGRenderable_Triangles> occluder = Quad(2, 3, 0, 1, 0);
    ref_ptr<SGRenderable_Triangles> extra = Quad(4, 5, 0, 1, 0);
    for (SGNode* node : {receiver.get(), occluder.get(), extra.get()})
        RadiosityTest::SetColour(*node, 1, 1, 1);
    param.receivers->addChild(receiver.get());
    param.occluders->addChild(occluder.get());
    param.extra_root->addChild(extra.get());
    RadiosityLightMapGenerator generator(param);
    std::unique_ptr<RTTSceneRenderer_LumasolvSG_Opengl> renderer(
        generator.CreateRenderer(0.5f, 0.5f, 0.5f, 1));
    ASSERT_TRUE(renderer && renderer->HasContext());
    EXPECT_EQ(param.window_x, 64);
    // From 5 in front, 90 degrees: x from -2.5 to 7.5 and z from -4.5 to 5.5 across 64 pixels.
    renderer->SetCamera(2.5f, -5, 0.5f, 2.5f, 0, 0.5f, 0, 0, 1, 90, 0);
    SGImage image;
    ASSERT_EQ(renderer->renderSceneImplement(image), S_OK);
    struct Probe {
        const char* name;
        int column;
        unsigned char value;
    } probes[] = {{"receiver keeps its white", 19, 255},
                  {"occluder is black", 32, 0},
                  {"extra geometry is black", 45, 0},
                  {"background", 60, 128}};
    for (const Probe& p : probes) {
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(ViewValue(image, 32, p.column, i), p.value, 1) << p.name;
    }
    // The override sits on the caller's roots and wins over the nodes' own materials.
    auto* override = dynamic_cast<SGMaterial*>(param.occluders->stateset->attributes[0].get());
    ASSERT_NE(override, nullptr);
    EXPECT_EQ(override->flags, kAttributeOverride);
    EXPECT_EQ(override->color[0], 0.0f);
    EXPECT_FALSE(param.receivers->stateset && param.receivers->stateset->attributes[0]);
    renderer.reset();
    EXPECT_TRUE(caller.Current());
}

TEST(HemicubeRendererGuiTest, TexturesAreUploadedByTheirInternalFormat)
{
    CallerContext caller;
    REQUIRE_CALLER_CONTEXT(caller);
    struct Case {
        const char* name;
        int internalFormat, type;
        int minFilter;
    } cases[] = {
        {"half float, no mipmaps", kInternalFormatRGBA16F, GL_FLOAT, GL_LINEAR},
        {"bytes with mipmaps", GL_RGBA, GL_UNSIGNED_BYTE, GL_LINEAR_MIPMAP_NEAREST},
    };
    for (const Case& c : cases) {
        ref_ptr<SGNode> root = new SGNode;
        ref_ptr<SGRenderable_Triangles> quad = Quad(0, 1, 0, 1, 0);
        auto* texture = new SGTextureImage;
        ASSERT_EQ(texture->AllocateImage(4, 4, c.internalFormat, GL_RGBA, c.type, 0), S_OK);
        quad->getOrCreateStateSet()->textures[0] = texture;
        root->addChild(quad.get());
        const float black[4] = {0, 0, 0, 1};
        RTTSceneRenderer_LumasolvSG_Opengl renderer(root.get(), 8, true, nullptr, nullptr, black,
                                                    nullptr, false, true);
        // The copy's texture is uploaded, the caller's is not.
        EXPECT_FALSE(texture->uploaded) << c.name;
        auto* copy = dynamic_cast<SGTextureImage*>(
            renderer.RenderRoot()->children[0]->stateset->textures[0].get());
        ASSERT_NE(copy, nullptr) << c.name;
        ASSERT_TRUE(copy->uploaded) << c.name;
        ASSERT_NE(copy->textureName, 0u) << c.name;
        GLint filter = 0;
        {
            RTTSceneRenderer_OpenGL::ContextScope scope(renderer);
            glBindTexture(GL_TEXTURE_2D, copy->textureName);
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
        }
        EXPECT_EQ(filter, c.minFilter) << c.name;
        EXPECT_TRUE(caller.Current()) << c.name;
    }
}

namespace {

// A closed room of 10 with a lamp under its ceiling and a small plate under the lamp that
// shades the middle of the floor; map 64, faces of 32.
struct LitRoom {
    LitRoom() : plate(4.5f, 5.5f, 4.5f, 5.5f, 6.0f), lamp({5, 5, 8}, 5.0f), lights(&plate)
    {
        lights.AddLightSource(&lamp);
        const float lo[3] = {0, 0, 0}, hi[3] = {10, 10, 10};
        room = RadiosityTest::MakeTriangles(RadiosityTest::RoomCorners(lo, hi));
        RadiosityTest::SetColour(*room, 0.8f, 0.8f, 0.8f);
        param.receivers = new SGNode;
        param.receivers->addChild(room.get());
        param.occluders = new SGNode;
        plateNode = RadiosityTest::MakeTriangles(
            {4.5f, 4.5f, 6, 5.5f, 4.5f, 6, 5.5f, 5.5f, 6, 5.5f, 5.5f, 6, 4.5f, 5.5f, 6, 4.5f, 4.5f, 6});
        param.occluders->addChild(plateNode.get());
        param.extra_root = new SGNode;
        param.light_manager = &lights;
        param.lightmap_size = 64;
        param.lightmap_unit = 1;
        param.hemicube_resolution = 32;
        param.interpolation_interval = 4;
        param.interpolation_threshold = 0.2f;
        param.sky_intensity = 24;
        param.exposure = 0.1f;
        param.scene_size = 10;
        image.allocate(64, 64, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 0);
        param.result_image = image;
    }
    ~LitRoom() { delete[] image.pixels; }

    // Collects and packs the room as the start button does.
    HRESULT Prepare(RadiosityLightMapGenerator& generator)
    {
        generator.CollectModels();
        const float extent[3] = {20, 20, 20};
        CUVPacker packer(generator.GetModels(), param.lightmap_size, extent, 0, 4, 1, 0.5f,
                         0.7853982f);
        return packer.Pack();
    }

    // The result pixel of the room's surface point P (on one of its faces), through the
    // light-map coordinates the run wrote.
    const unsigned char* PixelOf(float x, float y, float z) const
    {
        const float* v = room->m_vertices;
        const float* uv = room->m_texcoords[1];
        if (!uv)
            return nullptr;
        const float P[3] = {x, y, z};
        for (int t = 0; t < room->m_numvertexes / 3; ++t) {
            const float* a = v + 9 * t;
            const float* b = a + 3;
            const float* c = a + 6;
            float e1[3], e2[3], p[3];
            for (int i = 0; i < 3; ++i)
                e1[i] = b[i] - a[i], e2[i] = c[i] - a[i], p[i] = P[i] - a[i];
            float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                          e1[0] * e2[1] - e1[1] * e2[0]};
            const float offPlane = p[0] * n[0] + p[1] * n[1] + p[2] * n[2];
            if (std::fabs(offPlane) > 1e-3f)
                continue;
            // Barycentric weights of P.
            const float d00 = e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2];
            const float d01 = e1[0] * e2[0] + e1[1] * e2[1] + e1[2] * e2[2];
            const float d11 = e2[0] * e2[0] + e2[1] * e2[1] + e2[2] * e2[2];
            const float d20 = p[0] * e1[0] + p[1] * e1[1] + p[2] * e1[2];
            const float d21 = p[0] * e2[0] + p[1] * e2[1] + p[2] * e2[2];
            const float den = d00 * d11 - d01 * d01;
            const float wb = (d11 * d20 - d01 * d21) / den, wc = (d00 * d21 - d01 * d20) / den;
            const float wa = 1 - wb - wc;
            if (wa < 0 || wb < 0 || wc < 0)
                continue;
            const float* uva = uv + 6 * t;
            const float u = wa * uva[0] + wb * uva[2] + wc * uva[4];
            const float w = wa * uva[1] + wb * uva[3] + wc * uva[5];
            const int column = std::min(63, static_cast<int>(u * 64));
            const int row = std::min(63, static_cast<int>(w * 64));
            return PixelAt(image, row, column);
        }
        return nullptr;
    }

    RadiosityTest::PlateIntersecter plate;
    RadiosityTest::TestPointLight lamp;
    CLightSourceManager lights;
    RadiosityLightMapGeneratorParam param;
    ref_ptr<SGRenderable_Triangles> room;
    ref_ptr<SGRenderable_Triangles> plateNode;
    SGImage image;
};

// Counts the rows the passes report and snapshots the result image whenever a pass
// starts (the image of the last completed step). Called on the computing thread; the
// counters may be watched from another.
struct RecordingProgress : updateprocessfunctor {
    explicit RecordingProgress(const SGImage& image) : m_image(image) {}
    void Step(int n) override
    {
        steps += n;
        stepsInPass += n;
    }
    void SetFraction(float f) override
    {
        atPassStart.assign(m_image.pixels, m_image.pixels + m_image.ByteSize());
        stepsInPass = 0;
        fraction = f;
    }
    void SetText(std::string text) override { texts.push_back(text); }
    void SetValue(int) override {}

    std::atomic<int> steps{0};
    std::atomic<int> stepsInPass{0};
    std::atomic<float> fraction{-1.0f};
    std::vector<unsigned char> atPassStart;
    std::vector<std::string> texts;

private:
    const SGImage& m_image;
};

int Brightness(const unsigned char* pixel)
{
    return pixel ? pixel[0] + pixel[1] + pixel[2] : -1;
}

} // namespace

TEST(LightMapPipelineGuiTest, ASmallLitRoomGetsDirectAndIndirectLight)
{
    CallerContext caller;
    REQUIRE_CALLER_CONTEXT(caller);
    LitRoom room;
    RecordingProgress progress(room.image);
    room.param.progress = &progress;
    RadiosityLightMapGenerator generator(room.param);
    ASSERT_EQ(room.Prepare(generator), S_OK);
    ASSERT_EQ(generator.generate_one_iterate_mult_thread(2), S_OK);
    EXPECT_TRUE(caller.Current());
    // Two passes, two renderers, two sampling-window places.
    EXPECT_EQ(room.param.window_x, 64);
    EXPECT_EQ(progress.texts.back(), "计算成功完成.");
    EXPECT_GT(progress.steps.load(), 0);
    EXPECT_EQ(progress.fraction.load(), 0.5f);

    // The ceiling over the lamp is brighter than a floor corner far from it.
    const int ceiling = Brightness(room.PixelOf(5, 3, 10));
    const int corner = Brightness(room.PixelOf(1, 1, 0));
    ASSERT_GE(ceiling, 0);
    ASSERT_GE(corner, 0);
    EXPECT_GT(ceiling, corner + 30);
    // The floor under the plate gets no direct light, but the passes bring it the light
    // of the lit walls and ceiling.
    float direct[4];
    room.lights.CalculateLight(direct, {5, 5, 1}, {0, 0, 1});
    EXPECT_EQ(direct[0], 0.0f);
    const int shaded = Brightness(room.PixelOf(5, 5, 0));
    EXPECT_GT(shaded, 0);
    // The receivers carry the last pass's image as their light map.
    auto* lightmap = dynamic_cast<SGTextureImage*>(room.param.receivers->stateset->textures[1].get());
    ASSERT_NE(lightmap, nullptr);
    EXPECT_EQ(lightmap->flags, kAttributeOverride);
}

// The outdoor light's intensity scales the outdoor light only: in a closed room, which
// sees none of it, the lamp's light and its bounces come out the same at every intensity.
TEST(LightMapPipelineGuiTest, AClosedRoomLitByItsLampComesOutTheSameAtEveryOutdoorIntensity)
{
    CallerContext caller;
    REQUIRE_CALLER_CONTEXT(caller);
    std::vector<unsigned char> results[2];
    const float intensities[2] = {12, 24};
    for (int i = 0; i < 2; ++i) {
        LitRoom room;
        room.param.sky_intensity = intensities[i];
        RadiosityLightMapGenerator generator(room.param);
        ASSERT_EQ(room.Prepare(generator), S_OK);
        ASSERT_EQ(generator.generate_one_iterate_mult_thread(2), S_OK);
        results[i].assign(room.image.pixels, room.image.pixels + room.image.ByteSize());
        // The floor under the plate has only the bounced light.
        EXPECT_GT(Brightness(room.PixelOf(5, 5, 0)), 0) << intensities[i];
    }
    ASSERT_EQ(results[0].size(), results[1].size());
    int differing = 0, largest = 0;
    for (std::size_t j = 0; j < results[0].size(); ++j) {
        const int d = std::abs(int(results[0][j]) - int(results[1][j]));
        largest = std::max(largest, d);
        differing += d > 2;
    }
    EXPECT_EQ(differing, 0) << "the largest difference is " << largest;
}

TEST(LightMapPipelineGuiTest, ACancelFromAnotherThreadFailsTheRunAndAppliesNoPartialPass)
{
    CallerContext caller;
    REQUIRE_CALLER_CONTEXT(caller);
    // A pass's exact stage reports 2 a row over 16 rows of a map of 64 at interval 4; the
    // refinement levels follow.
    struct Case {
        const char* name;
        float pass; // fraction at the pass's start
        int steps;  // rows reported in that pass before the Cancel
    } cases[] = {
        {"during the first pass's exact stage", 0.0f, 6},
        {"during the last pass's refinement", 0.5f, 40},
    };
    for (const Case& c : cases) {
        LitRoom room;
        RecordingProgress progress(room.image);
        room.param.progress = &progress;
        RadiosityLightMapGenerator generator(room.param);
        ASSERT_EQ(room.Prepare(generator), S_OK) << c.name;
        g_abort = 0;
        // The dialog's Cancel, on the window thread.
        std::thread window([&progress, &c] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            while (!(progress.fraction == c.pass && progress.stepsInPass >= c.steps) &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            g_abort = 1;
        });
        const HRESULT hr = generator.generate_one_iterate_mult_thread(2);
        window.join();
        g_abort = 0;
        EXPECT_EQ(hr, E_FAIL) << c.name;
        EXPECT_EQ(progress.fraction.load(), c.pass) << c.name;
        EXPECT_TRUE(caller.Current()) << c.name;
        // The result image and the receivers' light map are those of the last completed
        // step, untouched by the stopped pass.
        ASSERT_FALSE(progress.atPassStart.empty()) << c.name;
        const std::vector<unsigned char> now(room.image.pixels,
                                             room.image.pixels + room.image.ByteSize());
        EXPECT_TRUE(now == progress.atPassStart) << c.name;
        auto* lightmap =
            dynamic_cast<SGTextureImage*>(room.param.receivers->stateset->textures[1].get());
        ASSERT_NE(lightmap, nullptr) << c.name;
        EXPECT_TRUE(std::equal(now.begin(), now.end(), lightmap->image.pixels)) << c.name;
        EXPECT_EQ(progress.texts.back(), "计算已取消") << c.name;
        EXPECT_TRUE(generator.GetModels().empty()) << c.name;
    }
}

TEST(TimeEstimateGuiTest, GatheringEstimateRendersInItsOwnContext)
{
    CallerContext caller;
    REQUIRE_CALLER_CONTEXT(caller);
    LitRoom room;
    const double seconds =
        EstimateGatheringTime(128, 128, 0.2f, 4, room.param.receivers.get(), 32, true);
    EXPECT_GE(seconds, 0.0);
    EXPECT_TRUE(std::isfinite(seconds));
    EXPECT_TRUE(caller.Current());
}

// The gathering estimate times views that draw the scene, as a texel's views do: on a
// room full of small triangles its cost per gathering is near that of real texels' ones
// (the renderer's all-zero first frame looks nowhere and draws next to nothing).
TEST(TimeEstimateGuiTest, TheGatheringEstimateTimesViewsThatDrawTheScene)
{
    CallerContext caller;
    REQUIRE_CALLER_CONTEXT(caller);
    ref_ptr<SGNode> scene = new SGNode;
    const float lo[3] = {0, 0, 0}, hi[3] = {40, 40, 20};
    scene->addChild(RadiosityTest::MakeTriangles(RadiosityTest::RoomCorners(lo, hi)));
    // A floor of 2 x 320 x 320 triangles a little above the room's own.
    std::vector<float> grid = RadiosityTest::GridCorners(320, 0.125f);
    for (std::size_t i = 2; i < grid.size(); i += 3)
        grid[i] = 0.5f;
    scene->addChild(RadiosityTest::MakeTriangles(grid));

    // Real texels' gatherings: on the walls and the floor, looking into the room.
    double real = 0;
    {
        const float white[4] = {1, 1, 1, 1};
        int x = 0, y = 0;
        RTTSceneRenderer_LumasolvSG_Opengl renderer(scene.get(), 64, true, &x, &y, white, nullptr,
                                                    false, true);
        ASSERT_TRUE(renderer.HasContext());
        const float texels[4][6] = {
            {20, 20, 1, 0, 0, 1}, {1, 20, 10, 1, 0, 0}, {20, 39, 10, 0, -1, 0}, {30, 5, 1, 0, 0, 1}};
        float colour[4];
        renderer.SetCameraForTexel(texels[0], texels[0] + 3);
        renderer.GatherAtTexel(colour); // the first view sets up its drawing
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 20; ++i) {
            renderer.SetCameraForTexel(texels[i % 4], texels[i % 4] + 3);
            renderer.GatherAtTexel(colour);
        }
        real = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 20;
    }
    // A million gatherings of which the estimate counts 0.3 each: the set-up is lost in them.
    const double perGathering =
        EstimateGatheringTime(1000, 1000, 0.2f, 1, scene.get(), 64, true) / (0.3 * 1e6);
    std::cout << "gathering " << real * 1000 << " ms, estimated " << perGathering * 1000
              << " ms\n";
    EXPECT_GT(perGathering, real / 3);
    EXPECT_LT(perGathering, real * 3);
    EXPECT_TRUE(caller.Current());
}
