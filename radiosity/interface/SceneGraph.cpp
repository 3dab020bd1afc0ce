/*
 * Builds, copies, walks and frees the scene tree. Copying is split in two: the virtual cloneType
 * makes a default object of the right class, then the clone methods fill it, with CopyInto
 * recursing through the children. The mask travels from node to state set to texture, where its
 * bits choose between copying and sharing. Walking is double dispatch: accept selects the apply
 * overload for the node's class, apply ends in traverse unless a visitor overrides it, and
 * traverse makes the children accept in turn.
 */
#include "radiosity/interface/SceneGraph.h"

#include <cfloat>
#include <cstring>

namespace LumasolvSG {

Refobj::~Refobj() = default;

void CopyName(char (&field)[kNameSize], const char* name)
{
    std::size_t n = 0;
    if (name) {
        // Whole characters only: a GBK character is a lead byte of 0x81 or more and a
        // trail byte.
        while (name[n] != '\0') {
            const std::size_t width = static_cast<unsigned char>(name[n]) >= 0x81 ? 2 : 1;
            // One byte is kept for the terminator: at n = 126 a single-byte character still fits,
            // but a two-byte one would reach 128 and ends the copy. A lead byte right before the
            // terminator is dropped, since stepping over it would carry n past the end of the
            // string.
            if (n + width > kNameSize - 1 || (width == 2 && name[n + 1] == '\0'))
                break;
            n += width;
        }
        std::memcpy(field, name, n);
    }
    field[n] = '\0';
}

// The limits start inverted, which is what Empty tests, so the first point added replaces both.
SGBoundingBox::SGBoundingBox()
{
    for (int i = 0; i < 3; ++i) {
        min[i] = FLT_MAX;
        max[i] = -FLT_MAX;
    }
}

SGBoundingBox::~SGBoundingBox() = default;

void SGBoundingBox::Expand(const float p[3])
{
    for (int i = 0; i < 3; ++i) {
        if (p[i] < min[i])
            min[i] = p[i];
        // Not an else of the min test: the first point in an empty box must set both limits.
        if (p[i] > max[i])
            max[i] = p[i];
    }
}

void SGBoundingBox::Expand(const SGBoundingBox& other)
{
    for (int i = 0; i < 3; ++i) {
        if (other.min[i] < min[i])
            min[i] = other.min[i];
        if (other.max[i] > max[i])
            max[i] = other.max[i];
    }
}

// Nodes ------------------------------------------------------------------------------

SGNode::SGNode()
{
    CopyName(name, "unnamed");
}

SGNode::~SGNode() = default;

SGNode* SGNode::clone(int mask) const
{
    SGNode* copy = cloneType();
    CopyInto(*copy, mask);
    return copy;
}

SGNode* SGNode::cloneType() const
{
    return new SGNode;
}

void SGNode::accept(SGVisitor& visitor)
{
    visitor.apply(*this);
}

// The child is counted through children, while parents holds plain pointers, so the two do not
// keep each other alive. Duplicates are not filtered: a child added twice is walked and cloned
// twice.
void SGNode::addChild(const ref_ptr<SGNode>& child)
{
    if (!child)
        return;
    children.push_back(child);
    child->parents.push_back(this);
}

SGStateSet* SGNode::getOrCreateStateSet()
{
    if (!stateset)
        stateset = new SGStateSet;
    return stateset.get();
}

void SGNode::CopyInto(SGNode& copy, int mask) const
{
    copy.box = box;
    std::memcpy(copy.name, name, sizeof name);
    // Mask 1 gives the copy its own state set whose textures still share pixels; mask 3 copies the
    // pixels too. Mask 2 alone shares the whole state set, so its bit has no effect here.
    if ((mask & kCopyStateSets) && stateset)
        copy.stateset = stateset->clone(mask);
    else
        copy.stateset = stateset;
    for (const auto& child : children)
        copy.addChild(child->clone(mask));
}

SGNode* SGTransformNode::clone(int mask) const
{
    auto* copy = static_cast<SGTransformNode*>(cloneType());
    CopyInto(*copy, mask);
    copy->matrix = matrix;
    return copy;
}

SGNode* SGTransformNode::cloneType() const
{
    return new SGTransformNode;
}

void SGTransformNode::accept(SGVisitor& visitor)
{
    visitor.apply(*this);
}

SGNode* SGRenderable::cloneType() const
{
    return new SGRenderable;
}

void SGRenderable::accept(SGVisitor& visitor)
{
    visitor.apply(static_cast<SGNode&>(*this));
}

SGRenderable_Triangles::SGRenderable_Triangles() = default;

SGRenderable_Triangles::~SGRenderable_Triangles()
{
    delete[] m_vertices;
    delete[] m_normals;
    delete[] m_colors;
    for (float* channel : m_texcoords)
        delete[] channel;
}

namespace {
// Null stays null, so an absent channel remains absent in the copy. A count of 0 still yields a
// one-float array, which keeps a present but empty channel non-null.
float* CopyFloats(const float* source, int count)
{
    if (!source)
        return nullptr;
    float* copy = new float[count > 0 ? count : 1];
    if (count > 0)
        std::memcpy(copy, source, sizeof(float) * count);
    return copy;
}
} // namespace

// Each present array must hold its full size for m_numvertexes: 6 vertices read 18 floats of
// positions, 24 of colours and 12 for each texture unit.
SGNode* SGRenderable_Triangles::clone(int mask) const
{
    auto* copy = static_cast<SGRenderable_Triangles*>(cloneType());
    CopyInto(*copy, mask);
    copy->m_numvertexes = m_numvertexes;
    copy->m_vertices = CopyFloats(m_vertices, 3 * m_numvertexes);
    copy->m_normals = CopyFloats(m_normals, 3 * m_numvertexes);
    copy->m_colors = CopyFloats(m_colors, 4 * m_numvertexes);
    for (int unit = 0; unit < kTextureUnits; ++unit)
        copy->m_texcoords[unit] = CopyFloats(m_texcoords[unit], 2 * m_numvertexes);
    return copy;
}

SGNode* SGRenderable_Triangles::cloneType() const
{
    return new SGRenderable_Triangles;
}

void SGRenderable_Triangles::accept(SGVisitor& visitor)
{
    visitor.apply(*this);
}

// State ------------------------------------------------------------------------------

SGStateAttribute* SGStateAttribute::clone(int) const
{
    SGStateAttribute* copy = cloneType();
    copy->flags = flags;
    return copy;
}

SGStateAttribute* SGStateAttribute::cloneType() const
{
    return new SGStateAttribute;
}

SGStateAttribute* SGMaterial::clone(int mask) const
{
    // The base clone calls the virtual cloneType, so the object is already an SGMaterial; the
    // check catches a subclass whose cloneType returns something else.
    auto* copy = dynamic_cast<SGMaterial*>(SGStateAttribute::clone(mask));
    if (!copy)
        throw "!newatt , SGMaterial* "
              "newatt=dynamic_cast<SGMaterial*>(SGStateAttribute::clone(mask))";
    std::memcpy(copy->color, color, sizeof color);
    return copy;
}

SGStateAttribute* SGMaterial::cloneType() const
{
    return new SGMaterial;
}

struct SGTextureImage::SharedPixels {
    unsigned char* pixels;
    int holders;
};

SGTextureImage::SGTextureImage()
{
    name[0] = '\0';
}

SGTextureImage::~SGTextureImage()
{
    ReleasePixels();
    // glDeleteTextures acts on the current GL context, so the last reference to an uploaded
    // texture has to go while its context is current.
    if (uploaded && textureName != 0)
        glDeleteTextures(1, &textureName);
}

// Drops this texture's hold on its buffer. With m_shared set, the last holder frees pixels and
// count together; otherwise the buffer is this texture's alone and is freed directly.
void SGTextureImage::ReleasePixels()
{
    if (m_shared) {
        if (--m_shared->holders == 0) {
            delete[] m_shared->pixels;
            delete m_shared;
        }
        m_shared = nullptr;
    } else {
        delete[] image.pixels;
    }
    image.pixels = nullptr;
}

HRESULT SGTextureImage::AllocateImage(int width, int height, int internalFormat, int format,
                                      int type, int border)
{
    ReleasePixels();
    return image.allocate(width, height, internalFormat, format, type, border);
}

// uploaded and textureName keep their defaults in the copy, so two objects never delete the same
// GL texture.
SGStateAttribute* SGTextureImage::clone(int mask) const
{
    auto* copy = static_cast<SGTextureImage*>(SGStateAttribute::clone(mask));
    if (mask & kCopyImages) {
        if (copy->AllocateImage(image.width, image.height, image.internal_format, image.format,
                                image.type, image.border) == S_OK &&
            image.pixels && copy->image.ByteSize() > 0)
            std::memcpy(copy->image.pixels, image.pixels,
                        static_cast<std::size_t>(copy->image.ByteSize()));
        std::memcpy(copy->name, name, sizeof name);
    } else {
        copy->image = image;
        if (image.pixels) {
            // The count is created at the first sharing, with 1 for this texture, and then raised
            // to 2 for the copy. A further copy from either one raises the same count to 3.
            if (!m_shared)
                m_shared = new SharedPixels{image.pixels, 1};
            ++m_shared->holders;
            copy->m_shared = m_shared;
        }
    }
    return copy;
}

SGStateAttribute* SGTextureImage::cloneType() const
{
    return new SGTextureImage;
}

SGStateSet::SGStateSet() = default;

SGStateSet* SGStateSet::cloneType() const
{
    return new SGStateSet;
}

// Attributes are cloned whatever the mask says; it matters only further down, where a texture
// tests kCopyImages. Empty slots stay empty, so unit numbers are preserved.
SGStateSet* SGStateSet::clone(int mask) const
{
    SGStateSet* copy = cloneType();
    for (int i = 0; i < kTextureUnits; ++i)
        if (textures[i])
            copy->textures[i] = textures[i]->clone(mask);
    for (int i = 0; i < kAttributeSlots; ++i)
        if (attributes[i])
            copy->attributes[i] = attributes[i]->clone(mask);
    return copy;
}

int SGStateSet::GetLeadingTextureCount() const
{
    int n = 0;
    while (n < kTextureUnits && textures[n])
        ++n;
    return n;
}

// With units 0, 1 and 3 filled the leading count is 2, so unit 3 yields null although its slot is
// set.
SGStateAttribute* SGStateSet::GetTexture(int unit) const
{
    return unit >= 0 && unit < GetLeadingTextureCount() ? textures[unit].get() : nullptr;
}

SGStateAttribute* SGStateSet::GetAttribute(int slot) const
{
    return slot >= 0 && slot < kAttributeSlots ? attributes[slot].get() : nullptr;
}

void SGStateSet::SetMaterial(SGStateAttribute* attribute)
{
    // The cast also fails for null, so passing null leaves the present material in place.
    if (dynamic_cast<SGMaterial*>(attribute))
        attributes[0] = attribute;
}

// Visitors ---------------------------------------------------------------------------

SGVisitor::~SGVisitor() = default;

void SGVisitor::traverse(SGNode& node)
{
    // While the children are visited, path runs from the root to their parent. A node is therefore
    // not on the path in its own apply until it is traversed.
    path.push_back(&node);
    // A child list that a visitor extends while walking is read by index.
    for (std::size_t i = 0; i < node.children.size(); ++i)
        node.children[i]->accept(*this);
    path.pop_back();
}

// The specific overloads forward to the SGNode one, so a visitor that overrides only that one
// still receives every node.
void SGVisitor::apply(SGTransformNode& node)
{
    apply(static_cast<SGNode&>(node));
}
void SGVisitor::apply(SGRenderable_Triangles& node)
{
    apply(static_cast<SGNode&>(node));
}
void SGVisitor::apply(SGNode& node)
{
    traverse(node);
}

SGMatrix SGVisitor::GetWorldMatrix(const std::vector<SGNode*>& nodes)
{
    SGMatrix world;
    for (SGNode* node : nodes)
        if (auto* transform = dynamic_cast<SGTransformNode*>(node))
            world = world * transform->matrix;
    return world;
}

} // namespace LumasolvSG
