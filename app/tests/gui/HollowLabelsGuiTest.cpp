// 挖空's rectangle on the walls of the real frame's design view, laid by a click as a
// user does: its size and distance labels.
#include <osg/Camera>
#include <osgText/Text>
#include <osgViewer/View>

#include "app/tests/gui/FrameTestSupport.h"
#include "scene/records/DesignString.h"
#include "scene/view/SceneGraph.h"
#include "scene/view/SceneRenderer.h"
#include "tools/framework/DesignOperationManager.h"
#include "tools/surfaces/CutSurface.h"

namespace {

using namespace FrameTest;

// One shown label of the rectangle: its text and its box on the wall face, in the wall's
// own frame (x along the wall, z up).
struct FaceLabel {
    std::string text;
    float x0, x1, z0, z1;
};

std::vector<FaceLabel> ShownFaceLabels()
{
    std::vector<FaceLabel> shown;
    const osg::Geode* dimensions = DWELLIX::CCutSurface::Instance()->GetDimensionGeode();
    for (unsigned i = 4; i < dimensions->getNumDrawables(); ++i) {
        const auto* text = dynamic_cast<const osgText::Text*>(dimensions->getDrawable(i));
        const std::string words = text ? text->getText().createUTF8EncodedString() : "";
        if (words.empty())
            continue;
        const osg::BoundingBox& box = text->getBoundingBox();
        shown.push_back({words, box.xMin(), box.xMax(), box.zMin(), box.zMax()});
    }
    return shown;
}

class HollowLabelsGuiTest : public FrameFixture {};

// On the single room of the floor plans (walls 130 high, 10 thick), a click on either
// face of a wall lays the 24 x 24 rectangle; near the wall's top, its end or in its
// middle, on the face turned to the room or the one turned outside, its six labels
// never lie on top of each other.
TEST_F(HollowLabelsGuiTest, TheRectanglesLabelsStandApart)
{
    ASSERT_TRUE(LoadSampleDesign("house", 2, [] { return Walls() > 0; }));
    ASSERT_TRUE(RunFrameCommandOnRenderThread("StartHollowSurface"));
    ASSERT_TRUE(grab->Take());

    struct Case {
        const char* name;
        osg::Vec3 at; // the click, on a wall face (world)
    };
    // The design view looks at the room from the south: the south wall's outer face and
    // the north wall's face inside the room are in sight.
    const Case cases[] = {
        {"outside, the middle", {150, -5, 50}},
        {"outside, near the top", {150, -5, 100}},
        {"outside, near the west end", {8, -5, 50}},
        {"outside, near the east end and the top", {270, -5, 104}},
        {"inside, the middle", {150, 245, 50}},
        {"inside, near the top", {150, 245, 100}},
        {"inside, near the east end", {286, 245, 50}},
        {"inside, near the west end and the top", {20, 245, 104}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const osg::Vec3 p = WindowOf(c.at);
        Click(p.x(), p.y());
        ASSERT_TRUE(grab->Take());
        grab->Save((std::string("hollow-") + c.name).c_str());
        const std::vector<FaceLabel> labels =
            ReadOnRenderThread<std::vector<FaceLabel>>(ShownFaceLabels);
        ASSERT_EQ(labels.size(), 6u) << "a rectangle was laid";
        for (std::size_t i = 0; i < labels.size(); ++i)
            for (std::size_t j = i + 1; j < labels.size(); ++j) {
                const FaceLabel &a = labels[i], &b = labels[j];
                EXPECT_FALSE(a.x0 < b.x1 && b.x0 < a.x1 && a.z0 < b.z1 && b.z0 < a.z1)
                    << "\"" << a.text << "\" [" << a.x0 << ", " << a.x1 << "] x [" << a.z0 << ", "
                    << a.z1 << "] and \"" << b.text << "\" [" << b.x0 << ", " << b.x1 << "] x ["
                    << b.z0 << ", " << b.z1 << "]";
            }
    }
}

} // namespace
