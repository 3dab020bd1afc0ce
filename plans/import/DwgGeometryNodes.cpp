/*
 * Turns the entity lists of a loaded drawing into a tree of scene nodes and works out the box a
 * plan view should fit. CDwgDrawing::LoadFile drives it: the reader fills its lists,
 * CDwgGroupBuilder copies their coordinates, colours and strings into nodes, and the reader's
 * objects are freed afterwards. A node gets its fields first and then one BuildGeometry call,
 * which hangs its drawable or child nodes under it. The builder's order matters: polylines join
 * the line list before the line quadtree is made, and the circle group must exist before the
 * blocks, which add to it. Recolouring a group walks the finished tree with SetColorVisitor.
 */
#include "plans/import/DwgGeometryNodes.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <cstdio>

#include <osg/ComputeBoundsVisitor>
#include <osg/LineSegment>
#include <osgText/Font>

#include "plans/import/DwgGraph.h"
#include "platform/Diagnostics.h"
#include "platform/Text.h"
#include "scene/objects/GeometryMath.h"
#include "scene/objects/UnitManager.h"

namespace DwgGeometry {
namespace {

constexpr int kMillimetre = 5;  // CUnitManager's unit type

// Swaps in a new one-element colour array bound to the whole geometry, so the vertices stay
// untouched. It works before or after the vertices are set, because the geometry exists from the
// geode's constructor on.
void OneColour(osg::Geometry* geometry, float r, float g, float b, float a)
{
    osg::ref_ptr<osg::Vec4Array> colour = new osg::Vec4Array;
    colour->push_back(osg::Vec4(r, g, b, a));
    geometry->setColorArray(colour.get(), osg::Array::BIND_OVERALL);
}

osg::ref_ptr<CLineSegmentGeode> MakeLine(const osg::Vec3f& a, const osg::Vec3f& b, const osg::Vec4& colour)
{
    osg::ref_ptr<CLineSegmentGeode> line = new CLineSegmentGeode;
    line->start = a;
    line->end = b;
    line->BuildGeometry();
    line->SetColor(colour.r(), colour.g(), colour.b(), colour.a());
    return line;
}

// The colour the entity pass resolved for an entity (its own, its layer's or its insert's).
osg::Vec4 EntityColour(const AfcEnt& e) { return osg::Vec4(float(e.red), float(e.green), float(e.blue), 1.0f); }

// Drops the entity's own z and narrows x and y to float. Near x = 1,000,000 a float can only step
// by 0.0625, so finer detail is lost that far from the origin.
osg::Vec3f AtDrawingZ(const CPoint3D& p) { return osg::Vec3f(float(p.x), float(p.y), kDrawingZ); }

// The segments between consecutive vertices of a light-weight polyline, handed to
// `visit` in order; a closed one (flag 0x200: room outlines nearly always are) ends with
// the segment back to its first vertex. Widths and bulges are left out.
template <class Visit>
void PolylineSegments(const AfcEntLWPLine& pl, Visit visit)
{
    // A list's entries sit at first + 1 up to and including last. With first = 0 and last = 3 the
    // loop gives the segments 1-2 and 2-3. Stopping at k < last keeps k + 1 inside the list, and
    // an empty list gives no pass at all.
    for (uint32_t k = pl.vertices.first + 1; k < pl.vertices.last; ++k) {
        auto* a = dynamic_cast<AfcEntLWPLine_pt*>(pl.vertices.GetAt(k));
        auto* b = dynamic_cast<AfcEntLWPLine_pt*>(pl.vertices.GetAt(k + 1));
        // An entry that is not a vertex costs the segments on both its sides; its neighbours are
        // not joined across the gap.
        if (a && b)
            visit(a->point, b->point);
    }
    constexpr uint16_t kClosed = 0x200;
    // Closing needs at least three entries: with two, the closing segment would only repeat the
    // single one already visited, backwards.
    if ((pl.flags & kClosed) && pl.vertices.last >= pl.vertices.first + 3) {
        auto* last = dynamic_cast<AfcEntLWPLine_pt*>(pl.vertices.GetAt(pl.vertices.last));
        auto* first = dynamic_cast<AfcEntLWPLine_pt*>(pl.vertices.GetAt(pl.vertices.first + 1));
        if (last && first)
            visit(last->point, first->point);
    }
}

osg::ref_ptr<CArcGeode> MakeArc(const AfcEntArc& arc)
{
    osg::ref_ptr<CArcGeode> geode = new CArcGeode;
    geode->center = AtDrawingZ(arc.center);
    geode->radius = arc.radius;
    geode->startAngle = arc.startAngle;
    geode->endAngle = arc.endAngle;
    geode->BuildGeometry();
    const osg::Vec4 c = EntityColour(arc);
    geode->SetColor(c.r(), c.g(), c.b(), c.a());
    return geode;
}

osg::ref_ptr<CCircleGeode> MakeCircle(const AfcEntCircle& circle)
{
    osg::ref_ptr<CCircleGeode> geode = new CCircleGeode;
    geode->center = AtDrawingZ(circle.center);
    geode->radius = circle.radius;
    geode->BuildGeometry();
    const osg::Vec4 c = EntityColour(circle);
    geode->SetColor(c.r(), c.g(), c.b(), c.a());
    return geode;
}

} // namespace

CLineSegmentGeode::CLineSegmentGeode() : geometry(new osg::Geometry) {}

// Reads start and end at the time of the call, so both must be set before. To be called once per
// geode: a second call would append another primitive set to the same geometry.
void CLineSegmentGeode::BuildGeometry()
{
    osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
    vertices->push_back(start);
    vertices->push_back(end);
    geometry->setVertexArray(vertices.get());
    geometry->addPrimitiveSet(new osg::DrawArrays(GL_LINES, 0, 2));
    addDrawable(geometry.get());
}

void CLineSegmentGeode::SetColor(float r, float g, float b, float a) { OneColour(geometry.get(), r, g, b, a); }

// Builds a whole quadtree by recursion inside the constructor. A group either splits into four
// child groups or, as a leaf, holds one geode per line. The list is not const because a split
// stores the midpoint in its elements.
CLineSegmentGroup::CLineSegmentGroup(std::list<AfcEntLine>& lines, unsigned level_, unsigned maxLevel,
                                     size_t capacity)
    : level(level_ + 1)
{
    // The depth limit ends the recursion for lines that no split can separate, such as many copies
    // of one line. With capacity 10 and maxLevel 10, eleven lines split at level 1, while a group
    // at level 10 keeps whatever reaches it.
    if (lines.size() > capacity && level < maxLevel) {
        // An inside-out box, so that the first point sets all four sides: low x, low y, high x,
        // high y.
        bounds[0] = bounds[1] = HUGE_VAL;
        bounds[2] = bounds[3] = -HUGE_VAL;
        for (AfcEntLine& l : lines) {
            l.ComputeMidPoint();
            for (const CPoint3D* p : {&l.start, &l.end}) {
                bounds[0] = std::min(bounds[0], p->x);
                bounds[1] = std::min(bounds[1], p->y);
                bounds[2] = std::max(bounds[2], p->x);
                bounds[3] = std::max(bounds[3], p->y);
            }
        }
        const float cx = float((bounds[0] + bounds[2]) / 2), cy = float((bounds[1] + bounds[3]) / 2);
        std::list<AfcEntLine> quarter[4];  // top-left, top-right, bottom-left, bottom-right
        for (const AfcEntLine& l : lines) {
            // A line goes whole into the quarter of its midpoint, even when it crosses the centre,
            // so it is drawn once and the areas of the quarters may overlap. A midpoint exactly on
            // the centre counts as right and top.
            const bool right = l.midPoint.x >= cx, top = l.midPoint.y >= cy;
            // A midpoint low and to the right gives 2 + 1 = 3, the bottom-right list. The order
            // here must match the four constructor calls that follow.
            quarter[(top ? 0 : 2) + (right ? 1 : 0)].push_back(l);
        }
        // The child adds one to the level it is given, so passing this group's own level is
        // enough. A quarter without lines still becomes an empty group; in a leaf these four
        // pointers stay null.
        topLeft = new CLineSegmentGroup(quarter[0], level, maxLevel, capacity);
        topRight = new CLineSegmentGroup(quarter[1], level, maxLevel, capacity);
        bottomLeft = new CLineSegmentGroup(quarter[2], level, maxLevel, capacity);
        bottomRight = new CLineSegmentGroup(quarter[3], level, maxLevel, capacity);
        for (auto* child : {topLeft.get(), topRight.get(), bottomLeft.get(), bottomRight.get()})
            addChild(child);
        return;
    }
    for (const AfcEntLine& l : lines) {
        osg::ref_ptr<CLineSegmentGeode> geode = new CLineSegmentGeode;
        geode->start.set(float(l.start.x), float(l.start.y), kDrawingZ);
        geode->end.set(float(l.end.x), float(l.end.y), kDrawingZ);
        geode->BuildGeometry();
        geode->SetColor(float(l.red), float(l.green), float(l.blue), 1.0f);
        addChild(geode.get());
    }
}

void CLineSegmentGroup::SetColor(float r, float g, float b, float a)
{
    // The visitor takes a counted reference to this group, so the group must already be owned by a
    // ref_ptr. Otherwise the end of the visitor would bring the count to zero and delete it.
    SetColorVisitor visitor(this, r, g, b, a);
    accept(visitor);
}

CTextGeode::CTextGeode() : drawable(new osgText::Text) {}

// Needs text, position and height set before. Without a graph instance or a readable font the
// geode stays without a drawable and shows nothing, and the caller is not told.
void CTextGeode::BuildGeometry()
{
    const CDwgGraph* graph = CDwgGraph::Instance();
    if (!graph)
        return;
    osg::ref_ptr<osgText::Font> font = osgText::readRefFontFile(Platform::ToFsPath(graph->GetFontFile()));
    if (!font)
        return;
    drawable->setFont(font.get());
    drawable->setCharacterSize(float(height), 1.0f);
    drawable->setPosition(position);
    // The position is thus the middle of the text's lower edge, not its left end.
    drawable->setAlignment(osgText::Text::CENTER_BOTTOM);
    drawable->setText(Platform::ToWide(text).c_str());
    addDrawable(drawable.get());
}

void CTextGeode::SetColor(float r, float g, float b, float a) { drawable->setColor(osg::Vec4(r, g, b, a)); }

// Same scheme as the line quadtree, sorted by the text's position instead of a midpoint. The items
// are copied into the quarters, so the caller's vector stays as it was.
CTextGroup::CTextGroup(const std::vector<TextItem>& items, unsigned level_, unsigned maxLevel, size_t capacity)
    : level(level_ + 1)
{
    if (items.size() > capacity && level < maxLevel) {
        // A margin taken from the first text's height for the whole group; more items than the
        // capacity means there is a first one. It widens both sides equally, so the centre does
        // not move: x from 0 to 100 at height 3 gives -6 to 106, still centred on 50.
        const double widen = 2 * items.front().height;
        bounds[0] = bounds[1] = HUGE_VAL;
        bounds[2] = bounds[3] = -HUGE_VAL;
        for (const TextItem& t : items) {
            // A NaN coordinate loses the comparison inside min and max, so it leaves the bounds as
            // they are.
            bounds[0] = std::min(bounds[0], double(t.position.x()) - widen);
            bounds[1] = std::min(bounds[1], double(t.position.y()) - widen);
            bounds[2] = std::max(bounds[2], double(t.position.x()) + widen);
            bounds[3] = std::max(bounds[3], double(t.position.y()) + widen);
        }
        const float cx = float((bounds[0] + bounds[2]) / 2), cy = float((bounds[1] + bounds[3]) / 2);
        std::vector<TextItem> quarter[4];
        for (const TextItem& t : items) {
            // A NaN position belongs to no quarter, so the text is reported and dropped. This
            // happens only while splitting; a leaf makes a node for whatever it was given.
            if (std::isnan(t.position.x()) || std::isnan(t.position.y())) {
                Platform::Diag("***难道有没有分配区域的字符存在？");
                continue;
            }
            const bool right = t.position.x() >= cx, top = t.position.y() >= cy;
            quarter[(top ? 0 : 2) + (right ? 1 : 0)].push_back(t);
        }
        topLeft = new CTextGroup(quarter[0], level, maxLevel, capacity);
        topRight = new CTextGroup(quarter[1], level, maxLevel, capacity);
        bottomLeft = new CTextGroup(quarter[2], level, maxLevel, capacity);
        bottomRight = new CTextGroup(quarter[3], level, maxLevel, capacity);
        for (auto* child : {topLeft.get(), topRight.get(), bottomLeft.get(), bottomRight.get()})
            addChild(child);
        return;
    }
    for (const TextItem& t : items) {
        osg::ref_ptr<CTextGeode> geode = new CTextGeode;
        geode->text = t.text;
        geode->position = t.position;
        geode->height = t.height;
        geode->SetColor(t.colour.r(), t.colour.g(), t.colour.b(), t.colour.a());
        geode->BuildGeometry();
        addChild(geode.get());
    }
}

void CTextGroup::SetColor(float r, float g, float b, float a)
{
    SetColorVisitor visitor(this, r, g, b, a);
    accept(visitor);
}

CCircleGeode::CCircleGeode() : geometry(new osg::Geometry) {}

void CCircleGeode::BuildGeometry()
{
    osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
    auto at = [&](int degree) {
        const double a = degree * M_PI / 180.0;
        return osg::Vec3f(float(std::cos(a) * radius + center.x()), float(std::sin(a) * radius + center.y()),
                          center.z());
    };
    // Stores both ends of 360 separate chords, 720 vertices, because GL_LINES takes them in pairs.
    // The chords stay within about 0.00004 of the radius of the true circle, or 0.04 at radius
    // 1000.
    for (int d = 0; d < 360; ++d) {
        vertices->push_back(at(d));
        vertices->push_back(at(d + 1));
    }
    geometry->setVertexArray(vertices.get());
    geometry->addPrimitiveSet(new osg::DrawArrays(GL_LINES, 0, GLsizei(vertices->size())));
    addDrawable(geometry.get());
}

void CCircleGeode::SetColor(float r, float g, float b, float a) { OneColour(geometry.get(), r, g, b, a); }

CArcGeode::CArcGeode() : geometry(new osg::Geometry) {}

void CArcGeode::BuildGeometry()
{
    constexpr double kDegree = M_PI / 180.0;
    // Brings the turn into the range above zero up to one full circle. From 350 to 10 degrees the
    // difference is -340, which becomes 20; equal angles give 0, which becomes 360.
    double sweep = std::fmod(endAngle - startAngle, 2 * M_PI);
    if (!(sweep > 0))
        sweep += 2 * M_PI;  // equal angles make a whole circle, as in the drawing program
    // A NaN or infinite angle ends up here, since a NaN sweep also fails the test above. The geode
    // then stays without a drawable.
    if (!std::isfinite(sweep) || !std::isfinite(startAngle))
        return;
    auto at = [&](double a) {
        return osg::Vec3f(float(std::cos(a) * radius + center.x()), float(std::sin(a) * radius + center.y()),
                          center.z());
    };
    osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
    // Whole degrees of the drawing's angle, so that arcs of one circle share their points.
    // At most 360 steps, also for angles so large that a degree no longer adds to them.
    // (A start or end on a whole degree, give or take rounding, is not doubled.)
    const double first = std::floor(startAngle / kDegree + 1e-7) + 1;
    osg::Vec3f previous = at(startAngle);
    // From 10.5 to 13.2 degrees, first is 11: the loop joins 10.5-11, 11-12 and 12-13, and the
    // lines after it add 13-13.2.
    for (int k = 0; k <= 360; ++k) {
        const double a = (first + k) * kDegree;
        // The small margin leaves an end on a whole degree to the closing segment; without it
        // rounding could add a segment of almost no length.
        if (!(a < startAngle + sweep - 1e-9))
            break;
        const osg::Vec3f next = at(a);
        vertices->push_back(previous);
        vertices->push_back(next);
        previous = next;
    }
    // Closes with the exact end angle. For an arc shorter than its first whole degree this is the
    // only segment, straight from start to end.
    vertices->push_back(previous);
    vertices->push_back(at(startAngle + sweep));
    geometry->setVertexArray(vertices.get());
    geometry->addPrimitiveSet(new osg::DrawArrays(GL_LINES, 0, GLsizei(vertices->size())));
    addDrawable(geometry.get());
}

void CArcGeode::SetColor(float r, float g, float b, float a) { OneColour(geometry.get(), r, g, b, a); }

void CCircleGroup::SetColor(float r, float g, float b, float a)
{
    SetColorVisitor visitor(this, r, g, b, a);
    accept(visitor);
}

void CBlockGroup::SetColor(float r, float g, float b, float a)
{
    SetColorVisitor visitor(this, r, g, b, a);
    accept(visitor);
}

SetColorVisitor::SetColorVisitor(osg::Group* g_, float r_, float g__, float b_, float a_)
    : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN), group(g_), r(r_), g(g__), b(b_), a(a_)
{
}

