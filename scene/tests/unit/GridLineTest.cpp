// The plan view's ground grid: where its lines stand, in which order, and how they
// look.
#include "scene/view/GridLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <osg/LineWidth>
#include <osg/Material>
#include <vector>

#include "scene/objects/AuxDrawable.h"

using namespace RENDERENGINE;

namespace {

// Segments sorted by axis, so that each axis can be compared with Expected() by value and by
// order.
struct Lines {
    std::vector<float> alongX; // y of each line parallel to X, in drawing order
    std::vector<float> alongY; // x of each line parallel to Y
    bool wellFormed = true;    // every line spans the grid at z = 0
};

// Reads the vertex array as consecutive pairs, one line per pair. The drawable has to be an
// osg::Geometry with Vec3Array vertices, because the cast results are used directly.
Lines ReadLines(const osg::Drawable* drawable)
{
    Lines lines;
    auto* geometry = dynamic_cast<const osg::Geometry*>(drawable);
    auto* points = dynamic_cast<const osg::Vec3Array*>(geometry->getVertexArray());
    // Testing i + 1 keeps an unpaired last vertex from being read past the end; the size check
    // after the loop reports it instead.
    for (std::size_t i = 0; i + 1 < points->size(); i += 2) {
        const osg::Vec3 a = (*points)[i], b = (*points)[i + 1];
        if (a.z() != 0.0f || b.z() != 0.0f)
            lines.wellFormed = false;
        // The comparison is exact and directed: a line must run from -5000 to 5000. One drawn the
        // other way, or a slanted one, clears wellFormed.
        if (a.y() == b.y() && a.x() == -5000.0f && b.x() == 5000.0f)
            lines.alongX.push_back(a.y());
        else if (a.x() == b.x() && a.y() == -5000.0f && b.y() == 5000.0f)
            lines.alongY.push_back(a.x());
        else
            lines.wellFormed = false;
    }
    if (points->size() % 2 != 0)
        lines.wellFormed = false;
    return lines;
}

// 0, -step, ... -5000, then step ... 5000, leaving out multiples of `skip` (if any).
std::vector<float> Expected(int step, int skip)
{
    std::vector<float> positions;
    // With step 50 and no skip this gives 101 positions from 0 down to -5000. The remainder of a
    // negative multiple is also 0, so skipping works on both sides of the origin.
    for (int p = 0; p >= -5000; p -= step)
        if (!skip || p % skip != 0)
            positions.push_back(float(p));
    // Starting at step rather than 0 keeps the centre line from appearing twice. Step 50 adds 100
    // positions here, 201 in all; step 5 gives 2001, less the 201 multiples of 50, so 1800.
    for (int p = step; p <= 5000; p += step)
        if (!skip || p % skip != 0)
            positions.push_back(float(p));
    return positions;
}

TEST(GridLineTest, MajorAndMinorLinesStandWhereThePlanViewExpectsThem)
{
    osg::ref_ptr<CGridLine> grid = new CGridLine;
    // Constructing a grid is enough to make it the one Instance() returns.
    EXPECT_EQ(CGridLine::Instance(), grid.get());
    // Stops the test here on a mismatch, since the cases index drawables 0 and 1.
    ASSERT_EQ(grid->getNumDrawables(), 2u);

    struct Case {
        const char* name;
        unsigned drawable;
        int step;
        int skip;
        std::size_t linesPerAxis;
        osg::Vec4 color;
        float width;
    };
    const float grey = 64 / 255.0f;
    const Case cases[] = {
        {"major every metre", 0, 50, 0, 201, osg::Vec4(grey, grey, grey, 1.0f), 1.0f},
        {"minor every 10 cm between the metres", 1, 5, 50, 1800, osg::Vec4(0, 0, 0, 1), 0.5f},
    };
    for (const Case& c : cases) {
        const osg::Drawable* drawable = grid->getDrawable(c.drawable);
        ASSERT_NE(dynamic_cast<const CAuxDrawable*>(drawable), nullptr) << c.name;
        const Lines lines = ReadLines(drawable);
        EXPECT_TRUE(lines.wellFormed) << c.name;
        EXPECT_EQ(lines.alongX.size(), c.linesPerAxis) << c.name;
        EXPECT_EQ(lines.alongX, Expected(c.step, c.skip)) << c.name;
        EXPECT_EQ(lines.alongY, Expected(c.step, c.skip)) << c.name;
        // All lines parallel to X come before those parallel to Y.
        auto* geometry = static_cast<const osg::Geometry*>(drawable);
        auto* points = static_cast<const osg::Vec3Array*>(geometry->getVertexArray());
        // Each line takes two vertices, so the last X-parallel line ends at index 2 * 201 - 1 =
        // 401 for the major grid. It should be (5000, 5000, 0) there and (5000, 4995, 0) for the
        // minor one.
        const osg::Vec3 lastAlongX = (*points)[2 * c.linesPerAxis - 1];
        EXPECT_EQ(lastAlongX, osg::Vec3(5000, Expected(c.step, c.skip).back(), 0)) << c.name;
        EXPECT_EQ(geometry->getPrimitiveSet(0)->getMode(), GLenum(GL_LINES)) << c.name;
        // The first primitive set must cover the whole vertex array, or some lines would be stored
        // but not drawn by it.
        EXPECT_EQ(geometry->getPrimitiveSet(0)->getNumIndices(), points->size()) << c.name;

        const osg::StateSet* state = drawable->getStateSet();
        auto* material =
            dynamic_cast<const osg::Material*>(state->getAttribute(osg::StateAttribute::MATERIAL));
        ASSERT_NE(material, nullptr) << c.name;
        EXPECT_EQ(material->getDiffuse(osg::Material::FRONT), c.color) << c.name;
        auto* width = dynamic_cast<const osg::LineWidth*>(
            state->getAttribute(osg::StateAttribute::LINEWIDTH));
        ASSERT_NE(width, nullptr) << c.name;
        EXPECT_EQ(width->getWidth(), c.width) << c.name;
    }
    // No minor line doubles a major one.
    for (float y : ReadLines(grid->getDrawable(1)).alongX)
        EXPECT_NE(std::fmod(y, 50.0f), 0.0f) << y;
}

} // namespace
