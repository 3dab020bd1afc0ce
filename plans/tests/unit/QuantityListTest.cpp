// The material quantities: rooms with their materials, lamps counted in the room they
// hang in, the waterproof totals by room name, and the records' rounding.
#include "plans/quantities/QuantityList.h"

#include <gtest/gtest.h>

#include <osg/MatrixTransform>

#include "scene/furniture/LightInDoorObject.h"
#include "scene/rooms/Floor.h"
#include "scene/tests/unit/WallTestSupport.h"
#include "scene/view/SceneGraph.h"
#include "scene/walls/Wall.h"

using namespace RENDERENGINE;

namespace {

// gtest builds a new fixture for each test, so the engine and scene graph are set up and released
// per test. Loops inside one test must empty the groups themselves.
class QuantityListTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The engine has to be up before the graph pointer is fetched. The fixture only borrows
        // that pointer and never deletes it.
        InitRenderEngine();
        graph = CSceneGraph::Instance();
    }
    void TearDown() override { ReleaseRenderEngine(); }
    // A room of `width` x `depth` units (2 cm each) at the origin, floor material `floorId`.
    void AddRoom(const std::string& name, float width, float depth, int floorId = 0)
    {
        ObjInfo info;
        info.type = 3;
        info.kind = 14;
        char outline[200];
        // Four corners as x@y pairs, going round from the origin: a 250 x 125 room gives (0,0),
        // (250,0), (250,125), (0,125).
        std::snprintf(outline, sizeof outline, "0.000000@0.000000@%f@0.000000@%f@%f@0.000000@%f@",
                      width, width, depth, depth);
        // The room name comes before the '#', the outline after it. The expected records show only
        // the name.
        info.name = name + "#" + outline;
        info.parts.resize(5);
        info.parts[0].centre.set(width / 2, depth / 2, 0);
        info.parts[0].materialId = floorId;
        osg::ref_ptr<CFloor> floor = new CFloor(&info);
        floor->partRecords[0].materialId = floorId;
        osg::ref_ptr<osg::MatrixTransform> place = new osg::MatrixTransform;
        // The parents take shared ownership through OSG reference counts, so the floor outlives
        // the local ref_ptrs.
        place->addChild(floor);
        graph->floorGroup->addChild(place);
    }
    // The lamp's position is carried only by its parent transform, so `at` decides which room it
    // is counted in.
    void AddLamp(int materialId, const osg::Vec3& at)
    {
        ObjInfo info;
        info.kind = 5;
        info.name = "1*1*1*0*0*-1*0*100*60*15*8*0*0*0";
        info.parts.resize(1);
        info.parts[0].materialId = materialId;
        osg::ref_ptr<CLightInDoorObject> lamp = new CLightInDoorObject(info);
        lamp->partRecords.resize(1);
        lamp->partRecords[0].materialId = materialId;
        osg::ref_ptr<osg::MatrixTransform> place = new osg::MatrixTransform(osg::Matrix::translate(at));
        place->addChild(lamp);
        graph->lightGroup->addChild(place);
    }
    // Runs the whole path from scene to text. Each record reads flag|id|quantity|unit|name&, where
    // flag 1 marks a total and flag 0 an item whose id is the material. The text is built before
    // the items are freed.
    std::string Records()
    {
        CQuantityList list;
        list.Compute();
        std::string text;
        list.Format(text);
        list.FreeItems();
        return text;
    }
    CSceneGraph* graph = nullptr;
};

TEST_F(QuantityListTest, AKitchenWithTwoLampsAndNoWalls)
{
    AddRoom("厨房", 250, 125, 3001); // 12.5 square metres
    AddLamp(88, {60, 60, 100});
    AddLamp(88, {180, 40, 100});
    AddLamp(89, {600, 600, 100}); // outside every room: not counted
    // Totals precede the items. The two lamps of material 88 merge into one record with quantity
    // 2, and with no walls the wall totals are left out instead of printed as zero.
    EXPECT_EQ(Records(), "items=1|1|12.50|平米|地板总面积&"
                         "items=1|4|12.50|平米|防水地板总面积&"
                         "items=0|3001|12.50|平米|厨房&"
                         "items=0|88|2|个|厨房&");
}

