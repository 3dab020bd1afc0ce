// Moving furniture and lamps in the real frame's plan view as a user does: pressing on a
// piece and dragging it, with or without another piece selected before.
#include <osg/ComputeBoundsVisitor>
#include <osg/MatrixTransform>
#include <osgViewer/View>

#include "app/tests/gui/FrameTestSupport.h"
#include "hud/links/FrameCommands.h"
#include "scene/furniture/InDoorObject.h"
#include "scene/records/DesignString.h"
#include "scene/view/SceneGraph.h"
#include "scene/view/SceneRenderer.h"
#include "tools/selection/SelectObject.h"

namespace {

using namespace FrameTest;

// Render thread: the transform of the piece named `name`  in the furniture or lamp
// group.
osg::MatrixTransform* PieceNamed(const std::string& name)
{
    RENDERENGINE::CSceneGraph* graph = RENDERENGINE::CSceneGraph::Instance();
    for (osg::Group* group : {graph->furnitureGroup.get(), graph->lightGroup.get()})
        for (unsigned i = 0; i < group->getNumChildren(); ++i) {
            auto* holder = dynamic_cast<osg::MatrixTransform*>(group->getChild(i));
            auto* piece = holder && holder->getNumChildren()
                              ? dynamic_cast<RENDERENGINE::CSceneObject*>(holder->getChild(0))
                              : nullptr;
            if (piece && piece->GetName() == name)
                return holder;
        }
    return nullptr;
}

struct Placed {
    bool found = false;
    osg::Vec3 at;      // the piece's placement
    osg::Vec3 centre;  // the middle of its box
    osg::Matrixd view; // the plan camera
};

Placed PlacedNow(const std::string& name)
{
    return ReadOnRenderThread<Placed>([name] {
        Placed p;
        osg::MatrixTransform* holder = PieceNamed(name);
        if (!holder)
            return p;
        p.found = true;
        p.at = holder->getMatrix().getTrans();
        osg::ComputeBoundsVisitor bounds;
        holder->accept(bounds);
        // The visitor takes the placement in.
        p.centre = bounds.getBoundingBox().center();
        p.view = RENDERENGINE::CSceneRenderer::Instance()
                     ->GetViewLink()
                     .GetView(0)
                     ->getCamera()
                     ->getViewMatrix();
        return p;
    });
}

// Render thread answer: where a world point shows in the main view (origin bottom left).

class PlanDragGuiTest : public FrameFixture {
protected:
    // A left-button drag in window pixels (origin bottom left) in `steps` moves.
    void Drag(const osg::Vec3& from, const osg::Vec3& to, int steps = 10)
    {
        const auto at = [this](const osg::Vec3& p) {
            return QPointF(p.x(), frame->View()->height() - p.y());
        };
        QMouseEvent move(QEvent::MouseMove, at(from), at(from), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(frame->View(), &move);
        QMouseEvent press(QEvent::MouseButtonPress, at(from), at(from), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(frame->View(), &press);
        // The first step past the click's pixel takes hold of the piece where the pointer
        // then is; the piece follows the pointer from there.
        const osg::Vec3 hold = from + osg::Vec3(2, 2, 0);
        for (int i = 0; i <= steps; ++i) {
            const osg::Vec3 p = i == 0 ? hold : hold + (to - hold) * (float(i) / steps);
            QMouseEvent drag(QEvent::MouseMove, at(p), at(p), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QCoreApplication::sendEvent(frame->View(), &drag);
            // Each step reaches the tools in its own frame, as a hand's moves do.
            ASSERT_TRUE(grab->Take());
        }
        QMouseEvent release(QEvent::MouseButtonRelease, at(to), at(to), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(frame->View(), &release);
        ASSERT_TRUE(grab->Take());
    }
};

// In the plan view of sample room 1 a press on a piece and a drag move that piece where
// the pointer goes, whether nothing or another piece was selected; the view stays.
TEST_F(PlanDragGuiTest, APressOnAPieceSelectsItAndTheDragMovesIt)
{
    ASSERT_TRUE(
        LoadSampleDesign("modelroom", 1, [] { return PlacedNow(std::string("三人沙发")).found; }));
    ASSERT_TRUE(RunFrameCommandOnRenderThread("ShowPlanView"));
    ASSERT_TRUE(grab->Take());

    struct Case {
        const char* name;
        const char* piece;    // dragged
        const char* selected; // clicked before, or null
        osg::Vec3 to;         // where its middle is dragged to (world, living room)
    };
    const Case cases[] = {
        {"a sofa, nothing selected", "三人沙发", nullptr, {90, 170, 0}},
        // A lamp is known by its parameters.
        {"a floor lamp, the tea table selected",
         "1*0.92*0.78*0*0*-1*0*150*60*15*6*0*0*75",
         "茶几",
         {200, 200, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string piece = std::string(c.piece);
        if (c.selected) {
            const Placed other = PlacedNow(std::string(c.selected));
            ASSERT_TRUE(other.found);
            const osg::Vec3 p = WindowOf(other.centre);
            Click(p.x(), p.y());
            ASSERT_TRUE(grab->Take());
        }
        const Placed before = PlacedNow(piece);
        ASSERT_TRUE(before.found);
        Drag(WindowOf(before.centre), WindowOf(osg::Vec3(c.to.x(), c.to.y(), before.centre.z())));
        const Placed after = PlacedNow(piece);
        const osg::Vec3 moved = after.centre - before.centre;
        const osg::Vec3 wanted = c.to - before.centre;
        EXPECT_NEAR(moved.x(), wanted.x(), 3.0);
        EXPECT_NEAR(moved.y(), wanted.y(), 3.0);
        EXPECT_TRUE(after.view == before.view) << "the plan did not pan";
        const bool selectedIt = ReadOnRenderThread<bool>([piece] {
            const auto& selection = DWELLIX::SelectObject::Instance()->GetSelection();
            return !selection.empty() &&
                   selection.front().node.get() == PieceNamed(piece)->getChild(0);
        });
        EXPECT_TRUE(selectedIt);
    }
}

} // namespace
