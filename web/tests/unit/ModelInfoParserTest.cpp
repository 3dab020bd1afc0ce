/*
 * Feeds fragments of page text to CModelInfoParser in tables of input and expected result. A
 * dropped text is handled in steps: ExtractModelInfo cuts out the block between the braces, then
 * ParseModelInfo fills a record with one part and ParseModelType reads the type from that same
 * block. The block is a run of key:value pairs, and a value counts only when a comma closes it.
 * The extracting calls return false and leave their output alone when something is missing,
 * whereas ParseModelInfo leaves defaults in the part.
 */
#include "web/ModelInfoParser.h"

#include <gtest/gtest.h>

#include <climits>
#include <cfloat>
#include <string>

namespace {

TEST(ModelInfoParserTest, ExtractBetween)
{
    struct Case {
        const char* name;
        const char* source;
        const char* begin;
        const char* end;
        bool found;
        const char* out; // "old" when unchanged
    };
    // The end text is searched for behind the begin text. In "abc" with begin "ab" and end "bc"
    // only "c" is left to search, so nothing is found.
    const Case cases[] = {
        {"Plain", "x modelInfo={modelId:5,} y", "modelInfo={", "}", true, "modelId:5,"},
        {"FirstBeginFirstEndAfterIt", "a:1,a:2,", "a:", ",", true, "1"},
        {"EmptyBetween", "ab", "a", "b", true, ""},
        {"NoBegin", "modelId:5,", "modelInfo={", "}", false, "old"},
        {"NoEnd", "modelInfo={modelId:5,", "modelInfo={", "}", false, "old"},
        {"EndOnlyBeforeBegin", "} modelInfo={modelId:5,", "modelInfo={", "}", false, "old"},
        // An end that starts inside the begin text does not count.
        {"EndInsideBegin", "key:,value", "key:,", ",", false, "old"},
        {"EndOverlapsBeginEnd", "abc", "ab", "bc", false, "old"},
        {"GbkText", "名称:家装,", "名称:", ",", true, "家装"},
        {"EmptySource", "", "a", "b", false, "old"},
    };
    const CModelInfoParser parser;
    for (const Case& c : cases) {
        // Starts from "old" in each row, so a failed search that still wrote to the output would
        // show.
        std::string out = "old";
        EXPECT_EQ(parser.ExtractBetween(out, c.begin, c.end, c.source), c.found) << c.name;
        EXPECT_EQ(out, c.out) << c.name;
    }
}

TEST(ModelInfoParserTest, ExtractModelInfoAndType)
{
    const CModelInfoParser parser;
    std::string block = "old";
    EXPECT_TRUE(parser.ExtractModelInfo(block, "<a>modelInfo={modelType:4,modelId:9,}</a>"));
    EXPECT_EQ(block, "modelType:4,modelId:9,");
    // The first text lacks the opening words and the second the closing brace; the block from the
    // successful call has to survive both.
    EXPECT_FALSE(parser.ExtractModelInfo(block, "modelType:4,modelId:9,}"));
    EXPECT_FALSE(parser.ExtractModelInfo(block, "modelInfo={modelType:4,modelId:9,"));
    EXPECT_EQ(block, "modelType:4,modelId:9,");

    struct Case {
        const char* name;
        const char* block;
        bool found;
        int type;
    };
    // Key and comma alone decide whether the type is found; the number is read as far as it goes.
    // "12ab" gives 12, "lamp" gives 0 and still counts as found, and values outside int stop at
    // its limits.
    const Case cases[] = {
        {"Plain", "modelType:4,", true, 4},
        {"Negative", "modelType:-2,", true, -2},
        {"LeadingBlanks", "modelType: 3 ,", true, 3},
        {"DigitsThenText", "modelType:12ab,", true, 12},
        {"NotANumber", "modelType:lamp,", true, 0},
        {"Overflow", "modelType:99999999999999999999,", true, INT_MAX},
        {"NegativeOverflow", "modelType:-99999999999999999999,", true, INT_MIN},
        {"NoComma", "modelType:4", false, 77},
        {"Missing", "modelId:4,", false, 77},
    };
    for (const Case& c : cases) {
        // 77 tells an untouched output apart from a parsed 0.
        int type = 77;
        EXPECT_EQ(parser.ParseModelType(type, c.block), c.found) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
    }
}

TEST(ModelInfoParserTest, ParseModelInfoFillsOnePart)
{
    struct Case {
        const char* name;
        const char* block;
        // An id too large for int stops at INT_MAX, and text that is no number gives 0.
        int materialId;
        // Read as a double first and then narrowed: 1e300 fits a double and is held to FLT_MAX,
        // while 1e999 does not even fit a double and gives 0. Reading stops at the first unusable
        // character, so "7e" is 7 and a unit after the number does no harm.
        float unitPrice;
        // Holds modelGlisten cut toward zero, so 3.99 gives 3 and -2.7 gives -2. For types 3 to 5
        // the same value is text and goes to the record's name, leaving this at 0. Without a type
        // closed by its comma the value is ignored altogether.
        int reflection;
        const char* recordName;
    };
    const Case cases[] = {
        {"Furniture", "modelId:10245,productPrice:1280.5,modelType:1,modelGlisten:0.9,", 10245,
         1280.5f, 0, "old"},
        {"ReflectionCutTowardZero", "modelType:0,modelGlisten:3.99,", 0, 0, 3, "old"},
        {"NegativeReflection", "modelType:6,modelGlisten:-2.7,", 0, 0, -2, "old"},
        {"LampTypeTakesName", "modelId:7,modelType:4,modelGlisten:0.9,", 7, 0, 0, "0.9"},
        {"LowestNameType", "modelType:3,modelGlisten:灯光参数,", 0, 0, 0, "灯光参数"},
        {"HighestNameType", "modelType:5,modelGlisten:x y,", 0, 0, 0, "x y"},
        {"AboveNameTypes", "modelType:6,modelGlisten:5,", 0, 0, 5, "old"},
        {"NoTypeNoGlisten", "modelId:7,modelGlisten:5,", 7, 0, 0, "old"},
        {"TypeWithoutComma", "modelGlisten:5,modelType:4", 0, 0, 0, "old"},
        {"LastPairWithoutComma", "modelId:5,productPrice:12.5", 5, 0, 0, "old"},
        {"IdNotANumber", "modelId:abc,", 0, 0, 0, "old"},
        {"IdOverflow", "modelId:123456789012,", INT_MAX, 0, 0, "old"},
        {"PriceWithUnit", "productPrice:12.5元,", 0, 12.5f, 0, "old"},
        {"PriceExponent", "productPrice:1.5e2,", 0, 150.0f, 0, "old"},
        {"PriceBareExponent", "productPrice:7e,", 0, 7.0f, 0, "old"},
        {"PriceBeyondDouble", "productPrice:1e999,", 0, 0, 0, "old"},
        {"PriceBeyondFloat", "productPrice:1e300,", 0, FLT_MAX, 0, "old"},
        {"PriceNotANumber", "productPrice:nan,", 0, 0, 0, "old"},
        {"ReflectionBeyondInt", "modelType:1,modelGlisten:1e30,", 0, 0, INT_MAX, "old"},
        {"Empty", "", 0, 0, 0, "old"},
    };
    const CModelInfoParser parser;
    for (const Case& c : cases) {
        ObjInfo info;
        // The modelType of the block steers how modelGlisten is read but is not stored in the
        // record, so this 0 has to remain even where the block says 4.
        info.type = 0;
        info.id = 3;
        info.kind = 2;
        info.name = "old";
        info.position.set(1, 2, 3);
        // Three parts, the first with leftover values, show that parsing replaces the list with
        // one fresh part instead of adding to it or reusing an old one.
        info.parts.resize(3);
        info.parts[0].materialId = 99;
        info.parts[0].code = 5;
        parser.ParseModelInfo(info, c.block);
        // Stops the test here if the count is wrong, since parts[0] is read next.
        ASSERT_EQ(info.parts.size(), 1u) << c.name;
        const ObjPartInfo& part = info.parts[0];
        EXPECT_EQ(part.materialId, c.materialId) << c.name;
        // Exact comparison works because prices such as 1280.5 and 12.5 have an exact float form.
        EXPECT_EQ(part.unitPrice, c.unitPrice) << c.name;
        EXPECT_EQ(part.reflection, c.reflection) << c.name;
        EXPECT_EQ(part.code, 0) << c.name;
        EXPECT_EQ(part.centre, osg::Vec3f(0, 0, 0)) << c.name;
        EXPECT_EQ(part.size, osg::Vec2f(0, 0)) << c.name;
        EXPECT_EQ(info.name, c.recordName) << c.name;
        // Nothing else of the record changes.
        EXPECT_EQ(info.type, 0) << c.name;
        EXPECT_EQ(info.id, 3) << c.name;
        EXPECT_EQ(info.kind, 2) << c.name;
        EXPECT_EQ(info.position, osg::Vec3f(1, 2, 3)) << c.name;
    }
}

// A colour swatch's block may name its colour; nothing else takes a code from the page.
TEST(ModelInfoParserTest, AColourSwatchCarriesItsColour)
{
    const struct {
        const char* name;
        const char* block;
        // Expected colour, taken from textureType when modelType is 16. 16777227 is refused
        // because it lies 11 past 16777216, where the 24-bit range ends, and the small value 5 is
        // refused as well. A refused or missing value leaves 0, and the part is still created.
        int code;
    } cases[] = {
        {"a swatch with its colour", "modelId:2504,modelType:16,modelGlisten:0,textureType:15126202,", 15126202},
        {"a swatch without", "modelId:2504,modelType:16,modelGlisten:0,", 0},
        {"not a colour code", "modelType:16,modelGlisten:0,textureType:5,", 0},
        {"beyond any colour", "modelType:16,modelGlisten:0,textureType:16777227,", 0},
        {"a picture item", "modelType:15,modelGlisten:0,textureType:15126202,", 0},
        {"no comma after it", "modelType:16,modelGlisten:0,textureType:15126202", 0},
    };
    const CModelInfoParser parser;
    for (const auto& c : cases) {
        ObjInfo info;
        parser.ParseModelInfo(info, c.block);
        ASSERT_EQ(info.parts.size(), 1u) << c.name;
        EXPECT_EQ(info.parts[0].code, c.code) << c.name;
    }
}

// The catalogue drop: block first, then the record and the type.
TEST(ModelInfoParserTest, DropTextEndToEnd)
{
    // The comma before the closing brace matters: it ends the last pair, so the name is still
    // complete once the block has been cut out.
    const std::string drop = "<img src=x.png>modelInfo={modelId:2048,productPrice:99,"
                             "modelType:4,modelGlisten:吊灯,}<br>";
    const CModelInfoParser parser;
    std::string block;
    ASSERT_TRUE(parser.ExtractModelInfo(block, drop));
    ObjInfo info;
    parser.ParseModelInfo(info, block);
    // -1 is not in the text, so the 4 below must have come from the parser.
    int type = -1;
    ASSERT_TRUE(parser.ParseModelType(type, block));
    EXPECT_EQ(type, 4);
    EXPECT_EQ(info.name, "吊灯");
    ASSERT_EQ(info.parts.size(), 1u);
    EXPECT_EQ(info.parts[0].materialId, 2048);
    EXPECT_EQ(info.parts[0].unitPrice, 99.0f);
}

} // namespace