void SetColorVisitor::apply(osg::Geode& geode)
{
    // Other geodes, such as texts, circles and arcs, keep their colour and are merely traversed.
    if (auto* line = dynamic_cast<CLineSegmentGeode*>(&geode))
        line->SetColor(r, g, b, a);
    traverse(geode);
}

// Only copies and prepares values; the child nodes come from BuildGeometry. The entity is not
// kept, so it may be freed afterwards.
CDwgDimentionGeode::CDwgDimentionGeode(const AfcEntDim* dim)
    : extLine1(float(dim->extLine1Origin.x), float(dim->extLine1Origin.y), kDrawingZ),
      extLine2(float(dim->extLine2Origin.x), float(dim->extLine2Origin.y), kDrawingZ),
      textPosition(float(dim->textPosition.x), float(dim->textPosition.y), kDrawingZ),
      dimLinePoint(float(dim->dimLinePoint.x), float(dim->dimLinePoint.y), kDrawingZ)
{
    constexpr int kRotated = 0, kAligned = 1;
    if (dim->dimKind == kAligned) {
        direction = extLine2 - extLine1;
    } else if (dim->dimKind == kRotated) {
        // The remainder is the distance to the nearest multiple of 90 degrees. At 90 degrees it is
        // about 0 and direction stays zero, which leaves the dimension to the axis cases of
        // BuildGeometry; at 45 degrees direction becomes about (0.71, 0.71).
        const double quarter = std::remainder(dim->dimReal1, M_PI / 2);
        if (std::fabs(quarter) > 1e-6)
            direction.set(float(std::cos(dim->dimReal1)), float(std::sin(dim->dimReal1)), 0.0f);
    }
    direction.z() = 0.0f;
    // Coinciding extension origins have no direction. Zero is kept for them, because normalizing
    // so short a vector would give a meaningless one.
    if (direction.length2() > 1e-12f)
        direction.normalize();
    else
        direction.set(0, 0, 0);
    // A text stored with the dimension wins over the measured value, which is otherwise written
    // with one decimal: 1234.56 becomes 1234.6.
    if (!dim->dimText.empty()) {
        label = dim->dimText;
    } else {
        char text[64];
        std::snprintf(text, sizeof text, "%0.1f", dim->measurement);
        label = text;
    }
}

