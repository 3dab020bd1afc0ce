/*
 * Saves a scene graph as one binary stream, in two passes over the tree. The first gathers the
 * textures into a table keyed by name, which goes near the head of the file; the second writes the
 * node records, whose state sets refer to those textures by name. Both passes share the module's
 * texture map, so collecting has to finish before the table or a node is written. Output goes
 * through one small writer class that throws on failure, and the entry function catches the throw,
 * reports it and closes the file.
 */
#include "radiosity/scenegraph/LmxWriter.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "radiosity/dialog/DialogText.h"
#include "radiosity/interface/Host.h"
#include "radiosity/interface/SceneGraph.h"

namespace LumasolvSG {
namespace {

constexpr std::uint32_t kLmxMagic = 0xF0F0F0F0u;
// These tags repeat values: 0xF0000000 marks an other node, a vertex array and a material. Only
// the place in the stream tells them apart, so a reader must follow the exact order of writing.
constexpr std::uint32_t kLmxTransform = 0x0F000000u;
constexpr std::uint32_t kLmxTriangles = 0x00F00000u;
constexpr std::uint32_t kLmxOtherNode = 0xF0000000u;
constexpr std::uint32_t kLmxHasVertices = 0xF0000000u;
constexpr std::uint32_t kLmxHasNormals = 0x0F000000u;
constexpr std::uint32_t kLmxHasColours = 0x00F00000u;
constexpr std::uint32_t kLmxMaterial = 0xF0000000u;

// The textures of the tree being written, by name; emptied at the start of every write.
std::map<std::string, ref_ptr<SGStateAttribute>> g_lmxTextures;
// Numbers the names given to unnamed textures, across every write.
int g_lmxUnnamedCount = 0;

// A failed write: its text, shown once the write has stopped.
struct LmxError {
    const char* text;
};

// Borrows the open file and does not close it; WriteLMX does, after the last write or a throw.
class LmxFile {
public:
    explicit LmxFile(std::FILE* file) : m_file(file) {}

    // A size of 0 writes nothing and succeeds, which lets an empty string through. A short write
    // throws, so callers need no checks of their own.
    void Bytes(const void* data, std::size_t size)
    {
        if (size > 0 && std::fwrite(data, 1, size, m_file) != size)
            throw LmxError{"文件打开错误 SAV\n"};
    }
    // Splitting the value by shifts fixes the byte order whatever the machine's own: 0x00F00000
    // becomes 00 00 F0 00.
    void U32(std::uint32_t v)
    {
        const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                    static_cast<unsigned char>(v >> 16),
                                    static_cast<unsigned char>(v >> 24)};
        Bytes(b, 4);
    }
    void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
    // Writes the float's bit pattern through U32 to get the same byte order; 1.0f is 0x3F800000
    // and becomes 00 00 80 3F.
    void F32(float v)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        U32(bits);
    }
    void Floats(const float* v, std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i)
            F32(v[i]);
    }
    // A string is its byte length followed by the bytes, without a terminating zero. An empty one
    // is reported but still written, as a length of 0; a null pointer stops the whole write.
    void String(const char* text)
    {
        if (!text)
            throw LmxError{"fwritestr错误,str_write为空"};
        const std::size_t length = std::strlen(text);
        if (length == 0)
            Lumasolv::Print("发现空字符串\n");
        I32(static_cast<std::int32_t>(length));
        Bytes(text, length);
    }

private:
    std::FILE* m_file;
};

// Visits each node before its children and enters the image textures of its leading units.
// Textures in later units are not entered here; LmxWriteStateSet writes them in place unless their
// name is in the table.
void LmxCollectTextures(SGNode* node)
{
    if (!node)
        return;
    if (node->stateset) {
        const int count = node->stateset->GetLeadingTextureCount();
        for (int unit = 0; unit < count; ++unit) {
            auto* texture = dynamic_cast<SGTextureImage*>(node->stateset->textures[unit].get());
            if (!texture)
                continue;
            // The name is the table's key and the reference stored in the nodes, so an unnamed
            // texture needs one. It is written into the texture itself and stays in the caller's
            // tree after the save.
            if (texture->name[0] == '\0') {
                char name[64];
                std::snprintf(name, sizeof name, "unnamed texture %d", g_lmxUnnamedCount++);
                CopyName(texture->name, name);
            }
            g_lmxTextures.emplace(texture->name, texture);
        }
    }
    for (const ref_ptr<SGNode>& child : node->children)
        LmxCollectTextures(child.get());
}

// The pixels follow the header with no byte count before them; a reader has to work the size out
// from the format, type, width and height.
void LmxWriteTexture(LmxFile& out, const SGTextureImage& texture)
{
    const SGImage& image = texture.image;
    out.String(texture.name);
    out.I32(image.format);
    out.I32(image.internal_format);
    out.I32(image.type);
    out.I32(image.border);
    out.U32(texture.flags);
    out.I32(0);
    out.I32(image.width);
    out.I32(image.height);
    if (image.pixels)
        out.Bytes(image.pixels, static_cast<std::size_t>(image.ByteSize()));
}

