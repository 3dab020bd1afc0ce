// The outdoor ground: the working area with holes where the floors are, one quad per
// rectangle of its region, in the background colour.
#include "scene/surroundings/OutdoorGround.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Material>
#include <osg/MatrixTransform>

#include "platform/CLocale.h"
#include "platform/Region.h"
#include "scene/records/DesignString.h"
#include "scene/rooms/Floor.h"
#include "scene/view/BackgroundColor.h"
#include "scene/view/SceneGraph.h"

using namespace RENDERENGINE;

namespace {

struct Rect {
    int left, top, right, bottom;
    bool operator==(const Rect&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rect& r)
{
    return out << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

struct Point {
    float x, y;
};

// A room over the outline, added to the floor group the way records add it.
void AddRoom(CSceneGraph* graph, const std::vector<Point>& outline)
{
    std::string name = "房#";
    for (const Point& p : outline)
        name += Platform::FormatC("%0.6f@%0.6f@", p.x, p.y);
    ObjInfo info;
    info.type = 3;
    info.kind = 14;
    info.name = name;
    info.parts.resize(5);
    osg::ref_ptr<CFloor> floor = new CFloor(&info);
    osg::ref_ptr<osg::MatrixTransform> transform = new osg::MatrixTransform;
    transform->addChild(floor.get());
    graph->floorGroup->addChild(transform.get());
}

std::vector<Point> Box(float left, float top, float right, float bottom)
{
    return {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
}

// The ground's rectangles read back from its quads, each checked to be the one quad of
// its geode at the ground height with corners (left, bottom), (right, bottom), (right,
// top), (left, top).
std::vector<Rect> GroundRects(const osg::Group* ground)
{
    std::vector<Rect> rects;
    for (unsigned i = 0; i < ground->getNumChildren(); ++i) {
        const auto* geode = dynamic_cast<const osg::Geode*>(ground->getChild(i));
        EXPECT_TRUE(geode && geode->getNumDrawables() == 1) << "child " << i;
        if (!geode || geode->getNumDrawables() != 1)
            continue;
        const osg::Geometry* quad = geode->getDrawable(0)->asGeometry();
        const auto* v = dynamic_cast<const osg::Vec3Array*>(quad->getVertexArray());
        EXPECT_TRUE(v && v->size() == 4u) << "child " << i;
        if (!v || v->size() != 4u)
            continue;
        EXPECT_EQ(quad->getNumPrimitiveSets(), 1u);
        const auto* draw = dynamic_cast<const osg::DrawArrays*>(quad->getPrimitiveSet(0));
        EXPECT_TRUE(draw && draw->getMode() == GL_QUADS && draw->getFirst() == 0 &&
                    draw->getCount() == 4);
        const Rect r{static_cast<int>((*v)[0].x()), static_cast<int>((*v)[2].y()),
                     static_cast<int>((*v)[1].x()), static_cast<int>((*v)[0].y())};
        EXPECT_EQ((*v)[1].y(), (*v)[0].y());
        EXPECT_EQ((*v)[2].x(), (*v)[1].x());
        EXPECT_EQ((*v)[3].x(), (*v)[0].x());
        EXPECT_EQ((*v)[3].y(), (*v)[2].y());
        for (const osg::Vec3f& corner : *v)
            EXPECT_FLOAT_EQ(corner.z(), 0.1f - 0.2f);
        rects.push_back(r);
    }
    return rects;
}

class OutdoorGroundTest : public testing::Test {
protected:
    void SetUp() override
    {
        InitRenderEngine();
        graph = CSceneGraph::Instance();
        ASSERT_NE(graph, nullptr);
    }
    void TearDown() override
    {
        ReleaseRenderEngine();
        SceneBackgroundColor = saved;
    }
    CSceneGraph* graph = nullptr;
    const osg::Vec4f saved = SceneBackgroundColor;
};

TEST_F(OutdoorGroundTest, TheGroundLeavesHolesExactlyWhereTheFloorsAre)
{
    constexpr int A = 5000; // the working area's half extent
    struct Case {
        const char* name;
        std::vector<std::vector<Point>> rooms;
        std::vector<Rect> ground;
    };
    const std::vector<Case> cases = {
        {"no floors: one quad over the working area", {}, {{-A, -A, A, A}}},
        {"one room: the area around it in four",
         {Box(0, 0, 100, 80)},
         {{-A, -A, A, 0}, {-A, 0, 0, 80}, {100, 0, A, 80}, {-A, 80, A, A}}},
        // Living room along the bottom, bedroom up the left side; the courtyard in the
        // inner corner and everything around the L is ground.
        {"an L-shaped flat of two rooms round a courtyard",
         {Box(0, 0, 100, 40), Box(0, 40, 40, 100)},
         {{-A, -A, A, 0},
          {-A, 0, 0, 40},
          {100, 0, A, 40},
          {-A, 40, 0, 100},
          {40, 40, A, 100},
          {-A, 100, A, A}}},
        {"the same L as one concave room",
         {{{0, 0}, {100, 0}, {100, 40}, {40, 40}, {40, 100}, {0, 100}}},
         {{-A, -A, A, 0},
          {-A, 0, 0, 40},
          {100, 0, A, 40},
          {-A, 40, 0, 100},
          {40, 40, A, 100},
          {-A, 100, A, A}}},
        {"a flat of three rooms round a closed courtyard",
         {Box(0, 0, 90, 30), Box(0, 30, 30, 90), Box(30, 60, 90, 90), Box(60, 30, 90, 60)},
         {{-A, -A, A, 0},
          {-A, 0, 0, 30},
          {90, 0, A, 30},
          {-A, 30, 0, 60},
          {30, 30, 60, 60},
          {90, 30, A, 60},
          {-A, 60, 0, 90},
          {90, 60, A, 90},
          {-A, 90, A, A}}},
        {"two overlapping rooms: their common part is ground again",
         {Box(0, 0, 60, 50), Box(40, 0, 100, 50)},
         {{-A, -A, A, 0}, {-A, 0, 0, 50}, {40, 0, 60, 50}, {100, 0, A, 50}, {-A, 50, A, A}}},
        {"corners cut toward zero",
         {Box(-20.9f, -10.5f, 10.9f, 30.99f)},
         {{-A, -A, A, -10}, {-A, -10, -20, 30}, {10, -10, A, 30}, {-A, 30, A, A}}},
    };
    for (const Case& c : cases) {
        graph->floorGroup->removeChildren(0, graph->floorGroup->getNumChildren());
        for (const std::vector<Point>& room : c.rooms)
            AddRoom(graph, room);
        UpdateOutdoorGround();
        EXPECT_EQ(GroundRects(graph->groundGroup.get()), c.ground) << c.name;
    }
}

// A floor's corners become plan points however far out they lie: the ground still holds
// the working area's hole and the floor's outside part near it, is built at once, and a
// corner that is not finite leaves that floor's outline out (the others still cut).
TEST_F(OutdoorGroundTest, FarAndNonFiniteCornersCostNoMoreThanTheirOutline)
{
    constexpr int A = 5000;
    constexpr int F = 2 * A; // how far out floors still add their outside part
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<Rect> upward = {
        {-A, -A, A, 0}, {-A, 0, 0, A}, {100, 0, A, A}, {0, A, 100, F}};
    const std::vector<Rect> room = {
        {-A, -A, A, 0}, {-A, 0, 0, 80}, {100, 0, A, 80}, {-A, 80, A, A}};
    struct Case {
        const char* name;
        std::vector<std::vector<Point>> rooms;
        std::vector<Rect> ground;
    };
    const std::vector<Case> cases = {
        {"1e12", {Box(0, 0, 100, 1e12f)}, upward},
        {"just inside the 32-bit range", {Box(0, 0, 100, 2147483520.0f)}, upward},
        {"-1e12",
         {Box(0, -1e12f, 100, 80)},
         {{0, -F, 100, -A}, {-A, -A, 0, 80}, {100, -A, A, 80}, {-A, 80, A, A}}},
        {"-1e12 across",
         {Box(-1e12f, 0, 1e12f, 80)},
         {{-A, -A, A, 0}, {-F, 0, -A, 80}, {A, 0, F, 80}, {-A, 80, A, A}}},
        {"nan beside an ordinary room", {Box(0, 0, nan, 80), Box(0, 0, 100, 80)}, room},
        {"infinity beside an ordinary room", {Box(0, 0, 100, inf), Box(0, 0, 100, 80)}, room},
    };
    for (const Case& c : cases) {
        graph->floorGroup->removeChildren(0, graph->floorGroup->getNumChildren());
        for (const std::vector<Point>& r : c.rooms)
            AddRoom(graph, r);
        const auto start = std::chrono::steady_clock::now();
        UpdateOutdoorGround();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(GroundRects(graph->groundGroup.get()), c.ground) << c.name;
        EXPECT_LT(seconds, 10.0) << c.name;
    }
}

TEST_F(OutdoorGroundTest, TheGroundIsUnlitInTheBackgroundColourOfEachRebuild)
{
    AddRoom(graph, Box(0, 0, 100, 80));
    // Not a floor and a floor without faces: both ignored.
    graph->floorGroup->addChild(new osg::Group);
    osg::ref_ptr<osg::MatrixTransform> bare = new osg::MatrixTransform;
    bare->addChild(new CFloor);
    graph->floorGroup->addChild(bare.get());

    for (const osg::Vec4f& colour : {osg::Vec4f(0.2f, 0.4f, 0.6f, 1.0f),
                                     osg::Vec4f(0.9f, 0.1f, 0.0f, 1.0f)}) {
        SceneBackgroundColor = colour;
        UpdateOutdoorGround();
        EXPECT_EQ(graph->groundGroup->getNumChildren(), 4u);
        const osg::StateSet* state = graph->groundGroup->getStateSet();
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->getMode(GL_LIGHTING),
                  osg::StateAttribute::OFF | osg::StateAttribute::OVERRIDE);
        const auto* material =
            dynamic_cast<const osg::Material*>(state->getAttribute(osg::StateAttribute::MATERIAL));
        ASSERT_NE(material, nullptr);
        EXPECT_EQ(material->getColorMode(), osg::Material::AMBIENT_AND_DIFFUSE);
        EXPECT_EQ(material->getDiffuse(osg::Material::FRONT), colour);
        EXPECT_EQ(material->getDiffuse(osg::Material::BACK), colour);
    }
}

// The rectangles of the working area with the boxes XOR-ed into it one after the other, as
// the ground is defined; the reference for grounds kept up to date change by change.
std::vector<Rect> ReferenceGround(const std::vector<std::vector<Point>>& rooms)
{
    constexpr int A = 5000;
    HRGN area = Platform::CreateRectRgn(-A, -A, A, A);
    for (const std::vector<Point>& room : rooms) {
        std::vector<POINT> points;
        for (const Point& p : room)
            points.push_back(POINT{static_cast<LONG>(p.x), static_cast<LONG>(p.y)});
        HRGN outline =
            Platform::CreatePolygonRgn(points.data(), static_cast<int>(points.size()), ALTERNATE);
        Platform::CombineRgn(area, area, outline, RGN_XOR);
        Platform::DeleteObject(outline);
    }
    std::vector<char> buffer(Platform::GetRegionData(area, 0, nullptr));
    Platform::GetRegionData(area, static_cast<DWORD>(buffer.size()),
                            reinterpret_cast<RGNDATA*>(buffer.data()));
    Platform::DeleteObject(area);
    const auto* data = reinterpret_cast<const RGNDATA*>(buffer.data());
    const auto* rects = reinterpret_cast<const RECT*>(data->Buffer);
    std::vector<Rect> out;
    for (DWORD i = 0; i < data->rdh.nCount; ++i)
        out.push_back({rects[i].left, rects[i].top, rects[i].right, rects[i].bottom});
    return out;
}

// The ground is rebuilt from what changed since its last build: after every kind of change
// (floors added one by one and many at once, overlapping and equal ones, one taken out,
// one reshaped in place, all gone, a new scene graph) it is the ground built from scratch,
// and the quads of rectangles that stayed are the same objects.
TEST_F(OutdoorGroundTest, AGroundKeptUpToDateIsTheGroundBuiltFromScratch)
{
    std::vector<std::vector<Point>> rooms;
    const auto expectGround = [&](const char* step) {
        UpdateOutdoorGround();
        EXPECT_EQ(GroundRects(graph->groundGroup.get()), ReferenceGround(rooms)) << step;
    };
    const auto add = [&](const std::vector<Point>& room) {
        AddRoom(graph, room);
        rooms.push_back(room);
    };
    const auto removeAt = [&](unsigned index) {
        graph->floorGroup->removeChildren(index, 1);
        rooms.erase(rooms.begin() + index);
    };

    expectGround("no floors");
    // A row of rooms, one per update.
    for (int k = 0; k < 12; ++k) {
        add(Box(k * 30.0f, 0, k * 30.0f + 28.0f, 40));
        expectGround("a room added to the row");
    }
    const osg::Node* farQuad = graph->groundGroup->getChild(0); // below the row: stays
    add(Box(10, 10, 50, 30)); // over two rooms and the gap between them
    expectGround("a room overlapping two others");
    EXPECT_EQ(graph->groundGroup->getChild(0), farQuad) << "the untouched quad is kept";
    add(Box(10, 10, 50, 30)); // the same outline twice: the two cancel
    expectGround("the same room twice");
    removeAt(3);
    expectGround("a room taken out of the middle");
    // Many rooms at once (more than a quarter of them new).
    for (int k = 0; k < 20; ++k)
        add(Box(k * 20.0f, 100, k * 20.0f + 15.0f, 115.0f + static_cast<float>(k)));
    expectGround("twenty rooms added in one go");

    // A floor reshaped in place: the same floor is built again from a moved outline.
    {
        auto* transform = static_cast<osg::MatrixTransform*>(graph->floorGroup->getChild(0));
        auto* floor = static_cast<CFloor*>(transform->getChild(0));
        ObjInfo info;
        info.type = 3;
        info.kind = 14;
        info.name = "房#";
        info.parts.resize(5);
        for (Point& p : rooms[0]) {
            p.y -= 25.0f;
            info.name += Platform::FormatC("%0.6f@%0.6f@", p.x, p.y);
        }
        floor->SetFloorByObjInfo(&info);
    }
    expectGround("a floor reshaped in place");

    graph->floorGroup->removeChildren(0, graph->floorGroup->getNumChildren());
    rooms.clear();
    expectGround("every floor gone");

    // A new scene graph starts with nothing of the old ground.
    add(Box(0, 0, 100, 80));
    expectGround("one room");
    ReleaseRenderEngine();
    InitRenderEngine();
    graph = CSceneGraph::Instance();
    rooms.clear();
    add(Box(-40, -40, 0, 0));
    expectGround("one room in a new scene graph");
}

TEST_F(OutdoorGroundTest, LoadingADesignWithoutFloorsClosesTheOldFloorsHoles)
{
    AddRoom(graph, Box(0, 0, 100, 80));
    UpdateOutdoorGround();
    ASSERT_NE(GroundRects(graph->groundGroup.get()), ReferenceGround({}));
    SetDesignString("");
    ASSERT_TRUE(ExecuteLoadDesign());
    EXPECT_EQ(graph->floorGroup->getNumChildren(), 0u);
    EXPECT_EQ(GroundRects(graph->groundGroup.get()), ReferenceGround({}));
}

} // namespace