void CDwgDimentionGeode::BuildGeometry()
{
    const osg::Vec3f& p1 = extLine1;
    const osg::Vec3f& p2 = extLine2;
    const osg::Vec3f& t = textPosition;
    const osg::Vec3f& p4 = dimLinePoint;
    osg::ref_ptr<CTextGeode> text = new CTextGeode;
    text->text = label;
    text->position = t;
    // The figure grows with the measured distance in drawing units: 200 gives 30, anything below
    // 100 gives 15 and anything above about 333 gives 50.
    text->height = std::clamp(0.15 * double((p2 - p1).length()), 15.0, 50.0);
    text->BuildGeometry();
    text->SetColor(1, 0, 1, 1);
    const float minX = std::min({p1.x(), p2.x(), p4.x()}), maxX = std::max({p1.x(), p2.x(), p4.x()});
    const float minY = std::min({p1.y(), p2.y(), p4.y()}), maxY = std::max({p1.y(), p2.y(), p4.y()});
    const osg::Vec4 red(1, 0, 0, 1), yellow(1, 1, 0, 1);
    osg::Vec3f a0, a1, b0, b1;
    bool horizontal;
    // When the dimension line's point lies straight above or below P2, the dimension line runs
    // horizontally. The candidates are then the upper and lower sides of the box around P1, P2 and
    // P4, and the figure's position decides between them further down.
    if (std::fabs(p4.x() - p2.x()) <= 0.001f) {
        horizontal = true;
        a0.set(minX, maxY, kDrawingZ), a1.set(maxX, maxY, kDrawingZ);
        b0.set(minX, minY, kDrawingZ), b1.set(maxX, minY, kDrawingZ);
    } else if (std::fabs(p4.y() - p2.y()) <= 0.001f) {
        horizontal = false;
        a0.set(minX, minY, kDrawingZ), a1.set(minX, maxY, kDrawingZ);
        b0.set(maxX, minY, kDrawingZ), b1.set(maxX, maxY, kDrawingZ);
    } else if (direction.length2() > 0.5f) {
        // Along its own direction: the dimension line through P4, the extension lines from
        // P1 and P2 onto it, slashes turned with it and the figure along it, upright.
        const osg::Vec3f& d = direction;
        // Foot of the perpendicular from p on the dimension line. The product of two vectors is
        // their dot product, so d must have unit length: with P4 at (0, 0) and d = (0.6, 0.8), the
        // point (10, 0) gives 6 and lands on (3.6, 4.8).
        auto onLine = [&](const osg::Vec3f& p) { return p4 + d * ((p - p4) * d); };
        const osg::Vec3f e0 = onLine(p1), e1 = onLine(p2);
        addChild(MakeLine(e0, e1, red).get());
        addChild(MakeLine(p1, e0, yellow).get());
        addChild(MakeLine(p2, e1, yellow).get());
        // The direction turned by 45 degrees. For d = (1, 0) this is (2, 2), the same tick as in
        // the axis cases.
        const osg::Vec3f slash = osg::Vec3f(d.x() - d.y(), d.x() + d.y(), 0.0f) * 2.0f;
        for (const osg::Vec3f& e : {e0, e1})
            addChild(MakeLine(e - slash, e + slash, red).get());
        double angle = std::atan2(d.y(), d.x());
        // Keeps the figure from standing on its head: 135 degrees becomes 315, which reads like
        // -45, and -90 becomes 90.
        if (angle > M_PI / 2 + 1e-9 || angle <= -M_PI / 2 + 1e-9)
            angle += M_PI;
        // The factors apply from left to right: move the figure's position to the origin, turn,
        // move back. Without the two moves the text would swing around the drawing's origin.
        osg::ref_ptr<osg::MatrixTransform> turn = new osg::MatrixTransform(
            osg::Matrix::translate(-t) * osg::Matrix::rotate(angle, osg::Vec3(0, 0, 1)) * osg::Matrix::translate(t));
        turn->addChild(text.get());
        addChild(turn.get());
        return;
    } else {
        Platform::Diag("\n***当前不支持这种方向的尺寸标注！\n");
        return;
    }
    osg::ref_ptr<osg::LineSegment> first = new osg::LineSegment(a0, a1), second = new osg::LineSegment(b0, b1);
    // With P1 (0, 0), P2 (100, 0), P4 (100, 30) and the figure at (50, 32), the upper side at y =
    // 30 is nearer than the one at y = 0, so the red line is drawn there. Its tick at the left end
    // runs from (-2, 28) to (2, 32).
    const float da = GeometryMath::DistancePointToLine(t, *first), db = GeometryMath::DistancePointToLine(t, *second);
    // On a tie: the lower line of a horizontal dimension, the right one of a vertical.
    const bool takeFirst = da < db;
    const osg::Vec3f e0 = takeFirst ? a0 : b0, e1 = takeFirst ? a1 : b1;
    addChild(MakeLine(e0, e1, red).get());
    addChild(MakeLine(p1, horizontal ? osg::Vec3f(p1.x(), p4.y(), kDrawingZ) : osg::Vec3f(p4.x(), p1.y(), kDrawingZ),
                      yellow).get());
    addChild(MakeLine(p2, p4, yellow).get());
    for (const osg::Vec3f& e : {e0, e1})
        addChild(MakeLine(e - osg::Vec3f(2, 2, 0), e + osg::Vec3f(2, 2, 0), red).get());
    if (horizontal) {
        addChild(text.get());
    } else {
        osg::ref_ptr<osg::MatrixTransform> turn = new osg::MatrixTransform(
            osg::Matrix::translate(-t) * osg::Matrix::rotate(4.71238898038469, osg::Vec3(0, 0, 1)) *
            osg::Matrix::translate(t));
        turn->addChild(text.get());
        addChild(turn.get());
    }
}

