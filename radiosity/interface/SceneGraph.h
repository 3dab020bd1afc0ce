#pragma once
// The library's own scene graph. The program builds three trees of these classes from its
// design (receivers, occluders, extra geometry); the library walks them with visitors,
// rebuilds their normals, writes light-map coordinates into them, attaches state and
// copies them. Objects made on one side of the library boundary are used, copied and
// released on the other: these are the one definition both sides compile, in the shared
// interface library.
//
// Thread: the one that calls the library's entry. Ownership: nodes, state sets and state
// attributes are counted (Refobj); a node owns its arrays.
#include <vector>

#include "radiosity/interface/Refobj.h"
#include "radiosity/interface/SGImage.h"
#include "radiosity/interface/SGMatrix.h"

namespace LumasolvSG {

class SGVisitor;
class SGStateSet;

constexpr int kTextureUnits = 10;
constexpr int kAttributeSlots = 20;
constexpr int kNameSize = 128;
// Attribute flags: a normal attribute, and one that wins over the same kind further down.
constexpr unsigned kAttributeNormal = 0xF0000000u;
constexpr unsigned kAttributeOverride = 0xF0F00000u;
// Copy-mask bits: 1 copies state sets (else shared), 2 copies texture pixels (else shared).
constexpr int kCopyStateSets = 1;
constexpr int kCopyImages = 2;

// Copies `name` into a name field, cut at kNameSize - 1 bytes (at a GBK character
// boundary, so no half character remains).
void CopyName(char (&field)[kNameSize], const char* name);

struct SGBoundingBox {
    virtual ~SGBoundingBox();
    float min[3];
    float max[3];
    SGBoundingBox();
    bool Empty() const { return min[0] > max[0]; }
    void Expand(const float p[3]);
    void Expand(const SGBoundingBox& other);
};

class SGNode : public Refobj {
public:
    SGNode();
    ~SGNode() override;
    // A copy of this node and, always, of its children; mask bit 1 also copies the state
    // set (else the copy shares it). The copy has no counts yet.
    virtual SGNode* clone(int mask) const;
    // A new default object of the same class.
    virtual SGNode* cloneType() const;
    virtual void accept(SGVisitor& visitor);

    // A null child is ignored.
    void addChild(const ref_ptr<SGNode>& child);
    // Gives the node a state set when it has none; returns it.
    SGStateSet* getOrCreateStateSet();

    std::vector<ref_ptr<SGNode>> children;
    std::vector<SGNode*> parents; // nodes that added this one; nothing reads it
    char name[kNameSize];
    SGBoundingBox box;
    ref_ptr<SGStateSet> stateset;

protected:
    // The part of clone common to every node class: box, name, state set, children.
    void CopyInto(SGNode& copy, int mask) const;
};

class SGTransformNode : public SGNode {
public:
    SGNode* clone(int mask) const override;
    SGNode* cloneType() const override;
    void accept(SGVisitor& visitor) override;

    SGMatrix matrix;
};

// The drawable base. The world matrix is set by the drawing preparation and not cloned.
class SGRenderable : public SGNode {
public:
    SGNode* cloneType() const override;
    void accept(SGVisitor& visitor) override;

    SGMatrix worldMatrix;
};

// A non-indexed triangle list: triangle t uses vertices 3t, 3t + 1, 3t + 2.
class SGRenderable_Triangles : public SGRenderable {
public:
    SGRenderable_Triangles();
    ~SGRenderable_Triangles() override;
    SGRenderable_Triangles(const SGRenderable_Triangles&) = delete;
    SGRenderable_Triangles& operator=(const SGRenderable_Triangles&) = delete;
    SGNode* clone(int mask) const override;
    SGNode* cloneType() const override;
    void accept(SGVisitor& visitor) override;

    float* m_vertices = nullptr;                             // 3 floats a vertex, model space
    float* m_normals = nullptr;                              // 3 floats a vertex, or null
    float* m_colors = nullptr;                               // 4 floats a vertex, or null
    std::vector<float*> m_texcoords{kTextureUnits, nullptr}; // 2 floats a vertex, or null
    int m_numvertexes = 0;                                   // a multiple of 3
};

class SGStateAttribute : public Refobj {
public:
    virtual SGStateAttribute* clone(int mask) const;
    virtual SGStateAttribute* cloneType() const;

    unsigned flags = kAttributeNormal;
};

// The flat colour of the triangles it applies to.
class SGMaterial : public SGStateAttribute {
public:
    SGStateAttribute* clone(int mask) const override;
    SGStateAttribute* cloneType() const override;

    float color[4] = {1, 1, 1, 1};
};

// A texture with its image. It owns its pixel buffer; a copy without mask bit 2 shares
// the buffer, which goes with the last texture holding it.
class SGTextureImage : public SGStateAttribute {
public:
    SGTextureImage();
    ~SGTextureImage() override;
    SGStateAttribute* clone(int mask) const override;
    SGStateAttribute* cloneType() const override;

    // SGImage::allocate into the texture's own image (the old buffer is released).
    HRESULT AllocateImage(int width, int height, int internal_format, int format, int type,
                          int border);

    char name[kNameSize];
    SGImage image;
    bool uploaded = false;
    unsigned int textureName = 0;

private:
    struct SharedPixels;
    void ReleasePixels();
    // Present once the buffer is shared with a copy: the count of its holders.
    mutable SharedPixels* m_shared = nullptr;
};

class SGStateSet : public Refobj {
public:
    SGStateSet();
    virtual SGStateSet* cloneType() const;
    virtual SGStateSet* clone(int mask) const;

    // Non-null texture slots from slot 0 up to the first empty one.
    int GetLeadingTextureCount() const;
    // The texture of unit i when i is below the leading texture count.
    SGStateAttribute* GetTexture(int unit) const;
    SGStateAttribute* GetAttribute(int slot) const;
    // An SGMaterial becomes attribute slot 0; anything else is ignored.
    void SetMaterial(SGStateAttribute* attribute);

    std::vector<ref_ptr<SGStateAttribute>> textures{kTextureUnits};
    std::vector<ref_ptr<SGStateAttribute>> attributes{kAttributeSlots};
};

class SGVisitor {
public:
    virtual ~SGVisitor();
    // Pushes the node on the path, lets every child accept the visitor, pops it.
    virtual void traverse(SGNode& node);
    virtual void apply(SGTransformNode& node);
    virtual void apply(SGRenderable_Triangles& node);
    virtual void apply(SGNode& node);

    // Identity times the matrix of every transform on the path, root first.
    static SGMatrix GetWorldMatrix(const std::vector<SGNode*>& path);

    std::vector<SGNode*> path;
};

} // namespace LumasolvSG
