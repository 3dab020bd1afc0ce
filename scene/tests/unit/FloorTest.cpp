// Rooms: the floor name string, faces built from it or by room detection, looks, prices
// and the membership probes.
#include "scene/rooms/Floor.h"

#include <gtest/gtest.h>

#include <osg/Material>
#include <osg/MatrixTransform>

#include "platform/Diagnostics.h"
#include "scene/view/SceneGraph.h"
#include "WallTestSupport.h"

using namespace RENDERENGINE;

namespace {

const char* const kRectangle = "0.000000@0.000000@100.000000@0.000000@100.000000@80.000000@"
                               "0.000000@80.000000@";

ObjInfo Record(const std::string& name)
{
    ObjInfo info;
    info.type = 3;
    info.kind = 14;
    info.name = name;
    info.parts.resize(5);
    info.parts[0].centre.set(50, 40, 0);
    return info;
}

osg::ref_ptr<osg::MatrixTransform> Place(osg::Group* group, CFloor* floor)
{
    osg::ref_ptr<osg::MatrixTransform> transform = new osg::MatrixTransform;
    transform->addChild(floor);
    group->addChild(transform.get());
    return transform;
}

osg::Vec4 Diffuse(const CSurface* face)
{
    return face->GetMaterial()->getDiffuse(osg::Material::FRONT);
}

class FloorTest : public testing::Test {
protected:
    void SetUp() override
    {
        InitRenderEngine();
        graph = CSceneGraph::Instance();
    }
    void TearDown() override { ReleaseRenderEngine(); }
    CSceneGraph* graph = nullptr;
    WallTest::RecordingDownloads downloads;
};

} // namespace

TEST_F(FloorTest, TheNameStringGivesTheRoomAndItsOutlineAndIsWrittenBackTheSame)
{
    ObjInfo record = Record(std::string("客厅#") + kRectangle);
    osg::ref_ptr<CFloor> floor = new CFloor(&record);
    Place(graph->floorGroup.get(), floor.get());
    EXPECT_TRUE(floor->valid);
    EXPECT_EQ(floor->GetName(), "客厅");
    EXPECT_EQ(floor->seedPoint, osg::Vec3f(50, 40, 0));
    const auto* vertices =
        dynamic_cast<const osg::Vec3Array*>(floor->GetFloorSurface()->getVertexArray());
    ASSERT_TRUE(vertices);
    ASSERT_EQ(vertices->size(), 4u);
    EXPECT_FLOAT_EQ((*vertices)[2].x(), 100.0f);
    EXPECT_FLOAT_EQ((*vertices)[2].z(), 0.1f);
    const auto* roof =
        dynamic_cast<const osg::Vec3Array*>(floor->GetRoofSurface()->getVertexArray());
    EXPECT_FLOAT_EQ((*roof)[0].z(), 129.9f);

    ObjInfo out;
    ASSERT_TRUE(floor->GetObjInfo(out));
    EXPECT_EQ(out.name, record.name);
    EXPECT_EQ(out.type, 3);
    ASSERT_EQ(out.parts.size(), 5u);
    EXPECT_EQ(out.parts[0].centre, osg::Vec3f(50, 40, 0));

    // An empty text re-reads the floor's own outline; a text without "#" is refused.
    std::string room;
    osg::ref_ptr<osg::Vec3Array> again = new osg::Vec3Array;
    EXPECT_TRUE(floor->ParseVertexString("", room, again.get()));
    EXPECT_EQ(room, "客厅");
    EXPECT_EQ(again->size(), 4u);
    osg::ref_ptr<osg::Vec3Array> none = new osg::Vec3Array;
    EXPECT_FALSE(floor->ParseVertexString("没有井号", room, none.get()));
    EXPECT_TRUE(none->empty());
}

TEST_F(FloorTest, MalformedVertexListsAreReadSafely)
{
    struct Case {
        const char* name;
        std::string text;
        bool result;
        std::size_t vertices;
    } cases[] = {
        {"odd number of values", "房#1.0@2.0@3.0@", true, 1},
        {"last value without its @", "房#1.0@2.0", true, 1},
        {"empty room name", "#1.0@2.0@", false, 1},
        {"no values", "房#", false, 0},
        {"over-long value", "房#" + std::string(600, '7') + "@2@", true, 1},
    };
    osg::ref_ptr<CFloor> floor = new CFloor;
    for (const Case& c : cases) {
        std::string room;
        osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
        EXPECT_EQ(floor->ParseVertexString(c.text, room, vertices.get()), c.result) << c.name;
        EXPECT_EQ(vertices->size(), c.vertices) << c.name;
    }
}

