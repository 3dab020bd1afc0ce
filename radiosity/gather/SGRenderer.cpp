// GLEW before any other GL header.
#include <GL/glew.h>
#include <GL/glu.h>

#include "radiosity/gather/SGRenderer.h"

#include "radiosity/interface/Host.h"

namespace LumasolvSG {

namespace {

// Bounds the units that DrawTriangles binds and ResetTextureUnit may select. A texture resolved
// into a slot at or past this number would not be drawn.
constexpr int kDrawnTextureUnits = 8;

// Null when the node has no state set, or when attribute slot 0 is empty or holds something other
// than a material.
SGMaterial* MaterialOf(const SGNode* node)
{
    if (!node || !node->stateset)
        return nullptr;
    return dynamic_cast<SGMaterial*>(node->stateset->attributes[0].get());
}

SGTextureImage* TextureOf(const SGNode* node, int unit)
{
    if (!node || !node->stateset)
        return nullptr;
    return dynamic_cast<SGTextureImage*>(node->stateset->textures[unit].get());
}

void ReportGlError()
{
    if (glGetError() != GL_NO_ERROR)
        Lumasolv::Print("gl error");
}

} // namespace

// Two searches over the root-to-node path settle the material: forwards for an override, then
// backwards for a normal one. With an override A on the root, a normal B on a group and a normal C
// on the node, A wins; without A, C does. Storing the result in the node's own state set lets
// SGRenderer draw it without looking at its ancestors.
void SGPreRenderProcessor::apply(SGRenderable_Triangles& node)
{
    path.push_back(&node);
    // Material: the override nearest the root, else the normal one nearest the node.
    SGMaterial* material = nullptr;
    for (SGNode* on : path)
        if (SGMaterial* m = MaterialOf(on); m && m->flags == kAttributeOverride) {
            material = m;
            break;
        }
    if (!material)
        for (auto it = path.rbegin(); it != path.rend(); ++it)
            if (SGMaterial* m = MaterialOf(*it); m && m->flags == kAttributeNormal) {
                material = m;
                break;
            }
    SGStateSet* state = node.getOrCreateStateSet();
    if (material)
        state->attributes[0] = material;
    // Needs the node still on the path, so it must come before the pop below.
    node.worldMatrix = GetWorldMatrix(path);
    // Textures, unit by unit, by the same rule.
    for (int unit = 0; unit < kTextureUnits; ++unit) {
        // Starts empty for each unit, so a node can take unit 0 from an ancestor and unit 1 from
        // itself. A unit with no match keeps what its slot held.
        SGTextureImage* texture = nullptr;
        for (SGNode* on : path)
            if (SGTextureImage* t = TextureOf(on, unit); t && t->flags == kAttributeOverride) {
                texture = t;
                break;
            }
        if (!texture)
            for (auto it = path.rbegin(); it != path.rend(); ++it)
                if (SGTextureImage* t = TextureOf(*it, unit); t && t->flags == kAttributeNormal) {
                    texture = t;
                    break;
                }
        if (texture)
            state->textures[unit] = texture;
    }
    path.pop_back();
    // Runs after the textures are resolved, so that inherited ones now in this node's slots are
    // uploaded too if they have no GL texture yet.
    apply(static_cast<SGNode&>(node));
}

// The uploaded flag lets nodes share a texture at the cost of one upload. A failure leaves the
// flag false and the name 0: DrawTriangles skips that texture, and the next node holding it tries
// again.
bool SGPreRenderProcessor::UploadTexture(SGTextureImage& texture)
{
    if (texture.uploaded)
        return true;
    SGImage& image = texture.image;
    glGenTextures(1, &texture.textureName);
    glBindTexture(GL_TEXTURE_2D, texture.textureName);
    ReportGlError();
    if (image.internal_format == kInternalFormatRGBA16F) {
        // GL's default minifying filter expects mipmaps; with level 0 alone the texture would be
        // incomplete and not be sampled.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, image.internal_format, image.width, image.height,
                     image.border, image.format, image.type, image.pixels);
    } else {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        if (gluBuild2DMipmaps(GL_TEXTURE_2D, image.internal_format, image.width, image.height,
                              image.format, image.type, image.pixels) != 0) {
            // Takes the error the mipmap build may have left, so that the check after glTexImage2D
            // judges that call.
            glGetError();
            glTexImage2D(GL_TEXTURE_2D, 0, image.internal_format, image.width, image.height,
                         image.border, image.format, image.type, image.pixels);
            if (glGetError() != GL_NO_ERROR) {
                Lumasolv::Printf(
                    "image 数据错误,无法建立OpenGL对象, 忽略 w:%d,h:%d name :%s\n", image.width,
                    image.height, texture.name);
                glDeleteTextures(1, &texture.textureName);
                texture.textureName = 0;
                texture.uploaded = false;
                return false;
            }
            // Level 0 only: sample it without mipmaps.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        }
    }
    texture.uploaded = true;
    ReportGlError();
    return true;
}

void SGPreRenderProcessor::apply(SGNode& node)
{
    if (node.stateset)
        for (auto& slot : node.stateset->textures)
            if (auto* texture = dynamic_cast<SGTextureImage*>(slot.get()); texture && !texture->uploaded)
                UploadTexture(*texture);
    traverse(node);
}

// Enables the vertex array and sets the colour, which DrawTriangles relies on but does not do
// itself. Children of a triangle node are not visited.
void SGRenderer::apply(SGRenderable_Triangles& node)
{
    (void)m_flags;
    path.push_back(&node);
    glEnableClientState(GL_VERTEX_ARRAY);
    ApplyMaterialColor(node.stateset.get());
    DrawTriangles(node);
    // DrawTriangles returns early for a node without vertices, before its own resets; these undo
    // the colour and blending in that case too.
    glColor4f(1, 1, 1, 1);
    glDisable(GL_BLEND);
    glDisableClientState(GL_VERTEX_ARRAY);
    path.pop_back();
}

// White stands in for a missing material, leaving textures unchanged under GL_MODULATE. An alpha
// of 0.25 blends a quarter of the new colour with three quarters of what is there. Blending stays
// on afterwards, so the caller must turn it off.
void SGRenderer::ApplyMaterialColor(const SGStateSet* state)
{
    const SGMaterial* material =
        state ? dynamic_cast<const SGMaterial*>(state->attributes[0].get()) : nullptr;
    const float white[4] = {1, 1, 1, 1};
    const float* colour = material ? material->color : white;
    glColor4fv(colour);
    if (colour[3] < 1.0f) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
}

void SGRenderer::DrawTriangles(const SGRenderable_Triangles& node)
{
    if (!node.m_vertices || node.m_numvertexes <= 0)
        return;
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // Row vectors with the translation in the fourth row are GL's column-major layout.
    glMultMatrixf(&node.worldMatrix.m[0][0]);
    // GL reads client memory at glDrawArrays, so the array must live until then. It is tightly
    // packed, three floats per vertex.
    glVertexPointer(3, GL_FLOAT, 0, node.m_vertices);
    const SGStateSet* state = node.stateset.get();
    for (int unit = 0; state && unit < kDrawnTextureUnits; ++unit) {
        auto* texture = dynamic_cast<const SGTextureImage*>(state->textures[unit].get());
        if (!texture || texture->textureName == 0)
            continue;
        glActiveTexture(GL_TEXTURE0 + unit);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, texture->textureName);
        // A unit without coordinates of its own shares those of unit 0.
        const float* channel = node.m_texcoords[unit] ? node.m_texcoords[unit] : node.m_texcoords[0];
        // The coordinate array follows the client's active unit, which glActiveTexture does not
        // change.
        glClientActiveTexture(GL_TEXTURE0 + unit);
        if (channel) {
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(2, GL_FLOAT, 0, channel);
        }
    }
    glDrawArrays(GL_TRIANGLES, 0, node.m_numvertexes);
    for (int unit = 0; state && unit < kDrawnTextureUnits; ++unit) {
        if (!state->textures[unit])
            continue;
        glActiveTexture(GL_TEXTURE0 + unit);
        glClientActiveTexture(GL_TEXTURE0 + unit);
        glDisable(GL_TEXTURE_2D);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    }
    ResetTextureUnit(state);
    glColor4f(1, 1, 1, 1);
    glDisable(GL_BLEND);
    // Leaves both selectors on unit 0, where code that never selects a unit expects them.
    glClientActiveTexture(GL_TEXTURE0);
    glActiveTexture(GL_TEXTURE0);
    glPopMatrix();
}

