// Room strips: the strip profiles and their picture repeats, the skirting broken at a door,
// the waist line with its wall cut (also once a downloaded picture arrives), the top line
// under the ceiling, the user's strip command with undo and redo, a deleted strip, and
// the strips that go with a deleted wall.
#include "scene/strips/RoomStrips.h"

#include <gtest/gtest.h>

#include <cmath>

#include <osg/MatrixTransform>

#include "ModelCacheTestSupport.h"
#include "WallTestSupport.h"
#include "platform/Diagnostics.h"
#include "scene/furniture/DownloadFinished.h"
#include "scene/links/DesignToolsLink.h"
#include "scene/records/ComPara.h"
#include "scene/records/RollBackList.h"
#include "scene/records/SceneUpdater.h"
#include "scene/rooms/Floor.h"
#include "scene/tests/unit/PostedRecords.h"
#include "scene/tests/unit/RecordTestSupport.h"
#include "scene/strips/StripItem.h"
#include "scene/view/SceneGraph.h"
#include "scene/walls/Wall.h"
#include "scene/walls/WallSettings.h"

using namespace RENDERENGINE;

namespace {

const int kSkirting = ModelCacheTest::TestId(1);  // 300 x 50 pixels
const int kWaist = ModelCacheTest::TestId(2);     // 200 x 40
const int kTopLine = ModelCacheTest::TestId(3);   // 100 x 25
const int kArriving = ModelCacheTest::TestId(4);  // written while the test runs

using SceneTest::Part;
using SceneTest::RoomRecord;

class RecordingCuts : public IDesignToolsLink {
public:
    void HorizontalCutWallByWorldPoint(CWall* wall, const osg::Vec3f& point, int mode) override
    {
        cuts.push_back({wall, point, mode});
    }
    struct Cut {
        CWall* wall;
        osg::Vec3f point;
        int mode;
    };
    std::vector<Cut> cuts;
};

// World bounds of a strip's vertices.
osg::BoundingBox Bounds(const CStripItem& strip)
{
    osg::BoundingBox box;
    for (const osg::Vec3f& v : *static_cast<const osg::Vec3Array*>(strip.getVertexArray()))
        box.expandBy(v);
    return box;
}

class RoomStripsTest : public testing::Test {
protected:
    void SetUp() override
    {
        ModelCacheTest::EnsureDownloadPicture();
        files.AddPicture(kSkirting, 300, 50);
        files.AddPicture(kWaist, 200, 40);
        files.AddPicture(kTopLine, 100, 25);
        RegisterDesignToolsLink(&tools);
        InitRenderEngine();
        graph = CSceneGraph::Instance();
        SetPostCommandHook([this](osg::ref_ptr<CComPara> record) {
            posted.push_back(record);
            return true;
        });
        g_totalPrice = 0.0f;
        ROLL_BACK::CRollBackList::Instance()->Clear();
        // The wall settings are program-wide and other cases (loaded designs) change them.
        g_wallHeight = 130.0f;
        g_waistLineHeight = 50.0f;
        g_plasterLineOffset = 1.0f;
        BottomLineSize = 10.0f;
        MiddleLineSize = 8.0f;
        TopLineSize = 2.5f;
    }
    void TearDown() override
    {
        SetPostCommandHook(nullptr);
        ROLL_BACK::CRollBackList::Instance()->Clear();
        ReleaseRenderEngine();
        RegisterDesignToolsLink(nullptr);
    }

    // A room of 300 x 200 inside four walls (wall middle lines on the outline), the south
    // wall with a door; the room's record is `room`.
    CFloor* BuildRoom(const ObjInfo& room)
    {
        SceneTest::AddRoomWalls(true);
        ExecuteAddSceneObject(room);
        return Room();
    }
    CFloor* Room() const
    {
        return static_cast<CFloor*>(graph->floorGroup->getChild(0)->asGroup()->getChild(0));
    }
    CWall* WallAt(unsigned i) const
    {
        return static_cast<CWall*>(graph->wallGroup->getChild(i)->asGroup()->getChild(0));
    }
    template <class T> std::vector<T*> Strips() const
    {
        std::vector<T*> out;
        CFloor* room = Room();
        for (unsigned i = 0; i < room->getNumDrawables(); ++i)
            if (auto* strip = dynamic_cast<T*>(room->getDrawable(i)))
                out.push_back(strip);
        return out;
    }
    void RunPosted() { SceneTest::RunPosted(posted, true); }

    ModelCacheTest::FakeDownloads downloads;
    ModelCacheTest::ScopedCacheFiles files;
    RecordingCuts tools;
    CSceneGraph* graph = nullptr;
    std::vector<osg::ref_ptr<CComPara>> posted;
};

} // namespace

