// The scale ruler over a plan picture: its handles snapping onto each other's x or y,
// showing and hiding, the measured length in millimetres, and the handles picked and
// dragged by the selection tool in the plan view at two zoom levels.
#include "scene/ruler/ScaleRuler.h"

#include <gtest/gtest.h>

#include <osg/Material>
#include <osg/MatrixTransform>

#include <algorithm>
#include <cmath>

#include "platform/Diagnostics.h"
#include "SelectionHarness.h"

using namespace SelectionTest;
using RENDERENGINE::CScaleRuler;
using RENDERENGINE::CScaleRulerNode;

namespace {

osg::MatrixTransform* TransformOf(CScaleRulerNode* handle)
{
    return static_cast<osg::MatrixTransform*>(handle->getParent(0));
}

osg::Vec3f At(CScaleRulerNode* handle)
{
    return osg::Vec3f(TransformOf(handle)->getMatrix().getTrans());
}

void MoveTo(CScaleRulerNode* handle, const osg::Vec3f& p)
{
    TransformOf(handle)->setMatrix(osg::Matrix::translate(osg::Vec3d(p)));
}

const osg::Vec3Array& LinePoints(const CScaleRuler& ruler)
{
    return *static_cast<const osg::Vec3Array*>(ruler.GetLine()->getVertexArray());
}

osg::Vec4 SquareColour(CScaleRulerNode* handle)
{
    const osg::StateSet* state = handle->handleQuad->getStateSet();
    const auto* material = state ? dynamic_cast<const osg::Material*>(
                                       state->getAttribute(osg::StateAttribute::MATERIAL))
                                 : nullptr;
    return material ? material->getDiffuse(osg::Material::FRONT) : osg::Vec4();
}

// The measured length in millimetres, read through the picture computation: a picture
// 1000 wide with a typed length of 1000 mm becomes 1000 x 1000 / length wide.
float MeasuredMillimetres(CScaleRuler& ruler)
{
    ruler.SetRealLength(1000.0f);
    float width = 0.0f;
    EXPECT_TRUE(ruler.ComputeScaledImageWorldWidth(1000.0f, width));
    return width > 0.0f ? 1000.0f * 1000.0f / width : 0.0f;
}

} // namespace

TEST(ScaleRulerTest, ShowingSnappingAndTheMeasuredLength)
{
    Harness h;
    CScaleRuler& ruler = *CScaleRuler::Instance();
    CScaleRulerNode* a = ruler.GetHandleA();
    CScaleRulerNode* b = ruler.GetHandleB();
    ASSERT_EQ(&ruler, &h.Graph()->scaleRuler);
    EXPECT_EQ(ruler.GetState(), 0);
    EXPECT_EQ(a->getNodeMask(), 0u) << "hidden until a picture is imported";
    EXPECT_EQ(LinePoints(ruler)[0].z(), 0.0f) << "never dragged: the line lies at z 0";
    EXPECT_EQ(a->GetKind(), 13);
    EXPECT_EQ(a->GetType(), 2);

    struct Case {
        const char* name;
        CScaleRulerNode* dragged;
        osg::Vec3f to;
        osg::Vec3f expected;
    };
    const Case cases[] = {
        {"B within 5 of A's x: a vertical ruler", b, {-21, 60, 0}, {-25, 60, 0}},
        {"B within 5 of A's y only", b, {40, -5, 0}, {40, 0, 0}},
        {"5.5 apart in x and y: no snap", b, {-19.5f, 5.5f, 0}, {-19.5f, 5.5f, 0}},
        {"A onto B's y", a, {-80, 3, 0}, {-80, 0, 0}},
    };
    for (const Case& c : cases) {
        ruler.SetState(1);
        EXPECT_EQ(At(a), osg::Vec3f(-25, 0, 0)) << c.name;
        EXPECT_EQ(At(b), osg::Vec3f(25, 0, 0)) << c.name;
        EXPECT_EQ(a->getNodeMask(), ~0u);
        ruler.SelectNode(c.dragged);
        MoveTo(c.dragged, c.to);
        ruler.AlignNodes();
        EXPECT_EQ(At(c.dragged), c.expected) << c.name;
        const osg::Vec3Array& line = LinePoints(ruler);
        EXPECT_EQ(line[0], osg::Vec3f(At(a).x(), At(a).y(), 131)) << c.name;
        EXPECT_EQ(line[1], osg::Vec3f(At(b).x(), At(b).y(), 131)) << c.name;
    }
    EXPECT_EQ(SquareColour(a), osg::Vec4(1, 0, 0, 1)) << "the dragged handle is red";
    EXPECT_EQ(SquareColour(b), osg::Vec4(0, 0, 0, 1));

    // A at (-80, 0), B at (25, 0): 105 units, 2.1 m.
    EXPECT_NEAR(MeasuredMillimetres(ruler), 2100.0f, 0.1f);
    Platform::DiagCapture diag;
    ruler.SetRealLength(0.0f);
    float width = 7.0f;
    EXPECT_FALSE(ruler.ComputeScaledImageWorldWidth(100.0f, width));
    EXPECT_EQ(width, 7.0f);
    const std::vector<std::string> lines = diag.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "CScaleRuler::ComputeScaledImageWorldWidth()输入的数值小于0！"),
              lines.end());
    ruler.SetRealLength(1000.0f);
    MoveTo(a, At(b));
    ruler.AlignNodes();
    EXPECT_FALSE(ruler.ComputeScaledImageWorldWidth(100.0f, width)) << "both ends on one point";
    EXPECT_EQ(width, 7.0f);

    // The handles keep the height they were built at; the line follows the walls.
    g_wallHeight = 200.0f;
    MoveTo(a, {-60, 20, 0});
    ruler.AlignNodes();
    EXPECT_EQ(LinePoints(ruler)[0].z(), 201.0f);
    EXPECT_EQ((*static_cast<const osg::Vec3Array*>(a->handleQuad->getVertexArray()))[0].z(),
              131.0f);

    ruler.SetState(0);
    EXPECT_EQ(a->getNodeMask(), 0u);
    EXPECT_EQ(b->getNodeMask(), 0u);
}

