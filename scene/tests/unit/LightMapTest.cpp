// Scene lights and light maps: the CPU light map of a face against the lighting formula,
// the maps of a furnished room's faces, their removal with the last lamp, and the light
// rig that follows the camera.
#include "scene/view/LightMapManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <osg/MatrixTransform>
#include <osg/Texture2D>

#include "ModelCacheTestSupport.h"
#include "WallTestSupport.h"
#include "scene/furniture/LightInDoorObject.h"
#include "scene/records/SceneUpdater.h"
#include "scene/rooms/Floor.h"
#include "scene/view/SceneGraph.h"

using namespace RENDERENGINE;

namespace {

const int kMissingModel = ModelCacheTest::TestId(30); // never written: a placeholder lamp

// Colour r g b, direction, kind, range, cut-off and inner angle, intensity, position.
const char* const kOrangePoint = "1*0.5*0*0*0*-1*0*200*60*15*4*0*0*60";
// A spot (kind 1) pointing straight down from 100 above its transform, with a 45 degree cut-off.
// It has no red, and the orange lamp has no blue, so each lamp can be told apart by channel.
const char* const kBlueSpot = "0*0*1*0*0*-1*1*150*45*15*8*0*0*100";

// The lamp hangs below its own transform, as the light group expects. Its world position is the
// transform's applied to the position in the string: kOrangePoint placed at (25, 40, 0) shines
// from (25, 40, 60).
osg::ref_ptr<CLightInDoorObject> AddLamp(osg::Group* lamps, const char* parameters,
                                         const osg::Vec3f& at)
{
    ObjInfo info;
    info.type = 1;
    info.kind = 5;
    info.name = parameters;
    info.parts.resize(1);
    info.parts[0].materialId = kMissingModel;
    osg::ref_ptr<CLightInDoorObject> lamp = new CLightInDoorObject(info);
    osg::ref_ptr<osg::MatrixTransform> transform =
        new osg::MatrixTransform(osg::Matrix::translate(at));
    transform->addChild(lamp.get());
    lamps->addChild(transform.get());
    return lamp;
}

// One texel of an RGB map.
struct Texel {
    // Channels are ints, not bytes, because the case table below stores -1 in them as a marker.
    int r, g, b;
    bool operator==(const Texel&) const = default;
};

// Rows follow each other without padding, three bytes to a texel: with a size of 32, texel (16,
// 16) starts at byte 3 * (16 + 16 * 32) = 1584. Both x and y must lie in 0 to kSize - 1; nothing
// is checked here.
Texel TexelOf(const unsigned char* rgb, int x, int y)
{
    const unsigned char* p = rgb + 3 * (x + y * CLightMapBuffer::kSize);
    return {p[0], p[1], p[2]};
}

// Bytes are cut off, not rounded, so a tiny float difference near a whole number can move a
// channel by one. The result carries both texels, so a failure prints them.
testing::AssertionResult WithinOne(const Texel& actual, const Texel& expected)
{
    if (std::abs(actual.r - expected.r) <= 1 && std::abs(actual.g - expected.g) <= 1 &&
        std::abs(actual.b - expected.b) <= 1)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "got (" << actual.r << ", " << actual.g << ", "
                                       << actual.b << "), expected (" << expected.r << ", "
                                       << expected.g << ", " << expected.b << ")";
}

// The light of one point or spot lamp at p on an upward face, from the formula.
osg::Vec3f FormulaLight(const CLightInDoorObject& lamp, const osg::Vec3f& p)
{
    // Reads the lamp's world position, which has to be filled in before this is called, by the
    // manager's update or by hand.
    const osg::Vec3f v = lamp.worldPosition - p;
    const float d = v.length();
    const osg::Vec3f l = v / d;
    // For an upward face l.z() is the cosine of the angle of incidence. It only rejects light from
    // below here; it does not scale the light of a point or spot lamp.
    if (d >= lamp.range || l.z() < 0.0f)
        return {};
    // The last factor fades the light linearly to 0 at the range. With constant 2.5, no other
    // attenuation, range 200 and distance 60 this gives 0.4 * 140 / 200 = 0.28.
    float a = 1.0f /
              (lamp.constantAttenuation + lamp.linearAttenuation * d +
               lamp.quadraticAttenuation * d * d) *
              (lamp.range - d) / lamp.range;
    if (lamp.lightType == 1) {
        // The cosine of the angle between the lamp's axis and the ray to p; the minus is there
        // because l points towards the lamp. A larger angle has a smaller cosine, so s at or below
        // the outer cosine is outside the cone.
        const float s = -(l * lamp.worldDirection);
        const float outer = std::cos(lamp.cutOffAngle);
        if (s <= outer)
            return {};
        // The factor is 0 at the cut-off and 1 at the inner angle, and it is not capped further
        // in: with 45 and 15 degrees and exponent 1, straight below the lamp gives 0.293 / 0.259,
        // about 1.13.
        a *= std::pow((s - outer) / (std::cos(lamp.innerAngle) - outer), lamp.spotExponent);
    }
    return lamp.color * a;
}

// The bytes of the map of an upward rectangle from min to max lit by `lamps`: each
// lumel's light clamped to 1, then the 3 x 3 blur in place, row by row.
std::vector<unsigned char> FormulaFloorMap(const osg::Vec3f& min, const osg::Vec3f& max,
                                           const std::vector<const CLightInDoorObject*>& lamps)
{
    constexpr int n = CLightMapBuffer::kSize;
    std::vector<osg::Vec3f> map(n * n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // Samples lie at lumel centres: on a face from 0 to 100, x = 8 is at 8.5 / 32 * 100 =
            // 26.56.
            const osg::Vec3f p(min.x() + (x + 0.5f) / n * (max.x() - min.x()),
                               min.y() + (y + 0.5f) / n * (max.y() - min.y()), min.z());
            osg::Vec3f sum;
            for (const CLightInDoorObject* lamp : lamps)
                sum += FormulaLight(*lamp, p);
            // The clamp comes after all lamps are added and before the blur, so an overlit lumel
            // passes no more than 1 on to its neighbours.
            for (int c = 0; c < 3; ++c)
                map[x + y * n][c] = std::min(sum[c], 1.0f);
        }
    // The weights add up to 1, so evenly lit areas keep their brightness.
    const float weight[3][3] = {{0.05f, 0.1f, 0.05f}, {0.1f, 0.4f, 0.1f}, {0.05f, 0.1f, 0.05f}};
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // Writing back into the same map matters: the lumels above and to the left are already
            // blurred when they are read here. A separate output array would give other values.
            osg::Vec3f sum;
            // Neighbours beyond the edge are replaced by the nearest lumel inside. At corner (0,
            // 0) the corner itself therefore counts with 0.05 + 0.1 + 0.1 + 0.4 = 0.65.
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    sum += map[std::clamp(x + dx, 0, n - 1) + std::clamp(y + dy, 0, n - 1) * n] *
                           weight[dy + 1][dx + 1];
            map[x + y * n] = sum;
        }
    // The conversion truncates: 0.28 * 255 = 71.4 becomes 71.
    std::vector<unsigned char> bytes;
    for (const osg::Vec3f& c : map)
        for (int i = 0; i < 3; ++i)
            bytes.push_back(static_cast<unsigned char>(c[i] * 255.0f));
    return bytes;
}

