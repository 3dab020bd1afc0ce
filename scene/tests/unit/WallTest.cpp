// Walls: building from two points and from records, face kinds and record parts, looks,
// prices, labels, joints, cuts, openings and the wall name string.
#include "scene/walls/Wall.h"

#include <gtest/gtest.h>

#include <osg/Material>

#include "platform/Diagnostics.h"
#include "scene/walls/WallLineRegistry.h"
#include "WallTestSupport.h"
#include "scene/tests/unit/RecordTestSupport.h"

using namespace RENDERENGINE;
using WallTest::FacesOfKind;
using WallTest::PlaceWall;

namespace {

// The name, an empty cut list between the two # signs, then one entry per face, each closed by a
// comma: the 300 x 10 top and the two 10 x 130 ends. An entry has five decimal numbers, of which
// the last two are the size, then four integers, of which the last two are the unit price and the
// look code.
const char* const kFreshName = "Q##0.00 0.00 0.00 300.00 10.00 0 0 0 0,"
                               "0.00 0.00 0.00 10.00 130.00 0 0 0 0,"
                               "0.00 0.00 0.00 10.00 130.00 0 0 0 0,";

osg::Vec4 Diffuse(const CSurface* face)
{
    return face->GetMaterial()->getDiffuse(osg::Material::FRONT);
}

void Extents(const CWallSurface* face, osg::Vec3f& min, osg::Vec3f& max)
{
    face->GetExtents(min, max);
}

using SceneTest::Part;

// A wall record with a door: the negative side whole, the positive side in three pieces
// around an opening from x -20 to 20, z -65 to 35.
ObjInfo DoorWallRecord(const std::string& name)
{
    ObjInfo info;
    info.type = 2;
    info.kind = 12;
    info.name = name;
    // Part takes centre, size, material id, code and unit price. A code that carries a colour is
    // the packed colour plus 10, and material -1 marks the opening. Along x the positive side adds
    // up to 130 + 40 + 130 = 300; over the 100 high opening a piece of 30 completes the height of
    // 130.
    info.parts = {
        Part({0, -5, 0}, {300, 130}, 0, 10 + 0x00FF00),
        Part({-85, 5, 0}, {130, 130}, 0, 10 + 0x0000FF, 12.5f),
        Part({0, 5, -15}, {40, 100}, -1),
        Part({0, 5, 50}, {40, 30}),
        Part({85, 5, 0}, {130, 130}),
    };
    return info;
}

// Members are destroyed in reverse order, so the group lets go of its walls while the recorder of
// downloads still exists.
class WallFixture : public ::testing::Test {
protected:
    WallTest::RecordingDownloads downloads;
    osg::ref_ptr<osg::Group> group = new osg::Group;
};

} // namespace

TEST_F(WallFixture, TwoPointsGiveTwoWholeSidesATopAndTwoEnds)
{
    osg::ref_ptr<CWall> wall = PlaceWall(group.get(), {0, 0, 0}, {300, 0, 0});
    std::vector<CWallSurface*> sides = FacesOfKind(*wall, 0);
    ASSERT_EQ(sides.size(), 2u);
    // Faces are kept in the wall's own coordinates, centred on its middle, so the centre is at x 0
    // although the wall runs from 0 to 300 in the world. The positive side comes first.
    EXPECT_EQ(sides[0]->storedCentre, osg::Vec3f(0, 5, 0));
    EXPECT_EQ(sides[1]->storedCentre, osg::Vec3f(0, -5, 0));
    osg::Vec3f min, max;
    Extents(sides[0], min, max);
    EXPECT_EQ(min, osg::Vec3f(-150, 5, -65));
    EXPECT_EQ(max, osg::Vec3f(150, 5, 65));
    Extents(wall->topSurface.get(), min, max);
    EXPECT_EQ(min, osg::Vec3f(-150, -5, 65));
    EXPECT_EQ(max, osg::Vec3f(150, 5, 65));
    Extents(wall->startSurface.get(), min, max);
    EXPECT_EQ(min.x(), -150.0f);
    EXPECT_EQ(max.x(), -150.0f);
    Extents(wall->finishSurface.get(), min, max);
    EXPECT_EQ(min.x(), 150.0f);
    // Two sides, the top and two ends.
    EXPECT_EQ(wall->faceMap.size(), 5u);
    EXPECT_EQ(wall->GetTotalPrice(), 0.0f);
    // Wiped so that the 10 checked below must be measured again from the sides at y 5 and y -5.
    wall->thickness = 0.0f;
    wall->UpdateWallWidth();
    EXPECT_FLOAT_EQ(wall->GetWallWidth(), 10.0f);

    ObjInfo info;
    ASSERT_TRUE(wall->GetObjInfo(info));
    EXPECT_EQ(info.type, 2);
    EXPECT_EQ(info.id, 0);
    EXPECT_EQ(info.kind, 13);
    // Only the two sides become record parts; the looks of the top and the ends travel in the name
    // string.
    EXPECT_EQ(info.parts.size(), 2u);
    EXPECT_EQ(info.parts[0].size, osg::Vec2f(300, 130));
    // The record is placed at the wall's middle: halfway along its 300 units, and at half of its
    // height of 130.
    EXPECT_NEAR(info.position.x(), 150.0f, 1e-4f);
    EXPECT_NEAR(info.position.z(), 65.0f, 1e-4f);
}