CDwgDimentionGroup::CDwgDimentionGroup(const ObjList& dimensions)
{
    // The entries lie after first, so last equal to first means an empty list.
    if (dimensions.last <= dimensions.first) {
        Platform::Diag("\n***读入的尺寸标注数量为零！\n");
        return;
    }
    for (uint32_t i = dimensions.first + 1; i <= dimensions.last; ++i) {
        auto* dim = dynamic_cast<const AfcEntDim*>(dimensions.GetAt(i));
        if (!dim || dim->type != kDwgDimension)
            continue;
        osg::ref_ptr<CDwgDimentionGeode> geode = new CDwgDimentionGeode(dim);
        geode->BuildGeometry();
        addChild(geode.get());
    }
}

// Makes the groups from the reader's lists and changes the reader: polyline segments are appended
// to its lines. The nodes hold copies, so nothing here refers to the reader once the constructor
// is done.
CDwgGroupBuilder::CDwgGroupBuilder(AfcDwgReader& reader)
{
    for (const AfcEntLWPLine& pl : reader.lwPolylines)
        PolylineSegments(pl, [&](const CPoint3D& a, const CPoint3D& b) {
            AfcEntLine line;
            line.type = kDwgLine;
            // The segments take over the polyline's resolved colour, because the line quadtree
            // reads it from the line alone.
            line.red = pl.red, line.green = pl.green, line.blue = pl.blue;
            line.start = a;
            line.end = b;
            line.ComputeMidPoint();
            reader.lines.push_back(line);
        });
    // Starting at level 0 makes this group level 1; ten lines to a leaf and ten levels at most.
    lineGroup = new CLineSegmentGroup(reader.lines, 0, 10, 10);
    circleGroup = new CCircleGroup;
    for (const AfcEntCircle& c : reader.circles)
        circleGroup->addChild(MakeCircle(c).get());
    for (const AfcEntArc& a : reader.arcs)
        circleGroup->addChild(MakeArc(a).get());
    blockGroup = new CBlockGroup;
    // Must come after the circle group is filled or at least made, since circles inside inserts
    // are added to it rather than to their block.
    BuildBlocks(reader.insertEntities);
    std::vector<TextItem> items;
    for (const AfcEntText& t : reader.texts)
        items.push_back({t.text, AtDrawingZ(t.insertion), t.textReals[0], EntityColour(t)});
    textGroup = new CTextGroup(items, 0, 10, 10);
    dimensionGroup = new CDwgDimentionGroup(reader.dimensions);
    root = new osg::MatrixTransform;
    root->addChild(lineGroup.get());
    root->addChild(blockGroup.get());
    root->addChild(circleGroup.get());
    root->addChild(textGroup.get());
    root->addChild(dimensionGroup.get());
}