// The engine is set up and released around each test, so the graph and manager pointers hold only
// between SetUp and TearDown. The tests build lamps, rooms and walls in the graph's groups and
// then run either the whole manager or a single CLightMapBuffer on them.
class LightMapTest : public testing::Test {
protected:
    void SetUp() override
    {
        ModelCacheTest::EnsureDownloadPicture();
        InitRenderEngine();
        graph = CSceneGraph::Instance();
        manager = CLightMapManager::Instance();
        // Starts each test with maps that are not stale, whatever the flag was before.
        manager->SetUpdateFlag(0);
    }
    // Runs before the members are destroyed, so the fake downloads are still there while the
    // engine is released.
    void TearDown() override { ReleaseRenderEngine(); }

    // A rectangular room from (x0, y0) to (x1, y1) in the floor group.
    osg::ref_ptr<CFloor> AddRoom(float x0, float y0, float x1, float y1)
    {
        // Four corners in counterclockwise order, each number followed by @ and the whole list led
        // by #. Coordinates of a few hundred take about 11 characters each, well within the
        // buffer; longer text would be cut without notice.
        char outline[256];
        std::snprintf(outline, sizeof outline, "#%f@%f@%f@%f@%f@%f@%f@%f@", x0, y0, x1, y0, x1,
                      y1, x0, y1);
        ObjInfo info;
        info.type = 3;
        info.kind = 14;
        info.name = std::string("room") + outline;
        info.parts.resize(5);
        info.parts[0].centre.set((x0 + x1) / 2, (y0 + y1) / 2, 0);
        osg::ref_ptr<CFloor> floor = new CFloor(&info);
        osg::ref_ptr<osg::MatrixTransform> transform = new osg::MatrixTransform;
        transform->addChild(floor.get());
        // The order of the calls decides the room index the tests expect: the first room added is
        // 0, the next 1.
        graph->floorGroup->addChild(transform.get());
        return floor;
    }