TEST_F(WallFixture, AFreshNamedWallWritesItsExactNameString)
{
    osg::ref_ptr<CWall> wall = PlaceWall(group.get(), {0, 0, 0}, {300, 0, 0});
    // Only the plain name is given here; GetObjInfo adds the cut list and the entries for the
    // faces that are not record parts.
    wall->SetNameString("Q");
    ObjInfo info;
    ASSERT_TRUE(wall->GetObjInfo(info));
    EXPECT_EQ(info.name, kFreshName);
}

TEST_F(WallFixture, AnOpeningIsOneRecordPartWithFourUnlistedBorders)
{
    osg::ref_ptr<CWall> wall = PlaceWall(group.get(), {-150, 0, 0}, {150, 0, 0});
    // Counted before the opening is made: the opening and its four borders must add five drawables
    // and five map entries.
    const unsigned int drawables = wall->getNumDrawables();
    const std::size_t entries = wall->faceMap.size();
    ObjPartInfo hole = Part({0, 5, 0}, {40, 100}, -1);
    CWallSurface* opening = wall->CreateWallSurface(hole.centre, hole.size, &hole);
    EXPECT_EQ(wall->getNumDrawables(), drawables + 5);
    EXPECT_EQ(wall->faceMap.size(), entries + 5);
    EXPECT_EQ(opening->kind, 2);
    ASSERT_EQ(opening->borders.size(), 4u);
    EXPECT_EQ(wall->GetSurfacePart(opening)->materialId, -1);

    ObjInfo info;
    ASSERT_TRUE(wall->GetObjInfo(info));
    // The two sides and the opening; the borders must not show up as parts of their own.
    ASSERT_EQ(info.parts.size(), 3u);
    EXPECT_EQ(info.parts[2].materialId, -1);
    EXPECT_EQ(info.parts[2].size, osg::Vec2f(40, 100));

    // The border at the smaller x starts in the middle plane: the width walk skips it
    // with a line and still measures the two sides.
    wall->faceMap.Clear();
    wall->RegisterSurface(FacesOfKind(*wall, 0)[0]);
    for (const auto& border : opening->borders)
        wall->RegisterSurface(border.get());
    wall->RegisterSurface(FacesOfKind(*wall, 0)[1]);
    Platform::DiagCapture capture;
    wall->UpdateWallWidth();
    EXPECT_EQ(capture.Lines(),
              std::vector<std::string>{"CWall::UpdateWallWidth() 出现异常的墙面 Y 值！"});
    EXPECT_FLOAT_EQ(wall->GetWallWidth(), 10.0f);
}

