// The binary interface: the parameter record, the image record and the scene-graph
// classes both sides compile.
#include <gtest/gtest.h>

#include "platform/ModalUi.h"
#include "radiosity/interface/PlatformHost.h"
#include "radiosity/interface/RadiosityParam.h"
#include "radiosity/tests/unit/RadiosityTestSupport.h"

using namespace LumasolvSG;

// Pins the parameter record's defaults, the ownership of its node roots, the buffers that SGImage
// allocates and what cloning copies or shares. The tests build small objects in memory and compare
// fields, pointers and reference counts. Where an allocation is meant to fail, the test installs
// the platform host and scripts an answer first, because the failure is reported through a modal
// box. The clone tests pass masks such as 0, 1 and 255, and the mask decides whether a part is
// copied or stays shared with the source.
TEST(RadiosityParamTest, ConstructorDefaults)
{
    RadiosityLightMapGeneratorParam p;
    EXPECT_EQ(p.hemicube_resolution, 32);
    EXPECT_EQ(p.interpolation_interval, 4);
    EXPECT_FLOAT_EQ(p.interpolation_threshold, 0.3f);
    EXPECT_EQ(p.light_manager, nullptr);
    EXPECT_FLOAT_EQ(p.sky_intensity, 1.0f);
    EXPECT_EQ(p.progress, nullptr);
    for (float c : p.sky_color)
        EXPECT_EQ(c, 1.0f);
    EXPECT_TRUE(p.exact_hemicube);
    EXPECT_EQ(p.reserved_int, 0);
    for (float c : p.ambient_color)
        EXPECT_EQ(c, 1.0f);
    EXPECT_EQ(p.image_writer, nullptr);
    EXPECT_FALSE(p.show_sampling_window);
    EXPECT_FLOAT_EQ(p.exposure, 0.1f);
    EXPECT_FLOAT_EQ(p.scene_size, 10.0f);
    // The image starts with its formats set but without size or buffer; bytes_per_pixel stays 0
    // until allocate derives it from format and type.
    EXPECT_EQ(p.result_image.format, GL_RGBA);
    EXPECT_EQ(p.result_image.internal_format, GL_RGBA);
    EXPECT_EQ(p.result_image.type, GL_UNSIGNED_BYTE);
    EXPECT_EQ(p.result_image.pixels, nullptr);
    EXPECT_EQ(p.result_image.width, 0);
    EXPECT_EQ(p.result_image.height, 0);
    EXPECT_EQ(p.result_image.bytes_per_pixel, 0);
    EXPECT_FALSE(p.reserved_flag);
    EXPECT_EQ(p.lightmap_size, 128);
    EXPECT_EQ(p.window_x, 0);
    EXPECT_EQ(p.window_y, 0);
    EXPECT_FALSE(p.receivers || p.occluders || p.extra_root);
}

// A node that reports its end.
struct WatchedNode : SGNode {
    // The flag is held by reference and must outlive the node. In the test below it is declared
    // before the ref_ptr, so it is destroyed after it.
    explicit WatchedNode(bool& gone) : m_gone(gone) {}
    ~WatchedNode() override { m_gone = true; }
    bool& m_gone;
};

// Follows one node's count through the record's life: 1 while only kept holds it, 3 with two of
// the record's roots on it, 1 after the record ends. A missing release would leave the count
// higher, and one too many would destroy the node while kept still points at it.
TEST(RadiosityParamTest, ReleasesItsRootsAndOnlyThem)
{
    bool gone = false;
    ref_ptr<SGNode> kept = new WatchedNode(gone);
    {
        RadiosityLightMapGeneratorParam p;
        p.receivers = kept.get();
        // The same node in two roots counts twice. The third root stays null, so the record's end
        // also covers an empty one.
        p.extra_root = kept.get();
        EXPECT_EQ(kept->referenceCount(), 3);
    }
    EXPECT_EQ(kept->referenceCount(), 1);
    kept = nullptr;
    EXPECT_TRUE(gone);
}

