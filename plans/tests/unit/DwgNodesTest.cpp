// Scene nodes of a drawing and the plan background's picture quad.
#include <gtest/gtest.h>

#include <filesystem>

#include <osg/Image>
#include <osgDB/WriteFile>
#include <unistd.h>

#include "plans/import/DwgGeometryNodes.h"
#include "plans/import/DwgGraph.h"

namespace {

TEST(DwgNodes, CircleOfOneDegreeSegments)
{
    osg::ref_ptr<DwgGeometry::CCircleGeode> circle = new DwgGeometry::CCircleGeode;
    circle->center.set(100, 200, 10);
    circle->radius = 5;
    circle->BuildGeometry();
    circle->SetColor(0, 1, 0, 1);
    auto* vertices = dynamic_cast<osg::Vec3Array*>(circle->geometry->getVertexArray());
    ASSERT_NE(vertices, nullptr);
    ASSERT_EQ(vertices->size(), 720u);
    EXPECT_NEAR((*vertices)[0].x(), 105, 1e-4);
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
        size_t children;
        const char* label;
        double height;
    } cases[] = {
        {{0, 0, 0}, {300, 0, 0}, {300, 100, 0}, {150, 110, 0}, "", 300, 6, "300.0", 45},
        {{0, 0, 0}, {2400, 0, 0}, {2400, 50, 0}, {1200, 60, 0}, "", 2400, 6, "2400.0", 50},
        {{0, 0, 0}, {50, 0, 0}, {50, 30, 0}, {25, 40, 0}, "W", 50, 6, "W", 15},
        {{0, 0, 0}, {300, 0, 0}, {200, 100, 0}, {150, 110, 0}, "", 300, 0, "300.0", 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        AfcEntDim dim;
        dim.type = kDwgDimension;
        dim.extLine1Origin.Set(c.p1.x(), c.p1.y(), 0);
        dim.extLine2Origin.Set(c.p2.x(), c.p2.y(), 0);
        dim.dimLinePoint.Set(c.p4.x(), c.p4.y(), 0);
        dim.textPosition.Set(c.text.x(), c.text.y(), 0);
        dim.dimText = c.userText;
        dim.measurement = c.measurement;
        osg::ref_ptr<DwgGeometry::CDwgDimentionGeode> node = new DwgGeometry::CDwgDimentionGeode(&dim);
        EXPECT_EQ(node->label, c.label);
        node->BuildGeometry();
        ASSERT_EQ(node->getNumChildren(), c.children);
        if (c.children == 0)
            continue;
        auto* line = dynamic_cast<DwgGeometry::CLineSegmentGeode*>(node->getChild(0));
        ASSERT_NE(line, nullptr);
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

TEST(DwgNodes, PictureQuadAndItsRescale)
{
    const std::string path =
        (std::filesystem::temp_directory_path() / ("plan-" + std::to_string(getpid()) + ".png")).string();
    osg::ref_ptr<osg::Image> image = new osg::Image;
    image->allocateImage(1000, 600, 1, GL_RGB, GL_UNSIGNED_BYTE);
    ASSERT_TRUE(osgDB::writeImageFile(*image, path));
    osg::ref_ptr<DwgGeometry::CDwgGraph> graph = new DwgGeometry::CDwgGraph;
    EXPECT_EQ(graph->GetBackgroundWidth(), 0.0f);
    graph->ScaleBackgroundToWidth(500);  // empty: nothing happens
    graph->LoadBackgroundImage(path);
    EXPECT_FLOAT_EQ(graph->GetBackgroundWidth(), 200);
    graph->ScaleBackgroundToWidth(500);
    EXPECT_FLOAT_EQ(graph->GetBackgroundWidth(), 500);
    auto* geode = graph->GetChildTransform()->getChild(0)->asGeode();
    auto* vertices = dynamic_cast<osg::Vec3Array*>(geode->getDrawable(0)->asGeometry()->getVertexArray());
    EXPECT_EQ((*vertices)[0], osg::Vec3f(-250, -150, 0));
    EXPECT_EQ((*vertices)[2], osg::Vec3f(250, 150, 0));
    graph->ScaleBackgroundToWidth(0);
    EXPECT_FLOAT_EQ(graph->GetBackgroundWidth(), 500);
    std::filesystem::remove(path);
}

} // namespace