TEST_F(WallFixture, RecordsRebuildFacesLooksAndNameStringByteForByte)
{
    // Two cuts, then seven entries: the top, the two ends and the four borders of the opening. The
    // last field of the top is 255, which is colour 245 plus 10. The first border has 16711690,
    // which is 0xFF0000 plus 10, and so turns blue.
    const std::string name = "南墙#75.500000@-20.250000@#"
                             "0.00 0.00 0.00 300.00 10.00 0 0 0 255,"
                             "0.00 0.00 0.00 10.00 130.00 0 0 0 0,"
                             "0.00 0.00 0.00 10.00 130.00 0 0 0 0,"
                             "0.00 0.00 0.00 5.00 0.00 0 0 0 16711690,"
                             "0.00 0.00 0.00 5.00 0.00 0 0 0 0,"
                             "0.00 0.00 0.00 5.00 100.00 0 0 0 0,"
                             "0.00 0.00 0.00 5.00 100.00 0 0 0 0,";
    ObjInfo record = DoorWallRecord(name);
    osg::ref_ptr<CWall> wall = new CWall(&record);
    // A wall made from a record has no parent yet. It needs a transform inside a group before
    // GetObjInfo will give out a record.
    osg::ref_ptr<osg::MatrixTransform> transform = new osg::MatrixTransform;
    transform->addChild(wall.get());
    group->addChild(transform.get());

    EXPECT_EQ(wall->GetName(), "南墙");
    EXPECT_EQ(wall->GetKind(), 12);
    // The cuts are kept in the order of the text, not sorted, which the byte for byte comparison
    // of the name below depends on.
    EXPECT_EQ(wall->cutList, (std::vector<float>{75.5f, -20.25f}));
    // The whole negative side and the three solid pieces of the positive side; the opening is of
    // kind 2 and counted apart.
    EXPECT_EQ(FacesOfKind(*wall, 0).size(), 4u);
    ASSERT_EQ(FacesOfKind(*wall, 2).size(), 1u);
    CWallSurface* opening = FacesOfKind(*wall, 2)[0];
    EXPECT_EQ(Diffuse(opening->borders[0].get()), osg::Vec4(0, 0, 1, 1)); // 0xFF0000
    EXPECT_EQ(Diffuse(wall->topSurface.get()), IntToColor(245));
    // Faces come back in record order, so index 1 is the second part, coloured 0x0000FF, which is
    // red.
    EXPECT_EQ(Diffuse(FacesOfKind(*wall, 0)[1]), osg::Vec4(1, 0, 0, 1));
    EXPECT_FLOAT_EQ(wall->GetWallWidth(), 10.0f);

    ObjInfo out;
    ASSERT_TRUE(wall->GetObjInfo(out));
    EXPECT_EQ(out.name, name);
    ASSERT_EQ(out.parts.size(), record.parts.size());
    for (std::size_t i = 0; i < out.parts.size(); ++i) {
        EXPECT_EQ(out.parts[i].centre, record.parts[i].centre) << i;
        EXPECT_EQ(out.parts[i].size, record.parts[i].size) << i;
        EXPECT_EQ(out.parts[i].materialId, record.parts[i].materialId) << i;
        EXPECT_EQ(out.parts[i].code, record.parts[i].code) << i;
    }
    // Whole-record price: 12.5 per m2 on the 130 x 130 piece only.
    EXPECT_NEAR(wall->GetTotalPrice(), 12.5f * 130 * 130 * 0.0004f, 1e-3f);

    std::vector<osg::Vec3f> cuts;
    wall->GetLocalCutPoints(cuts);
    // Unlike the stored list, the points come out sorted by x, with y and z at 0.
    EXPECT_EQ(cuts, (std::vector<osg::Vec3f>{{-20.25f, 0, 0}, {75.5f, 0, 0}}));
}