// The placed contents of inserts: each insert's run ends with its end-of-block entry, and
// a block-start entry (a run that lacked its end) names the group.
void CDwgGroupBuilder::BuildBlocks(const ObjList& placed)
{
    osg::ref_ptr<osg::Group> block;
    // Captures block by reference, so it adds to whichever group is open at the time of the call.
    auto line = [&](const CPoint3D& a, const CPoint3D& b, const AfcEnt& e) {
        block->addChild(MakeLine(AtDrawingZ(a), AtDrawingZ(b), EntityColour(e)).get());
    };
    for (uint32_t i = placed.first + 1; i <= placed.last; ++i) {
        auto* e = dynamic_cast<const AfcEnt*>(placed.GetAt(i));
        if (!e)
            continue;
        // Opened by the first entity of a run, whatever its type, so block is never null inside
        // the switch.
        if (!block)
            block = new osg::Group;
        switch (e->type) {
        case kDwgBlock:
            // Names the open group without starting a new one. The static casts in this switch
            // rely on the type value matching the entity's real class.
            block->setName(static_cast<const AfcEntBlock*>(e)->blockName);
            break;
        case kDwgLine: {
            const auto* l = static_cast<const AfcEntLine*>(e);
            line(l->start, l->end, *l);
            break;
        }
        case kDwgLWPolyline: {
            const auto* pl = static_cast<const AfcEntLWPLine*>(e);
            PolylineSegments(*pl, [&](const CPoint3D& a, const CPoint3D& b) { line(a, b, *pl); });
            break;
        }
        case kDwgArc:
            block->addChild(MakeArc(*static_cast<const AfcEntArc*>(e)).get());
            break;
        case kDwgCircle:
            circleGroup->addChild(MakeCircle(*static_cast<const AfcEntCircle*>(e)).get());
            break;
        case kDwgText: case kDwgAttrib: case kDwgMtext: {
            // Placed texts are all AfcEntText, whatever kind they came from.
            const auto* t = dynamic_cast<const AfcEntText*>(e);
            if (!t)
                break;
            osg::ref_ptr<CTextGeode> text = new CTextGeode;
            text->text = t->text;
            text->position = AtDrawingZ(t->insertion);
            text->height = t->textReals[0];
            const osg::Vec4 c = EntityColour(*t);
            text->SetColor(c.r(), c.g(), c.b(), c.a());
            text->BuildGeometry();
            block->addChild(text.get());
            break;
        }
        case kDwgEndBlock:
            blockGroup->addChild(block.get());
            // Clearing the pointer makes the next entity open a new group; otherwise two inserts
            // would share one.
            block = nullptr;
            break;
        default:
            break;
        }
    }
    // Keeps the contents of a last run that had no end entry. A group that received no children is
    // dropped.
    if (block && block->getNumChildren())
        blockGroup->addChild(block.get());
}