TEST_F(RoomStripsTest, AStripMapsItsPictureAlongItsFaceAndIsLengthenedAtOneJointOnly)
{
    // A 120 long wall face, skirting 10 high: a 300 x 50 picture covers 60 x 10.
    osg::ref_ptr<CWall> wall = WallTest::PlaceWall(nullptr, {0, 0, 0}, {120, 0, 0});
    CWallSurface* face = WallTest::FacesOfKind(*wall, 0)[0];
    osg::ref_ptr<osg::Image> picture = new osg::Image;
    picture->allocateImage(300, 50, 1, GL_RGB, GL_UNSIGNED_BYTE);
    BottomLineSize = 10.0f;

    struct Case {
        const char* name;
        float startReach, endReach; // how far the face reaches past each joint
        int count;
        float minX, maxX;
    } cases[] = {
        {"no joint", 0, 0, 2, -60, 60},
        {"past the start joint", 5, 0, 3, -65.5f, 60},
        {"past the end joint", 0, 5, 3, -60, 65.5f},
        {"past both: the start only", 5, 5, 3, -65.5f, 65},
    };
    for (const Case& c : cases) {
        osg::ref_ptr<CWall> w = WallTest::PlaceWall(nullptr, {0, 0, 0}, {120, 0, 0});
        CWallSurface* f = WallTest::FacesOfKind(*w, 0)[0];
        if (c.startReach > 0)
            w->LengthenSurface({f}, -60 - c.startReach);
        if (c.endReach > 0)
            w->LengthenSurface({f}, 60 + c.endReach);
        osg::ref_ptr<CBottomLineItem> strip = new CBottomLineItem;
        strip->GenerateDrawable(f);
        strip->ModifyTexture(picture.get());
        EXPECT_EQ(strip->GetImageNum(), c.count) << c.name;
        const osg::BoundingBox box = Bounds(*strip);
        EXPECT_FLOAT_EQ(box.xMin(), c.minX) << c.name;
        EXPECT_FLOAT_EQ(box.xMax(), c.maxX) << c.name;
        const auto* coords = static_cast<const osg::Vec2Array*>(strip->getTexCoordArray(0));
        EXPECT_FLOAT_EQ((*coords)[0].y(), -1.0f) << c.name; // rv: one picture high
    }

    // Faults leave the strip as it was, each with its own line.
    Platform::DiagCapture capture;
    osg::ref_ptr<CBottomLineItem> skirting = new CBottomLineItem;
    skirting->ModifyTexture(nullptr);
    skirting->TransformDrawable(face);
    osg::ref_ptr<CMiddleLineItem> waist = new CMiddleLineItem;
    osg::ref_ptr<CWallSurface> loose = new CWallSurface;
    loose->CreateQuad({0, 5, 0}, {10, 5, 0}, {10, 5, 10}, {0, 5, 10}, 0, osg::Vec4(1, 1, 1, 1));
    waist->GenerateDrawable(loose.get());
    waist->ModifyTexture(picture.get());
    EXPECT_EQ(waist->getVertexArray(), nullptr);
    EXPECT_EQ(capture.Lines(), (std::vector<std::string>{
                                   "CBottomLineItem::ModifyTexture()读入位图错误！",
                                   "CBottomLineItem::TransformDrawable()无法获取顶点！",
                                   "CMiddleLineItem::GenerateDrawable()无法定位CWall!",
                                   "Error in CMiddleLineItem::ModifyTexture()!",
                               }));
}