void LmxWriteTextureTable(LmxFile& out)
{
    out.I32(1);
    out.I32(static_cast<std::int32_t>(g_lmxTextures.size()));
    // The static_cast holds because LmxCollectTextures is the only place that fills the map, and
    // it enters nothing but SGTextureImage objects.
    for (const auto& [name, texture] : g_lmxTextures)
        LmxWriteTexture(out, static_cast<const SGTextureImage&>(*texture));
}

// Every unit and slot gets a marker, so the position in the list gives its index. For textures 1
// means none, 2 a name from the table, and 0 a full texture record in place.
void LmxWriteStateSet(LmxFile& out, const SGStateSet& state)
{
    out.I32(kTextureUnits);
    for (int unit = 0; unit < kTextureUnits; ++unit) {
        auto* texture = dynamic_cast<const SGTextureImage*>(state.textures[unit].get());
        if (!texture) {
            out.I32(1);
        } else if (g_lmxTextures.count(texture->name)) {
            out.I32(2);
            out.String(texture->name);
        } else {
            out.I32(0);
            LmxWriteTexture(out, *texture);
        }
    }
    out.I32(kAttributeSlots);
    for (int slot = 0; slot < kAttributeSlots; ++slot) {
        const SGStateAttribute* attribute = state.attributes[slot].get();
        if (!attribute) {
            out.I32(1);
            continue;
        }
        auto* material = dynamic_cast<const SGMaterial*>(attribute);
        // An attribute of another type has no record layout here, so it ends the write instead of
        // being dropped.
        if (!material)
            throw LmxError{"保存otheratt时遇到未知类型 , give up"};
        out.I32(0);
        out.U32(kLmxMaterial);
        out.U32(material->flags);
        out.Floats(material->color, 4);
    }
}

void LmxWriteTriangles(LmxFile& out, const SGRenderable_Triangles& triangles)
{
    const int n = triangles.m_numvertexes;
    out.I32(n);
    std::uint32_t flags = 0;
    if (triangles.m_vertices)
        flags |= kLmxHasVertices;
    if (triangles.m_normals)
        flags |= kLmxHasNormals;
    if (triangles.m_colors)
        flags |= kLmxHasColours;
    // The flags come before the arrays because absent arrays take no space: with positions and
    // colours only, the value is 0xF0F00000 and each vertex takes 3 + 4 floats.
    out.U32(flags);
    if (triangles.m_vertices)
        out.Floats(triangles.m_vertices, std::size_t(n) * 3);
    if (triangles.m_normals)
        out.Floats(triangles.m_normals, std::size_t(n) * 3);
    if (triangles.m_colors)
        out.Floats(triangles.m_colors, std::size_t(n) * 4);
    out.I32(kTextureUnits);
    for (int unit = 0; unit < kTextureUnits; ++unit) {
        const float* uv = triangles.m_texcoords[unit];
        if (uv) {
            // 0 means coordinates follow and 1 means none, the opposite sense to the state set
            // marker in LmxWriteNode.
            out.I32(0);
            out.Floats(uv, std::size_t(n) * 2);
        } else {
            out.I32(1);
        }
    }
}

// Writes the name, the type tag, the type's own data, the state set and then the children by
// recursion. Types other than transforms and triangles keep only the parts common to all nodes.
void LmxWriteNode(LmxFile& out, const SGNode& node)
{
    out.String(node.name);
    if (auto* transform = dynamic_cast<const SGTransformNode*>(&node)) {
        out.U32(kLmxTransform);
        out.Floats(&transform->matrix.m[0][0], 16);
    } else if (auto* triangles = dynamic_cast<const SGRenderable_Triangles*>(&node)) {
        out.U32(kLmxTriangles);
        LmxWriteTriangles(out, *triangles);
    } else {
        out.U32(kLmxOtherNode);
    }
    out.I32(node.stateset ? 1 : 0);
    if (node.stateset)
        LmxWriteStateSet(out, *node.stateset);
    out.I32(static_cast<std::int32_t>(node.children.size()));
    for (const ref_ptr<SGNode>& child : node.children)
        if (child)
            LmxWriteNode(out, *child);
}

void ShowLmxError(const char* text)
{
    Lumasolv::HostMessageBox(text, "文件读取错误");
}

} // namespace

int WriteLMX(const char* path, SGNode* root)
{
    if (!path || !*path) {
        ShowLmxError("文件名为空\n");
        return 0;
    }
    std::FILE* file = std::fopen(LumasolvText::ToFsPath(path).c_str(), "wb");
    if (!file) {
        ShowLmxError("文件打开错误 SAV\n");
        return 0;
    }
    LmxFile out(file);
    try {
        out.U32(kLmxMagic);
        out.F32(1.0f);
        // Clearing first drops the textures of the previous write, which would otherwise land in
        // this file's table. The table must be complete before the nodes, whose state sets look
        // names up in it.
        g_lmxTextures.clear();
        LmxCollectTextures(root);
        LmxWriteTextureTable(out);
        if (root)
            LmxWriteNode(out, *root);
    } catch (const LmxError& error) {
        ShowLmxError(error.text);
    }
    // Reached after success and after a caught LmxError alike, so the file is closed on both
    // paths.
    std::fclose(file);
    return 0;
}

} // namespace LumasolvSG
