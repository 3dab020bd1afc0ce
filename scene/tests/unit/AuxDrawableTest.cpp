/*
 * Checks CAuxDrawable through the OSG geometry it exposes: its vertex array, its first primitive
 * set and its state set. The helpers at the top read those three, and each test builds a drawable,
 * changes it through its setters and reads it back. The rule shared by the tests is that the draw
 * count follows the stored points, from construction through replacement and clearing. A drawable
 * refused at construction has no primitive set, so the first one is read only where it is known to
 * exist.
 */
#include "scene/objects/AuxDrawable.h"

#include "platform/Diagnostics.h"
#include "scene/objects/ColorPalette.h"

#include <gtest/gtest.h>

#include <osg/LineWidth>
#include <osg/Material>

#include <string>
#include <vector>

namespace {

using RENDERENGINE::CAuxDrawable;

osg::ref_ptr<osg::Vec3Array> Points(std::initializer_list<osg::Vec3> points)
{
    return new osg::Vec3Array(points.begin(), points.end());
}

std::size_t VertexCount(const CAuxDrawable& drawable)
{
    // A missing vertex array counts as zero, so a drawable that got no array and one with an
    // emptied array look the same to the tests.
    return drawable.getVertexArray() ? drawable.getVertexArray()->getNumElements() : 0;
}

const osg::DrawArrays& Primitive0(const CAuxDrawable& drawable)
{
    // The cast is to a reference, so another kind of primitive set throws std::bad_cast instead of
    // yielding null. Index 0 must exist before this is called.
    return dynamic_cast<const osg::DrawArrays&>(*drawable.getPrimitiveSet(0));
}

void ExpectColour(const CAuxDrawable& drawable, const osg::Vec4& colour)
{
    const auto* material = dynamic_cast<const osg::Material*>(
        drawable.getStateSet()->getAttribute(osg::StateAttribute::MATERIAL));
    // A failed ASSERT leaves just this helper; the calling test carries on with its next
    // statement.
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->getColorMode(), osg::Material::AMBIENT_AND_DIFFUSE);
    for (auto face : {osg::Material::FRONT, osg::Material::BACK}) {
        EXPECT_EQ(material->getAmbient(face), colour);
        EXPECT_EQ(material->getDiffuse(face), colour);
        EXPECT_EQ(material->getEmission(face), colour);
    }
}

TEST(CAuxDrawable, LinesWithoutPointsDrawNothingUntilGivenPoints)
{
    osg::ref_ptr<CAuxDrawable> lines = new CAuxDrawable(GL_LINES);
    EXPECT_EQ(VertexCount(*lines), 0u);
    ASSERT_EQ(lines->getNumPrimitiveSets(), 1u);
    EXPECT_EQ(Primitive0(*lines).getCount(), 0);
    EXPECT_EQ(lines->getDataVariance(), osg::Object::DYNAMIC);

    osg::ref_ptr<osg::Vec3Array> points = Points({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    lines->SetVertices(points.get());
    (*points)[0].set(9, 9, 9); // copied, not shared
    EXPECT_EQ(VertexCount(*lines), 4u);
    EXPECT_EQ((*static_cast<const osg::Vec3Array*>(lines->getVertexArray()))[0],
              osg::Vec3(0, 0, 0));
    EXPECT_EQ(Primitive0(*lines).getMode(), static_cast<GLenum>(GL_LINES));
    EXPECT_EQ(Primitive0(*lines).getCount(), 4);

    // The draw count must follow the emptied array, or GL reads past its end.
    lines->ClearVertices();
    EXPECT_EQ(VertexCount(*lines), 0u);
    EXPECT_EQ(Primitive0(*lines).getCount(), 0);

    // Its own vertex array back in: still a copy, still all of it.
    lines->SetVertices(points.get());
    lines->SetVertices(static_cast<const osg::Vec3Array*>(lines->getVertexArray()));
    EXPECT_EQ(Primitive0(*lines).getCount(), 4);
}

TEST(CAuxDrawable, KeepsItsModeAndStartsRedAndTwoWide)
{
    osg::ref_ptr<CAuxDrawable> strip =
        new CAuxDrawable(GL_LINE_STRIP, Points({{0, 0, 0}, {1, 2, 3}, {4, 5, 6}}).get());
    EXPECT_EQ(Primitive0(*strip).getCount(), 3);
    // Going from three points to two shows that replacing the points lowers the draw count while
    // the mode given to the constructor stays.
    strip->SetVertices(Points({{0, 0, 0}, {1, 1, 1}}).get());
    EXPECT_EQ(Primitive0(*strip).getMode(), static_cast<GLenum>(GL_LINE_STRIP));
    EXPECT_EQ(Primitive0(*strip).getCount(), 2);

    const auto* normals = dynamic_cast<const osg::Vec3Array*>(strip->getNormalArray());
    ASSERT_TRUE(normals && normals->size() == 1u);
    EXPECT_EQ((*normals)[0], osg::Vec3(0, 0, 1));
    const auto* width = dynamic_cast<const osg::LineWidth*>(
        strip->getStateSet()->getAttribute(osg::StateAttribute::LINEWIDTH));
    ASSERT_NE(width, nullptr);
    EXPECT_EQ(width->getWidth(), 2.0f);
    ExpectColour(*strip, CColorPalette::GetRed());

    strip->SetColor(CColorPalette::GetCyan());
    ExpectColour(*strip, CColorPalette::GetCyan());
}

TEST(CAuxDrawable, UnsupportedModeIsReportedAndStaysEmpty)
{
    // The values lie just outside both ends of the range GL_POINTS (0) to GL_POLYGON (9).
    for (int mode : {10, -1}) {
        SCOPED_TRACE(mode);
        // The capture has to exist before the drawable, because the message is expected from the
        // constructor itself.
        Platform::DiagCapture capture;
        osg::ref_ptr<CAuxDrawable> drawable =
            new CAuxDrawable(mode, Points({{0, 0, 0}, {1, 1, 1}}).get());
        EXPECT_EQ(capture.Lines(),
                  (std::vector<std::string>{"CAuxDrawable()不支持 " + std::to_string(mode) +
                                            " 种类型的图元！"}));
        // Later calls on a refused drawable must not bring it to life: one point is offered and
        // cleared, and there is still nothing to draw.
        drawable->SetVertices(Points({{0, 0, 0}}).get());
        drawable->ClearVertices();
        EXPECT_EQ(drawable->getNumPrimitiveSets(), 0u);
        EXPECT_EQ(VertexCount(*drawable), 0u);
    }
}

} // namespace