TEST_F(WallFixture, TwoOpeningsWriteElevenEntriesAndEachBorderKeepsItsColour)
{
    ObjInfo record = DoorWallRecord("W##");
    // A second opening, this one on the negative side, so the entries have to keep the borders of
    // two openings apart.
    record.parts.push_back(Part({0, -5, -15}, {40, 100}, -1));
    osg::ref_ptr<CWall> wall = new CWall(&record);
    osg::ref_ptr<osg::MatrixTransform> transform = new osg::MatrixTransform;
    transform->addChild(wall.get());
    group->addChild(transform.get());
    std::vector<CWallSurface*> openings = FacesOfKind(*wall, 2);
    ASSERT_EQ(openings.size(), 2u);
    // Each of the eight borders gets its own colour from 1 to 8, so a mix-up in the order of
    // writing or reading shows in the copy.
    int colour = 1;
    for (CWallSurface* opening : openings)
        for (const auto& border : opening->borders) {
            ObjPartInfo look = Part({}, {}, 0, 10 + colour++);
            // The price field in the name string is an integer: 85.9 is written as 85 and comes
            // back as 85.0.
            look.unitPrice = 85.9f;
            wall->ModifySurface(border.get(), &look);
        }

    ObjInfo out;
    ASSERT_TRUE(wall->GetObjInfo(out));
    // The entries start after the last # sign, so the name and the cut list do not disturb the
    // count of commas.
    const std::string entries = out.name.substr(out.name.rfind('#') + 1);
    // Three entries for the top and the ends plus four borders for each of the two openings.
    EXPECT_EQ(std::count(entries.begin(), entries.end(), ','), 11);
    EXPECT_NE(entries.find(" 0 0 85 11,"), std::string::npos); // price truncated

    // The copy is built from the written record alone and needs no parent for these checks.
    osg::ref_ptr<CWall> copy = new CWall(&out);
    std::vector<CWallSurface*> copied = FacesOfKind(*copy, 2);
    ASSERT_EQ(copied.size(), 2u);
    colour = 1;
    for (CWallSurface* opening : copied)
        for (const auto& border : opening->borders) {
            EXPECT_EQ(Diffuse(border.get()), IntToColor(colour)) << colour;
            EXPECT_EQ(copy->GetSurfacePart(border.get())->unitPrice, 85.0f);
            ++colour;
        }
}

TEST_F(WallFixture, MalformedNameStringsAreRefusedOrReadAsFarAsTheyGo)
{
    osg::ref_ptr<CWall> wall = PlaceWall(group.get(), {-150, 0, 0}, {150, 0, 0});
    wall->SetNameString("老");
    // Set beforehand to show that a refused string leaves the existing cut list as it was.
    wall->cutList = {3.0f};

    {
        Platform::DiagCapture capture;
        std::string plain;
        // Without a # sign the string cannot be split, so the parser returns false and writes one
        // line.
        EXPECT_FALSE(wall->ParseNameString("没有分隔符", plain));
        EXPECT_EQ(capture.Lines(),
                  std::vector<std::string>{"CWall::ParseNameString()发现异常墙体名称！"});
        EXPECT_EQ(wall->cutList, std::vector<float>{3.0f});
    }
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"name only, nothing after the second #", "名##", {}},
        {"an entry with eight fields",
         "名##0.00 0.00 0.00 300.00 10.00 0 0 255,0 0 0 0 0 0 0 0 0,0 0 0 0 0 0 0 0 0,",
         {"解析失败objParts"}},
        {"one entry missing", "名##0 0 0 0 0 0 0 0 0,0 0 0 0 0 0 0 0 0,", {"解析失败objParts"}},
    };
    // Building goes on after a bad entry: the name is still taken over and the top stays white. In
    // the second case the first entry has only eight fields, so its 255 must not be used as a
    // colour. Entries that are left out altogether are accepted without a line.
    for (const Case& c : cases) {
        ObjInfo record = DoorWallRecord(c.text);
        Platform::DiagCapture capture;
        osg::ref_ptr<CWall> built = new CWall(&record);
        EXPECT_EQ(capture.Lines(), c.lines) << c.name;
        EXPECT_EQ(built->GetName(), "名") << c.name;
        EXPECT_EQ(Diffuse(built->topSurface.get()), osg::Vec4(1, 1, 1, 1)) << c.name;
    }

    // Over-long names and cut tokens are cut at the reader's 255 bytes, never inside a
    // two-byte character.
    std::string longName;
    // Each character takes two bytes, so the name is 400 bytes long. A plain cut at 255 would
    // split the 128th character; 127 whole ones make the 254 bytes expected below.
    for (int i = 0; i < 200; ++i)
        longName += "墙";
    std::string plain;
    ASSERT_TRUE(wall->ParseNameString(longName + "#" + std::string(400, '1') + "@#", plain));
    EXPECT_EQ(plain.size(), 254u);
    EXPECT_EQ(plain, longName.substr(0, 254));
    ASSERT_EQ(wall->cutList.size(), 1u);
    // A number of some 255 digits is far beyond the range of a float, so the check asks only for a
    // very large value.
    EXPECT_GT(wall->cutList[0], 1e30f);
}