TEST_F(RoomStripsTest, ASkirtingFromTheRecordRunsRoundTheRoomAndIsBrokenAtTheDoor)
{
    ObjInfo room = RoomRecord();
    room.parts[2] = Part({}, {}, kSkirting, 0, 50.0f);
    CFloor* floor = BuildRoom(room);

    // Five pieces: two beside the door, one on each other wall; none on the outer faces.
    std::vector<CBottomLineItem*> strips = Strips<CBottomLineItem>();
    ASSERT_EQ(strips.size(), 5u);
    EXPECT_FLOAT_EQ(BottomLineSize, 10.0f); // 50 pixels
    for (CBottomLineItem* strip : strips) {
        const osg::BoundingBox box = Bounds(*strip);
        EXPECT_NEAR(box.zMin(), 0.0f, 1e-3f);
        EXPECT_NEAR(box.zMax(), 10.0f, 1e-3f);
        EXPECT_TRUE(box.xMax() <= 130.01f || box.xMin() >= 169.99f || box.yMin() > 1.0f)
            << "a skirting across the doorway";
        EXPECT_TRUE(box.xMin() >= -0.01f && box.xMax() <= 300.01f && box.yMin() >= -0.01f &&
                    box.yMax() <= 200.01f)
            << "a skirting outside the room";
    }
    // 130 + 130 + 200 + 300 + 200 units; pictures 60 wide: 3 + 3 + 4 + 5 + 4.
    EXPECT_NEAR(floor->GetStripLengthByMeter(2), 19.2f, 1e-4f);
    EXPECT_EQ(floor->GetStripImageNum(2), 19);
    EXPECT_NEAR(floor->GetTotalPrice(), 19.2f * 50.0f, 1e-2f);
    EXPECT_NEAR(g_totalPrice, 19.2f * 50.0f, 1e-2f);
    EXPECT_EQ(floor->partRecords[2].materialId, kSkirting);

    // The strip faces the room: the normal of the south wall's piece points north.
    const osg::Vec3f normal = (*static_cast<const osg::Vec3Array*>(strips[0]->getNormalArray()))[0];
    EXPECT_NEAR(normal.y(), 1.0f, 1e-4f);
    EXPECT_NEAR(normal.z(), 0.0f, 1e-4f);

    // Deleting a selected piece takes the room's whole skirting.
    WallTest::RecordingDownloads log;
    floor->RemoveFurniture(strips[0]);
    EXPECT_TRUE(Strips<CBottomLineItem>().empty());
    EXPECT_EQ(floor->partRecords[2].materialId, 0);
    EXPECT_EQ(log.textRecords, std::vector<std::string>{"删除房间客厅|踢脚线|-1|成功"});
}

TEST_F(RoomStripsTest, TheWaistLineCutsItsWallsOnceItsPictureIsThere)
{
    CFloor* floor = BuildRoom(RoomRecord());

    // The picture must be downloaded: the download picture shows, nothing is cut yet.
    // (The room finds its walls itself: nothing asked for them before.)
    floor->CreateMiddleLineStrips(Part({}, {}, kArriving, 0, 30.0f));
    ASSERT_EQ(floor->borderingWalls.size(), 4u);
    std::vector<CMiddleLineItem*> strips = Strips<CMiddleLineItem>();
    // Two beside the door (above it the wall is too short for the band), one on each
    // other wall.
    ASSERT_EQ(strips.size(), 5u);
    EXPECT_TRUE(tools.cuts.empty());
    ASSERT_EQ(downloads.queue.size(), 1u);
    EXPECT_EQ(downloads.queue[0].modelId, kArriving);
    EXPECT_EQ(downloads.queue[0].fileType, 1);
    EXPECT_EQ(strips[0]->GetTexture()->getImage()->s(), ModelCacheTest::DownloadPictureWidth());

    // It arrives (the download thread's hand-over, then the render thread's): the room
    // rebuilds its waist line with it and cuts every wall at its height, once.
    files.AddPicture(kArriving, 100, 40);
    PostDownloadFinished();
    ASSERT_EQ(posted.size(), 1u);
    RunPosted();
    strips = Strips<CMiddleLineItem>();
    ASSERT_EQ(strips.size(), 5u);
    EXPECT_EQ(strips[0]->GetTexture()->getImage()->s(), 100);
    EXPECT_FLOAT_EQ(MiddleLineSize, 8.0f); // 40 pixels
    EXPECT_FLOAT_EQ(floor->partRecords[3].unitPrice, 30.0f);
    ASSERT_EQ(tools.cuts.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(tools.cuts[i].wall, WallAt(static_cast<unsigned>(i)));
        EXPECT_FLOAT_EQ(tools.cuts[i].point.z(), MiddleLineHeight);
        EXPECT_EQ(tools.cuts[i].mode, 0);
    }
    for (CMiddleLineItem* strip : strips) {
        const osg::BoundingBox box = Bounds(*strip);
        EXPECT_NEAR(box.zMin(), 50.0f, 1e-3f);
        EXPECT_NEAR(box.zMax(), 58.0f, 1e-3f);
        EXPECT_FLOAT_EQ(strip->height, 50.0f);
    }
    ObjInfo record;
    floor->GetObjInfo(record);
    EXPECT_FLOAT_EQ(record.parts[3].size.x(), 50.0f);
}

TEST_F(RoomStripsTest, TheTopLineRunsUnderTheCeilingFacingDownIntoTheRoom)
{
    ObjInfo room = RoomRecord();
    room.parts[4] = Part({}, {3.0f, 0.0f}, kTopLine, 0, 20.0f); // 3 below the wall top
    CFloor* floor = BuildRoom(room);

    std::vector<CTopLineItem*> strips = Strips<CTopLineItem>();
    ASSERT_EQ(strips.size(), 6u); // the piece over the door reaches the top too
    EXPECT_FLOAT_EQ(TopLineHeight, 3.0f);
    EXPECT_NEAR(TopLineSize, 5.0f / std::tan(45.0f), 1e-5f); // 25 pixels
    for (CTopLineItem* strip : strips) {
        const osg::BoundingBox box = Bounds(*strip);
        EXPECT_NEAR(box.zMax(), 127.0f, 1e-3f);
        EXPECT_NEAR(box.zMin(), 122.0f, 1e-3f);
    }
    const osg::Vec3f normal = (*static_cast<const osg::Vec3Array*>(strips[0]->getNormalArray()))[0];
    EXPECT_NEAR(normal.y(), 1.0f, 1e-4f);
    EXPECT_NEAR(normal.z(), -1.0f, 1e-4f);
    EXPECT_FLOAT_EQ(floor->GetTopLineHeight(), 3.0f);
    EXPECT_FLOAT_EQ(floor->GetMiddleLineHeight(), 0.0f);
}

