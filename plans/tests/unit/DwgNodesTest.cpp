// Scene nodes of a drawing and the plan background's picture quad.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include <osg/Image>
#include <osgDB/WriteFile>
#include <unistd.h>

#include "plans/import/DwgGeometryNodes.h"
#include "plans/import/DwgGraph.h"

namespace {

// The colour of a drawing geode: its geometry's overall colour or its text's colour.
osg::Vec4 GeodeColour(osg::Node* node)
{
    // Text keeps its colour in the drawable, while the other kinds keep a colour array in a
    // geometry held by their own class. Each class must therefore be tried in turn.
    if (auto* text = dynamic_cast<DwgGeometry::CTextGeode*>(node))
        return text->drawable->getColor();
    osg::Geometry* geometry = nullptr;
    if (auto* line = dynamic_cast<DwgGeometry::CLineSegmentGeode*>(node))
        geometry = line->geometry.get();
    else if (auto* circle = dynamic_cast<DwgGeometry::CCircleGeode*>(node))
        geometry = circle->geometry.get();
    else if (auto* arc = dynamic_cast<DwgGeometry::CArcGeode*>(node))
        geometry = arc->geometry.get();
    auto* colours = geometry ? dynamic_cast<osg::Vec4Array*>(geometry->getColorArray()) : nullptr;
    // Only the first entry is read, as a colour for the whole geometry. An unknown node or a
    // missing array gives -1 throughout, which equals none of the expected colours, so the test
    // fails instead of reading a null pointer.
    return colours && !colours->empty() ? (*colours)[0] : osg::Vec4(-1, -1, -1, -1);
}

// Every geode under a node, depth first.
void Geodes(osg::Node* node, std::vector<osg::Node*>& out)
{
    // Asked before the group test and left at once, so that nothing below a geode is visited even
    // where OSG counts a geode as a group.
    if (node->asGeode()) {
        out.push_back(node);
        return;
    }
    // Children are taken in order, which the tests rely on when they read the last segment of a
    // polyline.
    if (osg::Group* group = node->asGroup())
        for (unsigned i = 0; i < group->getNumChildren(); ++i)
            Geodes(group->getChild(i), out);
}

// The pointers are borrowed from the tree, so the result is good only as long as the builder that
// owns the groups.
std::vector<osg::Node*> Geodes(osg::Node* node)
{
    std::vector<osg::Node*> out;
    Geodes(node, out);
    return out;
}

// A reader holding one entity of each drawn kind in `colour` on the layer `layer`
// (0x10 red, 0x11 blue and off), passed through the entity pass.
struct ColouredReader {
    // The colour and layer go to all five entities alike, so one expected colour serves for every
    // geode built from them.
    ColouredReader(int16_t colour, uint64_t layerHandle)
    {
        auto addLayer = [&](uint64_t handle, int16_t number) {
            auto* layer = new AfcLayer;
            layer->handle = DwgToolkit::ToHandle8(handle);
            layer->colorNumber = number;
            reader.layers.Add(layer);
        };
        addLayer(0x10, 1);
        // The sign carries the off state and the number the colour: -5 is colour 5, switched off.
        addLayer(0x11, -5);
        auto add = [&](AfcEnt* e, uint16_t type) {
            // The type number is set beside the C++ class, so each call has to name the pair that
            // belongs together.
            e->type = type;
            e->colorNumber = colour;
            e->layerHandle = DwgToolkit::ToHandle8(layerHandle);
            reader.entities.Add(e);
        };
        auto* line = new AfcEntLine;
        line->end.Set(10, 0, 0);
        add(line, kDwgLine);
        auto* polyline = new AfcEntLWPLine;
        // Three vertices in an open polyline give two segments; with the single line that makes
        // the three line geodes the test counts.
        for (int i = 0; i < 3; ++i) {
            auto* v = new AfcEntLWPLine_pt;
            v->point.Set(i * 10, 20, 0);
            polyline->vertices.Add(v);
        }
        add(polyline, kDwgLWPolyline);
        auto* circle = new AfcEntCircle;
        circle->radius = 5;
        add(circle, kDwgCircle);
        auto* arc = new AfcEntArc;
        arc->radius = 5;
        arc->endAngle = 1;
        add(arc, kDwgArc);
        auto* text = new AfcEntText;
        text->text = "A";
        text->textReals[0] = 2;
        add(text, kDwgText);
        // Comes last, once the reader holds all its entities, and before a builder is given the
        // reader.
        reader.BuildEntityLists();
    }
    ~ColouredReader()
    {
        // The layers and entities were made with new and only the reader's lists know them, so the
        // lists are emptied by hand when the fixture ends.
        reader.entities.RemoveAll();
        reader.layers.RemoveAll();
        reader.blockHeaders.RemoveAll();
        reader.insertEntities.RemoveAll();
    }
    AfcDwgReader reader;
};

TEST(DwgNodes, EveryKindIsDrawnInItsResolvedColour)
{
    struct Case {
        const char* name;
        int16_t colour;
        // The layer counts only for colour 256. With colour 0 the result is white although layer
        // 0x10 is red, and an entity on the switched-off layer is still drawn, in that layer's
        // blue.
        uint64_t layer;
        osg::Vec4 drawn;
    } cases[] = {
        {"own colour 3", 3, 0x10, {0, 1, 0, 1}},
        {"by layer (256)", 256, 0x10, {1, 0, 0, 1}},
        {"by block (0) is white", 0, 0x10, {1, 1, 1, 1}},
        {"by layer, the layer off", 256, 0x11, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the builder, which takes the reader, so the reader is destroyed after
        // it.
        ColouredReader coloured(c.colour, c.layer);
        DwgGeometry::CDwgGroupBuilder builder(coloured.reader);
        const std::vector<osg::Node*> lines = Geodes(builder.lineGroup.get());
        ASSERT_EQ(lines.size(), 3u) << "the line and the open polyline's two segments";
        const std::vector<osg::Node*> curves = Geodes(builder.circleGroup.get());
        ASSERT_EQ(curves.size(), 2u) << "the circle and the arc";
        const std::vector<osg::Node*> texts = Geodes(builder.textGroup.get());
        ASSERT_EQ(texts.size(), 1u);
        for (const auto* group : {&lines, &curves, &texts})
            for (osg::Node* geode : *group)
                EXPECT_EQ(GeodeColour(geode), c.drawn) << geode->className();
    }
}

// Room outlines are closed polylines: the last vertex joins the first again.
TEST(DwgNodes, ClosedPolylinesEndWithTheSegmentBackToTheirStart)
{
    struct Case {
        const char* name;
        int vertices;
        // Bit 0x200 closes the polyline. The last case sets 0x10 as well, to show that the closing
        // bit is tested on its own and not as the whole value.
        uint16_t flags;
        // One less than the vertices when open, as many as the vertices when closed. With two
        // vertices a closing segment would only run back over the first, so there is still one.
        size_t segments;
    } cases[] = {
        {"open triangle", 3, 0, 2},
        {"closed triangle", 3, 0x200, 3},
        {"closed, two vertices: nothing to close", 2, 0x200, 1},
        {"closed with bulges", 4, 0x210, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AfcDwgReader reader;
        auto* polyline = new AfcEntLWPLine;
        polyline->type = kDwgLWPolyline;
        polyline->flags = c.flags;
        for (int i = 0; i < c.vertices; ++i) {
            auto* v = new AfcEntLWPLine_pt;
            // Every second vertex is raised to y = 20, so neighbours never coincide, and the first
            // lies at (0, 0), the point the closing segment is checked against.
            v->point.Set(i * 10, i % 2 ? 20 : 0, 0);
            polyline->vertices.Add(v);
        }
        reader.entities.Add(polyline);
        reader.BuildEntityLists();
        DwgGeometry::CDwgGroupBuilder builder(reader);
        const std::vector<osg::Node*> lines = Geodes(builder.lineGroup.get());
        EXPECT_EQ(lines.size(), c.segments);
        if (c.flags & 0x200 && c.vertices > 2) {
            // The closing segment is added after the others and is therefore the last geode
            // visited.
            auto* last = dynamic_cast<DwgGeometry::CLineSegmentGeode*>(lines.back());
            ASSERT_NE(last, nullptr);
            auto* points = dynamic_cast<osg::Vec3Array*>(last->geometry->getVertexArray());
            ASSERT_NE(points, nullptr);
            ASSERT_EQ(points->size(), 2u);
            EXPECT_EQ((*points)[1].x(), 0) << "back to the first vertex";
            EXPECT_EQ((*points)[1].y(), 0);
        }
        reader.entities.RemoveAll();
    }
}

TEST(DwgNodes, ArcsThroughEveryWholeDegreeBetweenTheirExactEnds)
{
    constexpr double kDeg = M_PI / 180;
    struct Case {
        const char* name;
        double start, end;
        // Segments run between the start, each whole degree in between, and the end. From 0.5 to
        // 2.5 the stops are 0.5, 1, 2 and 2.5: 3 segments. Equal angles make a full turn from 57.3
        // to 417.3 degrees, with 360 whole degrees between two ends: 362 points, 361 segments.
        size_t segments;
        // When the end is below the start, the arc passes through zero: 350 to 10 degrees is drawn
        // as 350 to 370, which is 20 segments and not 340.
        osg::Vec2f first, last;  // unit radius about the origin
    } cases[] = {
        {"quarter", 0, 90 * kDeg, 90, {1, 0}, {0, 1}},
        {"across zero", 350 * kDeg, 10 * kDeg, 20, {std::cos(350 * kDeg), std::sin(350 * kDeg)}, {std::cos(10 * kDeg), std::sin(10 * kDeg)}},
        {"between degrees", 0.5 * kDeg, 2.5 * kDeg, 3, {std::cos(0.5 * kDeg), std::sin(0.5 * kDeg)}, {std::cos(2.5 * kDeg), std::sin(2.5 * kDeg)}},
        {"negative angles", -90 * kDeg, 0, 90, {0, -1}, {1, 0}},
        {"equal angles: whole circle", 1, 1, 361, {std::cos(1.0), std::sin(1.0)}, {std::cos(1.0), std::sin(1.0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        osg::ref_ptr<DwgGeometry::CArcGeode> arc = new DwgGeometry::CArcGeode;
        arc->center.set(0, 0, 10);
        arc->radius = 1;
        arc->startAngle = c.start;
        arc->endAngle = c.end;
        // Centre, radius and angles have to be set first, as the vertices are computed from them
        // here.
        arc->BuildGeometry();
        auto* vertices = dynamic_cast<osg::Vec3Array*>(arc->geometry->getVertexArray());
        ASSERT_NE(vertices, nullptr);
        // Each segment stores both its ends, so inner points appear twice.
        ASSERT_EQ(vertices->size(), 2 * c.segments);
        EXPECT_NEAR((*vertices)[0].x(), c.first.x(), 1e-5);
        EXPECT_NEAR((*vertices)[0].y(), c.first.y(), 1e-5);
        EXPECT_NEAR(vertices->back().x(), c.last.x(), 1e-5);
        EXPECT_NEAR(vertices->back().y(), c.last.y(), 1e-5);
        EXPECT_EQ(vertices->back().z(), 10);
        // The end of one segment and the start of the next must be the very same floats, hence no
        // tolerance; a recomputed point could leave a gap.
        for (size_t i = 2; i < vertices->size(); i += 2)
            EXPECT_EQ((*vertices)[i], (*vertices)[i - 1]) << "segments join at " << i;
    }
    // Angles from a damaged drawing: a bounded number of points, or none.
    for (double start : {1e300, double(NAN), double(INFINITY)}) {
        osg::ref_ptr<DwgGeometry::CArcGeode> arc = new DwgGeometry::CArcGeode;
        arc->radius = 1;
        // Adding a degree to 1e300 does not change it, and NaN fails every comparison, so a loop
        // that steps from start to end by degrees could run forever without a limit.
        arc->startAngle = start;
        arc->endAngle = 0;
        arc->BuildGeometry();
        auto* vertices = dynamic_cast<osg::Vec3Array*>(arc->geometry->getVertexArray());
        // A missing vertex array counts as no points. The limit is two for each of 362 segments,
        // just above the 722 vertices of the full turn.
        EXPECT_LE(vertices ? vertices->size() : 0u, 2u * 362) << start;
    }
}

// A block of a line (0,0)-(5,0), an arc about (1,0) of radius 2 from 0 to pi/2 and a
// circle about (2,1) of radius 3, inserted once in model space in red (colour 1).
struct InsertedBlock {
    // Takes the insertion point, the scales in x and y and the rotation in radians; the block's
    // contents stay the same, so only the placement differs between cases.
    InsertedBlock(double ix, double iy, double sx, double sy, double rotation)
    {
        auto* insert = new AfcEntInsert;
        insert->type = kDwgInsert;
        insert->colorNumber = 1;
        insert->insertion.Set(ix, iy, 0);
        insert->scale.Set(sx, sy, 1);
        insert->rotation = rotation;
        // The insert finds its block by this handle, so it has to equal the one given to the block
        // header below.
        insert->blockHandle = DwgToolkit::ToHandle8(0x30);
        // Added ahead of the block's begin marker, so the insert stands in model space and is not
        // part of the block it places.
        reader.entities.Add(insert);
        auto* begin = new AfcEntBlock;
        begin->type = kDwgBlock;
        reader.entities.Add(begin);
        DwgToolkit::BlockHeaderRecord record;
        record.handle = DwgToolkit::ToHandle8(0x30);
        record.name = "CHAIR";
        auto* block = new AfcBlkh(record);
        // Takes the begin marker, which is the last entity at this moment. After the line is
        // added, the last entity would be the line, so the order matters.
        block->firstEntity = reader.entities.last;
        reader.blockHeaders.Add(block);
        auto* line = new AfcEntLine;
        line->type = kDwgLine;
        line->colorNumber = 5;  // placed contents take the insert's colour
        line->end.Set(5, 0, 0);
        reader.entities.Add(line);
        auto* arc = new AfcEntArc;
        arc->type = kDwgArc;
        arc->center.Set(1, 0, 0);
        arc->radius = 2;
        arc->endAngle = M_PI / 2;
        reader.entities.Add(arc);
        auto* circle = new AfcEntCircle;
        circle->type = kDwgCircle;
        circle->center.Set(2, 1, 0);
        circle->radius = 3;
        reader.entities.Add(circle);
        // Marks where the block's contents stop; the line, arc and circle lie between the two
        // markers.
        auto* end = new AfcEntEndBlock;
        end->type = kDwgEndBlock;
        reader.entities.Add(end);
        reader.BuildEntityLists();
    }
    ~InsertedBlock()
    {
        reader.entities.RemoveAll();
        reader.blockHeaders.RemoveAll();
        reader.insertEntities.RemoveAll();
    }
    AfcDwgReader reader;
};

TEST(DwgNodes, BlockInsertsArePlacedWithScaleMirrorAndRotation)
{
    struct Case {
        const char* name;
        double ix, iy, sx, sy, rotation;
        // For the second case, the line's end (5, 0) is scaled to (10, 0), turned to (0, 10) and
        // shifted to (10, 30). The arc's centre (1, 0) goes to (10, 22) and its radius to 4. Its
        // angles gain a quarter turn, so it starts at (10, 26) and ends at (6, 22). The expected z
        // is 10 although the entities lie at 0.
        osg::Vec3f lineStart, lineEnd, arcFirst, arcLast, circleCentre;
        double circleRadius;
    } cases[] = {
        {"shifted", 10, 20, 1, 1, 0, {10, 20, 10}, {15, 20, 10}, {13, 20, 10}, {11, 22, 10}, {12, 21, 10}, 3},
        {"scaled 2 and turned a quarter", 10, 20, 2, 1, M_PI / 2, {10, 20, 10}, {10, 30, 10}, {10, 26, 10},
         {6, 22, 10}, {8, 22, 10}, 6},
        // Mirrored in x: the arc runs from 3.1415926 - pi/2 to 3.1415926 about (-1, 0).
        {"mirrored", 0, 0, -1, 1, 0, {0, 0, 10}, {-5, 0, 10}, {-1, 2, 10}, {-3, 0, 10}, {-2, 1, 10}, -3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InsertedBlock inserted(c.ix, c.iy, c.sx, c.sy, c.rotation);
        DwgGeometry::CDwgGroupBuilder builder(inserted.reader);
        ASSERT_EQ(builder.blockGroup->getNumChildren(), 1u) << "one group per insert";
        osg::Group* block = builder.blockGroup->getChild(0)->asGroup();
        ASSERT_NE(block, nullptr);
        // The block has three entities but its group only two children, the line and the arc in
        // the order they were added.
        ASSERT_EQ(block->getNumChildren(), 2u);
        auto* line = dynamic_cast<DwgGeometry::CLineSegmentGeode*>(block->getChild(0));
        ASSERT_NE(line, nullptr);
        // Rotated coordinates go through sine and cosine, so the distance between points is
        // compared with a tolerance.
        EXPECT_NEAR((line->start - c.lineStart).length(), 0, 1e-4) << line->start.x() << "," << line->start.y();
        EXPECT_NEAR((line->end - c.lineEnd).length(), 0, 1e-4) << line->end.x() << "," << line->end.y();
        auto* arc = dynamic_cast<DwgGeometry::CArcGeode*>(block->getChild(1));
        ASSERT_NE(arc, nullptr);
        auto* vertices = dynamic_cast<osg::Vec3Array*>(arc->geometry->getVertexArray());
        ASSERT_TRUE(vertices && !vertices->empty());
        EXPECT_NEAR(((*vertices)[0] - c.arcFirst).length(), 0, 1e-4) << (*vertices)[0].x() << "," << (*vertices)[0].y();
        EXPECT_NEAR((vertices->back() - c.arcLast).length(), 0, 1e-4)
            << vertices->back().x() << "," << vertices->back().y();
        ASSERT_EQ(builder.circleGroup->getNumChildren(), 1u) << "an insert's circles go with the others";
        auto* circle = dynamic_cast<DwgGeometry::CCircleGeode*>(builder.circleGroup->getChild(0));
        ASSERT_NE(circle, nullptr);
        EXPECT_NEAR((circle->center - c.circleCentre).length(), 0, 1e-4);
        EXPECT_DOUBLE_EQ(circle->radius, c.circleRadius);
        // The casts give the list a single element type. Red here shows that the insert's colour 1
        // replaces the line's own colour 5.
        for (osg::Node* geode : {static_cast<osg::Node*>(line), static_cast<osg::Node*>(arc),
                                 static_cast<osg::Node*>(circle)})
            EXPECT_EQ(GeodeColour(geode), osg::Vec4(1, 0, 0, 1)) << "the insert's colour";
    }
}

TEST(DwgNodes, CircleOfOneDegreeSegments)
{
    osg::ref_ptr<DwgGeometry::CCircleGeode> circle = new DwgGeometry::CCircleGeode;
    circle->center.set(100, 200, 10);
    circle->radius = 5;
    circle->BuildGeometry();
    circle->SetColor(0, 1, 0, 1);
    auto* vertices = dynamic_cast<osg::Vec3Array*>(circle->geometry->getVertexArray());
    ASSERT_NE(vertices, nullptr);
    // 360 segments with two ends each. Checked before single vertices are read.
    ASSERT_EQ(vertices->size(), 720u);
    EXPECT_NEAR((*vertices)[0].x(), 105, 1e-4);
    // The last vertex is at 360 degrees, back at the centre plus the radius, (105, 200), so the
    // circle is closed.
    EXPECT_NEAR((*vertices)[719].x(), 105, 1e-4);
    EXPECT_NEAR((*vertices)[719].y(), 200, 1e-4);
    EXPECT_EQ((*vertices)[300].z(), 10);
}

TEST(DwgNodes, DimensionLinesTicksAndLabel)
{
    struct Case {
        osg::Vec3f p1, p2, p4, text;
        const char* userText;
        double measurement;
        // Six children are the dimension line, two extension lines, two ticks and the text. In the
        // last case P4 is not above the second origin, and nothing is drawn.
        size_t children;
        // A user text such as W replaces the measurement; an empty one gives the measurement with
        // one decimal.
        const char* label;
        // The height grows with the measured length but not in proportion: 15 for 50, 45 for 300,
        // and only 50 for 2400.
        double height;
    } cases[] = {
        {{0, 0, 0}, {300, 0, 0}, {300, 100, 0}, {150, 110, 0}, "", 300, 6, "300.0", 45},
        {{0, 0, 0}, {2400, 0, 0}, {2400, 50, 0}, {1200, 60, 0}, "", 2400, 6, "2400.0", 50},
        {{0, 0, 0}, {50, 0, 0}, {50, 30, 0}, {25, 40, 0}, "W", 50, 6, "W", 15},
        {{0, 0, 0}, {300, 0, 0}, {200, 100, 0}, {150, 110, 0}, "", 300, 0, "300.0", 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // On the stack, and declared before the node that receives its address, so it outlives the
        // node.
        AfcEntDim dim;
        dim.type = kDwgDimension;
        dim.extLine1Origin.Set(c.p1.x(), c.p1.y(), 0);
        dim.extLine2Origin.Set(c.p2.x(), c.p2.y(), 0);
        dim.dimLinePoint.Set(c.p4.x(), c.p4.y(), 0);
        dim.textPosition.Set(c.text.x(), c.text.y(), 0);
        dim.dimText = c.userText;
        dim.measurement = c.measurement;
        osg::ref_ptr<DwgGeometry::CDwgDimentionGeode> node = new DwgGeometry::CDwgDimentionGeode(&dim);
        // The label is ready after construction, before any geometry is built, and so it is right
        // even in the case that draws nothing.
        EXPECT_EQ(node->label, c.label);
        node->BuildGeometry();
        ASSERT_EQ(node->getNumChildren(), c.children);
        // There are no children to look at, and reading child 0 would be out of range.
        if (c.children == 0)
            continue;
        auto* line = dynamic_cast<DwgGeometry::CLineSegmentGeode*>(node->getChild(0));
        ASSERT_NE(line, nullptr);
        // The line lies at P4's height and spans the x of the two origins, lifted to z = 10.
        EXPECT_EQ(line->start, osg::Vec3f(c.p1.x(), c.p4.y(), 10));
        EXPECT_EQ(line->end, osg::Vec3f(c.p2.x(), c.p4.y(), 10));
        auto* tick = dynamic_cast<DwgGeometry::CLineSegmentGeode*>(node->getChild(3));
        ASSERT_NE(tick, nullptr);
        EXPECT_EQ(tick->end - tick->start, osg::Vec3f(4, 4, 0));
        auto* text = dynamic_cast<DwgGeometry::CTextGeode*>(node->getChild(5));
        ASSERT_NE(text, nullptr);
        EXPECT_DOUBLE_EQ(text->height, c.height);
    }
}

// An aligned dimension (and a rotated one at 30 degrees) runs along its own direction:
// the dimension line through P4 between the feet of the extension lines, and the figure
// turned with it.
TEST(DwgNodes, AlignedAndRotatedDimensionsDrawAlongTheirDirection)
{
    struct Case {
        const char* name;
        // Kind 1 takes its direction from the two origins, kind 0 from the rotation, which is
        // handed over in dimReal1.
        int kind;
        double rotation;
        // e0 and e1 are the feet on the dimension line, filled in only for the aligned cases. The
        // direction is (1, 1), and P4 lies (-100, 100) square off the first origin. The second
        // foot is therefore (300, 300) + (-100, 100) = (200, 400).
        osg::Vec3f p1, p2, p4, e0, e1;
        // Swapping the origins swaps the feet, but the figure keeps its quarter of pi, so it does
        // not turn upside down.
        double angle;
    } cases[] = {
        {"aligned", 1, 0, {0, 0, 0}, {300, 300, 0}, {-100, 100, 0}, {-100, 100, 10}, {200, 400, 10}, M_PI / 4},
        {"aligned, drawn right to left", 1, 0, {300, 300, 0}, {0, 0, 0}, {-100, 100, 0}, {200, 400, 10},
         {-100, 100, 10}, M_PI / 4},
        {"rotated 30 degrees", 0, M_PI / 6, {0, 0, 0}, {400, 0, 0}, {0, 100, 0}, {}, {}, M_PI / 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AfcEntDim dim;
        dim.type = kDwgDimension;
        dim.dimKind = int16_t(c.kind);
        dim.dimReal1 = c.rotation;
        dim.extLine1Origin.Set(c.p1.x(), c.p1.y(), 0);
        dim.extLine2Origin.Set(c.p2.x(), c.p2.y(), 0);
        dim.dimLinePoint.Set(c.p4.x(), c.p4.y(), 0);
        dim.textPosition.Set(100, 200, 0);
        dim.measurement = 1;
        osg::ref_ptr<DwgGeometry::CDwgDimentionGeode> node = new DwgGeometry::CDwgDimentionGeode(&dim);
        node->BuildGeometry();
        ASSERT_EQ(node->getNumChildren(), 6u);
        auto* line = dynamic_cast<DwgGeometry::CLineSegmentGeode*>(node->getChild(0));
        ASSERT_NE(line, nullptr);
        // The dimension line lies along the direction, through P4.
        const osg::Vec3f d(float(std::cos(c.angle)), float(std::sin(c.angle)), 0);
        const osg::Vec3f along = line->end - line->start;
        // In OSG, ^ is the cross product, and it is zero for parallel vectors.
        EXPECT_NEAR((along ^ d).length(), 0, 1e-3);
        // If the way from the line's start to P4 is parallel to the direction as well, P4 lies on
        // the line.
        EXPECT_NEAR(((line->start - osg::Vec3f(c.p4.x(), c.p4.y(), 10)) ^ d).length(), 0, 1e-3);
        if (c.kind == 1) {
            EXPECT_NEAR((line->start - c.e0).length(), 0, 1e-3);
            EXPECT_NEAR((line->end - c.e1).length(), 0, 1e-3);
        }
        // Each extension line goes from its origin square onto the dimension line.
        for (unsigned k : {1u, 2u}) {
            auto* extension = dynamic_cast<DwgGeometry::CLineSegmentGeode*>(node->getChild(k));
            ASSERT_NE(extension, nullptr);
            // Between two vectors, * is the dot product, and zero means a right angle.
            EXPECT_NEAR((extension->end - extension->start) * d, 0, 1e-3);
        }
        auto* turn = dynamic_cast<osg::MatrixTransform*>(node->getChild(5));
        ASSERT_NE(turn, nullptr);
        // OSG multiplies a row vector from the left. Turning the x axis by the node's rotation and
        // taking its angle gives the figure's direction without reading matrix entries.
        const osg::Vec3d x = osg::Vec3d(1, 0, 0) * osg::Matrix::rotate(turn->getMatrix().getRotate());
        EXPECT_NEAR(std::atan2(x.y(), x.x()), c.angle, 1e-4);
    }
}

TEST(DwgNodes, PictureQuadAndItsRescale)
{
    // The process id in the name keeps test programs that run at the same time from writing the
    // same file.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("plan-" + std::to_string(getpid()) + ".png")).string();
    osg::ref_ptr<osg::Image> image = new osg::Image;
    // The pixels are left unset, since only the size of the picture matters here.
    image->allocateImage(1000, 600, 1, GL_RGB, GL_UNSIGNED_BYTE);
    ASSERT_TRUE(osgDB::writeImageFile(*image, path));
    osg::ref_ptr<DwgGeometry::CDwgGraph> graph = new DwgGeometry::CDwgGraph;
    // Width 0 stands for no picture.
    EXPECT_EQ(graph->GetBackgroundWidth(), 0.0f);
    graph->ScaleBackgroundToWidth(500);  // empty: nothing happens
    graph->LoadBackgroundImage(path);
    // A picture is loaded 200 wide whatever its pixel width, here 1000.
    EXPECT_FLOAT_EQ(graph->GetBackgroundWidth(), 200);
    graph->ScaleBackgroundToWidth(500);
    EXPECT_FLOAT_EQ(graph->GetBackgroundWidth(), 500);
    auto* geode = graph->GetChildTransform()->getChild(0)->asGeode();
    auto* vertices = dynamic_cast<osg::Vec3Array*>(geode->getDrawable(0)->asGeometry()->getVertexArray());
    // Vertices 0 and 2 are opposite corners of a quad centred on the origin. The height follows
    // the picture's ratio: 500 * 600 / 1000 = 300, so 150 to each side.
    EXPECT_EQ((*vertices)[0], osg::Vec3f(-250, -150, 0));
    EXPECT_EQ((*vertices)[2], osg::Vec3f(250, 150, 0));
    // A width of 0 is ignored. Taking it would flatten the quad and leave no width from which to
    // scale back.
    graph->ScaleBackgroundToWidth(0);
    EXPECT_FLOAT_EQ(graph->GetBackgroundWidth(), 500);
    std::filesystem::remove(path);
}

} // namespace
