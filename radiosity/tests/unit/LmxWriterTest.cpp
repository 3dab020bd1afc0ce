// The LMX scene file to the byte, read back from the written file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/ModalUi.h"
#include "radiosity/scenegraph/LmxWriter.h"
#include "radiosity/tests/unit/RadiosityTestSupport.h"

using namespace LumasolvSG;

namespace {

// Checks exported LMX files against expected content that is put together without the writer. Each
// test exports a small graph to the temporary folder and reads the file back, then compares it
// with words laid out by Bytes or walks through it with Reader. Fields follow one another without
// padding and strings carry their length in front, so one missing word shifts everything after it.
// The numbers given to unnamed textures run on from export to export, so the texture test reads
// the first one back instead of assuming it.
std::string LmxTempPath(const char* name)
{
    return (std::filesystem::temp_directory_path() / name).string();
}

// A file that cannot be opened yields an empty vector, so a failed export shows up as a mismatch
// in the comparison.
std::vector<unsigned char> ReadBytes(const std::string& path)
{
    // Binary mode keeps bytes that look like line ends from being translated on platforms that do
    // so.
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// Little-endian words of the expected file.
struct Bytes {
    std::vector<unsigned char> v;
    // Shifting puts the low byte first whatever the host's byte order: 0xF0000000 becomes 00 00 00
    // F0. Returning the object lets a record be written as one chain.
    Bytes& U32(std::uint32_t x)
    {
        for (int i = 0; i < 4; ++i)
            v.push_back(static_cast<unsigned char>(x >> (8 * i)));
        return *this;
    }
    Bytes& F32(float f)
    {
        std::uint32_t bits;
        // Copying the bits avoids reading a float through an integer pointer. 1.0f is 0x3F800000
        // and goes out as 00 00 80 3F.
        std::memcpy(&bits, &f, 4);
        return U32(bits);
    }
    // The length counts the characters only and no terminator follows: "unnamed" takes 4 + 7 = 11
    // bytes.
    Bytes& Str(const std::string& s)
    {
        U32(static_cast<std::uint32_t>(s.size()));
        v.insert(v.end(), s.begin(), s.end());
        return *this;
    }
};

// A reader over the written file that follows the layout, for the larger cases.
struct Reader {
    // Only a reference, so the byte vector must outlive the reader.
    const std::vector<unsigned char>& b;
    std::size_t at = 0;
    std::uint32_t U32()
    {
        std::uint32_t x = 0;
        // at() throws past the end, so a file cut short fails the test. The widening before the
        // shift matters: a byte promoted to int could overflow when moved up by 24 bits.
        for (int i = 0; i < 4; ++i)
            x |= std::uint32_t(b.at(at + i)) << (8 * i);
        at += 4;
        return x;
    }
    std::string Str()
    {
        const std::uint32_t n = U32();
        std::string s(b.begin() + long(at), b.begin() + long(at + n));
        at += n;
        return s;
    }
};

// Returns a texture that nobody holds yet; the caller has to put it into a ref_ptr. An empty name
// makes it one that the export will name.
SGTextureImage* MakeTexture(const char* name, int size)
{
    auto* texture = new SGTextureImage;
    CopyName(texture->name, name);
    texture->AllocateImage(size, size, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 0);
    return texture;
}

} // namespace

TEST(LmxWriterTest, ALoneNodeIsThirtyNineBytes)
{
    const std::string path = LmxTempPath("lmx-lone.lmx");
    ref_ptr<SGNode> node = new SGNode;
    EXPECT_EQ(WriteLMX(path.c_str(), node.get()), 0);
    Bytes expected;
    // Four header words take 16 bytes, the name 11, and the node's kind, its missing state set and
    // its child count 12, which makes 39.
    expected.U32(0xF0F0F0F0u).F32(1.0f).U32(1).U32(0).Str("unnamed").U32(0xF0000000u).U32(0).U32(0);
    const auto written = ReadBytes(path);
    EXPECT_EQ(written.size(), 39u);
    EXPECT_EQ(written, expected.v);
    // Written out as literals, these bytes check the byte order without leaning on the Bytes
    // helper.
    EXPECT_EQ((std::vector<unsigned char>(written.begin(), written.begin() + 8)),
              (std::vector<unsigned char>{0xF0, 0xF0, 0xF0, 0xF0, 0x00, 0x00, 0x80, 0x3F}));
    std::filesystem::remove(path);
}

TEST(LmxWriterTest, ATriangleNodeUnderATransformToTheByte)
{
    const std::string path = LmxTempPath("lmx-tree.lmx");
    ref_ptr<SGTransformNode> root = new SGTransformNode;
    CopyName(root->name, "房间");
    root->matrix = SGMatrix::Translation(1, 2, 3);
    ref_ptr<SGRenderable_Triangles> tri =
        RadiosityTest::MakeTriangles({0, 0, 0, 1, 0, 0, 0, 1, 0});
    tri->m_texcoords[1] = new float[6]{0, 0, 1, 0, 0, 1};
    auto* material = new SGMaterial;
    material->color[0] = 0.5f;
    tri->getOrCreateStateSet()->SetMaterial(material);
    root->addChild(tri.get());
    WriteLMX(path.c_str(), root.get());

    Bytes e;
    e.U32(0xF0F0F0F0u).F32(1.0f).U32(1).U32(0);
    e.Str("房间").U32(0x0F000000u);
    // The matrix goes out row by row, so the translation 1, 2, 3 appears as words 13 to 15 of the
    // sixteen.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            e.F32(root->matrix.m[r][c]);
    e.U32(0).U32(1);
    e.Str("unnamed").U32(0x00F00000u).U32(3).U32(0xF0000000u); // vertices only
    for (float f : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f})
        e.F32(f);
    // Ten texture-coordinate channels follow, each led by a marker: 1 for an empty one, 0 for one
    // whose data comes next. No length is written, as three vertices imply 3 * 2 = 6 floats.
    e.U32(10).U32(1).U32(0);
    for (float f : {0.f, 0.f, 1.f, 0.f, 0.f, 1.f})
        e.F32(f);
    for (int unit = 2; unit < 10; ++unit)
        e.U32(1);
    // A state set is present. Its ten texture slots use the same marker, and all are empty here.
    e.U32(1).U32(10);
    for (int unit = 0; unit < 10; ++unit)
        e.U32(1);
    // Twenty attribute slots, of which only slot 0 is filled. The test changed just the first
    // colour component, so the other three go out at their default of 1.
    e.U32(20).U32(0).U32(0xF0000000u).U32(0xF0000000u);
    for (float f : {0.5f, 1.f, 1.f, 1.f})
        e.F32(f);
    for (int slot = 1; slot < 20; ++slot)
        e.U32(1);
    e.U32(0);
    EXPECT_EQ(ReadBytes(path), e.v);
    std::filesystem::remove(path);
}

