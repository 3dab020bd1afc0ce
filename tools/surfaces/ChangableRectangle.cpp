/*
 * Builds and edits the ten drawables of the cutting rectangle. The constructor fixes their order,
 * and the other methods reach a drawable by that index to replace, empty or read its points. The
 * corners are not stored here: UpdateHandles reads the extent back from the drawn face, and the
 * hit test reads the drawn handles. So SetCorners has to run before UpdateHandles, and new corners
 * alone leave the handles where they were.
 */
#include "tools/surfaces/ChangableRectangle.h"

#include <osg/LineWidth>

#include "scene/objects/AuxDrawable.h"
#include "scene/objects/ColorPalette.h"
#include "scene/objects/GeometryMath.h"

namespace DWELLIX {

using RENDERENGINE::CAuxDrawable;

namespace {

constexpr float kFaceOffset = 0.1f;   // face and outline in front of the corners' plane
constexpr float kHandleOffset = 1.0f; // handles in front of the face

// `y` moved by `offset` away from the wall's middle plane.
float InFront(float y, float offset)
{
    // Corners at y 12 give a face at 12.1, corners at -12 one at -12.1, so it lies in front on
    // either side of the wall; y 0 counts as the negative side.
    return y > 0.0f ? y + offset : y - offset;
}

osg::ref_ptr<CAuxDrawable> MakeDrawable(GLenum mode, const osg::Vec4& color)
{
    osg::ref_ptr<CAuxDrawable> drawable = new CAuxDrawable(static_cast<int>(mode));
    drawable->SetColor(color);
    return drawable;
}

} // namespace

CChangableRectangle::CChangableRectangle()
{
    addDrawable(MakeDrawable(GL_QUADS, CColorPalette::GetWhite()).get());
    osg::ref_ptr<CAuxDrawable> outline = MakeDrawable(GL_LINE_LOOP, CColorPalette::GetGreen());
    outline->getOrCreateStateSet()->setAttributeAndModes(new osg::LineWidth(2.0f));
    addDrawable(outline.get());
    for (int region = kFirstHandle; region <= kLastHandle; ++region)
        addDrawable(MakeDrawable(GL_QUADS, CColorPalette::GetOrange()).get());
}

CChangableRectangle::~CChangableRectangle() = default;

CAuxDrawable* CChangableRectangle::DrawableAt(int index) const
{
    // The cast is unchecked: it holds because the constructor adds nothing but CAuxDrawable. The
    // index has to stay within 0 to 9.
    return static_cast<CAuxDrawable*>(const_cast<osg::Drawable*>(getDrawable(unsigned(index))));
}

void CChangableRectangle::SetCorners(const osg::Vec3f& a, const osg::Vec3f& b)
{
    osg::Vec3f m, M;
    // The corners may come in any order. They are taken to share one plane; if their y values
    // differ, the smaller one places the rectangle.
    GeometryMath::GetMinMax(a, b, m, M);
    const float y = InFront(m.y(), kFaceOffset);
    osg::ref_ptr<osg::Vec3Array> points = new osg::Vec3Array;
    // The points run round the rectangle, as both the quad and the closed line loop need.
    points->push_back(osg::Vec3f(m.x(), y, m.z()));
    points->push_back(osg::Vec3f(M.x(), y, m.z()));
    points->push_back(osg::Vec3f(M.x(), y, M.z()));
    points->push_back(osg::Vec3f(m.x(), y, M.z()));
    DrawableAt(0)->SetVertices(points.get());
    DrawableAt(1)->SetVertices(points.get());
}

void CChangableRectangle::Clear()
{
    DrawableAt(0)->ClearVertices();
    DrawableAt(1)->ClearVertices();
    ClearHandles();
}

void CChangableRectangle::ClearHandles()
{
    for (int region = kFirstHandle; region <= kLastHandle; ++region)
        DrawableAt(region)->ClearVertices();
}

void CChangableRectangle::UpdateHandles()
{
    osg::Vec3f m, M;
    if (const auto* face = dynamic_cast<const osg::Vec3Array*>(DrawableAt(0)->getVertexArray()))
        GeometryMath::GetArrayMinMax(*face, m, M);
    // The face already stands 0.1 off the wall, so corners at y 12 put the handles at 13.1.
    const float y = InFront(m.y(), kHandleOffset);
    const float midX = (m.x() + M.x()) / 2.0f, midZ = (m.z() + M.z()) / 2.0f;
    // Ordered by region number: the first entry is region 2, the last region 9.
    const osg::Vec3f centres[] = {
        {m.x(), y, midZ}, {M.x(), y, midZ}, {midX, y, m.z()}, {midX, y, M.z()},
        {m.x(), y, M.z()}, {M.x(), y, m.z()}, {m.x(), y, m.z()}, {M.x(), y, M.z()},
    };
    for (int region = kFirstHandle; region <= kLastHandle; ++region)
        SetHandleQuad(region, centres[region - kFirstHandle]);
}

void CChangableRectangle::SetHandleQuad(int region, const osg::Vec3f& c)
{
    const float h = kHandleSize / 2.0f;
    osg::ref_ptr<osg::Vec3Array> points = new osg::Vec3Array;
    points->push_back(osg::Vec3f(c.x() - h, c.y(), c.z() - h));
    points->push_back(osg::Vec3f(c.x() + h, c.y(), c.z() - h));
    points->push_back(osg::Vec3f(c.x() + h, c.y(), c.z() + h));
    points->push_back(osg::Vec3f(c.x() - h, c.y(), c.z() + h));
    DrawableAt(region)->SetVertices(points.get());
}

bool CChangableRectangle::HitRegion(const osg::Vec3f& point, int& region) const
{
    for (int r = kFirstHandle; r <= kLastHandle; ++r) {
        if (IsPointInHandle(point, r)) {
            region = r;
            return true;
        }
    }
    return false;
}

bool CChangableRectangle::IsPointInHandle(const osg::Vec3f& p, int region) const
{
    if (region < kFirstHandle || region > kLastHandle)
        return false;
    // Without a point array both corners stay at the origin, and the strict comparisons then
    // accept no point.
    osg::Vec3f m, M;
    if (const auto* handle =
            dynamic_cast<const osg::Vec3Array*>(DrawableAt(region)->getVertexArray()))
        GeometryMath::GetArrayMinMax(*handle, m, M);
    return m.x() < p.x() && p.x() < M.x() && m.z() < p.z() && p.z() < M.z();
}

} // namespace DWELLIX
