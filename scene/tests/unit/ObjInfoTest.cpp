/*
 * Tests the text token of an object record and the matrix that places the object. Records built by
 * small helpers go through the writer and the reader, and the results are compared field by field
 * with the expected record, along with the diagnostics the reader left. A round trip joins both
 * directions and shows what happens to separators in a name. The matrix tests compose from
 * position, scale and two angles, then either decompose again or send a point through the matrix.
 * The token carries no id, so tests that compare whole records set it by hand.
 */
#include "scene/records/ObjInfo.h"

#include "platform/Diagnostics.h"
#include "scene/tests/unit/RecordTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using SceneTest::TokenPart;

// The whole diagnostic line expected when a part cannot be read; it is compared with the captured
// lines exactly, so the text must match the reader's.
const std::string kBadPart = "解析失败objParts";

// Leaves `id` at its default, since the token does not carry it; a test that needs one sets it
// afterwards.
ObjInfo Record(const std::string& name, int type, int kind, osg::Vec3f position,
               osg::Vec2f rotation, osg::Vec3f scale, std::vector<ObjPartInfo> parts = {})
{
    ObjInfo info;
    info.name = name;
    info.type = type;
    info.kind = kind;
    info.position = position;
    info.rotation = rotation;
    info.scale = scale;
    info.parts = std::move(parts);
    return info;
}

// Compares floats exactly. That works because the parts used here hold values that both the token
// and a float represent without loss.
void ExpectSamePart(const ObjPartInfo& actual, const ObjPartInfo& expected)
{
    EXPECT_EQ(actual.centre, expected.centre);
    EXPECT_EQ(actual.size, expected.size);
    EXPECT_EQ(actual.materialId, expected.materialId);
    EXPECT_EQ(actual.reflection, expected.reflection);
    EXPECT_EQ(actual.unitPrice, expected.unitPrice);
    EXPECT_EQ(actual.code, expected.code);
}

// Compares `id` too, so a reader that touched it would be caught although no token contains one.
void ExpectSameRecord(const ObjInfo& actual, const ObjInfo& expected)
{
    EXPECT_EQ(actual.type, expected.type);
    EXPECT_EQ(actual.id, expected.id);
    EXPECT_EQ(actual.kind, expected.kind);
    EXPECT_EQ(actual.name, expected.name);
    EXPECT_EQ(actual.position, expected.position);
    EXPECT_EQ(actual.rotation, expected.rotation);
    EXPECT_EQ(actual.scale, expected.scale);
    // Must be an ASSERT: it leaves this helper before the loop, which would otherwise index past
    // the end of a shorter expected list.
    ASSERT_EQ(actual.parts.size(), expected.parts.size());
    for (std::size_t i = 0; i < actual.parts.size(); ++i)
        ExpectSamePart(actual.parts[i], expected.parts[i]);
}

// The scale the reader fills in where the header gives none; one case also borrows it as the
// position (1, 1, 1).
const osg::Vec3f kOne(1.0f, 1.0f, 1.0f);