TEST(LmxWriterTest, UnnamedTexturesAreNamedOnceAndCountOnAcrossExports)
{
    const std::string path = LmxTempPath("lmx-textures.lmx");
    // Two unnamed textures in the leading slots of two nodes, a named one behind an empty
    // slot (not collected: written in full at its place), and a second texture under a
    // collected name (written as a reference to the first one's record).
    ref_ptr<SGNode> root = new SGNode;
    ref_ptr<SGNode> a = new SGNode, b = new SGNode;
    root->addChild(a.get());
    root->addChild(b.get());
    ref_ptr<SGTextureImage> first = MakeTexture("", 1), second = MakeTexture("", 2);
    ref_ptr<SGTextureImage> hidden = MakeTexture("behind", 1);
    a->getOrCreateStateSet()->textures[0] = first.get();
    a->getOrCreateStateSet()->textures[2] = hidden.get();
    b->getOrCreateStateSet()->textures[0] = second.get();
    WriteLMX(path.c_str(), root.get());
    // The starting number depends on the exports made earlier in the process, so it is read from
    // the name and the later ones are expected relative to it.
    const int n0 = std::atoi(first->name + std::strlen("unnamed texture "));
    EXPECT_EQ(std::string(first->name).rfind("unnamed texture ", 0), 0u) << first->name;
    EXPECT_EQ(std::string(second->name), "unnamed texture " + std::to_string(n0 + 1));

    const auto bytes = ReadBytes(path);
    Reader r{bytes};
    // Skips the first two words, which the lone-node test already pins.
    r.at = 8;
    EXPECT_EQ(r.U32(), 1u);
    ASSERT_EQ(r.U32(), 2u) << "the table holds the two leading textures";
    std::vector<std::string> names;
    for (int i = 0; i < 2; ++i) {
        names.push_back(r.Str());
        for (int k = 0; k < 5; ++k)
            r.U32(); // format, internal format, type, border, flags
        EXPECT_EQ(r.U32(), 0u);
        const std::uint32_t w = r.U32(), h = r.U32();
        // Pixels follow the width and height directly. The factor 4 holds because MakeTexture
        // makes RGBA bytes: the 2 x 2 texture takes 16.
        r.at += std::size_t(w) * h * 4;
    }
    // Sorting keeps the comparison independent of the order in which the table lists its textures.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{first->name, second->name}));
    // The root, then node a: slot 0 a reference, slot 1 empty, slot 2 in full.
    EXPECT_EQ(r.Str(), "unnamed");
    EXPECT_EQ(r.U32(), 0xF0000000u);
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.U32(), 2u);
    EXPECT_EQ(r.Str(), "unnamed");
    r.U32();
    EXPECT_EQ(r.U32(), 1u);
    EXPECT_EQ(r.U32(), 10u);
    // A texture slot opens with one of three markers: 2 for a reference by name into the table, 1
    // for an empty slot, 0 for a full record in place.
    EXPECT_EQ(r.U32(), 2u);
    EXPECT_EQ(r.Str(), first->name);
    EXPECT_EQ(r.U32(), 1u);
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.Str(), "behind");

    // A later export names its unnamed texture with the next number; the textures named
    // by the first keep their names.
    ref_ptr<SGNode> other = new SGNode;
    ref_ptr<SGTextureImage> third = MakeTexture("", 1);
    other->getOrCreateStateSet()->textures[0] = third.get();
    WriteLMX(path.c_str(), other.get());
    // The first export used up two numbers, one for each unnamed texture, so this one gets n0 + 2
    // even though it belongs to another graph.
    EXPECT_EQ(std::string(third->name), "unnamed texture " + std::to_string(n0 + 2));
    std::filesystem::remove(path);
}

