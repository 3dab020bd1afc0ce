/*
 * Lays out a wall face as a four-cornered polygon and gives it a colour or a picture. A picture
 * comes from the shared cache, or a placeholder stands in while a download is queued; the texture
 * matrix is then set and the coordinates are projected from the corners. The projection measures
 * against the parent wall's box, so a face must already be among the wall's drawables to get a
 * real pattern. Setting either look first drops the face's pending download.
 */
#include "scene/walls/WallSurface.h"

#include <cmath>

#include <osg/Quat>
#include <osg/TexMat>
#include <osg/Texture2D>
#include <osgDB/ReadFile>

#include "platform/CLocale.h"
#include "platform/Diagnostics.h"
#include "platform/Text.h"
#include "scene/objects/ComputeAABBVisitor.h"
#include "scene/objects/GeometryMath.h"
#include "scene/furniture/LoadedFileCache.h"
#include "scene/furniture/ModelCache.h"
#include "scene/walls/Wall.h"
#include "scene/links/WebClientLink.h"

namespace RENDERENGINE {

namespace {

constexpr float kMetresPerUnitSquared = 0.0004f; // (20 mm)^2 in m^2
// A picture 512 pixels wide therefore covers 102.4 units, about 2 m of wall.
constexpr float kUnitsPerPixel = 0.2f;           // one picture pixel covers 4 mm of wall

const osg::Vec4 kWallSurfaceWhite(1.0f, 1.0f, 1.0f, 1.0f);

enum class Axis { X, Y, Z };

// The axis a face's normal mostly points along; exact component tests, as the faces of
// walls are axis-parallel.
Axis ClassifyNormal(const osg::Vec3f& n)
{
    // The order of the tests matters: a nonzero y wins over the rest, then z, and x is what
    // remains, also for a zero normal.
    if (n.y() != 0.0f)
        return Axis::Y;
    if (n.z() != 0.0f)
        return Axis::Z;
    return Axis::X;
}

} // namespace

CWallSurface::CWallSurface() = default;

void CWallSurface::ClearFaceData()
{
    // Only the face's own data goes back to its start values; corners, colour and texture are not
    // touched here.
    kind = 1;
    storedCentre.set(0.0f, 0.0f, 0.0f);
    borders.clear();
}

void CWallSurface::CreateQuad(const osg::Vec3f& p0, const osg::Vec3f& p1, const osg::Vec3f& p2,
                              const osg::Vec3f& p3, int faceKind, const osg::Vec4& color)
{
    Reset();
    SetQuad(p0, p1, p2, p3, faceKind, color);
}

// The points must follow the outline in order, because they are drawn as one polygon in the order
// given.
void CWallSurface::SetQuad(const osg::Vec3f& p0, const osg::Vec3f& p1, const osg::Vec3f& p2,
                           const osg::Vec3f& p3, int faceKind, const osg::Vec4& color)
{
    kind = faceKind;
    osg::ref_ptr<osg::Vec3Array> corners = new osg::Vec3Array;
    corners->push_back(p0);
    corners->push_back(p1);
    corners->push_back(p2);
    corners->push_back(p3);
    SetVertices(corners.get(), GL_POLYGON);
    // A kind 2 face keeps its four corners but draws none of them, so it shows nothing while
    // GetExtents and the bounding box still measure it. This replaces the primitive set made for
    // the corners, so it must follow SetVertices.
    if (faceKind == 2)
        setPrimitiveSet(0, new osg::DrawArrays(GL_POLYGON, 0, 0));
    CSurface::SetColor(color);
    setName(Platform::FormatC("%d", faceKind));
}

void CWallSurface::StopWaitingForDownload()
{
    WebClientLink().DetachDownloadOwner(this);
}

// Material 0 means no picture and turns the face white. The rotation code counts steps of 45
// degrees, so 2 is a quarter turn; 0 clears an earlier turn and a negative code leaves the texture
// matrix as it was.
void CWallSurface::SetTexture(int materialId, int rotationCode)
{
    StopWaitingForDownload();
    if (materialId == 0) {
        ClearTexture();
        CSurface::SetColor(kWallSurfaceWhite);
        return;
    }
    // Pictures are read once and shared by every face that shows them.
    bool cached = false;
    osg::ref_ptr<osg::Image> image =
        CLoadedFileCache::Picture(ModelCacheFile(materialId, "png"), cached);
    if (!cached) {
        // The face is passed as the download's owner, which is what StopWaitingForDownload later
        // detaches.
        WebClientLink().QueueModelDownload(materialId, 1, this);
        image = CLoadedFileCache::Picture(DownloadPlaceholderFile());
    }
    // Without even the placeholder the face keeps the look it had before the call.
    if (!image) {
        Platform::Diag("读入位图错误！");
        return;
    }
    SetImage(image.get());

    if (rotationCode >= 0) {
        osg::Matrix matrix; // identity for code 0
        if (rotationCode > 0) {
            // For a 200 by 100 picture and code 2, the point (0.5, 0) becomes pixel (100, 0),
            // turns to (0, 100) and scales back to (0, 1): 100 pixels stay 100 pixels.
            const double s = image->s();
            const double t = image->t();
            // Scaled into pixel space, turned about the texture origin, scaled back: the
            // pattern turns without being stretched on non-square pictures.
            matrix =
                osg::Matrix::scale(s, t, 1.0) *
                osg::Matrix::rotate(osg::DegreesToRadians(rotationCode * 45.0), 0.0, 0.0, 1.0) *
                osg::Matrix::scale(1.0 / s, 1.0 / t, 1.0);
        }
        SetTexMatrix(matrix);
    }
    // Comes last, because the projection reads the picture's size from the texture set above.
    ProjectTextureCoords();
}

void CWallSurface::ProjectTextureCoords()
{
    osg::Texture2D* texture = GetTexture();
    osg::Image* image = texture ? texture->getImage() : nullptr;
    if (!image) {
        ClearTexture();
        CSurface::SetColor(kWallSurfaceWhite);
        return;
    }
    const auto* vertices = dynamic_cast<const osg::Vec3Array*>(getVertexArray());
    if (!vertices)
        return;

    // The base class version is called by name because this class's GetNormal answers only +y or
    // -y, which would be wrong for top and end faces.
    osg::Vec3f n = CSurface::GetNormal();
    n.normalize();
    const Axis axis = ClassifyNormal(n);
    osg::Vec3f target;
    switch (axis) {
    case Axis::Y: target.set(0.0f, n.y() < 0.0f ? -1.0f : 1.0f, 0.0f); break;
    case Axis::X: target.set(n.x() > 0.0f ? 1.0f : -1.0f, 0.0f, 0.0f); break;
    case Axis::Z: target.set(0.0f, 0.0f, n.z() > 0.0f ? 1.0f : -1.0f); break;
    }
    osg::Quat turn;
    // Turns the normal exactly onto its axis, keeping its sign, so two of the turned coordinates
    // can serve as the flat pattern plane.
    turn.makeRotate(n, target);

    // The pattern is measured from the minimum corner of the whole wall, so neighbouring
    // faces of one wall continue each other's pattern.
    osg::BoundingBox wallBox;
    bool inWall = false;
    if (getNumParents() > 0) {
        if (osg::Geode* wall = dynamic_cast<osg::Geode*>(getParent(0));
            wall && dynamic_cast<CWall*>(wall)) {
            ComputeAABBVisitor visitor;
            wall->accept(visitor);
            wallBox = visitor.getBoundingBox();
            inWall = wallBox.valid();
        }
    }
    const float uSpan = kUnitsPerPixel * static_cast<float>(image->s());
    const float vSpan = kUnitsPerPixel * static_cast<float>(image->t());

    osg::ref_ptr<osg::Vec2Array> coords = new osg::Vec2Array;
    coords->reserve(vertices->size());
    for (const osg::Vec3f& vertex : *vertices) {
        osg::Vec3f v = turn * vertex;
        // One coordinate is mirrored on the faces looking along +y, -x and -z, so that the pattern
        // runs to the right as seen from outside and does not appear reversed on one of two
        // opposite faces.
        if (axis == Axis::Y && n.y() >= 0.0f)
            v.x() = -v.x();
        else if (axis == Axis::X && n.x() <= 0.0f)
            v.y() = -v.y();
        else if (axis == Axis::Z && n.z() <= 0.0f)
            v.y() = -v.y();
        // Outside a wall, or with an empty picture, each corner gets (0, 0): the array still
        // matches the vertices and nothing is divided by zero.
        if (!inWall || uSpan <= 0.0f || vSpan <= 0.0f) {
            coords->push_back(osg::Vec2f(0.0f, 0.0f));
            continue;
        }
        float first = 0.0f, second = 0.0f, firstMin = 0.0f, secondMin = 0.0f;
        switch (axis) {
        case Axis::Y:
            first = v.x(), second = v.z(), firstMin = wallBox.xMin(), secondMin = wallBox.zMin();
            break;
        case Axis::X:
            first = v.y(), second = v.z(), firstMin = wallBox.yMin(), secondMin = wallBox.zMin();
            break;
        case Axis::Z:
            first = v.x(), second = v.y(), firstMin = wallBox.xMin(), secondMin = wallBox.yMin();
            break;
        }
        // With a 512-pixel picture and a wall starting at x = -200, a corner at x = -97.6 on the
        // -y side gets (-97.6 + 200) / 102.4 = 1, one full picture width.
        coords->push_back(osg::Vec2f((first - firstMin) / uSpan, (second - secondMin) / vSpan));
    }
    SetTexCoords(coords.get());
}

void CWallSurface::SetColor(int packedColor)
{
    StopWaitingForDownload();
    CSurface::SetColor(IntToColor(packedColor));
}

bool CWallSurface::GetAreaInSquareMeters(float& area) const
{
    const float a = GetArea(2);
    // An area of one square unit or less counts as none and gives 0 and false. A face of 400 by
    // 130 units, 52000 square units, gives 20.8 square metres.
    if (a > 1.0f) {
        area = a * kMetresPerUnitSquared;
        return true;
    }
    area = 0.0f;
    return false;
}

osg::Vec3f CWallSurface::GetNormal() const
{
    // Tells the two long sides apart by the first corner's y alone, so it suits only side faces; y
    // = 0 and a face without corners both give -y.
    return FirstVertex().y() > 0.0f ? osg::Vec3f(0.0f, 1.0f, 0.0f) : osg::Vec3f(0.0f, -1.0f, 0.0f);
}

void CWallSurface::GetExtents(osg::Vec3f& min, osg::Vec3f& max) const
{
    min.set(0.0f, 0.0f, 0.0f);
    max.set(0.0f, 0.0f, 0.0f);
    const auto* vertices = dynamic_cast<const osg::Vec3Array*>(getVertexArray());
    if (!vertices || vertices->empty())
        return;
    // Both limits start at a real corner, so the zeros set above for an empty face do not pull the
    // origin into the result.
    min = max = vertices->front();
    GeometryMath::GetArrayMinMax(*vertices, min, max);
}

osg::BoundingBox CWallSurface::computeBoundingBox() const
{
    // Built from the corners and not from what is drawn, so a kind 2 face still has a box; without
    // corners the box stays invalid.
    osg::BoundingBox box;
    if (const auto* vertices = dynamic_cast<const osg::Vec3Array*>(getVertexArray()))
        for (const osg::Vec3f& v : *vertices)
            box.expandBy(v);
    return box;
}

osg::Vec3f CWallSurface::FirstVertex() const
{
    const auto* vertices = dynamic_cast<const osg::Vec3Array*>(getVertexArray());
    if (!vertices || vertices->empty())
        return osg::Vec3f(0.0f, 0.0f, 0.0f);
    return vertices->front();
}

} // namespace RENDERENGINE