// The pixel size is channels times the size of the type: GL_RGB with GL_INT gives 3 * 4 = 12
// bytes, so a 2 x 2 image takes 48.
TEST(SGImageTest, AllocateTable)
{
    struct Case {
        const char* name;
        int format, type;
        int bytesPerPixel;
    };
    const Case cases[] = {
        {"rgba bytes", GL_RGBA, GL_UNSIGNED_BYTE, 4},
        {"rgba signed bytes", GL_RGBA, GL_BYTE, 4},
        {"rgb bytes", GL_RGB, GL_UNSIGNED_BYTE, 3},
        {"rgba floats", GL_RGBA, GL_FLOAT, 16},
        {"rgb ints", GL_RGB, GL_INT, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SGImage image;
        ASSERT_EQ(image.allocate(2, 2, GL_RGBA, c.format, c.type, 0), S_OK);
        EXPECT_EQ(image.bytes_per_pixel, c.bytesPerPixel);
        EXPECT_EQ(image.ByteSize(), 4 * c.bytesPerPixel);
        EXPECT_EQ(image.width, 2);
        EXPECT_EQ(image.format, c.format);
        EXPECT_EQ(image.type, c.type);
        // A new image is opaque black, not all zero. The signed-byte case enters here too, since
        // its alpha has the same bit pattern, 255.
        if (c.format == GL_RGBA && c.bytesPerPixel == 4) {
            const unsigned char expected[16] = {0, 0, 0, 255, 0, 0, 0, 255,
                                                0, 0, 0, 255, 0, 0, 0, 255};
            EXPECT_EQ(std::memcmp(image.pixels, expected, 16), 0);
        }
        // Float images get alpha 1.0 instead of 255. With four floats to a pixel, the alphas sit
        // at indices 3, 7, 11 and 15.
        if (c.type == GL_FLOAT) {
            const float* f = reinterpret_cast<const float*>(image.pixels);
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(f[4 * i + 3], 1.0f);
            EXPECT_EQ(f[0], 0.0f);
        }
        // Rows follow each other without padding: pixel (1, 1) of a 2-wide image is number 1 * 2 +
        // 1 = 3, which is byte 9 for RGB bytes.
        EXPECT_EQ(image.GetPixel(1, 1), image.pixels + 3 * c.bytesPerPixel);
        // An x equal to the width is already outside and gives null, not the first pixel of the
        // next row.
        EXPECT_EQ(image.GetPixel(2, 0), nullptr);
        // The image does not free its buffer, so whoever allocates through a bare SGImage must
        // release it with delete[].
        delete[] image.pixels;
    }
}

// Each case spoils one half of the pair: the first an unsupported format with a good type, the
// second a good format with an unsupported type.
TEST(SGImageTest, UnsupportedFormatShowsTheBoxAndAllocatesNothing)
{
    Lumasolv::InstallPlatformHost();
    struct Case {
        const char* name;
        int format, type;
    };
    const Case cases[] = {{"luminance", GL_LUMINANCE, GL_UNSIGNED_BYTE},
                          {"shorts", GL_RGBA, GL_SHORT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Created anew in each pass, so the count of one request below belongs to this case alone.
        Platform::ScriptedModalAnswers answers{{Platform::IDOK, "极速"}};
        SGImage image;
        EXPECT_EQ(image.allocate(2, 2, GL_RGBA, c.format, c.type, 0), E_FAIL);
        EXPECT_EQ(image.pixels, nullptr);
        EXPECT_EQ(image.ByteSize(), 0);
        const auto requests = answers.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].text, "暂不支持此图象格式");
        EXPECT_EQ(requests[0].title, "图象分配错误");
    }
}

TEST(SGImageTest, AnAllocationThatFailsLeavesNoBuffer)
{
    Lumasolv::InstallPlatformHost();
    Platform::ScriptedModalAnswers answers{{Platform::IDOK, "极速"}};
    SGImage image;
    // The size is 2^30 * 2^20 * 16 = 2^54 bytes, more than a process can get. Computed in 32 bits
    // it would wrap to 0 and the allocation could appear to succeed.
    EXPECT_EQ(image.allocate(1 << 30, 1 << 20, GL_RGBA, GL_RGBA, GL_FLOAT, 0), E_FAIL);
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(image.ByteSize(), 0);
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_EQ(answers.Requests()[0].title, "图象分配错误");
}

TEST(SceneGraphTest, TextureCloneOwnsItsPixelsOnlyWithTheImageBit)
{
    ref_ptr<SGTextureImage> source = new SGTextureImage;
    ASSERT_EQ(source->AllocateImage(2, 1, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 0), S_OK);
    source->image.pixels[0] = 7;
    CopyName(source->name, "wood.png");
    // Set so that the false expected of the copy shows a reset and not merely a copied default.
    source->uploaded = true;

    ref_ptr<SGTextureImage> deep = static_cast<SGTextureImage*>(source->clone(255));
    EXPECT_NE(deep->image.pixels, source->image.pixels);
    EXPECT_EQ(deep->image.pixels[0], 7);
    EXPECT_STREQ(deep->name, "wood.png");
    // The copy has no texture object of its own yet. Were the flag carried over, the copy would
    // claim an upload that never happened for it.
    EXPECT_FALSE(deep->uploaded);
    EXPECT_EQ(deep->textureName, 0u);

    ref_ptr<SGTextureImage> shallow = static_cast<SGTextureImage*>(source->clone(1));
    EXPECT_EQ(shallow->image.pixels, source->image.pixels);
    EXPECT_STREQ(shallow->name, "");
    source->uploaded = false;
    // The shared buffer outlives the source and goes with the copy.
    source = nullptr;
    EXPECT_EQ(shallow->image.pixels[0], 7);
}