TEST_F(WallFixture, CutsCloserThanOneUnitAreRefused)
{
    osg::ref_ptr<CWall> wall = PlaceWall(group.get(), {0, 0, 0}, {300, 0, 0});
    // World x = local x + 150 for this wall.
    wall->PushBackLocalCutPointXFromWorldCutPoint({190, 0, 65});
    // 190.5 is local 40.5, half a unit from the cut at 40, and is dropped. 191.5 is local 41.5,
    // which is 1.5 away, and is kept.
    wall->PushBackLocalCutPointXFromWorldCutPoint({190.5f, 0, 65});
    wall->PushBackLocalCutPointXFromWorldCutPoint({191.5f, 0, 65});
    ASSERT_EQ(wall->cutList.size(), 2u);
    EXPECT_NEAR(wall->cutList[0], 40.0f, 1e-4f);
    EXPECT_NEAR(wall->cutList[1], 41.5f, 1e-4f);
    std::string cuts;
    wall->cutList = {75.5f, -20.25f};
    wall->GetCutString(cuts);
    // Each cut is written with six decimals and closed by an @ sign, in list order.
    EXPECT_EQ(cuts, "75.500000@-20.250000@");

    // This wall hangs under no transform, so a world point cannot be turned into its local x; the
    // call writes a line.
    osg::ref_ptr<CWall> loose = new CWall;
    Platform::DiagCapture capture;
    loose->PushBackLocalCutPointXFromWorldCutPoint({1, 2, 3});
    EXPECT_EQ(capture.Lines(), std::vector<std::string>{
                                   "CWall::PushBackLocalCutPointXFromWorldCutPoint()出现异常！"});
}

TEST_F(WallFixture, LengthenedSidesMitreTheEndAndRecoverBack)
{
    osg::ref_ptr<CWall> wall = PlaceWall(group.get(), {-150, 0, 0}, {150, 0, 0});
    CWallSurface* positive = FacesOfKind(*wall, 0)[0];
    // Moves the start of the positive side from x -150 to -155 and leaves its other end at 150, so
    // its middle shifts to (-155 + 150) / 2 = -2.5.
    wall->LengthenSideSurfaces(1, {-155, 0, 0});
    // The top and the ends are built from the sides, so they have to be brought up to date after a
    // side has changed.
    wall->UpdateTopAndEndSurfaces();
    EXPECT_FLOAT_EQ(positive->storedCentre.x(), -2.5f);
    EXPECT_EQ(wall->startJoint, 1);

    osg::ref_ptr<osg::LineSegment> line = new osg::LineSegment;
    wall->LocalMiddleLine(*line);
    // The middle line keeps its old start: lengthening one side for a joint does not make the wall
    // itself longer.
    EXPECT_FLOAT_EQ(line->start().x(), -150.0f);
    osg::Vec3f min, max;
    wall->startSurface->GetExtents(min, max);
    // The end face now slants from x -155 on the positive side to x -150 on the negative side.
    EXPECT_EQ(osg::Vec2f(min.x(), max.x()), osg::Vec2f(-155, -150));
    const osg::Vec3f first = wall->startSurface->FirstVertex();
    EXPECT_EQ(osg::Vec2f(first.x(), first.y()), osg::Vec2f(-155, 5)); // runs to (-150, -5)
    // The flag is cleared by hand, so UpdateJointFlags can only find the joint again by looking at
    // the faces.
    wall->startJoint = 0;
    wall->UpdateJointFlags();
    EXPECT_EQ(wall->startJoint, 1);
    EXPECT_EQ(wall->endJoint, 0);

    int atStart = 0, atEnd = 0;
    wall->GetSurfaceEndExtension(positive, atStart, atEnd);
    EXPECT_EQ(atStart, 1);
    EXPECT_EQ(atEnd, 0);

    // The point x -152 lies in the extra piece between -155 and -150, which marks the start as the
    // end to shorten. The flag and the end face are checked right afterwards, so this call has to
    // update both by itself.
    wall->RecoverLengthenedSurfaceAtLocalPoint({-152, 5, 0});
    positive->GetExtents(min, max);
    EXPECT_FLOAT_EQ(min.x(), -150.0f);
    EXPECT_FLOAT_EQ(positive->storedCentre.x(), 0.0f);
    EXPECT_EQ(wall->startJoint, 0);
    wall->startSurface->GetExtents(min, max);
    EXPECT_EQ(osg::Vec2f(min.x(), max.x()), osg::Vec2f(-150, -150));

    Platform::DiagCapture capture;
    // The side already ends at x 150, so there is nothing to lengthen and a line is written.
    wall->LengthenSurface({positive}, 150.0f);
    EXPECT_EQ(capture.Lines(), std::vector<std::string>{"CWall::LengthenSurface()中出现异常！"});
}

