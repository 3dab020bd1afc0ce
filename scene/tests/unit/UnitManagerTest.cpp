/*
 * Checks the unit conversions in both directions against fixed pairs of values, and the colour
 * palette with its registered instance. The conversions are called on the class, without a manager
 * object. A DiagCapture around each pair of calls collects the lines they write: none for a
 * convertible type, one per call for the others. The palette's colours are read before an instance
 * exists, then again while one is registered.
 */
#include "scene/objects/ColorPalette.h"
#include "scene/objects/UnitManager.h"

#include "platform/Diagnostics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case {
    const char* name;
    int unitType;
    float unitValue;  // in the unit of the type
    float sceneValue; // the same in scene units
};

// Both directions of every convertible type, with the design's own reference values.
TEST(UnitManager, ConvertsBothWaysForEveryConvertibleType)
{
    // The pairs agree on a scene unit of 20 mm: 2.6 m is 2600 / 20 = 130 and 200 mm is 10. A
    // texture pixel is 4 mm or 0.2 units, so 512 pixels make 102.4. A square metre is 50 x 50 =
    // 2500 square units.
    const Case cases[] = {
        {"scene unit type 0", 0, 37.5f, 37.5f},
        {"scene unit type 1", 1, -12.0f, -12.0f},
        {"512 texture pixels are 102.4 units", 2, 512.0f, 102.4f},
        {"initial wall height 2.6 m", 4, 2.6f, 130.0f},
        {"initial wall thickness 200 mm", 5, 200.0f, 10.0f},
        {"2500 square units are 1 m2", 6, 1.0f, 2500.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Platform::DiagCapture capture;
        EXPECT_FLOAT_EQ(CUnitManager::GetWorldValue(c.unitValue, c.unitType), c.sceneValue);
        EXPECT_FLOAT_EQ(CUnitManager::GetUnitValue(c.sceneValue, c.unitType), c.unitValue);
        EXPECT_TRUE(capture.Lines().empty());
    }
}

TEST(UnitManager, TypeNotConvertibleGivesZeroAndOneDiagnosticLine)
{
    // 3 is a gap between the convertible types 2 and 4, while 7 and -1 lie just outside both ends
    // of the range.
    for (int type : {3, 7, -1}) {
        SCOPED_TRACE(type);
        Platform::DiagCapture capture;
        EXPECT_EQ(CUnitManager::GetWorldValue(5.0f, type), 0.0f);
        EXPECT_EQ(CUnitManager::GetUnitValue(5.0f, type), 0.0f);
        const std::string t = std::to_string(type);
        // The lines come in the order of the two calls, and each names the type it could not
        // convert.
        EXPECT_EQ(capture.Lines(),
                  (std::vector<std::string>{
                      "CUnitManager::GetWorldValue()无法转换" + t + "类型的单位！",
                      "CUnitManager::GetUnitValue()无法转换" + t + "类型的单位！"}));
    }
}

// Drawables may be built before the frame made the palette: the colours do not need it.
TEST(ColorPalette, ColoursDoNotNeedTheInstanceWhichOnlyRegistersItself)
{
    // Stops the test if an instance is already there, since the checks below would then not show
    // that the colours work without one.
    ASSERT_EQ(CColorPalette::Instance(), nullptr);
    EXPECT_EQ(CColorPalette::GetOrange(), osg::Vec4(1.0f, 0.3f, 0.0f, 1.0f));
    EXPECT_EQ(CColorPalette::GetDarkGray(),
              osg::Vec4(64.0f / 255.0f, 64.0f / 255.0f, 64.0f / 255.0f, 1.0f));
    {
        CColorPalette palette;
        EXPECT_EQ(CColorPalette::Instance(), &palette);
        EXPECT_EQ(palette.GetRed(), osg::Vec4(1.0f, 0.0f, 0.0f, 1.0f));
    }
    EXPECT_EQ(CColorPalette::Instance(), nullptr);
}

} // namespace