TEST_F(QuantityListTest, OnlyTheExactRoomNamesCountAsWaterproofFloors)
{
    struct Case {
        const char* name;
        const char* expected;
    };
    // 100 x 50 units is 2 m x 1 m, hence 2.00. The default floor material 0 is listed as -1. 大厨房
    // contains 厨房, so matching on part of the name would wrongly add the id 4 total.
    const Case cases[] = {
        {"卫生间", "items=1|1|2.00|平米|地板总面积&items=1|4|2.00|平米|防水地板总面积&"
                   "items=0|-1|2.00|平米|卫生间&"},
        {"洗手间", "items=1|1|2.00|平米|地板总面积&items=0|-1|2.00|平米|洗手间&"},
        {"大厨房", "items=1|1|2.00|平米|地板总面积&items=0|-1|2.00|平米|大厨房&"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the previous case's room would stay in the graph and add to the totals.
        graph->floorGroup->removeChildren(0, graph->floorGroup->getNumChildren());
        AddRoom(c.name, 100, 50);
        EXPECT_EQ(Records(), c.expected);
    }
}

TEST_F(QuantityListTest, TwoRoomsOfOneNameFileTheirLampsUnderTheFirst)
{
    AddRoom("客厅", 100, 50, 7);
    AddRoom("客厅", 100, 50, 7);
    // Moves the second room to x 300..400, so the lamp at x 350 lies in it alone. The cast relies
    // on AddRoom wrapping every floor in a MatrixTransform.
    static_cast<osg::MatrixTransform*>(graph->floorGroup->getChild(1))
        ->setMatrix(osg::Matrix::translate(300, 0, 0));
    AddLamp(5, {350, 25, 100}); // in the second room
    // The lamp's record sits between the two floor records, that is, with the first room. The
    // rooms stay separate at 2.00 each, while the floor total sums them to 4.00.
    EXPECT_EQ(Records(), "items=1|1|4.00|平米|地板总面积&"
                         "items=0|7|2.00|平米|客厅&items=0|5|1|个|客厅&"
                         "items=0|7|2.00|平米|客厅&");
}

// A wall across the room, both sides dressed: their areas go to the wall totals (the
// waterproof one in a kitchen or a 洗手间 only) and onto the room's item of that material.
// A face that looks into no room keeps its material on the list, under no room's name.
TEST_F(QuantityListTest, WallFacesAddToTheirRoomsMaterialsAndTheWaterproofWallTotal)
{
    struct Case {
        const char* room;
        int wallMaterial;
        const char* expected;
        float wallY = 62.5f; // across the room's middle; -50: outside it
    };
    // The two faces together give 26.00, or 13.00 each along the 5 m wall. In the kitchen floor
    // and wall share material 3001, so 12.50 + 26.00 merge into 38.50. Wall material 0 still
    // counts in the wall total but yields no item.
    const Case cases[] = {
        {"客厅", 42,
         "items=1|1|12.50|平米|地板总面积&items=1|2|26.00|平米|用户添加的墙总面积&"
         "items=0|3001|12.50|平米|客厅&items=0|42|26.00|平米|&", -50.0f},
        {"厨房", 3001,
         "items=1|1|12.50|平米|地板总面积&items=1|2|26.00|平米|用户添加的墙总面积&"
         "items=1|3|26.00|平米|防水墙面总面积&items=1|4|12.50|平米|防水地板总面积&"
         "items=0|3001|38.50|平米|厨房&"},
        {"洗手间", 42,
         "items=1|1|12.50|平米|地板总面积&items=1|2|26.00|平米|用户添加的墙总面积&"
         "items=1|3|26.00|平米|防水墙面总面积&"
         "items=0|3001|12.50|平米|洗手间&items=0|42|26.00|平米|洗手间&"},
        {"卫生间", 0,
         "items=1|1|12.50|平米|地板总面积&items=1|2|26.00|平米|用户添加的墙总面积&"
         "items=1|4|12.50|平米|防水地板总面积&items=0|3001|12.50|平米|卫生间&"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.room);
        graph->floorGroup->removeChildren(0, graph->floorGroup->getNumChildren());
        graph->wallGroup->removeChildren(0, graph->wallGroup->getNumChildren());
        AddRoom(c.room, 250, 125, 3001);
        osg::ref_ptr<CWall> wall = WallTest::PlaceWall(graph->wallGroup.get(), {0, c.wallY, 0}, {250, c.wallY, 0});
        // Only faces of kind 0 get the case's material; the others keep what PlaceWall left them.
        for (CWallFaceMap::Entry& entry : wall->faceMap)
            if (entry.face->kind == 0)
                entry.part.materialId = c.wallMaterial;
        EXPECT_EQ(Records(), c.expected);
    }
}

// Needs no engine, so it is a plain TEST. gtest forbids mixing TEST and TEST_F in one suite, hence
// the separate suite name.
TEST(QuantityListFormatTest, AreasKeepTwoDecimalsAndCountsAreTruncated)
{
    CQuantityList list;
    auto* room = new CQuantityList::ItemList;
    list.rooms.push_back(room);
    // The second value selects the form: 2 prints an area in 平米 with two decimals, 0 a whole count
    // in 个, so 7.9 becomes 7.
    room->push_back(new QuantityItem{-1, 2, "客厅", 10.0f});
    room->push_back(new QuantityItem{21, 2, "客厅", 7.456f}); // skirting, metres
    room->push_back(new QuantityItem{23, 0, "客厅", 7.9f});   // top line, metres
    list.wallArea = 3.333f;
    // As a float, 1.005 is stored slightly below that value, so it prints as 1.00 and not 1.01.
    list.waterproofWallArea = 1.005f;
    std::string text;
    list.Format(text);
    list.FreeItems();
    EXPECT_EQ(text, "items=1|2|3.33|平米|用户添加的墙总面积&"
                    "items=1|3|1.00|平米|防水墙面总面积&"
                    "items=0|-1|10.00|平米|客厅&"
                    "items=0|21|7.46|平米|客厅&"
                    "items=0|23|7|个|客厅&");
}

} // namespace
