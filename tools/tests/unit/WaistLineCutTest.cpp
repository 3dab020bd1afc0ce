// A room's waist line with the real wall cutter behind the scene model's link: every wall
// round the room is split at the waist-line height on both sides, and the room and its
// walls, written as records and built again from them, come back the same (the cut is not
// made twice) with the same strips.
#include <gtest/gtest.h>

#include <osg/MatrixTransform>

#include "scene/records/SceneUpdater.h"
#include "scene/rooms/Floor.h"
#include "scene/strips/StripItem.h"
#include "scene/tests/unit/ModelCacheTestSupport.h"
#include "scene/tests/unit/RecordTestSupport.h"
#include "scene/view/SceneGraph.h"
#include "scene/walls/Wall.h"
#include "tools/framework/DesignToolsLink.h"

using namespace RENDERENGINE;

namespace {

using SceneTest::Part;

std::vector<std::string> Tokens(osg::Group* group)
{
    std::vector<std::string> tokens;
    for (unsigned i = 0; i < group->getNumChildren(); ++i) {
        ObjInfo info;
        static_cast<CSceneObject*>(group->getChild(i)->asGroup()->getChild(0))->GetObjInfo(info);
        std::string token;
        ObjInfoToString(info, token);
        tokens.push_back(token);
    }
    return tokens;
}

// The plain faces' heights (z extents, wall frame) of every wall, side by side.
std::vector<std::vector<std::pair<float, float>>> FaceHeights(osg::Group* walls)
{
    std::vector<std::vector<std::pair<float, float>>> out;
    for (unsigned i = 0; i < walls->getNumChildren(); ++i) {
        auto* wall = static_cast<CWall*>(walls->getChild(i)->asGroup()->getChild(0));
        std::vector<std::pair<float, float>> heights;
        for (const CWallFaceMap::Entry& entry : wall->faceMap) {
            if (entry.face->kind != 0)
                continue;
            osg::Vec3f min, max;
            entry.face->GetExtents(min, max);
            heights.emplace_back(min.z(), max.z());
        }
        out.push_back(heights);
    }
    return out;
}

} // namespace

TEST(WaistLineCutTest, TheWallsAreCutAtTheWaistLineOnceAndTheRoomComesBackTheSame)
{
    ModelCacheTest::FakeDownloads downloads;
    ModelCacheTest::ScopedCacheFiles files;
    const int waist = ModelCacheTest::TestId(60);
    files.AddPicture(waist, 200, 40);
    DWELLIX::CDesignToolsLink link;
    RegisterDesignToolsLink(&link);
    InitRenderEngine();
    CSceneGraph* graph = CSceneGraph::Instance();
    MiddleLineHeight = 50.0f;

    SceneTest::AddRoomWalls(false);
    ExecuteAddSceneObject(SceneTest::RoomRecord());
    auto* floor = static_cast<CFloor*>(graph->floorGroup->getChild(0)->asGroup()->getChild(0));
    floor->CreateStripRoundFloorByUser(13, Part({}, {}, waist));

    // Both sides of every wall now end and start at the waist line (z 50 above the foot).
    const auto heights = FaceHeights(graph->wallGroup.get());
    for (const auto& wall : heights) {
        ASSERT_EQ(wall.size(), 4u);
        for (const auto& [low, high] : wall)
            EXPECT_TRUE((low == -65.0f && high == -15.0f) || (low == -15.0f && high == 65.0f));
    }
    auto strips = [&] {
        auto* f = static_cast<CFloor*>(graph->floorGroup->getChild(0)->asGroup()->getChild(0));
        unsigned n = 0;
        for (unsigned i = 0; i < f->getNumDrawables(); ++i)
            n += dynamic_cast<CMiddleLineItem*>(f->getDrawable(i)) != nullptr;
        return n;
    };
    EXPECT_EQ(strips(), 4u);

    // Written out and built again, as a design load does: walls first, then the room.
    const std::vector<std::string> walls = Tokens(graph->wallGroup.get());
    const std::vector<std::string> rooms = Tokens(graph->floorGroup.get());
    graph->wallGroup->removeChildren(0, graph->wallGroup->getNumChildren());
    graph->floorGroup->removeChildren(0, graph->floorGroup->getNumChildren());
    MiddleLineHeight = 20.0f;
    for (const std::vector<std::string>* tokens : {&walls, &rooms})
        for (const std::string& token : *tokens) {
            ObjInfo info;
            ObjInfoFromString(token, info);
            ExecuteAddSceneObject(info);
        }
    EXPECT_FLOAT_EQ(MiddleLineHeight, 50.0f);
    EXPECT_EQ(FaceHeights(graph->wallGroup.get()), heights);
    EXPECT_EQ(Tokens(graph->wallGroup.get()), walls);
    EXPECT_EQ(Tokens(graph->floorGroup.get()), rooms);
    EXPECT_EQ(strips(), 4u);

    ReleaseRenderEngine();
    RegisterDesignToolsLink(nullptr);
}