    // Null when the face has no map. The bytes belong to the texture's image, which an update
    // replaces, so fetch them again after each update.
    static const unsigned char* MapBytes(const CSurface* face)
    {
        const osg::Texture2D* texture = face->GetLightMap();
        return texture && texture->getImage() ? texture->getImage()->data() : nullptr;
    }

    ModelCacheTest::FakeDownloads downloads;
    CSceneGraph* graph = nullptr;
    CLightMapManager* manager = nullptr;
};

// Works on one buffer without the manager, so nothing places the lamps: room, world position and
// world direction are set by hand for each row.
TEST_F(LightMapTest, OneFaceFollowsTheLampKinds)
{
    osg::ref_ptr<CLightInDoorObject> first = AddLamp(graph->lightGroup.get(), kOrangePoint, {});
    osg::ref_ptr<CLightInDoorObject> second = AddLamp(graph->lightGroup.get(), kOrangePoint, {});
    // This reference keeps the second lamp's transform alive while it is out of the group, ready
    // to be put back.
    const osg::ref_ptr<osg::Node> secondPlace = graph->lightGroup->getChild(1);
    graph->lightGroup->removeChildren(1, 1); // most rows need only one lamp
    // With a side of 64 each lumel covers 2 units, so lumel (16, 16) is centred at (33, 33) and
    // (0, 0) at (1, 1).
    const osg::Vec3f quad[4] = {{0, 0, 0}, {64, 0, 0}, {64, 64, 0}, {0, 64, 0}};
    const float deg = float(osg::PI) / 180.0f;
    // No byte can be -1, so the marker cannot be mistaken for an expected value.
    constexpr int kLit = -1; // any value above 0 in every channel that has colour

    struct Case {
        const char* name;
        int kind;
        osg::Vec3f colour;
        float range;
        float cutOffDegrees;
        int lampRoom, faceRoom;
        bool on;
        bool twoLamps;
        Texel centre, corner; // lumels (16, 16) and (0, 0)
    };
    // With the lamp at (32, 32, 15) the distances are about 15.1 to the centre lumel and 46.3 to
    // the corner. Range 10 therefore reaches neither and range 100 both. Seen from the lamp the
    // corner is about 71 degrees off the axis, outside the 30 degree cone, while the centre is
    // well inside.
    const Case cases[] = {
        {"a point lamp reaches the floor", 0, {1, 0.5f, 0}, 100, 60, 0, 0, true, false,
         {kLit, kLit, 0}, {kLit, kLit, 0}},
        {"a point lamp lights nothing beyond its range", 0, {1, 1, 1}, 10, 60, 0, 0, true, false,
         {0, 0, 0}, {0, 0, 0}},
        {"a spot lamp lights only inside its cone", 1, {1, 1, 1}, 100, 30, 0, 0, true, false,
         {kLit, kLit, kLit}, {0, 0, 0}},
        {"a lamp of another room", 0, {1, 1, 1}, 100, 60, 1, 0, true, false, {0, 0, 0}, {0, 0, 0}},
        {"a lamp in no room lights no roomless face", 0, {1, 1, 1}, 100, 60, -1, -1, true, false,
         {0, 0, 0}, {0, 0, 0}},
        {"a lamp that is off", 0, {1, 1, 1}, 100, 60, 0, 0, false, false, {0, 0, 0}, {0, 0, 0}},
        {"two bright lamps saturate", 0, {1, 1, 1}, 100, 60, 0, 0, true, true, {255, 255, 255},
         {kLit, kLit, kLit}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The group is touched only when its count differs from what the row wants. The one-lamp
        // rows come first, so the kept transform goes back in for the last row.
        if (c.twoLamps != (graph->lightGroup->getNumChildren() == 2)) {
            if (c.twoLamps)
                graph->lightGroup->addChild(secondPlace.get());
            else
                graph->lightGroup->removeChildren(1, 1);
        }
        // Both lamps get the row's values even while the second is out of the group, so they are
        // alike once both shine.
        for (CLightInDoorObject* lamp : {first.get(), second.get()}) {
            lamp->lightType = c.kind;
            lamp->color = c.colour;
            lamp->range = c.range;
            lamp->cutOffAngle = c.cutOffDegrees * deg;
            lamp->innerAngle = 10 * deg;
            // Bright enough to saturate when two add up straight below.
            lamp->constantAttenuation = c.twoLamps ? 0.1f : 1.0f;
            lamp->linearAttenuation = 0.0f;
            lamp->worldPosition.set(32, 32, 15);
            lamp->worldDirection.set(0, 0, -1);
            // A lamp lights a face only if their rooms match, and -1 matches nothing, not even
            // another -1.
            lamp->roomIndex = c.lampRoom;
            lamp->SetLightOn(c.on);
        }
        CLightMapBuffer buffer;
        buffer.Resize(CLightMapBuffer::kSize, CLightMapBuffer::kSize);
        ASSERT_TRUE(buffer.Generate({0, 0, 1}, c.faceRoom, quad, graph->lightGroup.get(), {}));
        std::vector<unsigned char> rgb(3 * CLightMapBuffer::kSize * CLightMapBuffer::kSize);
        buffer.ToRGB(rgb.data());
        // The same number serves as x and y below, so both samples lie on the diagonal.
        for (const auto& [where, x, expected] :
             {std::tuple{"centre", 16, c.centre}, std::tuple{"corner", 0, c.corner}}) {
            const Texel got = TexelOf(rgb.data(), x, x);
            const int gotChannels[3] = {got.r, got.g, got.b};
            const int wanted[3] = {expected.r, expected.g, expected.b};
            for (int ch = 0; ch < 3; ++ch) {
                if (wanted[ch] == kLit)
                    EXPECT_GT(gotChannels[ch], 0) << where << " channel " << ch;
                else
                    EXPECT_EQ(gotChannels[ch], wanted[ch]) << where << " channel " << ch;
            }
            // kLit is not 0 either, so marker channels count as lit. A lumel's state is expected
            // to be 2 when light reached it and 1 when it was worked out and stayed dark.
            const bool lit = wanted[0] != 0 || wanted[1] != 0 || wanted[2] != 0;
            EXPECT_EQ(buffer.At(x, x).state, lit ? 2 : 1) << where;
        }
    }
}

// The stored direction is a unit vector whose cosine with the upward normal is 0.8, so every lumel
// gets 0.8 of the colour. The world values are set to point up from far below, which would change
// the result if they were used.
TEST_F(LightMapTest, ADirectionalLampLightsAFaceEvenlyByItsStoredDirection)
{
    osg::ref_ptr<CLightInDoorObject> lamp = AddLamp(graph->lightGroup.get(), kOrangePoint, {});
    lamp->lightType = 2;
    lamp->color.set(0.4f, 0.2f, 0.8f);
    lamp->direction.set(0, 0.6f, -0.8f); // world direction and position play no part
    lamp->worldDirection.set(0, 0, 1);
    lamp->worldPosition.set(1000, 1000, -1000);
    // Only has to equal the room number passed to Generate; no floor with that index exists here.
    lamp->roomIndex = 2;
    const osg::Vec3f quad[4] = {{0, 0, 0}, {40, 0, 0}, {40, 30, 0}, {0, 30, 0}};
    CLightMapBuffer buffer;
    buffer.Resize(CLightMapBuffer::kSize, CLightMapBuffer::kSize);
    ASSERT_TRUE(buffer.Generate({0, 0, 1}, 2, quad, graph->lightGroup.get(), {}));
    std::vector<unsigned char> rgb(3 * CLightMapBuffer::kSize * CLightMapBuffer::kSize);
    buffer.ToRGB(rgb.data());
    // Truncated like the map's own bytes: 81.6, 40.8 and 163.2 become 81, 40 and 163.
    const Texel even{int(0.4f * 0.8f * 255), int(0.2f * 0.8f * 255), int(0.8f * 0.8f * 255)};
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{31, 0}, std::pair{13, 27}})
        EXPECT_TRUE(WithinOne(TexelOf(rgb.data(), x, y), even)) << x << ", " << y;
    EXPECT_EQ(buffer.At(5, 5).state, 2);
    EXPECT_TRUE(buffer.At(5, 5).position.valid());
    // Lumel 5 is centred at 5.5 / 32 of each side: 6.875 along the 40 side and about 5.16 along
    // the 30 side.
    EXPECT_NEAR(buffer.At(5, 5).position.x(), 5.5f / 32 * 40, 1e-3);
    EXPECT_NEAR(buffer.At(5, 5).position.y(), 5.5f / 32 * 30, 1e-3);
}