TEST_F(WallFixture, LooksPricesAndTheirLimits)
{
    osg::ref_ptr<CWall> wall = PlaceWall(group.get(), {-150, 0, 0}, {150, 0, 0});
    CWallSurface* side = FacesOfKind(*wall, 0)[0];
    ObjPartInfo priced = Part({}, {}, 0, 10 + 0x0000FF, 50.0f);
    wall->ModifySurface(side, &priced);
    // 50 per square metre on 300 x 130 units, which is 15.6 square metres, gives 780.
    EXPECT_NEAR(wall->GetSurfacePrice(side), 780.0f, 1e-3f);
    EXPECT_NEAR(wall->GetTotalPrice(), 780.0f, 1e-3f);
    EXPECT_EQ(wall->GetSurfacePrice(wall->topSurface.get()), 0.0f);

    // These codes stand for no look, so the call must change nothing: the red stays, and material
    // 77 is not stored either.
    for (int code : {8, 9, -3}) {
        ObjPartInfo ignored = Part({}, {}, 77, code, 1.0f);
        wall->ModifySurface(side, &ignored);
        EXPECT_EQ(Diffuse(side), osg::Vec4(1, 0, 0, 1)) << code;
        EXPECT_EQ(wall->GetSurfacePart(side)->materialId, 0) << code;
    }

    // Takes the look away: the face turns white, its unit price drops to 0 and the removal is
    // written as a text record.
    wall->RemoveFurniture(side);
    EXPECT_EQ(Diffuse(side), osg::Vec4(1, 1, 1, 1));
    EXPECT_EQ(wall->GetSurfacePart(side)->unitPrice, 0.0f);
    EXPECT_EQ(downloads.textRecords, std::vector<std::string>{"去除墙面贴图/颜色||-1|成功"});

    const unsigned int drawables = wall->getNumDrawables();
    // The top is a fixed part of the wall, so the request to remove it is ignored and the number
    // of drawables stays the same.
    wall->RemoveWallSurface(wall->topSurface.get());
    EXPECT_EQ(wall->getNumDrawables(), drawables);
}

TEST_F(WallFixture, LabelReadsLengthAndWidthInMillimetresTurnedForWallsDrawnBackwards)
{
    osg::ref_ptr<CWall> wall = PlaceWall(group.get(), {0, 0, 0}, {-300, 0, 0});
    // UpdateLabels writes into labels that have to exist, so the auxiliary drawables are made
    // first.
    wall->CreateAuxDrawables();
    wall->UpdateLabels();
    // A scene unit is 20 mm, so 300 units read as 6000 mm and the thickness of 10 as 200 mm.
    EXPECT_EQ(wall->labels[0]->getText().createUTF8EncodedString(), "L: 6000 mm   W: 200 mm");
    // Applies the label's rotation to the x axis along which the text runs; for a wall drawn
    // towards negative x it has made a half turn.
    const osg::Vec3d turned = wall->labels[0]->getRotation() * osg::Vec3d(1, 0, 0);
    EXPECT_NEAR(turned.x(), -1.0, 1e-6);
    // 5 units above the top of the wall at z 65.
    EXPECT_NEAR(wall->labels[0]->getPosition().z(), 70.0f, 1e-4f);
}

