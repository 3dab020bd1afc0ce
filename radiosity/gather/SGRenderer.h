#pragma once
// The drawing of the library's scene graph in fixed-function GL, unlit: every triangle
// shows its material colour times its textures (GL_MODULATE on every unit).
// SGPreRenderProcessor runs once over a render root: it resolves the inherited material
// and textures of every triangle node into the node itself (override attributes nearest
// the root win, else normal ones nearest the node), sets its world matrix and makes GL
// textures of the images. SGRenderer then draws the root.
//
// Thread: the entry's, with the renderer's own GL context current. Both visitors borrow
// the nodes; the GL textures belong to the textures (released with them).
#include "radiosity/interface/SceneGraph.h"

namespace LumasolvSG {

// The internal format of half-float textures (GL_RGBA16F_ARB), uploaded without mipmaps.
constexpr int kInternalFormatRGBA16F = 0x881A;

class SGPreRenderProcessor : public SGVisitor {
public:
    void apply(SGRenderable_Triangles& node) override;
    void apply(SGNode& node) override;
    using SGVisitor::apply;

    // Makes a GL texture of `texture`'s image unless it has one; false when it cannot.
    static bool UploadTexture(SGTextureImage& texture);
};

class SGRenderer : public SGVisitor {
public:
    explicit SGRenderer(int flags = 0) : m_flags(flags) {}
    void apply(SGRenderable_Triangles& node) override;
    using SGVisitor::apply;

    static void ApplyMaterialColor(const SGStateSet* state);
    static void DrawTriangles(const SGRenderable_Triangles& node);
    static void ResetTextureUnit(const SGStateSet* state);

private:
    int m_flags;
};

// Two black quads one unit below and one unit above the box, across its whole extent in
// x and y (an override material): the background is seen only sideways.
SGRenderable_Triangles* MakeOccluderCaps(const float boxMin[3], const float boxMax[3]);

} // namespace LumasolvSG