TEST_F(RoomStripsTest, TheUserCommandIsOneUndoStepWithTheCutWalls)
{
    CFloor* floor = BuildRoom(RoomRecord());
    ObjPartInfo waist = Part({}, {}, kWaist, 0, 40.0f);
    waist.reflection = 3;

    Platform::DiagCapture capture;
    floor->CreateStripRoundFloorByUser(15, waist);
    EXPECT_EQ(capture.Lines(), std::vector<std::string>{
                                   "CFloor::CreateStripRoundFloorByUser()发现不支持的带状家具类型！"});
    EXPECT_FALSE(ROLL_BACK::CRollBackList::Instance()->CanUndo());

    floor->CreateStripRoundFloorByUser(13, waist);
    ASSERT_EQ(Strips<CMiddleLineItem>().size(), 5u);
    EXPECT_EQ(tools.cuts.size(), 4u);
    ROLL_BACK::CRollBackList& list = *ROLL_BACK::CRollBackList::Instance();
    ASSERT_EQ(list.UndoCount(), 1u);
    const float price = floor->GetTotalPrice();
    EXPECT_GT(price, 0.0f);

    // Undo: the floor's record without the waist line, and the walls' own records.
    g_totalPrice = price;
    list.Undo();
    RunPosted();
    EXPECT_TRUE(Strips<CMiddleLineItem>().empty());
    EXPECT_EQ(floor->partRecords[3].materialId, 0);
    EXPECT_NEAR(g_totalPrice, 0.0f, 1e-3f);

    // Redo: the waist line is back with its price and reflection.
    list.Redo();
    RunPosted();
    EXPECT_EQ(Strips<CMiddleLineItem>().size(), 5u);
    EXPECT_EQ(floor->partRecords[3].materialId, kWaist);
    EXPECT_FLOAT_EQ(floor->partRecords[3].unitPrice, 40.0f);
    EXPECT_EQ(floor->partRecords[3].reflection, 3);
    EXPECT_NEAR(g_totalPrice, price, 1e-3f);
}

TEST_F(RoomStripsTest, ADeletedWallTakesTheStripsOfItsRoomAndUndoGivesThemBack)
{
    ObjInfo room = RoomRecord();
    room.parts[2] = Part({}, {}, kSkirting, 0, 50.0f);
    room.parts[4] = Part({}, {1.0f, 0.0f}, kTopLine, 0, 20.0f);
    CFloor* floor = BuildRoom(room);
    const float price = g_totalPrice;
    ASSERT_GT(price, 0.0f);

    // As the selection tool deletes the east wall: the room's strips first, then the wall.
    std::vector<ObjInfo> before, after;
    std::vector<int> steps;
    CWall* east = WallAt(1);
    RemoveStripsBesideWall(east, before, after, steps);
    ASSERT_EQ(steps, std::vector<int>{5}); // one room: outside the wall there is none
    EXPECT_TRUE(Strips<CStripItem>().empty());
    EXPECT_EQ(after[0].parts[2].materialId, 0);
    EXPECT_EQ(after[0].parts[4].materialId, 0);
    EXPECT_NEAR(g_totalPrice, 0.0f, 1e-2f);
    ObjInfo wallRecord;
    east->GetObjInfo(wallRecord);
    before.push_back(wallRecord);
    after.emplace_back();
    steps.push_back(1);
    ExecuteRemoveSceneObject(wallRecord);
    ROLL_BACK::CRollBackList& list = *ROLL_BACK::CRollBackList::Instance();
    list.Push(std::make_unique<ROLL_BACK::OperateObj>(before, after, steps));

    list.Undo();
    RunPosted();
    EXPECT_EQ(graph->wallGroup->getNumChildren(), 4u);
    EXPECT_EQ(Strips<CBottomLineItem>().size(), 5u);
    EXPECT_EQ(Strips<CTopLineItem>().size(), 6u);
    EXPECT_FLOAT_EQ(floor->partRecords[2].unitPrice, 50.0f);
    EXPECT_NEAR(g_totalPrice, price, 1e-2f);
}