TEST(ObjInfoToString, WritesTheTokenByteForByte)
{
    struct Case {
        const char* name;
        ObjInfo record;
        std::string token;
    };
    // Header: name, '&', type, kind, three position values, two angles, three scales, then ';'.
    // Each part follows as nine values in the order of TokenPart's arguments, closed by its own
    // ';'. Prices lose their fraction, so 1280.75 gives 1280 and -3.5 gives -3. 0.125 and 0.375
    // are exact in binary, hence true ties: they give 0.12 and 0.38. An angle of 359.996 is
    // written as 360.00.
    const Case cases[] = {
        {"furniture with one part",
         Record("", 0, 0, {100.0f, 250.5f, 0.0f}, {90.0f, 0.0f}, kOne,
                {TokenPart({}, {}, 10245, 0, 1280.0f, 0)}),
         "&0 0 100.00 250.50 0.00 90.00 0.00 1.00 1.00 1.00;0.00 0.00 0.00 0.00 0.00 10245 0 1280 "
         "0;"},
        {"prices are cut toward zero",
         Record("x", 1, 5, {}, {}, kOne,
                {TokenPart({}, {}, 1, 2, 1280.75f, 3), TokenPart({}, {}, 4, 5, -3.5f, 16711690)}),
         "x&1 5 0.00 0.00 0.00 0.00 0.00 1.00 1.00 1.00;0.00 0.00 0.00 0.00 0.00 1 2 1280 "
         "3;0.00 0.00 0.00 0.00 0.00 4 5 -3 16711690;"},
        {"two decimals as %.2f gives them, ties to even",
         Record("沙发", 0, 0, {0.004f, 0.125f, -1.5f}, {359.996f, 0.0f}, {2.0f, 1.0f, 0.5f},
                {TokenPart({1.0f, -2.0f, 3.25f}, {10.0f, 0.375f}, -1, 0, 0.0f, 0)}),
         "沙发&0 0 0.00 0.12 -1.50 360.00 0.00 2.00 1.00 0.50;1.00 -2.00 3.25 10.00 0.38 -1 0 0 "
         "0;"},
        {"header only", Record("Q##", 2, 13, {}, {}, kOne),
         "Q##&2 13 0.00 0.00 0.00 0.00 0.00 1.00 1.00 1.00;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The writer must replace the string's old content; appending to it would fail here.
        std::string out = "left over";
        ObjInfoToString(c.record, out);
        EXPECT_EQ(out, c.token);
    }
}

TEST(ObjInfoFromString, ReadsTokens)
{
    // Every case starts from this record, so what the reader leaves alone shows.
    const ObjInfo before = [] {
        ObjInfo info = Record("old", 7, 8, {1.0f, 2.0f, 3.0f}, {4.0f, 5.0f}, {6.0f, 7.0f, 8.0f},
                              {TokenPart({}, {}, 99, 0, 0.0f, 0)});
        // No token names an id, so 42 has to survive each case.
        info.id = 42;
        return info;
    }();
    struct Case {
        const char* name;
        std::string token;
        ObjInfo expected;
        std::vector<std::string> diagnostics;
    };
    // Builds an expected record from the starting one. A case changes just the fields the reader
    // should write, and a field it does not mention is thereby expected to keep its old value.
    const auto with = [&before](auto change) {
        ObjInfo info = before;
        change(info);
        return info;
    };
    const Case cases[] = {
        {"furniture with one part",
         "&0 0 100.00 250.50 0.00 90.00 0.00 1.00 1.00 1.00;0.00 0.00 0.00 0.00 0.00 10245 0 "
         "1280 0;",
         with([](ObjInfo& i) {
             i = Record("", 0, 0, {100.0f, 250.5f, 0.0f}, {90.0f, 0.0f}, kOne,
                        {TokenPart({}, {}, 10245, 0, 1280.0f, 0)});
             // The line above replaced the whole record, id included, so the kept id is put back.
             i.id = 42;
         }),
         {}},
        {"negative price and two parts",
         "灯&1 5 0 0 0 0 0 1 1 1;1.5 2 3 4 5 6 7 -3 8;0 0 0 0 0 1 0 1280 10;",
         with([](ObjInfo& i) {
             i.name = "灯";
             i.type = 1;
             i.kind = 5;
             i.position.set(0, 0, 0);
             i.rotation.set(0, 0);
             i.scale = kOne;
             i.parts = {TokenPart({1.5f, 2, 3}, {4, 5}, 6, 7, -3.0f, 8),
                        TokenPart({}, {}, 1, 0, 1280.0f, 10)};
         }),
         {}},
        {"header without parts empties the part list",
         "n&2 12 1 1 1 0 0 1 1 1;",
         with([](ObjInfo& i) {
             i.name = "n";
             i.type = 2;
             i.kind = 12;
             i.position = kOne;
             i.rotation.set(0, 0);
             i.scale = kOne;
             // The starting record had one part. A header that can be read replaces the list even
             // when no parts follow it.
             i.parts.clear();
         }),
         {}},
        {"second part with eight values keeps the first",
         "&0 0 0 0 0 0 0 1 1 1;1 2 3 4 5 6 7 8 9;1 2 3 4 5 6 7 8;1 2 3 4 5 6 7 8 9;",
         with([](ObjInfo& i) {
             i.name = "";
             i.type = 0;
             i.kind = 0;
             i.position.set(0, 0, 0);
             i.rotation.set(0, 0);
             i.scale = kOne;
             // Reading stops at the short part: the third one is complete but is not taken either,
             // and one diagnostic is left.
             i.parts = {TokenPart({1, 2, 3}, {4, 5}, 6, 7, 8.0f, 9)};
         }),
         {kBadPart}},
        {"no '&': empty name, the whole header is numbers",
         "3 14 1 2 3 4 5 6 7 8;",
         with([](ObjInfo& i) {
             i.name = "";
             i.type = 3;
             i.kind = 14;
             // The position is not set here because the token's 1 2 3 equals that of the starting
             // record.
             i.rotation.set(4, 5);
             i.scale.set(6, 7, 8);
             i.parts.clear();
         }),
         {}},
        {"short header: placement kept, scale 1",
         "s&1 2 3 4;",
         with([](ObjInfo& i) {
             i.name = "s";
             i.type = 1;
             i.kind = 2;
             // After type 1 and kind 2, only 3 and 4 remain for the placement. An incomplete
             // placement is not taken in part: position and rotation stay as they were, while the
             // scale becomes 1.
             i.scale = kOne;
             i.parts.clear();
         }),
         {}},
        {"missing scale values are 1",
         "&0 0 1 2 3 4 5 2;",
         with([](ObjInfo& i) {
             i.name = "";
             i.type = 0;
             i.kind = 0;
             i.position.set(1, 2, 3);
             i.rotation.set(4, 5);
             // Eight numbers reach just the first scale value, 2; the other two fall back to 1,
             // not to the old 7 and 8.
             i.scale.set(2, 1, 1);
             i.parts.clear();
         }),
         {}},
        {"unreadable numbers keep type and kind",
         "z&abc;",
         with([](ObjInfo& i) {
             i.name = "z";
             // Type 7, kind 8 and the placement survive, yet the scale is reset and the parts are
             // dropped.
             i.scale = kOne;
             i.parts.clear();
         }),
         {}},
        {"no ';' leaves the record untouched", "x&1 2 3 4 5 6 7 8 9 10", before, {}},
        {"garbage after the last part",
         "&0 0 0 0 0 0 0 1 1 1;1 2 3 4 5 6 7 8 9; ",
         with([](ObjInfo& i) {
             i.name = "";
             i.type = 0;
             i.kind = 0;
             i.position.set(0, 0, 0);
             i.rotation.set(0, 0);
             i.scale = kOne;
             // The space after the last ';' counts as one more part that fails to read. A token
             // that ends right at its ';' leaves no diagnostic.
             i.parts = {TokenPart({1, 2, 3}, {4, 5}, 6, 7, 8.0f, 9)};
         }),
         {kBadPart}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjInfo info = before;
        // Has to exist before the reader runs. A new one for each case keeps the lines of earlier
        // cases out of the comparison.
        Platform::DiagCapture capture;
        ObjInfoFromString(c.token, info);
        ExpectSameRecord(info, c.expected);
        EXPECT_EQ(capture.Lines(), c.diagnostics);
    }
}

// Typed names may hold the token's separators; the record must still come back whole.
TEST(ObjInfoToken, NameWithSeparatorsRoundTripsWithAllParts)
{
    // The prices are whole numbers and the other values fit two decimals, so the token loses
    // nothing but the separators in the name.
    ObjInfo info = Record("客厅;A&B:C", 3, 14, {1.0f, 2.0f, 3.0f}, {30.0f, 0.0f}, kOne,
                          {TokenPart({1, 2, 3}, {4, 5}, 11, 1, 25.0f, 0),
                           TokenPart({}, {}, 0, 0, 0.0f, 10), TokenPart({}, {}, 7, 2, 3.0f, 2)});
    info.id = 5;
    std::string token;
    ObjInfoToString(info, token);
    // The first '&' must be the one that ends the name; had the name kept its own, the reader
    // would split there and take the rest for numbers.
    EXPECT_EQ(token.substr(0, token.find('&')), "客厅_A_B_C");
    EXPECT_EQ(token.find(':'), std::string::npos);

    ObjInfo read;
    read.id = 5;
    Platform::DiagCapture capture;
    ObjInfoFromString(token, read);
    EXPECT_TRUE(capture.Lines().empty());
    ObjInfo expected = info;
    expected.name = "客厅_A_B_C";
    ExpectSameRecord(read, expected);

    // Writing the read record again must give the same token, so cleaning an already cleaned name
    // changes nothing.
    std::string again;
    ObjInfoToString(read, again);
    EXPECT_EQ(again, token);
    // One underscore for each separator: the trailing "&:" gives two, they are not merged.
    EXPECT_EQ(MakeRecordName("门;窗&:"), "门_窗__");
}

TEST(ObjInfo, CopyFromCopiesEveryFieldAndSharesNothing)
{
    ObjInfo source =
        Record("a", 1, 4, {1, 2, 3}, {4, 5}, {6, 7, 8}, {TokenPart({}, {}, 9, 0, 0, 0)});
    source.id = 3;
    ObjInfo copy;
    // Two parts to begin with, so a copy that appended or left a surplus part behind would show in
    // the size.
    copy.parts = {TokenPart({}, {}, 1, 0, 0, 0), TokenPart({}, {}, 2, 0, 0, 0)};
    copy.CopyFrom(source);
    ExpectSameRecord(copy, source);
    copy.parts[0].materialId = 100;
    EXPECT_EQ(source.parts[0].materialId, 9);
    // Copying onto itself must not empty the list, as clearing it before reading from the source
    // would.
    copy.CopyFrom(copy);
    EXPECT_EQ(copy.parts.size(), 1u);
}

// The shorter way round between two angles in degrees, 0 to 180. For 359.75 and 0.25 the plain
// difference is 359.5, and the result is 0.5.
float AngleDistance(float a, float b)
{
    const float d = std::fmod(std::fabs(a - b), 360.0f);
    return std::min(d, 360.0f - d);
}

TEST(ObjectMatrix, DecomposeGivesBackWhatWasComposed)
{
    struct Case {
        const char* name;
        osg::Vec3f position, scale;
        osg::Vec2f rotation;
    };
    const Case cases[] = {
        {"identity", {0, 0, 0}, {1, 1, 1}, {0, 0}},
        {"turned 90 and stretched", {10, -20, 5}, {2, 1, 1}, {90, 0}},
        {"270 is not -90", {0, 0, 0}, {1, 1, 1}, {270, 0}},
        {"both angles, uneven scale", {3, 4, 5}, {1, 2, 3}, {30, 45}},
        {"large Y angle", {0, 0, 0}, {0.5f, 0.5f, 0.5f}, {0, 270}},
        {"just under a full turn", {-7, 0, 1}, {1, 1, 4}, {359.5f, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        osg::Matrixf m;
        ComposeObjectMatrix(m, c.position, c.scale, c.rotation);
        osg::Vec3f position, scale;
        osg::Vec2f rotation;
        DecomposeObjectMatrix(m, position, scale, rotation);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(position[i], c.position[i], 1e-4);
            EXPECT_NEAR(scale[i], c.scale[i], 1e-5);
        }
        // AngleDistance treats -90 and 270 as equal, so the range 0 up to but not including 360 is
        // checked on its own.
        for (int i = 0; i < 2; ++i) {
            EXPECT_GE(rotation[i], 0.0f);
            EXPECT_LT(rotation[i], 360.0f);
            EXPECT_LT(AngleDistance(rotation[i], c.rotation[i]), 1e-3f);
        }
    }
    // Checks the number itself once more, without the wrap-around that AngleDistance allows.
    osg::Matrixf m;
    osg::Vec3f position, scale;
    osg::Vec2f rotation;
    ComposeObjectMatrix(m, {}, {1, 1, 1}, {270, 0});
    DecomposeObjectMatrix(m, position, scale, rotation);
    EXPECT_NEAR(rotation[0], 270.0f, 1e-3);

    // An unturned object must not come back as -0: its token would read "-0.00".
    ComposeObjectMatrix(m, {}, {1, 1, 1}, {0, 0});
    DecomposeObjectMatrix(m, position, scale, rotation);
    // Compares sign bits because -0.0f == 0.0f is true and would hide the difference.
    EXPECT_FALSE(std::signbit(rotation[0]) || std::signbit(rotation[1]));
}

// Row vectors: turned about Y first, then about Z (both counter-clockwise seen from the
// positive axis), then scaled along the world axes, then moved.
TEST(ObjectMatrix, ComposeOrderAndSense)
{
    struct Case {
        const char* name;
        osg::Vec3f scale;
        osg::Vec2f rotation;
        osg::Vec3f modelPoint, worldPoint;
    };
    // In the third case z goes to x by the Y turn and then to y by the Z turn; in the other order
    // it would end on x. In the last case model y turns to (-1, 0, 0), and the doubled world x
    // makes that (-2, 0, 0).
    const Case cases[] = {
        {"Z turn takes x to y", {1, 1, 1}, {90, 0}, {1, 0, 0}, {0, 1, 0}},
        {"Y turn takes z to x", {1, 1, 1}, {0, 90}, {0, 0, 1}, {1, 0, 0}},
        {"Y before Z", {1, 1, 1}, {90, 90}, {0, 0, 1}, {0, 1, 0}},
        {"scale along world x stretches model y", {2, 1, 1}, {90, 0}, {0, 1, 0}, {-2, 0, 0}},
    };
    // Added unchanged to each expected point: with a scale of 2 along x the position must still
    // contribute 10, not 20.
    const osg::Vec3f position(10, 20, 30);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        osg::Matrixf m;
        ComposeObjectMatrix(m, position, c.scale, c.rotation);
        const osg::Vec3f world = c.modelPoint * m;
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(world[i], c.worldPoint[i] + position[i], 1e-5);
    }
}

TEST(ObjectMatrix, ZeroScaleDecomposesToFiniteAngles)
{
    osg::Matrixf m;
    ComposeObjectMatrix(m, {1, 2, 3}, {0, 1, 1}, {90, 0});
    osg::Vec3f position, scale;
    osg::Vec2f rotation;
    // With all three scales zero no direction is left to read an angle from, and both angles must
    // come out as exactly 0.
    DecomposeObjectMatrix(osg::Matrixf::scale(0, 0, 0), position, scale, rotation);
    EXPECT_EQ(rotation, osg::Vec2f(0, 0));
    // Here just the world x scale is zero, so the angles need only be finite numbers, while scale
    // and position must still be read correctly.
    DecomposeObjectMatrix(m, position, scale, rotation);
    EXPECT_EQ(scale[0], 0.0f);
    EXPECT_TRUE(std::isfinite(rotation[0]) && std::isfinite(rotation[1]));
    EXPECT_NEAR(position[2], 3.0f, 1e-6);
}

} // namespace