TEST(ScaleRulerTest, HandlesPickedAndDraggedInThePlanViewAtTwoZoomLevels)
{
    Harness h;
    CScaleRuler& ruler = *CScaleRuler::Instance();
    CScaleRulerNode* a = ruler.GetHandleA();
    CScaleRulerNode* b = ruler.GetHandleB();
    for (float unitsPerPixel : {1.0f, 0.25f}) {
        SCOPED_TRACE(unitsPerPixel);
        ruler.SetState(1);
        h.LookDown(osg::Vec3f(0, 0, 0), unitsPerPixel, 2);
        h.inView.calls.clear();
        const std::size_t undoSteps = h.UndoCount();

        h.Click({25, 0, 0});
        ASSERT_EQ(h.Selected(), std::vector<RENDERENGINE::CSceneObject*>{b});
        EXPECT_EQ(ruler.GetSelected(), b);
        EXPECT_FALSE(h.inView.Saw("bar")) << "a handle shows no operation bar";

        // B dragged off to the upper right, far from A's x and y.
        const osg::Vec3f target(31, 48, 0);
        g_designModified = false;
        h.Drag({25, 0, 0}, target);
        EXPECT_NEAR(At(b).x(), target.x(), 0.01f);
        EXPECT_NEAR(At(b).y(), target.y(), 0.01f);
        EXPECT_EQ(At(a), osg::Vec3f(-25, 0, 0));
        const osg::Vec3f d = At(b) - At(a);
        EXPECT_NEAR(MeasuredMillimetres(ruler), 20.0f * std::hypot(d.x(), d.y()), 0.5f);
        EXPECT_EQ(h.UndoCount(), undoSteps) << "a ruler drag is no design change";
        EXPECT_FALSE(g_designModified) << "nor does it mark the design";

        // Dragged back within 5 units of A's x: B snaps onto it.
        h.Drag(At(b), {-22, 80, 0});
        EXPECT_NEAR(At(b).x(), -25.0f, 1e-4f);
        EXPECT_NEAR(MeasuredMillimetres(ruler), 20.0f * (At(b).y() - At(a).y()), 0.5f);

        // The arrows nudge the handle (up: along A's x, so it stays snapped) and the line
        // follows; Delete leaves the ruler.
        const osg::Vec3f before = At(b);
        EXPECT_TRUE(h.Key(65362));
        EXPECT_NEAR((At(b) - before).length(), 0.5f, 1e-4f);
        EXPECT_EQ(LinePoints(ruler)[1], osg::Vec3f(At(b).x(), At(b).y(), 131));
        EXPECT_FALSE(h.Key(65535));
        EXPECT_EQ(b->getNumParents(), 1u);
        EXPECT_EQ(TransformOf(b)->getNumParents(), 1u);

        // A right click asks for the real length instead of the context menu.
        h.Press({200, 200, 0}, 0, E::RIGHT_MOUSE_BUTTON);
        h.Release({200, 200, 0}, 0, E::RIGHT_MOUSE_BUTTON);
        EXPECT_TRUE(h.inView.Saw("dimension box"));
        EXPECT_FALSE(h.inView.Saw("menu 0"));
        h.Select().Reset();
    }
    ruler.SetState(0);
    h.Press({200, 200, 0}, 0, E::RIGHT_MOUSE_BUTTON);
    h.Release({200, 200, 0}, 0, E::RIGHT_MOUSE_BUTTON);
    EXPECT_TRUE(h.inView.Saw("menu 0")) << "without the ruler: the context menu";
}