TEST(SceneGraphTest, StateSetCloneKeepsTheSlots)
{
    ref_ptr<SGStateSet> state = new SGStateSet;
    auto* material = new SGMaterial;
    material->color[0] = 0.5f;
    state->SetMaterial(material);
    // Held by the test's own ref_ptr, because SetMaterial takes no reference to an attribute of
    // another kind and a bare new would leak.
    ref_ptr<SGTextureImage> notAMaterial = new SGTextureImage;
    state->SetMaterial(notAMaterial.get()); // ignored, and not kept
    state->textures[1] = new SGTextureImage;

    ref_ptr<SGStateSet> copy = state->clone(255);
    ASSERT_NE(copy->attributes[0].get(), nullptr);
    EXPECT_NE(copy->attributes[0].get(), state->attributes[0].get());
    EXPECT_EQ(static_cast<SGMaterial*>(copy->attributes[0].get())->color[0], 0.5f);
    // Copies keep their slot numbers: the empty slot 0 stays empty and the texture does not move
    // down from slot 1.
    EXPECT_EQ(copy->textures[0].get(), nullptr);
    ASSERT_NE(copy->textures[1].get(), nullptr);
    EXPECT_NE(copy->textures[1].get(), state->textures[1].get());
    // Slot 0 is empty, so no texture leads.
    EXPECT_EQ(copy->GetLeadingTextureCount(), 0);
    // Slot 1 does hold a texture, but GetTexture does not hand out one that lies behind an empty
    // slot.
    EXPECT_EQ(copy->GetTexture(1), nullptr);
}

TEST(SceneGraphTest, NodeCloneCopiesChildrenAndSharesStateWithoutTheStateBit)
{
    ref_ptr<SGTransformNode> root = new SGTransformNode;
    root->matrix = SGMatrix::Translation(1, 2, 3);
    root->getOrCreateStateSet();
    ref_ptr<SGRenderable_Triangles> tri = RadiosityTest::MakeTriangles({0, 0, 0, 1, 0, 0, 0, 1, 0});
    tri->m_texcoords[1] = new float[6]{1, 2, 3, 4, 5, 6};
    root->addChild(tri.get());
    EXPECT_EQ(tri->parents.front(), root.get());

    ref_ptr<SGNode> shared = root->clone(0);
    EXPECT_EQ(shared->stateset.get(), root->stateset.get());
    ref_ptr<SGNode> copy = root->clone(255);
    EXPECT_NE(copy->stateset.get(), root->stateset.get());
    // The clone comes back as a plain SGNode pointer; the cast shows that the copy kept its
    // derived type.
    auto* copiedTransform = dynamic_cast<SGTransformNode*>(copy.get());
    ASSERT_NE(copiedTransform, nullptr);
    // The translation sits in the fourth row of the matrix, so z = 3 is m[3][2].
    EXPECT_EQ(copiedTransform->matrix.m[3][2], 3.0f);
    ASSERT_EQ(copy->children.size(), 1u);
    auto* copiedTri = dynamic_cast<SGRenderable_Triangles*>(copy->children[0].get());
    ASSERT_NE(copiedTri, nullptr);
    EXPECT_NE(copiedTri->m_vertices, tri->m_vertices);
    EXPECT_EQ(copiedTri->m_numvertexes, 3);
    // Index 5 is the last of 3 * 2 floats, so the whole channel was copied. The unused channel 0
    // stays null in the copy.
    EXPECT_EQ(copiedTri->m_texcoords[1][5], 6.0f);
    EXPECT_EQ(copiedTri->m_texcoords[0], nullptr);
}

TEST(SceneGraphTest, NamesAreCutAtACharacterBoundary)
{
    std::string longName(126, 'a');
    longName += "木"; // a two-byte character from byte 126: one byte too many
    char field[kNameSize];
    CopyName(field, longName.c_str());
    // A cut by bytes alone would keep 127, the last being half a character; 126 shows that the
    // character was dropped whole.
    EXPECT_EQ(std::strlen(field), 126u);
}
