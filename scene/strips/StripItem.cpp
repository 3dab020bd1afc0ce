/*
 * Turns the bounds of a wall face into quads for a moulding, stretches a repeating picture over
 * them, measures them and moves them into the scene. The strip classes differ in profile, area
 * rule and normal direction, and leave the common work to the base class. The vertex array is the
 * state the steps share: generation replaces it, texturing and area read it, and placement
 * overwrites it in place. Texturing and area therefore have to come before placement, while x
 * still runs along the wall and z up. Size settings are read at generation, so a later change
 * reaches a strip only when it is generated again.
 */
#include "scene/strips/StripItem.h"

#include <cmath>

#include <osg/Material>
#include <osg/MatrixTransform>

#include "platform/Diagnostics.h"
#include "scene/objects/ComputeAABBVisitor.h"
#include "scene/objects/UnitManager.h"
#include "scene/walls/Wall.h"
#include "scene/walls/WallSettings.h"
#include "scene/walls/WallSurface.h"

namespace RENDERENGINE {

// These two are bound, not copied: a value written under either name is what the next generated
// strip reads.
float& MiddleLineHeight = g_waistLineHeight;
float& TopLineHeight = g_plasterLineOffset;
float BottomLineSize = 10.0f;
float MiddleLineSize = 8.0f;
float TopLineSize = 2.5f;

namespace {

// One unit is 0.02 m, so one square unit is 0.02 * 0.02 = 0.0004 square metres.
constexpr float kSquareMetresPerSquareUnit = 0.0004f; // (20 mm)^2
// Keeps the band off the plane of the face, where the two would compete for the same depth.
constexpr float kWaistLineDepth = 0.1f;
constexpr int kPixelUnit = 2; // CUnitManager: a picture pixel

// The wall a face belongs to: its first parent; null for a face outside a wall.
CWall* OwnerWall(CWallSurface* face)
{
    return face && face->getNumParents() > 0 ? dynamic_cast<CWall*>(face->getParent(0)) : nullptr;
}

// The face's outward offset plane: d beyond the face, away from the wall's middle line.
float OutwardY(const osg::Vec3f& min, float depth)
{
    // The sign of y tells the side of the wall: with depth 0.5 a face at y = 6 gives 6.5 and one
    // at y = -6 gives -6.5.
    return min.y() > 0.0f ? min.y() + depth : min.y() - depth;
}

// Whether the strip is to be lengthened at the wall's start or (otherwise) at its end:
// the face reaches past a joint with another wall.
void EndExtension(CWallSurface* face, bool& atStart, bool& atEnd)
{
    // Both stay 0 for a face without a wall, which then gets no extension.
    int start = 0;
    int end = 0;
    if (CWall* wall = OwnerWall(face))
        wall->GetSurfaceEndExtension(face, start, end);
    atStart = start == 1;
    // The start wins when both ends are reported, so a strip is lengthened at one end at most.
    atEnd = !atStart && end == 1;
}

osg::BoundingBox BoundsOf(const osg::Vec3Array& vertices)
{
    // Without vertices the box stays inverted (minimum above maximum) and its extents are useless,
    // so callers test for an empty array first.
    osg::BoundingBox box;
    for (const osg::Vec3f& v : vertices)
        box.expandBy(v);
    return box;
}

} // namespace

// --- The shared part ---

CStripItem::CStripItem() : texture(new osg::Texture2D)
{
    setStateSet(new osg::StateSet);
    // A placeholder: SetProfile replaces primitive set 0, which has to exist by then.
    addPrimitiveSet(new osg::DrawArrays(GL_QUADS, 0, 0));
    // Coordinates run from 0 to the repeat count and below zero in height, so clamping would smear
    // the picture's edge instead of repeating it.
    texture->setWrap(osg::Texture::WRAP_S, osg::Texture::REPEAT);
    texture->setWrap(osg::Texture::WRAP_T, osg::Texture::REPEAT);
    osg::StateSet* state = getStateSet();
    state->setTextureAttributeAndModes(0, texture.get(), osg::StateAttribute::ON);
    osg::ref_ptr<osg::Material> material = new osg::Material;
    material->setColorMode(osg::Material::OFF);
    material->setAmbient(osg::Material::FRONT_AND_BACK, osg::Vec4(1.0f, 1.0f, 1.0f, 1.0f));
    material->setDiffuse(osg::Material::FRONT_AND_BACK, osg::Vec4(1.0f, 1.0f, 1.0f, 1.0f));
    state->setAttributeAndModes(material.get(), osg::StateAttribute::ON);
    osg::ref_ptr<osg::Vec3Array> normals = new osg::Vec3Array;
    normals->push_back(osg::Vec3f(0.0f, 0.0f, 1.0f));
    setNormalArray(normals.get(), osg::Array::BIND_OVERALL);
}

osg::Vec3Array* CStripItem::Vertices() const
{
    // Hands out the geometry's own array, not a copy, so PlaceInScene can change it in place. The
    // result is also null for an array of another type.
    return dynamic_cast<osg::Vec3Array*>(const_cast<osg::Array*>(getVertexArray()));
}

void CStripItem::SetProfile(osg::Vec3Array* vertices)
{
    setVertexArray(vertices);
    // The quad count has to follow the array's size, as profiles have four or eight vertices; the
    // cached bound is dropped for the same reason.
    setPrimitiveSet(0, new osg::DrawArrays(GL_QUADS, 0, static_cast<GLsizei>(vertices->size())));
    dirtyBound();
}

float CStripItem::GetLength() const
{
    const osg::Vec3Array* vertices = Vertices();
    if (!vertices || vertices->empty())
        return 0.0f;
    // Undoing the placement matters for turned walls: a 200 unit strip on a wall along the scene's
    // y axis has almost no x extent until it is taken back. A lengthened end counts in the result.
    const osg::Matrixd back = osg::Matrixd::inverse(transform);
    osg::BoundingBox box;
    for (const osg::Vec3f& v : *vertices)
        box.expandBy(osg::Vec3f(osg::Vec3d(v) * back));
    return box.xMax() - box.xMin();
}

void CStripItem::ApplyTexture(osg::Image* picture, float ru, float rv)
{
    // A started picture counts as a whole one: 4.01 repeats give 5.
    pictureCount = static_cast<int>(std::ceil(ru));
    const osg::Vec3Array* vertices = Vertices();
    osg::ref_ptr<osg::Vec2Array> coords = new osg::Vec2Array;
    coords->push_back(osg::Vec2f(0.0f, -rv));
    coords->push_back(osg::Vec2f(ru, -rv));
    coords->push_back(osg::Vec2f(ru, 0.0f));
    // Callers must have checked that vertices exist. The fourth vertex is the front's upper left
    // corner, so (0, 0) is its true coordinate; on the second quad of an eight-vertex profile it
    // makes the whole quad show a single point of the picture.
    while (coords->size() < vertices->size())
        coords->push_back(osg::Vec2f(0.0f, 0.0f));
    setTexCoordArray(0, coords.get(), osg::Array::BIND_PER_VERTEX);
    texture->setImage(picture);
    getOrCreateStateSet()->setTextureAttributeAndModes(
        0, texture.get(), osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE);
}

bool CStripItem::PlaceInScene(CWallSurface* face, const osg::Vec3f& direction)
{
    osg::Vec3Array* vertices = Vertices();
    if (!vertices || vertices->size() < 3)
        return false;
    // Starting from identity keeps an earlier matrix from surviving when the wall has no transform
    // above it. The vertices are moved in place, so a second call without a new GenerateDrawable
    // would move them twice.
    transform.makeIdentity();
    if (CWall* wall = OwnerWall(face)) {
        if (auto* parent = wall->getNumParents() > 0
                               ? dynamic_cast<osg::MatrixTransform*>(wall->getParent(0))
                               : nullptr)
            transform = parent->getMatrix();
    }
    const osg::Vec3Array& v = *vertices;
    // The middle of the front quad, taken before the loop below overwrites the same array.
    // Subtracting two moved points cancels the translation and leaves the rotation: with a quarter
    // turn about z, (0, 1, 0) becomes (-1, 0, 0) wherever the wall stands.
    const osg::Vec3d c((v[0].x() + v[1].x()) / 2.0, v[0].y(), (v[1].z() + v[2].z()) / 2.0);
    osg::ref_ptr<osg::Vec3Array> normals = new osg::Vec3Array;
    normals->push_back(osg::Vec3f((c + osg::Vec3d(direction)) * transform - c * transform));
    setNormalArray(normals.get(), osg::Array::BIND_OVERALL);
    for (osg::Vec3f& p : *vertices)
        p = osg::Vec3f(osg::Vec3d(p) * transform);
    // Marks the changed contents for upload; SetProfile then renews the bound, which still
    // described the wall frame.
    vertices->dirty();
    SetProfile(vertices);
    return true;
}

namespace {

// s of the normal direction: -1 when the strip's first vertex lies on the negative side.
float SideSign(const osg::Vec3Array* vertices)
{
    return vertices && !vertices->empty() && (*vertices)[0].y() < 0.0f ? -1.0f : 1.0f;
}

// The picture's size in scene units; false for a picture without pixels, which cannot
// be mapped (it would give endless repeats).
bool PictureSize(const osg::Image& picture, float& width, float& height)
{
    width = CUnitManager::GetWorldValue(static_cast<float>(picture.s()), kPixelUnit);
    height = CUnitManager::GetWorldValue(static_cast<float>(picture.t()), kPixelUnit);
    return width > 0.0f && height > 0.0f;
}

// Area of the first four vertices projected on the wall's x-z plane (shoelace).
float FrontArea(const osg::Vec3Array* vertices)
{
    if (!vertices || vertices->size() < 4)
        return 0.0f;
    // The absolute value below makes the winding irrelevant. A front of 200 by 10 gives 2000
    // square units, or 0.8 square metres; the skirting's top quad is left out.
    double twice = 0.0;
    for (std::size_t i = 0; i < 4; ++i) {
        const osg::Vec3f& a = (*vertices)[i];
        const osg::Vec3f& b = (*vertices)[(i + 1) % 4];
        twice += static_cast<double>(a.x()) * b.z() - static_cast<double>(b.x()) * a.z();
    }
    return static_cast<float>(std::fabs(twice) / 2.0) * kSquareMetresPerSquareUnit;
}

} // namespace

// --- Skirting ---

void CBottomLineItem::GenerateDrawable(CWallSurface* face)
{
    if (!face)
        return;
    osg::Vec3f min, max;
    face->GetExtents(min, max);
    const float d = BottomLineDepth;
    const float y = OutwardY(min, d);
    const float z0 = min.z();
    const float z1 = z0 + BottomLineSize;
    // Vertices 0 to 3 are the upright front, 4 to 7 the flat top. The shared edge is stored twice
    // because each quad needs its own four vertices.
    osg::ref_ptr<osg::Vec3Array> p = new osg::Vec3Array(8);
    (*p)[0].set(min.x(), y, z0);
    (*p)[1].set(max.x(), y, z0);
    (*p)[2].set(max.x(), y, z1);
    (*p)[3].set(min.x(), y, z1);
    (*p)[4] = (*p)[3];
    (*p)[5] = (*p)[2];
    (*p)[6].set(max.x(), min.y(), z1);
    (*p)[7].set(min.x(), min.y(), z1);
    bool atStart = false, atEnd = false;
    EndExtension(face, atStart, atEnd);
    // Only the front edge moves, by the strip's own depth, so the top ends in a slant: a face from
    // x = 0 to 200 gets a front from -0.5 to 200. The copied corner must follow, or the two quads
    // would come apart.
    if (atStart) {
        (*p)[0].x() -= d;
        (*p)[3].x() -= d;
        (*p)[4] = (*p)[3];
    } else if (atEnd) {
        (*p)[1].x() += d;
        (*p)[2].x() += d;
        (*p)[5] = (*p)[2];
    }
    SetProfile(p.get());
}

void CBottomLineItem::ModifyTexture(osg::Image* picture)
{
    float width = 0.0f, pictureHeight = 0.0f;
    if (!picture || !PictureSize(*picture, width, pictureHeight)) {
        Platform::Diag("CBottomLineItem::ModifyTexture()读入位图错误！");
        return;
    }
    const osg::Vec3Array* vertices = Vertices();
    if (!vertices || vertices->empty())
        return;
    const osg::BoundingBox box = BoundsOf(*vertices);
    // Repeats are strip size over picture size: a front of 200 by 10 with a picture of 50 by 5
    // units gives 4 along and 2 up.
    ApplyTexture(picture, (box.xMax() - box.xMin()) / width,
                 (box.zMax() - box.zMin()) / pictureHeight);
}

float CBottomLineItem::GetArea()
{
    // The lengthened front is counted: 200.5 by 10 gives 0.802 square metres.
    return FrontArea(Vertices());
}

void CBottomLineItem::TransformDrawable(CWallSurface* face)
{
    // SideSign is evaluated as an argument, so it still sees wall-frame vertices.
    if (!PlaceInScene(face, osg::Vec3f(0.0f, SideSign(Vertices()), 0.0f)))
        Platform::Diag("CBottomLineItem::TransformDrawable()无法获取顶点！");
}

// --- Waist line ---

CMiddleLineItem::CMiddleLineItem() : height(MiddleLineHeight) {}

void CMiddleLineItem::GenerateDrawable(CWallSurface* face)
{
    // Unlike the other strips, this one cannot be built without its wall, whose bounds give the
    // base height.
    CWall* wall = OwnerWall(face);
    if (!wall) {
        Platform::Diag("CMiddleLineItem::GenerateDrawable()无法定位CWall!");
        return;
    }
    // Read again because the setting may have changed since construction; the member records the
    // value this band was built with.
    height = MiddleLineHeight;
    ComputeAABBVisitor visitor;
    wall->accept(visitor);
    osg::Vec3f min, max;
    face->GetExtents(min, max);
    const float y = OutwardY(min, kWaistLineDepth);
    // Measured from the bottom of the whole wall, not of the face. With the bottom at 0, a height
    // of 50 and a size of 8, the band spans z = 50 to 58.
    const float z0 = visitor.getBoundingBox().zMin() + height;
    const float z1 = z0 + MiddleLineSize;
    osg::ref_ptr<osg::Vec3Array> p = new osg::Vec3Array(4);
    (*p)[0].set(min.x(), y, z0);
    (*p)[1].set(max.x(), y, z0);
    (*p)[2].set(max.x(), y, z1);
    (*p)[3].set(min.x(), y, z1);
    SetProfile(p.get());
}

void CMiddleLineItem::ModifyTexture(osg::Image* picture)
{
    float width = 0.0f, pictureHeight = 0.0f;
    if (!picture || !PictureSize(*picture, width, pictureHeight)) {
        Platform::Diag("CMiddleLineItem::ModifyTexture()读入位图错误！");
        return;
    }
    const osg::Vec3Array* vertices = Vertices();
    if (!vertices || vertices->empty()) {
        Platform::Diag("Error in CMiddleLineItem::ModifyTexture()!");
        return;
    }
    const osg::BoundingBox box = BoundsOf(*vertices);
    ApplyTexture(picture, (box.xMax() - box.xMin()) / width,
                 (box.zMax() - box.zMin()) / pictureHeight);
}

float CMiddleLineItem::GetArea()
{
    return FrontArea(Vertices());
}

void CMiddleLineItem::TransformDrawable(CWallSurface* face)
{
    if (!PlaceInScene(face, osg::Vec3f(0.0f, SideSign(Vertices()), 0.0f)))
        Platform::Diag("CMiddleLineItem::TransformDrawable()无法获取顶点！");
}

// --- Top line ---

CTopLineItem::CTopLineItem() : height(TopLineHeight) {}

void CTopLineItem::GenerateDrawable(CWallSurface* face)
{
    if (!face)
        return;
    height = TopLineHeight;
    osg::Vec3f min, max;
    face->GetExtents(min, max);
    const float d = TopLineSize;
    const float y = OutwardY(min, d);
    const float zt = max.z() - height;
    // The drop of the slope over its reach of TopLineSize: 1.6198 * 2.5 is about 4.05. With the
    // face's top at 140 and a height of 1, the slope rises from about 134.95 to 139.
    const float k = std::tan(TopLineAngle) * TopLineSize;
    // Vertices 0 to 3 form the slope, starting on the face itself, and 4 to 7 the flat top behind
    // its outer edge.
    osg::ref_ptr<osg::Vec3Array> p = new osg::Vec3Array(8);
    (*p)[0].set(min.x(), min.y(), zt - k);
    (*p)[1].set(max.x(), min.y(), zt - k);
    (*p)[2].set(max.x(), y, zt);
    (*p)[3].set(min.x(), y, zt);
    (*p)[4] = (*p)[3];
    (*p)[5] = (*p)[2];
    (*p)[6].set(max.x(), min.y(), zt);
    (*p)[7].set(min.x(), min.y(), zt);
    bool atStart = false, atEnd = false;
    EndExtension(face, atStart, atEnd);
    // Only the outer upper corner moves; the lower edge lies on the face and keeps its length, so
    // the slope itself ends in a slant.
    if (atStart) {
        (*p)[3].x() -= d;
        (*p)[4] = (*p)[3];
    } else if (atEnd) {
        (*p)[2].x() += d;
        (*p)[5] = (*p)[2];
    }
    SetProfile(p.get());
}

void CTopLineItem::ModifyTexture(osg::Image* picture)
{
    float width = 0.0f, pictureHeight = 0.0f;
    if (!picture || !PictureSize(*picture, width, pictureHeight)) {
        Platform::Diag("CTopLineItem::ModifyTexture()读入位图错误！");
        return;
    }
    const osg::Vec3Array* vertices = Vertices();
    if (!vertices || vertices->empty())
        return;
    // The box gives the slope's rise, and dividing by the sine gives its true length: 4.05 /
    // 0.8509 is about 4.76, the height the picture has to cover.
    const osg::BoundingBox box = BoundsOf(*vertices);
    ApplyTexture(picture, (box.xMax() - box.xMin()) / width,
                 (box.zMax() - box.zMin()) / (std::sin(TopLineAngle) * pictureHeight));
}

float CTopLineItem::GetArea()
{
    const osg::Vec3Array* vertices = Vertices();
    if (!vertices || vertices->empty())
        return 0.0f;
    const osg::BoundingBox box = BoundsOf(*vertices);
    // Box length times slope length: 200 * 4.76 * 0.0004 is about 0.38 square metres. A lengthened
    // end counts over the full slope.
    return (box.xMax() - box.xMin()) * (box.zMax() - box.zMin()) / std::sin(TopLineAngle) *
           kSquareMetresPerSquareUnit;
}

void CTopLineItem::TransformDrawable(CWallSurface* face)
{
    // The slope faces away from the wall and down, hence the -1 in z; the flat top shares this one
    // normal.
    if (!PlaceInScene(face, osg::Vec3f(0.0f, SideSign(Vertices()), -1.0f)))
        Platform::Diag("CTopLineItem::TransformDrawable()无法获取顶点！");
}

} // namespace RENDERENGINE