// The leading texture count picks the one unit to clear, held to the last drawn one: 3 gives unit
// 3, 8 gives unit 7, and no state gives unit 0.
void SGRenderer::ResetTextureUnit(const SGStateSet* state)
{
    const int leading = state ? state->GetLeadingTextureCount() : 0;
    const int unit = leading < kDrawnTextureUnits ? leading : kDrawnTextureUnits - 1;
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_TEXTURE_GEN_R);
    glDisable(GL_TEXTURE_GEN_Q);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glActiveTexture(GL_TEXTURE0);
}

SGRenderable_Triangles* MakeOccluderCaps(const float boxMin[3], const float boxMax[3])
{
    auto* caps = new SGRenderable_Triangles;
    CopyName(caps->name, "遮挡面");
    const float x0 = boxMin[0], y0 = boxMin[1], x1 = boxMax[0], y1 = boxMax[1];
    const float zb = boxMin[2] - 1, zt = boxMax[2] + 1;
    // Two triangles per quad, wound so that both quads face the box: counter-clockwise seen from
    // above for the lower one, from below for the upper. For a box from z 0 to 2.5 they lie at -1
    // and 3.5.
    const float corners[12][3] = {{x0, y0, zb}, {x1, y1, zb}, {x0, y1, zb}, {x0, y0, zb},
                                  {x1, y0, zb}, {x1, y1, zb}, {x1, y1, zt}, {x0, y0, zt},
                                  {x0, y1, zt}, {x1, y1, zt}, {x1, y0, zt}, {x0, y0, zt}};
    caps->m_numvertexes = 12;
    caps->m_vertices = new float[36];
    for (int v = 0; v < 12; ++v)
        for (int i = 0; i < 3; ++i)
            caps->m_vertices[3 * v + i] = corners[v][i];
    auto* black = new SGMaterial;
    for (int i = 0; i < 3; ++i)
        black->color[i] = 0;
    // Full alpha keeps ApplyMaterialColor from blending the caps with the background they hide.
    black->color[3] = 1;
    black->flags = kAttributeOverride;
    caps->getOrCreateStateSet()->attributes[0] = black;
    return caps;
}

} // namespace LumasolvSG