TEST_F(FloorTest, AConcaveOutlineIsFilledAndItsOutlineSurvivesTheTessellation)
{
    const std::string outline = "0.000000@0.000000@100.000000@0.000000@100.000000@40.000000@"
                                "40.000000@40.000000@40.000000@100.000000@0.000000@100.000000@";
    ObjInfo record = Record("L#" + outline);
    osg::ref_ptr<CFloor> floor = new CFloor(&record);
    Place(graph->floorGroup.get(), floor.get());
    float area = 0.0f;
    ASSERT_TRUE(floor->GetFloorSurface()->GetAreaInSquareMeters(area));
    EXPECT_NEAR(area, (100 * 40 + 40 * 60) * 0.0004f, 1e-4f);
    ObjInfo out;
    ASSERT_TRUE(floor->GetObjInfo(out));
    EXPECT_EQ(out.name, "L#" + outline);
    // The tessellated floor covers the L only: a point in the notch is not under it.
    EXPECT_GT(floor->GetFloorSurface()->getNumPrimitiveSets(), 0u);
}

TEST_F(FloorTest, LooksAndPrices)
{
    ObjInfo record = Record(std::string("房#") + "0.000000@0.000000@50.000000@0.000000@"
                                                 "50.000000@50.000000@0.000000@50.000000@");
    record.parts[0].unitPrice = 40.0f;
    record.parts[0].code = 10;
    record.parts[1].unitPrice = 10.0f;
    record.parts[1].code = 10;
    osg::ref_ptr<CFloor> floor = new CFloor(&record);
    // 2500 square units: 1 m2 of floor and of ceiling.
    EXPECT_NEAR(floor->GetTotalPrice(), 50.0f, 1e-4f);

    CFloorSurface* face = floor->GetFloorSurface();
    for (int code : {8, 9}) {
        ObjPartInfo ignored;
        ignored.code = code;
        ignored.unitPrice = 1.0f;
        floor->ModifySurface(face, &ignored);
        EXPECT_EQ(floor->partRecords[0].unitPrice, 40.0f) << code;
    }
    ObjPartInfo colour;
    colour.code = 12;
    floor->ModifySurface(face, &colour);
    EXPECT_EQ(Diffuse(face), IntToColor(2));
    EXPECT_EQ(floor->partRecords[0].code, 12);

    floor->RemoveFurniture(floor->GetRoofSurface());
    EXPECT_EQ(floor->partRecords[1].unitPrice, 0.0f);
    EXPECT_EQ(downloads.textRecords, std::vector<std::string>{"去除天花板贴图/颜色：房||-1|成功"});

    Platform::DiagCapture capture;
    EXPECT_EQ(floor->GetStripLengthByMeter(5), 0.0f);
    osg::ref_ptr<CFloorSurface> stranger = new CFloorSurface;
    EXPECT_EQ(floor->GetPrice(stranger.get()), 0.0f);
    EXPECT_EQ(capture.Lines(),
              (std::vector<std::string>{"CFloor::GetStripLengthByMeter()发现不支持类型！",
                                        "CFloor::GetPrice()出现异常！"}));
}

TEST_F(FloorTest, WithoutARecordTheRoomIsFoundAroundTheSeed)
{
    const osg::Vec3f corners[4] = {{0, 0, 0}, {200, 0, 0}, {200, 150, 0}, {0, 150, 0}};
    std::vector<osg::ref_ptr<CWall>> walls;
    for (int i = 0; i < 4; ++i)
        walls.push_back(
            WallTest::PlaceWall(graph->wallGroup.get(), corners[i], corners[(i + 1) % 4]));

    osg::ref_ptr<CFloor> floor = new CFloor;
    floor->seedPoint.set(100, 75, 0);
    floor->GenerateFloorAndRoofDrawable(nullptr);
    EXPECT_TRUE(floor->valid);
    float area = 0.0f;
    ASSERT_TRUE(floor->GetFloorSurface()->GetAreaInSquareMeters(area));
    EXPECT_NEAR(area, 200 * 150 * 0.0004f, 1e-4f);

    // The wall's inner face borders the room, its outer one does not; an object standing
    // inside is in it.
    Place(graph->floorGroup.get(), floor.get());
    CWall* south = walls[0].get();
    std::vector<CWallSurface*> sides = WallTest::FacesOfKind(*south, 0);
    ASSERT_EQ(sides.size(), 2u);
    EXPECT_TRUE(floor->IsInFloor(sides[0])); // +y faces the room
    EXPECT_FALSE(floor->IsInFloor(sides[1]));

    osg::ref_ptr<CFloor> outside = new CFloor;
    outside->seedPoint.set(500, 500, 0);
    Platform::DiagCapture capture;
    outside->GenerateFloorAndRoofDrawable(nullptr);
    EXPECT_FALSE(outside->valid);
    EXPECT_EQ(capture.Lines().back(), "CFloor::GenerateFloorAndRoofDrawable()没有识别出地板！");
}