TEST_F(LightMapTest, TheFacesOfARoomWithTwoLampsGetMapsFromTheFormula)
{
    // Room 0 with walls round it and two lamps; room 1 further off with a lamp that is
    // off. The walls stand outside the outline, their inner faces on it.
    osg::ref_ptr<CFloor> room = AddRoom(0, 0, 100, 80);
    osg::ref_ptr<CFloor> other = AddRoom(300, 0, 400, 80);
    osg::ref_ptr<CWall> south = WallTest::PlaceWall(graph->wallGroup.get(), {-10, -5, 0}, {110, -5, 0});
    WallTest::PlaceWall(graph->wallGroup.get(), {110, 85, 0}, {-10, 85, 0});
    WallTest::PlaceWall(graph->wallGroup.get(), {-5, 90, 0}, {-5, -10, 0});
    WallTest::PlaceWall(graph->wallGroup.get(), {105, -10, 0}, {105, 90, 0});
    osg::ref_ptr<CLightInDoorObject> orange =
        AddLamp(graph->lightGroup.get(), kOrangePoint, {25, 40, 0});
    osg::ref_ptr<CLightInDoorObject> blue = AddLamp(graph->lightGroup.get(), kBlueSpot, {75, 40, 0});
    osg::ref_ptr<CLightInDoorObject> off = AddLamp(graph->lightGroup.get(), kOrangePoint, {350, 40, 0});
    off->SetLightOn(false);

    // One update places the lamps in their rooms, makes the maps and clears the flag, so
    // everything checked below depends on it.
    manager->SetUpdateFlag(1);
    manager->Update();
    EXPECT_EQ(manager->GetUpdateFlag(), 0);

    EXPECT_EQ(orange->roomIndex, 0);
    EXPECT_EQ(blue->roomIndex, 0);
    // A lamp that is off is still given its room; being off only matters when light is added up.
    EXPECT_EQ(off->roomIndex, 1);
    EXPECT_EQ(orange->worldPosition, osg::Vec3f(25, 40, 60));
    EXPECT_EQ(blue->worldDirection, osg::Vec3f(0, 0, -1));

    // The floor face against the formula at points under each lamp, between and in a
    // corner.
    CFloorSurface* floor = room->GetFloorSurface();
    ASSERT_TRUE(floor->IsLightMapOn());
    const osg::Image* image = floor->GetLightMap()->getImage();
    ASSERT_EQ(image->s(), 32);
    ASSERT_EQ(image->t(), 32);
    ASSERT_EQ(image->getPixelFormat(), GLenum(GL_RGB));
    // Has to come after the update, since the formula reads the world positions the update has
    // just set. The floor face is taken at height 0.1.
    const std::vector<unsigned char> expected =
        FormulaFloorMap({0, 0, 0.1f}, {100, 80, 0.1f}, {orange.get(), blue.get()});
    // Lumel (8, 16) is centred at about (26.6, 41.3), next to the orange lamp at (25, 40); (24,
    // 16) is at about (76.6, 41.3), next to the blue one at (75, 40).
    const struct {
        const char* name;
        int x, y;
    } points[] = {{"under the point lamp", 8, 16}, {"under the spot lamp", 24, 16},
                  {"between", 16, 16},             {"a corner", 0, 0},
                  {"the far corner", 31, 31}};
    for (const auto& point : points)
        EXPECT_TRUE(WithinOne(TexelOf(image->data(), point.x, point.y),
                              TexelOf(expected.data(), point.x, point.y)))
            << point.name;
    const Texel underPoint = TexelOf(image->data(), 8, 16);
    const Texel underSpot = TexelOf(image->data(), 24, 16);
    // The formula gives about 0.28 here, a red of roughly 71, so 60 leaves some room for the blur.
    EXPECT_GT(underPoint.r, 60);
    EXPECT_GT(underPoint.r, underSpot.r);
    EXPECT_GT(underSpot.b, underPoint.b);

    // The unit-1 coordinates span the face.
    const auto* coords = dynamic_cast<const osg::Vec2Array*>(floor->getTexCoordArray(1));
    const auto* vertices = dynamic_cast<const osg::Vec3Array*>(floor->getVertexArray());
    ASSERT_TRUE(coords && vertices);
    ASSERT_EQ(coords->size(), vertices->size());
    // Dividing by the room's size takes the outline to 0 to 1: a vertex at (100, 80) gets (1, 1).
    for (std::size_t i = 0; i < coords->size(); ++i)
        EXPECT_EQ((*coords)[i], osg::Vec2f((*vertices)[i].x() / 100, (*vertices)[i].y() / 80));

    // The ceiling takes the point lamp's light but none of the spot shining down; a
    // wall face towards the room is lit, the one towards the outside has no room and
    // gets no map.
    const unsigned char* ceiling = MapBytes(room->GetRoofSurface());
    ASSERT_NE(ceiling, nullptr);
    EXPECT_GT(TexelOf(ceiling, 8, 16).r, 0);
    EXPECT_EQ(TexelOf(ceiling, 24, 16).b, 0);
    std::vector<CWallSurface*> sides = WallTest::FacesOfKind(*south, 0);
    ASSERT_EQ(sides.size(), 2u);
    // The two sides are told apart by the sign of y at their first vertex, not by their order in
    // the list.
    CWallSurface* inner = sides[0]->FirstVertex().y() > 0 ? sides[0] : sides[1];
    CWallSurface* outer = inner == sides[0] ? sides[1] : sides[0];
    ASSERT_TRUE(inner->IsLightMapOn());
    EXPECT_EQ(outer->GetLightMap(), nullptr);
    const unsigned char* wall = MapBytes(inner);
    // Where the wall is brightest is left open, so the largest red value of the whole map is
    // taken.
    int brightest = 0;
    for (int i = 0; i < 32 * 32; ++i)
        brightest = std::max(brightest, int(wall[3 * i]));
    EXPECT_GT(brightest, 20);

    // Room 1's only lamp is off: its faces get black maps.
    const unsigned char* dark = MapBytes(other->GetFloorSurface());
    // A face in a room without working light has a map that is all zeros, unlike a face in no
    // room, which has none.
    ASSERT_NE(dark, nullptr);
    EXPECT_EQ(std::count(dark, dark + 3 * 32 * 32, 0), 3 * 32 * 32);

    // The faces' looks stay their own: the floor keeps its grey under a new colour.
    floor->SetColor(0x00FF00);
    EXPECT_TRUE(floor->IsLightMapOn());
    // Separate state sets are what let one floor change colour or map without changing the other.
    EXPECT_NE(room->GetFloorSurface()->getStateSet(), other->GetFloorSurface()->getStateSet());
}