TEST_F(WallFixture, AWallOutsideItsGroupHasNoRecordAndFacesLeavingStopWaiting)
{
    osg::ref_ptr<CWall> wall = PlaceWall(group.get(), {-150, 0, 0}, {150, 0, 0});
    // Held in a ref_ptr because the group gives up its reference in the next line; the wall keeps
    // its transform but is no longer part of the scene.
    osg::ref_ptr<osg::Node> transform = wall->getParent(0);
    group->removeChild(transform.get());
    ObjInfo info;
    EXPECT_FALSE(wall->GetObjInfo(info));

    CWallSurface* side = FacesOfKind(*wall, 0)[0];
    ObjPartInfo hole = Part({0, 5, 0}, {40, 100}, -1);
    CWallSurface* opening = wall->CreateWallSurface(hole.centre, hole.size, &hole);
    // Keeps the border alive after its wall has dropped it, so that its address can still be
    // looked up in the face map.
    osg::ref_ptr<CWallSurface> firstBorder = opening->borders[0];
    downloads.detached.clear();
    wall->RemoveWallSurface(opening);
    // Four borders and then the opening itself; each must stop waiting for a picture before it
    // goes.
    EXPECT_EQ(downloads.detached.size(), 5u);
    EXPECT_EQ(downloads.detached.back(), opening);
    EXPECT_FALSE(wall->faceMap.Contains(firstBorder.get()));
    EXPECT_TRUE(wall->faceMap.Contains(side));
}

TEST_F(WallFixture, ResetGivesBackWholeWhiteSidesAndKeepsTheTopLook)
{
    // A single entry is enough to colour the top: 265 less 10 is the packed colour 255, which is
    // red.
    ObjInfo record = DoorWallRecord("门墙#12.000000@#0 0 0 0 0 0 0 0 265,");
    osg::ref_ptr<CWall> wall = new CWall(&record);
    osg::ref_ptr<osg::MatrixTransform> transform = new osg::MatrixTransform;
    transform->addChild(wall.get());
    group->addChild(transform.get());
    ASSERT_EQ(FacesOfKind(*wall, 2).size(), 1u);

    // Replaces the four solid pieces and the opening by two whole sides, while the top's colour,
    // the cut list and the name stay.
    wall->RestoreWholeSurfaces();
    std::vector<CWallSurface*> sides = FacesOfKind(*wall, 0);
    ASSERT_EQ(sides.size(), 2u);
    EXPECT_TRUE(FacesOfKind(*wall, 2).empty());
    for (CWallSurface* side : sides) {
        osg::Vec3f min, max;
        side->GetExtents(min, max);
        EXPECT_EQ(osg::Vec2f(min.x(), max.x()), osg::Vec2f(-150, 150));
        EXPECT_EQ(osg::Vec2f(min.z(), max.z()), osg::Vec2f(-65, 65));
        EXPECT_EQ(Diffuse(side), osg::Vec4(1, 1, 1, 1));
    }
    // The positive side comes first again, the same order as in a wall built from two points.
    EXPECT_GT(sides[0]->FirstVertex().y(), 0.0f);
    EXPECT_EQ(Diffuse(wall->topSurface.get()), IntToColor(255));
    EXPECT_EQ(wall->cutList, std::vector<float>{12.0f});
    EXPECT_EQ(wall->GetName(), "门墙");
}

