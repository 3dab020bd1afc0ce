// The library's entry over its settings dialog, answered through the modal-UI hook.
#include <gtest/gtest.h>

#include "platform/Diagnostics.h"
#include "platform/ModalUi.h"
#include "radiosity/dialog/RadiositySetting.h"
#include "radiosity/pipeline/RadiosityLightMapGenerator.h"
#include "radiosity/tests/unit/RadiosityTestSupport.h"

using namespace LumasolvSG;

namespace {

using RadiosityTest::CountingAllocation;

struct OtherCallBack : RadCallBack {};

// A record over a receivers root of one cube, light map 64 x 64 on unit 1.
struct EntryFixture {
    EntryFixture()
    {
        param.receivers = new SGNode;
        cube = RadiosityTest::MakeTriangles(RadiosityTest::CubeCorners(10));
        param.receivers->addChild(cube.get());
        param.lightmap_size = 64;
        param.lightmap_unit = 1;
    }
    RadiosityLightMapGeneratorParam param;
    ref_ptr<SGRenderable_Triangles> cube;
};

} // namespace

TEST(GenerateRadiosityTest, CancelBeforeTheStartFailsAndComputesNothing)
{
    EntryFixture f;
    CountingAllocation alloc;
    std::vector<RadCallBack*> callbacks{&alloc};
    Platform::ScriptedModalAnswers answers{{Platform::IDCANCEL, {}}};
    EXPECT_EQ(generateradiosity(f.param, callbacks), E_FAIL);
    EXPECT_EQ(alloc.calls, 0);
    EXPECT_EQ(f.cube->m_texcoords[1], nullptr);
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_EQ(answers.Requests()[0].kind, "CRadiositySetting");
    EXPECT_EQ(answers.Requests()[0].title, "Lumasolv参数设置");
    // The constructor already smoothed the receivers' normals.
    EXPECT_NE(f.cube->m_normals, nullptr);
}

TEST(GenerateRadiosityTest, TheLastOfTwoAllocationCallbacksIsUsed)
{
    EntryFixture f;
    CountingAllocation first, second;
    OtherCallBack other;
    std::vector<RadCallBack*> callbacks{&first, &second, &other};
    Platform::ScriptedModalAnswers answers{{Platform::IDOK, "极速"}};
    ASSERT_EQ(generateradiosity(f.param, callbacks), S_OK);
    EXPECT_EQ(first.calls, 0);
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(f.param.result_image.pixels, second.buffer);
    // The start wrote the size of a dialog just opened over the caller's 64.
    EXPECT_EQ(f.param.result_image.width, 128);
    // The run packed the cube and put the image on the receivers at the light-map unit.
    ASSERT_NE(f.cube->m_texcoords[1], nullptr);
    ASSERT_TRUE(f.param.receivers->stateset);
    auto* texture = dynamic_cast<SGTextureImage*>(f.param.receivers->stateset->textures[1].get());
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->flags, kAttributeOverride);
    EXPECT_NE(texture->image.pixels, second.buffer);
    // Every pixel is opaque after the final tone step and fill.
    for (long long i = 3; i < f.param.result_image.ByteSize(); i += 4)
        ASSERT_EQ(f.param.result_image.pixels[i], 255) << i;
}

TEST(GenerateRadiosityTest, AFailedRunKeepsTheDialogOpenUntilCancel)
{
    // No allocation callback and no buffer of the caller's: the run fails and the dialog
    // stays open; the second answer closes it.
    EntryFixture f;
    std::vector<RadCallBack*> callbacks;
    Platform::ScriptedModalAnswers answers{{Platform::IDOK, "极速"}, {Platform::IDCANCEL, {}}};
    Platform::DiagCapture diag;
    EXPECT_EQ(generateradiosity(f.param, callbacks), E_FAIL);
    EXPECT_EQ(answers.Requests().size(), 2u);
    const auto lines = diag.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "输出光照图为空"), lines.end());
}

TEST(GenerateRadiosityTest, ASecondStartCanSucceedAfterAFailedOne)
{
    EntryFixture f;
    RadiosityLightMapGenerator generator(f.param);
    const RadiositySettingValues values = RadiositySettingValues::OnOpen();
    bool closes = true;
    EXPECT_EQ(RunRadiosityStart(generator, f.param, values, nullptr, nullptr, closes), E_FAIL);
    EXPECT_FALSE(closes);
    EXPECT_EQ(f.param.progress, nullptr) << "the run's progress object went with it";
    // The caller's own buffer in the record serves without a callback.
    SGImage own;
    ASSERT_EQ(own.allocate(128, 128, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 0), S_OK);
    f.param.result_image = own;
    EXPECT_EQ(RunRadiosityStart(generator, f.param, values, nullptr, nullptr, closes), S_OK);
    EXPECT_TRUE(closes);
    EXPECT_EQ(f.param.result_image.pixels, own.pixels);
    delete[] own.pixels;
}

TEST(GenerateRadiosityTest, NoReceiverModelClosesTheDialogWithAFailure)
{
    RadiosityLightMapGeneratorParam param;
    param.receivers = new SGNode;
    param.lightmap_unit = 1;
    CountingAllocation alloc;
    std::vector<RadCallBack*> callbacks{&alloc};
    Platform::ScriptedModalAnswers answers{{Platform::IDOK, "极速"}, {Platform::IDOK, "极速"}};
    Platform::DiagCapture diag;
    EXPECT_EQ(generateradiosity(param, callbacks), E_FAIL);
    EXPECT_EQ(answers.Requests().size(), 1u);
    EXPECT_EQ(alloc.calls, 0);
    EXPECT_EQ(diag.Lines(), (std::vector<std::string>{"输入模型列表为空"}));
}