// Covers the life of a map: made while a lamp exists even with the flag at 0, refreshed in place,
// left alone when the lamps are gone but the flag is 0, and switched off once the flag is set.
TEST_F(LightMapTest, TheLastLampGoneSwitchesTheMapsOffOnlyWhenStale)
{
    osg::ref_ptr<CFloor> room = AddRoom(0, 0, 100, 80);
    osg::ref_ptr<CWall> wall = WallTest::PlaceWall(graph->wallGroup.get(), {-10, -5, 0}, {110, -5, 0});
    AddLamp(graph->lightGroup.get(), kOrangePoint, {25, 40, 0});
    manager->Update();
    std::vector<CSurface*> faces{room->GetFloorSurface(), room->GetRoofSurface()};
    // The side facing outside lies in no room and has no map, so the count of three below is
    // floor, ceiling and the wall's inner side.
    for (CWallSurface* side : WallTest::FacesOfKind(*wall, 0))
        if (side->GetLightMap())
            faces.push_back(side);
    ASSERT_EQ(faces.size(), 3u);
    std::vector<const osg::Texture2D*> textures;
    for (CSurface* face : faces) {
        ASSERT_TRUE(face->IsLightMapOn());
        textures.push_back(face->GetLightMap());
    }

    // A new update reuses each face's texture with a new picture.
    const osg::Image* before = room->GetFloorSurface()->GetLightMap()->getImage();
    manager->Update();
    EXPECT_EQ(room->GetFloorSurface()->GetLightMap(), textures[0]);
    EXPECT_NE(room->GetFloorSurface()->GetLightMap()->getImage(), before);

    // Taking the lamp straight out of the group does not raise the flag, which gives the state
    // where no lamp is left but nothing is marked stale.
    graph->lightGroup->removeChildren(0, 1);
    manager->Update(); // not stale: nothing happens
    for (CSurface* face : faces)
        EXPECT_TRUE(face->IsLightMapOn());
    manager->SetUpdateFlag(1);
    manager->Update();
    EXPECT_EQ(manager->GetUpdateFlag(), 0);
    for (std::size_t i = 0; i < faces.size(); ++i) {
        EXPECT_FALSE(faces[i]->IsLightMapOn()) << i;
        // Switching off leaves the texture and the unit-1 coordinates on the face; only their use
        // ends.
        EXPECT_EQ(faces[i]->GetLightMap(), textures[i]) << i;
        EXPECT_NE(faces[i]->getTexCoordArray(1), nullptr) << i;
    }
}