TEST_F(WallFixture, TheMiddleLineRegistryHoldsOneEntryPerWall)
{
    osg::ref_ptr<CWall> a = PlaceWall(group.get(), {0, 0, 0}, {300, 0, 0});
    osg::ref_ptr<CWall> b = PlaceWall(group.get(), {0, 0, 0}, {0, 300, 0});
    osg::ref_ptr<CWall> c = PlaceWall(group.get(), {-200, 0, 0}, {0, 0, 0});
    // Passes through the origin with its middle, not with an end, so the search around the origin
    // below must leave it out.
    osg::ref_ptr<CWall> through = PlaceWall(group.get(), {-50, -100, 0}, {50, 100, 0});
    osg::ref_ptr<CWall> never = PlaceWall(group.get(), {500, 0, 0}, {600, 0, 0});
    for (CWall* wall : {a.get(), b.get(), c.get(), through.get()})
        EXPECT_TRUE(RegisterWallMiddleLine(wall));
    // A second registration of the same wall is refused and adds no entry.
    EXPECT_FALSE(RegisterWallMiddleLine(a.get()));
    EXPECT_EQ(RegisteredWallLines().size(), 4u);
    EXPECT_FLOAT_EQ(FindWallMiddleLine(a.get())->start().z(), g_wallDrawingPlaneZ);

    // An update only changes an existing entry; it must not register a wall as a side effect.
    UpdateWallMiddleLine(never.get());
    EXPECT_FALSE(IsWallRegistered(never.get()));
    EXPECT_FALSE(IsWallRegistered(nullptr));

    WallLineMap near;
    // The first two walls start at the origin and the third ends there, so both ends are tested.
    // The result keeps the order of registration.
    ASSERT_TRUE(CollectWallsWithEndNear({0, 0, 0}, near, 0.5f));
    ASSERT_EQ(near.size(), 3u);
    EXPECT_EQ(near[0].wall, a.get());
    EXPECT_EQ(near[1].wall, b.get());
    EXPECT_EQ(near[2].wall, c.get());

    // Leaving the scene or being destroyed takes the wall out.
    a->RemoveFromScene();
    EXPECT_FALSE(IsWallRegistered(a.get()));
    // Serves only as an address after the wall is destroyed, so the lookup must compare pointers
    // and never read the object.
    const CWall* gone = b.get();
    group->removeChildren(0, group->getNumChildren());
    b = nullptr;
    EXPECT_FALSE(IsWallRegistered(gone));
    // The registry outlives a single test, so the remaining walls are taken out by hand before the
    // next part counts entries.
    UnregisterWallMiddleLine(c.get());
    UnregisterWallMiddleLine(through.get());
    EXPECT_TRUE(RegisteredWallLines().empty());

    // Many at once: those named leave (one not registered, one named twice), the others
    // keep their order.
    std::vector<osg::ref_ptr<CWall>> walls;
    for (int k = 0; k < 5; ++k) {
        walls.push_back(PlaceWall(group.get(), {k * 100.0f, 0, 0}, {k * 100.0f + 90.0f, 0, 0}));
        if (k < 4) {
            EXPECT_TRUE(RegisterWallMiddleLine(walls.back().get()));
        }
    }
    // Wall 4 was never registered and wall 1 is named twice; both must do no harm, which leaves
    // walls 0 and 2.
    UnregisterWallMiddleLines({walls[1].get(), walls[4].get(), walls[3].get(), walls[1].get()});
    ASSERT_EQ(RegisteredWallLines().size(), 2u);
    EXPECT_EQ(RegisteredWallLines()[0].wall, walls[0].get());
    EXPECT_EQ(RegisteredWallLines()[1].wall, walls[2].get());
    UnregisterWallMiddleLines({walls[2].get(), walls[0].get()});
    EXPECT_TRUE(RegisteredWallLines().empty());
}

TEST_F(WallFixture, AWallFromARecordRegistersItsLineAtTheRecordPlacement)
{
    ObjInfo record = DoorWallRecord("R##");
    // The turn of 90 degrees lays the wall along the world's y axis. Its 300 units around y 50 run
    // from -100 to 200, while x stays at 100.
    record.position.set(100, 50, 65);
    record.rotation.set(90, 0);
    {
        // The wall has no parent here, so its line must come from the record's position and
        // rotation. The constructor alone registers it, marks it valid and makes its labels.
        osg::ref_ptr<CWall> wall = new CWall(&record);
        osg::LineSegment* line = FindWallMiddleLine(wall.get());
        ASSERT_TRUE(line);
        EXPECT_NEAR(line->start().x(), 100.0, 1e-3);
        EXPECT_NEAR(line->start().y(), -100.0, 1e-3);
        EXPECT_NEAR(line->end().y(), 200.0, 1e-3);
        EXPECT_TRUE(wall->valid);
        EXPECT_TRUE(wall->labels[0].valid());
    }
    // The wall was released at the end of the block, and its destruction must have taken the line
    // out of the registry.
    EXPECT_TRUE(RegisteredWallLines().empty());
}
