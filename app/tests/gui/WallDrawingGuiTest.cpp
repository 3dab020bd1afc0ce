// Drawing walls in the real frame's plan view, as a user does with the pointer: what the
// wall tool shows between clicks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <osg/Viewport>
#include <osgText/Text>
#include <osgViewer/View>

#include "app/tests/gui/FrameTestSupport.h"
#include "scene/view/SceneRenderer.h"
#include "tools/framework/DesignOperationManager.h"
#include "tools/walls/DrawWall.h"
#include "scene/records/DesignString.h"
#include "scene/view/SceneGraph.h"
#include "scene/walls/Wall.h"
#include "scene/walls/WallLineRegistry.h"

namespace {

using namespace std::chrono_literals;
using namespace FrameTest;
using DWELLIX::CDrawWall;

class WallDrawingGuiTest : public FrameFixture {
protected:
    void StartWallTool()
    {
        ASSERT_TRUE(OnRenderThread([] {
            RENDERENGINE::CSceneRenderer::Instance()->SetViewMode(2, true);
            DWELLIX::DesignOperationManager::Instance()->SetCurrentOperation(CDrawWall::Instance());
        }));
        ASSERT_TRUE(grab->Take());
    }
    // A pointer move without buttons to window pixel (x, y), origin bottom left.
    void MoveTo(float x, float y)
    {
        const QPointF at(x, frame->View()->height() - y);
        QMouseEvent move(QEvent::MouseMove, at, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(frame->View(), &move);
    }
};

// One label of the wall tool as it stands on the screen.
struct ShownLabel {
    int index;
    std::string text;
    float x0, x1, y0, y1; // window pixels, origin bottom left
    bool onItsGuide;      // a guide label's anchor lies on its own guide line
};

// Render thread: the tool's labels that show a text, with their boxes projected through
// the 3D view's camera.
std::vector<ShownLabel> ShownLabels()
{
    std::vector<ShownLabel> shown;
    const CDrawWall* tool = CDrawWall::Instance();
    const osg::Matrixd toWindow = MainViewToWindow();
    for (int index : {int(CDrawWall::kLengthLabel), CDrawWall::kFirstGuideLabel + 0,
                      CDrawWall::kFirstGuideLabel + 1, CDrawWall::kFirstGuideLabel + 2,
                      CDrawWall::kFirstGuideLabel + 3}) {
        const auto* text =
            static_cast<const osgText::Text*>(tool->GetOverlay()->getDrawable(index));
        const std::string words = text->getText().createUTF8EncodedString();
        if (words.empty())
            continue;
        const osg::BoundingBox& box = text->getBoundingBox();
        ShownLabel label{index, words, 1e9f, -1e9f, 1e9f, -1e9f, true};
        for (int corner = 0; corner < 8; ++corner) {
            const osg::Vec3d at = osg::Vec3d(box.corner(corner)) * toWindow;
            label.x0 = std::min(label.x0, float(at.x()));
            label.x1 = std::max(label.x1, float(at.x()));
            label.y0 = std::min(label.y0, float(at.y()));
            label.y1 = std::max(label.y1, float(at.y()));
        }
        if (index != CDrawWall::kLengthLabel) {
            const auto* line = tool->GetOverlay()->getDrawable(index - 4)->asGeometry();
            const auto* ends = dynamic_cast<const osg::Vec3Array*>(line->getVertexArray());
            const osg::Vec3f p = text->getPosition();
            label.onItsGuide = false;
            if (ends && ends->size() == 2) {
                const osg::Vec3f a = (*ends)[0], b = (*ends)[1];
                const float along = (a - p).length() + (p - b).length() - (a - b).length();
                label.onItsGuide = std::abs(along) < 0.01f;
            }
        }
        shown.push_back(label);
    }
    return shown;
}

// Render thread: how many guide lines the tool shows.
unsigned ShownGuideLines()
{
    unsigned count = 0;
    for (int i = 0; i < 4; ++i) {
        const auto* line = CDrawWall::Instance()
                               ->GetOverlay()
                               ->getDrawable(CDrawWall::kFirstGuideLine + i)
                               ->asGeometry();
        if (line->getVertexArray() && line->getVertexArray()->getNumElements() == 2)
            ++count;
    }
    return count;
}

// While a wall is drawn inside a room, its length label and the distance labels of the
// guides to the surrounding walls stand apart on the screen, and each distance label
// still shows, at its own guide line, unless its line has no room beside the others.
TEST_F(WallDrawingGuiTest, TheLengthAndDistanceLabelsNeverCoverEachOther)
{
    StartWallTool();
    const float cx = grab->Width() / 2.0f, cy = grab->Height() / 2.0f;
    const float left = cx - 300, right = cx + 300, bottom = cy - 200, top = cy + 200;
    for (const auto& [x, y] : std::vector<std::pair<float, float>>{
             {left, top}, {right, top}, {right, bottom}, {left, bottom}, {left, top}})
        Click(x, y);
    Press(Qt::Key_Escape);
    StartWallTool();

    struct Case {
        const char* name;
        float startX, startY; // the first click, on a wall of the room
        float dx, dy;         // the pointer from there, in pixels
        unsigned hidden;      // guide labels with no clear place along their line
    };
    const Case cases[] = {
        {"from the left wall, right and down", left, cy, 150, -60, 0},
        {"from the left wall, right and up", left, cy, 150, 60, 0},
        {"from the left wall, straight on", left, cy, 150, 0, 0},
        {"from the bottom wall, up and right", cx - 100, bottom, 60, 150, 0},
        // The length label hangs over the guide to the right wall, which is shorter
        // than the two labels side by side.
        {"from the top wall, down and left", cx + 100, top, -70, -150, 1},
    };
    for (const Case& c : cases) {
        Click(c.startX, c.startY);
        MoveTo(c.startX + c.dx / 2, c.startY + c.dy / 2);
        MoveTo(c.startX + c.dx, c.startY + c.dy);
        ASSERT_TRUE(grab->Take());
        grab->Save(c.name);
        const std::vector<ShownLabel> labels =
            ReadOnRenderThread<std::vector<ShownLabel>>(ShownLabels);
        ASSERT_FALSE(labels.empty()) << c.name;
        EXPECT_EQ(labels.front().index, CDrawWall::kLengthLabel) << c.name;
        const unsigned lines = ReadOnRenderThread<unsigned>(ShownGuideLines);
        EXPECT_GE(lines, 3u) << c.name << ": the guides to the walls around show";
        EXPECT_EQ(labels.size() + c.hidden, 1 + lines)
            << c.name << ": the guides keep their labels";
        for (std::size_t i = 0; i < labels.size(); ++i) {
            EXPECT_TRUE(labels[i].onItsGuide) << c.name << ": " << labels[i].text;
            for (std::size_t j = i + 1; j < labels.size(); ++j) {
                const ShownLabel &a = labels[i], &b = labels[j];
                const bool meet = a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
                EXPECT_FALSE(meet)
                    << c.name << ": \"" << a.text << "\" [" << a.x0 << ", " << a.x1 << "] x ["
                    << a.y0 << ", " << a.y1 << "] and \"" << b.text << "\" [" << b.x0 << ", "
                    << b.x1 << "] x [" << b.y0 << ", " << b.y1 << "]";
            }
        }
        // Ends this wall unbuilt: the next case starts a chain of its own.
        Press(Qt::Key_Escape);
        StartWallTool();
    }
}

// Render thread: window boxes (x0, x1, y0, y1) of what the labels must leave free: the
// rooms' names of the plan and the walls (axis-aligned here, so their boxes are their
// footprints).
struct ScreenBox {
    std::string what;
    float x0, x1, y0, y1;
};
std::vector<ScreenBox> NamesAndWalls()
{
    const osg::Matrixd toWindow = MainViewToWindow();
    std::vector<ScreenBox> boxes;
    const auto add = [&](const std::string& what, const osg::BoundingBox& box) {
        ScreenBox b{what, 1e9f, -1e9f, 1e9f, -1e9f};
        for (int corner = 0; corner < 8; ++corner) {
            const osg::Vec3d at = osg::Vec3d(box.corner(corner)) * toWindow;
            b.x0 = std::min(b.x0, float(at.x()));
            b.x1 = std::max(b.x1, float(at.x()));
            b.y0 = std::min(b.y0, float(at.y()));
            b.y1 = std::max(b.y1, float(at.y()));
        }
        boxes.push_back(b);
    };
    const osg::Geode* names =
        RENDERENGINE::CSceneGraph::Instance()->planAidGroup->getChild(2)->asGeode();
    for (unsigned i = 0; names && i < names->getNumDrawables(); ++i)
        add("the room's name", names->getDrawable(i)->getBoundingBox());
    for (const RENDERENGINE::WallLineEntry& entry : RegisteredWallLines()) {
        const float half = entry.wall->GetWallWidth() / 2.0f;
        osg::BoundingBox box;
        for (const osg::Vec3f& end :
             {osg::Vec3f(entry.segment->start()), osg::Vec3f(entry.segment->end())}) {
            box.expandBy(end + osg::Vec3f(half, half, 0.0f));
            box.expandBy(end - osg::Vec3f(half, half, 0.0f));
        }
        add("a wall", box);
    }
    return boxes;
}

// Over the single room of the floor plans (300 x 250 units, its name in the middle), at
// every place of a grid the pointer hovers over and along every wall drawn from the
// west wall, the length and distance labels stand beside their lines, clear of the
// walls, of the room's name and of each other.
TEST_F(WallDrawingGuiTest, TheLabelsLeaveTheWallsAndTheRoomNameFree)
{
    ASSERT_TRUE(LoadSampleDesign("house", 2, {}));
    StartWallTool();
    ASSERT_TRUE(WaitUntil(
        [] {
            return ReadOnRenderThread<unsigned>([] {
                       return RENDERENGINE::CSceneGraph::Instance()
                           ->planAidGroup->getChild(2)
                           ->asGeode()
                           ->getNumDrawables();
                   }) > 0;
        },
        30s))
        << "the room's name in the plan";
    const auto check = [&](const std::string& where) {
        ASSERT_TRUE(grab->Take());
        const std::vector<ShownLabel> labels =
            ReadOnRenderThread<std::vector<ShownLabel>>(ShownLabels);
        const std::vector<ScreenBox> keepFree =
            ReadOnRenderThread<std::vector<ScreenBox>>(NamesAndWalls);
        for (std::size_t i = 0; i < labels.size(); ++i) {
            const ShownLabel& a = labels[i];
            for (const ScreenBox& b : keepFree)
                EXPECT_FALSE(a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1)
                    << where << ": \"" << a.text << "\" [" << a.x0 << ", " << a.x1 << "] x ["
                    << a.y0 << ", " << a.y1 << "] over " << b.what << " [" << b.x0 << ", " << b.x1
                    << "] x [" << b.y0 << ", " << b.y1 << "]";
            for (std::size_t j = i + 1; j < labels.size(); ++j) {
                const ShownLabel& b = labels[j];
                EXPECT_FALSE(a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1)
                    << where << ": \"" << a.text << "\" and \"" << b.text << "\"";
            }
        }
    };
    // Hovering: from near the walls to the middle.
    for (float x : {12.0f, 40.0f, 100.0f, 150.0f, 200.0f, 288.0f})
        for (float y : {12.0f, 60.0f, 110.0f, 125.0f, 140.0f, 238.0f}) {
            const osg::Vec3 p = WindowOf({x, y, 130.5f});
            MoveTo(p.x(), p.y());
            check("hovering at " + std::to_string(int(x)) + ", " + std::to_string(int(y)));
        }
    // Drawing from the middle of the west wall across the room's name, and up to near
    // the north wall.
    const osg::Vec3 start = WindowOf({0, 125, 130.5f});
    for (const osg::Vec3& to : {osg::Vec3(200, 125, 130.5f), osg::Vec3(150, 140, 130.5f),
                                osg::Vec3(120, 236, 130.5f), osg::Vec3(60, 20, 130.5f)}) {
        Click(start.x(), start.y());
        const osg::Vec3 p = WindowOf(to);
        MoveTo(p.x(), p.y());
        check("drawing to " + std::to_string(int(to.x())) + ", " + std::to_string(int(to.y())));
        Press(Qt::Key_Escape);
        StartWallTool();
    }
}

} // namespace