// Goes through the scene commands, which raise the flag themselves, unlike a direct removal from
// the group. Without it an update with no lamps would leave the old maps on.
TEST_F(LightMapTest, RemovingTheLastLampMarksTheMapsStale)
{
    ObjInfo lamp;
    lamp.type = 1;
    lamp.kind = 5;
    lamp.name = kOrangePoint;
    lamp.parts.resize(1);
    lamp.parts[0].materialId = kMissingModel;
    ExecuteAddSceneObject(lamp);
    ExecuteAddSceneObject(lamp);
    ASSERT_EQ(graph->lightGroup->getNumChildren(), 2u);
    // The higher id goes first, so that 0 still names the lamp that is left.
    lamp.id = 1;
    ExecuteRemoveSceneObject(lamp);
    EXPECT_EQ(manager->GetUpdateFlag(), 0); // one lamp is left
    lamp.id = 0;
    ExecuteRemoveSceneObject(lamp);
    EXPECT_EQ(manager->GetUpdateFlag(), 1);
}

// The rooms leave a gap from x = 100 to 200, and the lamp is moved to x = 150 in it. It has to
// keep index 1 there; falling back to -1 would make it light nothing.
TEST_F(LightMapTest, ALampMovedOffEveryFloorKeepsItsRoom)
{
    AddRoom(0, 0, 100, 80);
    AddRoom(200, 0, 300, 80);
    osg::ref_ptr<CLightInDoorObject> lamp = AddLamp(graph->lightGroup.get(), kOrangePoint, {250, 40, 0});
    manager->PlaceLamps();
    EXPECT_EQ(lamp->roomIndex, 1);
    // The matrix on the left applies first: the quarter turn about x takes the lamp's offset (0,
    // 0, 60) to (0, -60, 0), and the shift then gives (150, -20, 0). The direction (0, 0, -1)
    // turns into (0, 1, 0).
    static_cast<osg::MatrixTransform*>(lamp->getParent(0))
        ->setMatrix(osg::Matrix::rotate(osg::PI_2, osg::Vec3d(1, 0, 0)) *
                    osg::Matrix::translate(150, 40, 0));
    manager->PlaceLamps();
    EXPECT_EQ(lamp->roomIndex, 1);
    EXPECT_TRUE((lamp->worldPosition - osg::Vec3f(150, -20, 0)).length() < 1e-3f);
    EXPECT_TRUE((lamp->worldDirection - osg::Vec3f(0, 1, 0)).length() < 1e-3f);
}