double SceneUnitsPerDrawingUnit(int insertionUnits)
{
    // Millimetres per unit of each insertion-units number.
    static const double millimetres[] = {
        0,        25.4,      304.8,     1609344.0,   1.0,        10.0,        1000.0,     1e6,
        25.4e-6,  0.0254,    914.4,     1e-7,        1e-6,       1e-3,        100.0,      1e4,
        1e5,      1e12,      1.495978707e14, 9.4607304725808e18, 3.0856775814913673e19,
        304.8006096, 25.4000508, 914.4018288, 1609347.2187};
    // The zero at index 0 is never used: unitless and unknown numbers return 1 here, so the scale
    // cannot become zero.
    if (insertionUnits <= 0 || insertionUnits >= int(sizeof millimetres / sizeof millimetres[0]))
        return 1.0;
    // For inches (1) at 20 mm to a scene unit this is 0.05 * 25.4 = 1.27; for millimetres (4) it
    // is 0.05, so a wall of 5000 becomes 250.
    return CUnitManager::GetWorldValue(1.0f, kMillimetre) * millimetres[insertionUnits];
}

bool CDwgDrawing::LoadFile(const std::string& path)
{
    auto reader = std::make_unique<AfcDwgReader>();
    reader->LoadDwg(path);
    // The builder works from these lists, so they must be filled first.
    reader->BuildEntityLists();
    // The builder holds references to the groups it made, not the only ones: groups hung in the
    // scene live on through their parents.
    delete builder;
    builder = new CDwgGroupBuilder(*reader);
    addChild(builder->root.get());
    // The drawing at its real size; the scale ruler then only corrects. Heights stay: the
    // nodes lie just above the floor whatever the units.
    const double k = SceneUnitsPerDrawingUnit(reader->insertionUnits);
    setMatrix(osg::Matrix::scale(k, k, 1.0));
    haveExtents = reader->haveExtents;
    // Kept in drawing units, before scaling; FitBox applies the node's matrix when it needs them.
    extentsLow.set(reader->extentsLow.x, reader->extentsLow.y, kDrawingZ);
    extentsHigh.set(reader->extentsHigh.x, reader->extentsHigh.y, kDrawingZ);
    // The objects read are the reader's to free once the nodes are made.
    reader->entities.RemoveAll();
    reader->dimensions.RemoveAll();
    reader->insertEntities.RemoveAll();
    reader->blockHeaders.RemoveAll();
    reader->layers.RemoveAll();
    reader->lineTypes.RemoveAll();
    return true;
}

