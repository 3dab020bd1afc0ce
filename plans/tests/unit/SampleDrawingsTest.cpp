// The figures the construction drawings give the local service's sample rooms and floor
// plans (service/content/designs.json): each side's chain and overall dimension must be
// the rooms' clear sizes between the walls' faces. The designs are loaded without a 3D
// view; the figures come from the same steps the drawings' pages are made with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plans/drawings/DrawingFrame.h"
#include "plans/drawings/ExportDrawing.h"
#include "platform/tests/support/SampleDesigns.h"
#include "scene/records/DesignString.h"
#include "scene/records/SceneUpdater.h"
#include "scene/view/SceneGraph.h"

namespace {

using TestSupport::SampleDesign;

// A side's figures as the page prints them: the chain values (rounded, those over 99 mm)
// and the overall value.
struct SideFigures {
    std::vector<int> chain;
    int overall = 0;
};

SideFigures FiguresOf(const std::vector<float>& positions, double scale)
{
    SideFigures figures;
    for (size_t i = 0; i + 1 < positions.size(); ++i) {
        int value = EXPORTER::DimensionValue(positions[i], positions[i + 1], scale);
        EXPORTER::RoundDimensionValue(value);
        if (value > 99)
            figures.chain.push_back(value);
    }
    if (!positions.empty())
        figures.overall = EXPORTER::DimensionValue(positions.front(), positions.back(), scale);
    return figures;
}

struct Case {
    const char* name;
    const char* kind;
    int id;
    // Clear sizes in millimetres, left to right (top and bottom) and bottom to top of
    // the plan read down the page (left and right).
    std::vector<int> top, bottom, left, right;
};

class SampleDrawingsTest : public testing::TestWithParam<Case> {
protected:
    void SetUp() override { RENDERENGINE::InitRenderEngine(); }
    void TearDown() override { RENDERENGINE::ReleaseRenderEngine(); }
};

void ExpectSide(const char* side, const std::vector<float>& positions, double scale,
                const std::vector<int>& expected)
{
    SCOPED_TRACE(side);
    const SideFigures figures = FiguresOf(positions, scale);
    EXPECT_EQ(figures.chain, expected);
    int total = 0;
    for (int value : expected)
        total += value;
    EXPECT_EQ(figures.overall, total);
}

TEST_P(SampleDrawingsTest, FiguresAreTheRoomsClearSizes)
{
    const Case& c = GetParam();
    const std::string design = SampleDesign(c.kind, c.id);
    ASSERT_FALSE(design.empty());
    SetDesignString(design);
    ASSERT_TRUE(ExecuteLoadDesign());
    RENDERENGINE::CSceneGraph* graph = RENDERENGINE::CSceneGraph::Instance();
    ASSERT_GT(graph->floorGroup->getNumChildren(), 0u);
    EXPORTER::DrawingPage page;
    ASSERT_TRUE(EXPORTER::ComputeDrawingPage(*graph, page));
    osg::ref_ptr<osg::Vec4Array> outlines = new osg::Vec4Array;
    osg::ref_ptr<osg::Vec2Array> corners = new osg::Vec2Array;
    EXPORTER::CollectRoomOutlines(*graph, page, *outlines, *corners);
    EXPECT_EQ(corners->size(), 4 * graph->floorGroup->getNumChildren()) << "every corner kept";
    const EXPORTER::DimensionChains chains =
        EXPORTER::CollectDimensionChains(*corners, page.layout.cx, page.layout.cy);
    const double s = page.layout.scale;
    ExpectSide("top", chains.top, s, c.top);
    ExpectSide("bottom", chains.bottom, s, c.bottom);
    ExpectSide("left", chains.left, s, c.left);
    ExpectSide("right", chains.right, s, c.right);
}

// The walls are 200 mm thick; the sizes between wall centres are 200 mm more per room.
const Case kCases[] = {
    // 5000 and 4000 mm between centres side by side, 5000 deep.
    {"ModelRoom1", "modelroom", 1, {4800, 200, 3800}, {4800, 200, 3800}, {4800}, {4800}},
    {"ModelRoom2", "modelroom", 2, {3800}, {3800}, {3800}, {3800}},
    {"ModelRoom10", "modelroom", 10, {4800}, {4800}, {3800}, {3800}},
    // A living room 6000 square beside two bedrooms of 4000 x 3000, one above the other.
    {"House1", "house", 1, {5800, 200, 3800}, {5800, 200, 3800}, {5800}, {2800, 200, 2800}},
    {"House2", "house", 2, {5800}, {5800}, {4800}, {4800}},
};

INSTANTIATE_TEST_SUITE_P(SampleDesigns, SampleDrawingsTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

} // namespace
