/*
 * Checks a scene object's helper drawables, its naming rules and the shadow quad by reading back
 * geometry, text and state, without drawing a frame. Most tests put a box into a test object, call
 * the object's methods or a free function on it, and then inspect what the geode holds.
 * CreateAuxDrawables has to come before the outline, dimension lines and labels are of any use;
 * until then the calls on them have no effect. The shadow picture's path is shared by all objects
 * rather than stored in one, so the shadow tests set it up around their own calls.
 */
#include "scene/objects/SceneObject.h"

#include "SceneTestObjects.h"
#include "platform/AppDir.h"
#include "platform/Diagnostics.h"
#include "scene/objects/ColorPalette.h"
#include "scene/objects/ShadowSurface.h"

#include <gtest/gtest.h>

#include <osg/LineStipple>
#include <osg/Material>
#include <osg/Texture2D>

#include <string>
#include <vector>

namespace {

using RENDERENGINE::CAuxDrawable;
using RENDERENGINE::CShadowSurface;
using SceneTest::CTestObject;

// The box is the object's first and only drawable, so the helper drawables that follow begin at
// index 1.
osg::ref_ptr<CTestObject> ObjectWithBox(const osg::Vec3& min, const osg::Vec3& max, int kind = 0)
{
    osg::ref_ptr<CTestObject> object = new CTestObject(kind);
    object->addDrawable(SceneTest::BoxGeometry(min, max).get());
    return object;
}

// Matches by dynamic type, derived types included, and keeps the drawable order. The pointers are
// borrowed from the geode and stay valid while it holds those drawables.
template <typename T> std::vector<T*> DrawablesOf(osg::Geode& geode)
{
    std::vector<T*> found;
    for (unsigned int i = 0; i < geode.getNumDrawables(); ++i) {
        if (auto* d = dynamic_cast<T*>(geode.getDrawable(i)))
            found.push_back(d);
    }
    return found;
}

// A geometry with no vertex array and one with an empty array both count as 0, so the tests do not
// depend on how a drawable was emptied.
std::size_t VertexCount(const osg::Geometry* geometry)
{
    return geometry->getVertexArray() ? geometry->getVertexArray()->getNumElements() : 0;
}

// The box edges by corner number: bottom ring, top ring, uprights.
std::vector<osg::Vec3> OutlineOf(const osg::Vec3& min, const osg::Vec3& max)
{
    // Corners 0 to 3 run counter-clockwise at the lower z, seen from above, starting at minimum x
    // and y. Corners 4 to 7 repeat that ring at the upper z, so corner n + 4 stands directly over
    // corner n.
    const osg::Vec3 c[8] = {{min.x(), min.y(), min.z()}, {max.x(), min.y(), min.z()},
                            {max.x(), max.y(), min.z()}, {min.x(), max.y(), min.z()},
                            {min.x(), min.y(), max.z()}, {max.x(), min.y(), max.z()},
                            {max.x(), max.y(), max.z()}, {min.x(), max.y(), max.z()}};
    // Each pair is one edge: 12 edges give 24 points, with every corner appearing three times. The
    // order is part of the expectation, because ExpectPoints compares point by point.
    const int edges[24] = {0, 1, 1, 2, 2, 3, 3, 0, 4, 5, 5, 6, 6, 7, 7, 4, 0, 4, 1, 5, 2, 6, 3, 7};
    std::vector<osg::Vec3> points;
    for (int e : edges)
        points.push_back(c[e]);
    return points;
}

// The fatal checks leave this helper but not the test that called it. They also guard the loop,
// which would otherwise index a missing or shorter array.
void ExpectPoints(const osg::Vec3Array* actual, const std::vector<osg::Vec3>& expected)
{
    ASSERT_NE(actual, nullptr);
    ASSERT_EQ(actual->size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        // The tolerance absorbs float rounding, since adding 0.1f to a coordinate such as 10 need
        // not give exactly the float written as 10.1f.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR((*actual)[i][k], expected[i][k], 1e-5);
    }
}

TEST(CSceneObject, OutlineBoxGrowsAllButTheBottom)
{
    struct Case {
        const char* name;
        osg::Vec3 min, max;
        osg::Vec3 outlineMin, outlineMax;
    };
    // The sides move out by 0.1 while both z values move up by 0.1. For the first box, x 0 to 10
    // becomes -0.1 to 10.1, but z 0 to 6 becomes 0.1 to 6.1, so the height stays 6. In the flat
    // case both z values go from 5 to 5.1.
    const Case cases[] = {
        {"box", {0, 0, 0}, {10, 4, 6}, {-0.1f, -0.1f, 0.1f}, {10.1f, 4.1f, 6.1f}},
        {"height 0 is flat, 0.1 above its z",
         {-2, -3, 5},
         {2, 3, 5},
         {-2.1f, -3.1f, 5.1f},
         {2.1f, 3.1f, 5.1f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        osg::ref_ptr<CTestObject> object = ObjectWithBox(c.min, c.max);
        object->ComputeOutlineBox();
        ExpectPoints(object->outlineVertices.get(), OutlineOf(c.outlineMin, c.outlineMax));
    }
    osg::ref_ptr<CTestObject> empty = new CTestObject;
    empty->ComputeOutlineBox();
    // An object with nothing to measure still gets an array, just an empty one, so code that reads
    // it after ComputeOutlineBox needs no null check.
    ASSERT_NE(empty->outlineVertices, nullptr);
    EXPECT_TRUE(empty->outlineVertices->empty());
}

TEST(CSceneObject, AuxDrawablesAreCreatedOnceAndShowAndHide)
{
    osg::ref_ptr<CTestObject> object = ObjectWithBox({0, 0, 0}, {10, 4, 6});
    EXPECT_EQ(object->getDataVariance(), osg::Object::DYNAMIC);
    object->CreateAuxDrawables();
    object->CreateAuxDrawables(); // again: replaces, does not pile up
    // The sum is the box, the outline, the dimension lines and six places for labels: 9 drawables,
    // the same after the second call as after one.
    ASSERT_EQ(object->getNumDrawables(), 1u + 1u + 1u + 6u);
    EXPECT_EQ(DrawablesOf<CAuxDrawable>(*object).size(), 2u);
    // The labels are made in their places when first used.
    EXPECT_EQ(DrawablesOf<osgText::Text>(*object).size(), 0u);
    // Asking for a label is what creates it. Until then its place is held by a drawable that is
    // not a text, which is why 9 drawables were counted above but no texts.
    ASSERT_TRUE(object->labels[4].valid());
    // Label n sits at drawable index 3 + n, so label 4 is at 7 even though labels 0 to 3 have not
    // been touched yet.
    EXPECT_EQ(object->getDrawableIndex(object->labels[4].get()), 3u + 4u);
    for (const auto& label : object->labels)
        EXPECT_TRUE(label.valid());
    // The total is unchanged once all six texts exist: each text takes over its reserved place
    // instead of being appended.
    EXPECT_EQ(object->getNumDrawables(), 1u + 1u + 1u + 6u);
    EXPECT_EQ(DrawablesOf<osgText::Text>(*object).size(), 6u);
    // Measured before the labels were added, so the box is the object's own.
    ExpectPoints(object->outlineVertices.get(),
                 OutlineOf({-0.1f, -0.1f, 0.1f}, {10.1f, 4.1f, 6.1f}));

    ASSERT_TRUE(object->outline && object->containsDrawable(object->outline.get()));
    EXPECT_EQ(VertexCount(object->outline.get()), 0u);
    object->ShowOutline();
    // Showing fills in the 12 edges as 24 points, and hiding empties the geometry again while the
    // drawable stays in the geode.
    EXPECT_EQ(VertexCount(object->outline.get()), 24u);
    object->HideOutline();
    EXPECT_EQ(VertexCount(object->outline.get()), 0u);

    const osg::StateSet* dashed = object->dimensionLines->getStateSet();
    const auto* stipple = dynamic_cast<const osg::LineStipple*>(
        dashed->getAttribute(osg::StateAttribute::LINESTIPPLE));
    ASSERT_NE(stipple, nullptr);
    // Pattern 0xAAAA alternates single bits and the factor stretches each bit to two pixels,
    // giving dashes of two pixels with gaps of two.
    EXPECT_EQ(stipple->getFactor(), 2);
    EXPECT_EQ(stipple->getPattern(), 0xAAAA);
    EXPECT_EQ(dashed->getMode(GL_LINE_STIPPLE), osg::StateAttribute::ON);
    const auto* material =
        dynamic_cast<const osg::Material*>(dashed->getAttribute(osg::StateAttribute::MATERIAL));
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->getDiffuse(osg::Material::FRONT), CColorPalette::GetDarkGray());

    for (const auto& label : object->labels) {
        ASSERT_TRUE(label && object->containsDrawable(label.get()));
        EXPECT_EQ(label->getCharacterHeight(), 6.0f);
        EXPECT_EQ(label->getCharacterAspectRatio(), 1.0f);
        EXPECT_EQ(label->getColor(), CColorPalette::GetRed());
        EXPECT_TRUE(label->getText().empty());
        EXPECT_EQ(label->getDataVariance(), osg::Object::DYNAMIC);
    }
}

TEST(CSceneObject, ClearLabelsEmptiesTextsAndLines)
{
    osg::ref_ptr<CTestObject> object = ObjectWithBox({0, 0, 0}, {1, 1, 1});
    object->CreateAuxDrawables();
    // Two points at the origin are enough here, as the test needs only a non-empty line to clear.
    object->dimensionLines->SetVertices(osg::ref_ptr<osg::Vec3Array>(new osg::Vec3Array(2)).get());
    object->labels[3]->setText("300mm");
    object->labels[3]->setPosition(osg::Vec3(5, 6, 7));
    object->ClearLabels();
    EXPECT_EQ(VertexCount(object->dimensionLines.get()), 0u);
    EXPECT_TRUE(object->labels[3]->getText().empty());
    // The position goes back to the origin together with the text, so a label used again does not
    // start from its old place.
    EXPECT_EQ(object->labels[3]->getPosition(), osg::Vec3(0, 0, 0));
}

// A furniture object waiting for its model has no auxiliary drawables yet.
// Empty outlines, dimension lines and labels leave the frame (node mask 0) and come back
// with their content.
TEST(CSceneObject, AuxDrawablesAreLeftOutOfTheFrameWhileEmpty)
{
    osg::ref_ptr<CTestObject> object = ObjectWithBox({0, 0, 0}, {1, 2, 3});
    object->CreateAuxDrawables();
    // Builds one character per helper: outline, dimension lines, then labels 0 to 5, with '-' for
    // a zero mask. In "od--l---" the letter at index 4 is therefore label 2.
    const auto shown = [&] {
        std::string masks;
        masks += object->outline->getNodeMask() ? 'o' : '-';
        masks += object->dimensionLines->getNodeMask() ? 'd' : '-';
        for (const auto& label : object->labels)
            masks += label->getNodeMask() ? 'l' : '-';
        return masks;
    };
    EXPECT_EQ(shown(), "--------");
    object->ShowOutline();
    osg::ref_ptr<osg::Vec3Array> line = new osg::Vec3Array;
    line->push_back({0, 0, 0});
    line->push_back({1, 0, 0});
    object->dimensionLines->SetVertices(line.get());
    // Setting the text is enough to bring the label back; no separate call to show it is made.
    object->labels[2]->setText("1.00 M");
    EXPECT_EQ(shown(), "od--l---");
    object->HideOutline();
    object->ClearLabels();
    EXPECT_EQ(shown(), "--------");
    // Other users of the drawable keep the mask they set.
    osg::ref_ptr<CAuxDrawable> rubberBand = new CAuxDrawable(GL_LINES);
    // This drawable is empty as well, yet it keeps OSG's default mask of all bits. Hiding while
    // empty is thus something the object's own helpers get, not a trait of every CAuxDrawable.
    EXPECT_EQ(rubberBand->getNodeMask(), ~0u);
}

// The calls must tolerate missing helpers and must not create them on demand: the box stays the
// single drawable.
TEST(CSceneObject, OutlineAndLabelCallsWithoutAuxDrawablesDoNothing)
{
    osg::ref_ptr<CTestObject> object = ObjectWithBox({0, 0, 0}, {1, 1, 1});
    object->ShowOutline();
    object->HideOutline();
    object->ClearLabels();
    EXPECT_EQ(object->getNumDrawables(), 1u);
    EXPECT_EQ(object->outline, nullptr);
}

// The three separators ':', ';' and '&' each turn into one '_', so the first name ends in "_1__".
// Blanks, dots, '#', ',' and multi-byte characters pass unchanged, as the second name shows.
TEST(CSceneObject, NameStringCannotCarryTokenSeparators)
{
    osg::ref_ptr<CTestObject> object = new CTestObject;
    object->SetNameString("主卧:1;&");
    EXPECT_EQ(object->GetName(), "主卧_1__");
    object->SetNameString("Q##0.00 0.00 0.00 300.00 10.00 0 0 0 0,");
    EXPECT_EQ(object->GetName(), "Q##0.00 0.00 0.00 300.00 10.00 0 0 0 0,");
}

TEST(SceneObjectNames, ItemTypesAndKindCodes)
{
    struct Case {
        int code;
        const char* item;
        const char* kind;
    };
    // The two functions share their answers in the rows up to code 11 and part from 12 on, so they
    // cannot stand in for each other. Codes 15 and 16 have an item name but no kind, while 17 and
    // -1 are invalid in both.
    const Case cases[] = {
        {0, "地上物体", "地上物体"},  {6, "楼梯", "楼梯"},          {10, "L型阳台", "L型阳台"},
        {11, "地台", "地台"},         {12, "石膏线", "承重墙"},     {13, "腰线", "非承重墙"},
        {14, "踢脚线", "地面"},       {15, "贴图", "无效类型"},     {16, "颜色", "无效类型"},
        {17, "无效类型", "无效类型"}, {-1, "无效类型", "无效类型"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(RENDERENGINE::GetItemTypeName(c.code), c.item);
        EXPECT_EQ(RENDERENGINE::GetSceneObjectTypeName(c.code), c.kind);
    }
}

TEST(SceneObjectNames, PrintPointWritesOneLine)
{
    Platform::DiagCapture capture;
    RENDERENGINE::PrintPoint(osg::Vec3f(1.0f, 2.5f, -3.0f));
    // Whole numbers are printed without decimals, so 1.0f appears as "1" and 2.5f as "2.5".
    EXPECT_EQ(capture.Lines(), std::vector<std::string>{"***Point : ( 1, 2.5, -3 )"});
}

TEST(AddShadowQuad, TexturedBlendedQuadJustAboveTheBottom)
{
    // The picture has to exist before AddShadowQuad runs and stay in scope during the test,
    // because without a readable picture no quad is made.
    SceneTest::ScopedShadowPicture picture;
    osg::ref_ptr<CTestObject> object = ObjectWithBox({-1, -2, 3}, {4, 5, 9});
    RENDERENGINE::AddShadowQuad(object.get());
    const std::vector<CShadowSurface*> shadows = DrawablesOf<CShadowSurface>(*object);
    ASSERT_EQ(shadows.size(), 1u);
    const CShadowSurface* quad = shadows[0];

    // The quad covers the box's footprint at 0.2 above its bottom: 3 becomes 3.2. The corners run
    // counter-clockwise seen from above, which agrees with the upward normal checked next.
    ExpectPoints(dynamic_cast<const osg::Vec3Array*>(quad->getVertexArray()),
                 {{-1, -2, 3.2f}, {4, -2, 3.2f}, {4, 5, 3.2f}, {-1, 5, 3.2f}});
    const auto* normals = dynamic_cast<const osg::Vec3Array*>(quad->getNormalArray());
    ASSERT_TRUE(normals && normals->size() == 1u);
    EXPECT_EQ((*normals)[0], osg::Vec3(0, 0, 1));
    ASSERT_EQ(quad->getNumPrimitiveSets(), 1u);
    EXPECT_EQ(quad->getPrimitiveSet(0)->getMode(), static_cast<GLenum>(GL_QUADS));
    EXPECT_EQ(quad->getPrimitiveSet(0)->getNumIndices(), 4u);
    const auto* texCoords = dynamic_cast<const osg::Vec2Array*>(quad->getTexCoordArray(0));
    ASSERT_TRUE(texCoords && texCoords->size() == 4u);
    // Texture corners follow the same order as the vertices, so the picture covers the quad
    // exactly once and is not mirrored.
    const osg::Vec2 corners[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ((*texCoords)[i], corners[i]);

    const osg::StateSet* state = quad->getStateSet();
    const auto* texture = dynamic_cast<const osg::Texture2D*>(
        state->getTextureAttribute(0, osg::StateAttribute::TEXTURE));
    ASSERT_TRUE(texture && texture->getImage());
    EXPECT_EQ(texture->getImage()->s(), 4);
    // Clamping keeps filtering at the border from blending in texels of the opposite edge, which
    // could show as a line around the shadow.
    EXPECT_EQ(texture->getWrap(osg::Texture::WRAP_S), osg::Texture::CLAMP_TO_EDGE);
    EXPECT_EQ(texture->getWrap(osg::Texture::WRAP_T), osg::Texture::CLAMP_TO_EDGE);
    EXPECT_EQ(state->getTextureMode(0, GL_TEXTURE_2D),
              osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE);
    EXPECT_EQ(state->getMode(GL_BLEND), osg::StateAttribute::ON);
    // The transparent bin is drawn after the opaque one, so the floor is already in the frame
    // buffer when the shadow blends over it.
    EXPECT_EQ(state->getRenderingHint(), osg::StateSet::TRANSPARENT_BIN);
}

TEST(AddShadowQuad, NoPictureOrNoExtentGivesNoQuad)
{
    // The temporary picture ends with this statement, so what remains is a path in a folder whose
    // owner is already gone.
    const std::string missing = SceneTest::ScopedShadowPicture().Folder() + "/shadow.tga";
    RENDERENGINE::SetShadowImageFile(missing);
    osg::ref_ptr<CTestObject> object = ObjectWithBox({0, 0, 0}, {1, 1, 1});
    RENDERENGINE::AddShadowQuad(object.get());
    EXPECT_EQ(object->getNumDrawables(), 1u);
    RENDERENGINE::SetShadowImageFile("");
    // The path is joined without a slash in between, so AppDir() has to end in one.
    EXPECT_EQ(RENDERENGINE::GetShadowImageFile(), Platform::AppDir() + "Data/shadow.tga");

    // A picture is available this time, so the object's missing extent is the one reason left for
    // not adding a quad.
    SceneTest::ScopedShadowPicture picture;
    osg::ref_ptr<CTestObject> empty = new CTestObject;
    RENDERENGINE::AddShadowQuad(empty.get());
    EXPECT_EQ(empty->getNumDrawables(), 0u);
}

} // namespace