// The first light sits 80 behind the eye. The other four start 1 in front of it and lie 10000 to
// the left, right, top and bottom as the camera sees them, so looking down turns the last pair
// from z to y.
TEST_F(LightMapTest, TheHeadLightRigFollowsTheCameraAndTheDimSetUpKeepsIt)
{
    struct Expected {
        osg::Vec3f position;
        float grey;
    };
    const struct {
        const char* name;
        osg::Vec3d eye, centre, up;
        Expected lights[5];
    } cameras[] = {
        {"looking north",
         {0, -500, 100},
         {0, 0, 100},
         {0, 0, 1},
         {{{0, -580, 100}, 0.5f},
          {{-10000, -499, 100}, 0.25f},
          {{10000, -499, 100}, 0.25f},
          {{0, -499, 10100}, 0.2f},
          {{0, -499, -9900}, 0.2f}}},
        {"looking down from above",
         {30, 40, 1000},
         {30, 40, 0},
         {0, 1, 0},
         {{{30, 40, 1080}, 0.5f},
          {{-9970, 40, 999}, 0.25f},
          {{10030, 40, 999}, 0.25f},
          {{30, 10040, 999}, 0.2f},
          {{30, -9960, 999}, 0.2f}}},
    };
    osg::StateSet* root = graph->getOrCreateStateSet();
    for (const auto& camera : cameras) {
        SCOPED_TRACE(camera.name);
        // Only the view matrix is passed, so the eye and the camera's axes have to come out of it.
        // The tolerance below allows for float rounding at coordinates near 10000.
        manager->SetupHeadLights(osg::Matrixd::lookAt(camera.eye, camera.centre, camera.up));
        for (int i = 0; i < 5; ++i) {
            const osg::Light* light = graph->lights[i]->getLight();
            const osg::Vec4 p = light->getPosition();
            EXPECT_LT((osg::Vec3f(p.x(), p.y(), p.z()) - camera.lights[i].position).length(), 0.05f)
                << "light " << i << " at " << p.x() << ", " << p.y() << ", " << p.z();
            // A w of 1 makes it a light at a point; 0 would make it a direction.
            EXPECT_EQ(p.w(), 1.0f);
            const float g = camera.lights[i].grey;
            EXPECT_EQ(light->getDiffuse(), osg::Vec4(g, g, g, 1.0f)) << i;
            EXPECT_EQ(root->getMode(GL_LIGHT0 + i), osg::StateAttribute::ON) << i;
        }
    }
    // Changes only the colours: the positions are still those of the last camera in the table.
    manager->SetupDimLights();
    for (int i = 0; i < 5; ++i) {
        const osg::Light* light = graph->lights[i]->getLight();
        EXPECT_EQ(light->getDiffuse(), osg::Vec4(0.2f, 0.2f, 0.2f, 1.0f)) << i;
        const osg::Vec4 p = light->getPosition();
        EXPECT_LT((osg::Vec3f(p.x(), p.y(), p.z()) - cameras[1].lights[i].position).length(), 0.05f);
    }
    // INHERIT is what a state set returns for a mode it does not hold, so the rig uses just the
    // first five lights.
    EXPECT_EQ(root->getMode(GL_LIGHT5), osg::StateAttribute::INHERIT);
    // The far lights take no part in the scene's bound (the ground grid spans it).
    graph->dirtyBound();
    // Lights 10000 away would push the radius past this limit if they counted. The bound is
    // cached, so it is marked dirty first to have it computed again.
    EXPECT_LT(graph->getBound().radius(), 8000.0f);
}

} // namespace