// The return value is 0 on failure as well, so a caller cannot tell from it whether the file was
// written; only the box reports the error.
TEST(LmxWriterTest, WriteErrorsShowTheirBoxAndStillAnswerZero)
{
    struct Case {
        const char* name;
        const char* path;
        bool foreignAttribute;
        const char* text;
    };
    // Kept in a named string because the table below stores its c_str(), which must stay valid
    // until the loop ends.
    const std::string good = LmxTempPath("lmx-error.lmx");
    const Case cases[] = {
        {"no path", "", false, "文件名为空\n"},
        {"a folder that is not there", "/nonexistent-folder/x.lmx", false, "文件打开错误 SAV\n"},
        {"an attribute that is not a material", good.c_str(), true,
         "保存otheratt时遇到未知类型 , give up"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Platform::ScriptedModalAnswers answers{{Platform::IDOK, {}}};
        ref_ptr<SGNode> root = new SGNode;
        if (c.foreignAttribute)
            root->getOrCreateStateSet()->attributes[3] = new SGStateAttribute;
        EXPECT_EQ(WriteLMX(c.path, root.get()), 0);
        const auto requests = answers.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].text, c.text);
        EXPECT_EQ(requests[0].title, "文件读取错误");
    }
    // The write stopped at the attribute: what came before it is in the file.
    const auto bytes = ReadBytes(good);
    // 39 bytes is a complete node without a state set. More than that means the writer had got
    // into the state set, whose ten texture markers alone add 40.
    EXPECT_GT(bytes.size(), 39u);
    EXPECT_EQ(bytes[0], 0xF0);
    std::filesystem::remove(good);
}