CDwgDrawing::~CDwgDrawing() { delete builder; }

osg::BoundingBox CDwgDrawing::FitBox()
{
    // The visitor starts at this node and so includes its own matrix. The header extents must go
    // through the same matrix before the two can be compared.
    osg::ComputeBoundsVisitor bounds;
    accept(bounds);
    osg::BoundingBox box = bounds.getBoundingBox();
    if (!box.valid() || !haveExtents)
        return box;
    const osg::Vec3d low = extentsLow * getMatrix(), high = extentsHigh * getMatrix();
    const osg::Vec3d size = box._max - box._min;
    // The extents may reach past the nodes' box by at most its own size on a side: a box from x =
    // 0 to 100 accepts a low x down to -100 and a high x up to 200. If one side fails, both
    // corners are ignored.
    const bool near = low.x() >= box.xMin() - size.x() && low.y() >= box.yMin() - size.y() &&
                      high.x() <= box.xMax() + size.x() && high.y() <= box.yMax() + size.y();
    if (near) {
        // The corners take their z from the box itself, so only x and y can widen.
        box.expandBy(osg::Vec3(low.x(), low.y(), box.zMin()));
        box.expandBy(osg::Vec3(high.x(), high.y(), box.zMax()));
    }
    return box;
}

} // namespace DwgGeometry
