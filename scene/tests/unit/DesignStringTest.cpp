// The design string of a whole scene: saved and loaded back to the same string, the
// header's settings and view mode, the special strings "-1" and "", strings that are not
// sound (which must leave everything as it was), the stamp every load renews, and the
// load that shows its progress text in one frame and builds in the next.
#include "scene/records/DesignString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <iterator>
#include <memory>

#include <osg/MatrixTransform>

#include <sys/resource.h>

#include "ModelCacheTestSupport.h"
#include "WallTestSupport.h"
#include "platform/CLocale.h"
#include "platform/Diagnostics.h"
#include "platform/GLSurface.h"
#include "scene/links/CoDesignLink.h"
#include "scene/records/ComPara.h"
#include "scene/records/DesignState.h"
#include "scene/codecs/DesignStringCodec.h"
#include "scene/links/DesignToolsLink.h"
#include "scene/rooms/Floor.h"
#include "scene/links/InViewLink.h"
#include "scene/records/RollBackList.h"
#include "scene/view/SceneGraph.h"
#include "scene/view/SceneRenderer.h"
#include "scene/records/SceneUpdater.h"
#include "scene/strips/StripItem.h"
#include "scene/links/ShellLink.h"
#include "scene/walls/Wall.h"
#include "scene/walls/WallSettings.h"
#include "scene/tests/unit/OffscreenQt.h"
#include "platform/tests/support/SampleDesigns.h"
#include "scene/tests/unit/OffscreenRenderer.h"
#include "scene/tests/unit/PostedRecords.h"
#include "scene/tests/unit/RecordTestSupport.h"

using namespace RENDERENGINE;

namespace {

const int kChair = ModelCacheTest::TestId(40);   // in the cache
const int kMissing = ModelCacheTest::TestId(41); // never written: a placeholder
const int kLamp = ModelCacheTest::TestId(42);

using SceneTest::Part;

// A wall with a door in its positive side, cut in three pieces around it.
ObjInfo DoorWall(const std::string& name, osg::Vec3f position, float turn)
{
    ObjInfo info;
    info.type = 2;
    info.kind = 12;
    info.name = name;
    info.position = position;
    info.rotation.set(turn, 0);
    info.parts = {
        Part({0, -5, 0}, {300, 130}, 0, 10 + 0x00FF00, 20.0f),
        Part({-85, 5, 0}, {130, 130}, 0, 10 + 0x0000FF, 12.0f),
        Part({0, 5, -15}, {40, 100}, -1),
        Part({0, 5, 50}, {40, 30}),
        Part({85, 5, 0}, {130, 130}),
    };
    return info;
}

ObjInfo Room(const std::string& name)
{
    ObjInfo info;
    info.type = 3;
    info.kind = 14;
    info.name = name + "#0.000000@0.000000@100.000000@0.000000@100.000000@50.000000@0.000000@"
                       "50.000000@";
    info.parts.resize(5);
    info.parts[0].centre.set(50, 25, 0);
    info.parts[0].unitPrice = 30.0f;
    info.parts[0].code = 10;
    return info;
}

ObjInfo Item(int type, int kind, const std::string& name, int model, float price,
             osg::Vec3f position)
{
    ObjInfo info;
    info.type = type;
    info.kind = kind;
    info.name = name;
    info.position = position;
    info.rotation.set(90, 0);
    ObjPartInfo part;
    part.materialId = model;
    part.reflection = 3;
    part.unitPrice = price;
    info.parts.push_back(part);
    return info;
}

class RecordingWebClient : public ModelCacheTest::FakeDownloads {
public:
    void SetCurrentDesignTime(const std::string& stamp) override
    {
        designTime = stamp;
        stamps.push_back(stamp);
    }
    void ClearDownloads() override
    {
        ++clears;
        queue.clear();
    }
    std::vector<std::string> stamps;
    int clears = 0;
};

class RecordingShell : public IShellLink {
public:
    bool NotifySceneChanged(int flags) override
    {
        calls.push_back("scene changed " + std::to_string(flags));
        return true;
    }
    void RefreshStatusLabels() override { calls.push_back("refresh labels"); }
    std::string GetTimeStampString(const std::string& suffix) override { return clock + suffix; }
    void ShowArrowCursor() override { calls.push_back("arrow cursor"); }
    void ShowNotice(int notice) override { calls.push_back("notice " + std::to_string(notice)); }
    std::vector<std::string> calls;
    std::string clock = "1112"; // 1 December 1:02 and 11 December 2:00 alike
};

class RecordingInView : public IInViewLink {
public:
    void SetText(const std::string& text) override { calls.push_back("text " + text); }
    void Start(int channel) override { calls.push_back("start " + std::to_string(channel)); }
    void Stop(int channel) override { calls.push_back("stop " + std::to_string(channel)); }
    std::vector<std::string> calls;
};

class RecordingTools : public IDesignToolsLink {
public:
    void CancelCurrentOperation() override { calls.push_back("cancel tool"); }
    void RebuildPlanViewSymbols() override { calls.push_back("plan symbols"); }
    void ResetSelection() override { calls.push_back("reset selection"); }
    void SetSelectionToolCurrent() override { calls.push_back("selection tool"); }
    std::vector<std::string> calls;
};

class RecordingPartners : public ICoDesignLink {
public:
    unsigned GetFlags() override { return flags; }
    void SendLoadScene(int target) override { sentTo.push_back(target); }
    unsigned flags = 0;
    std::vector<int> sentTo;
};

class DesignStringTest : public testing::Test {
protected:
    void SetUp() override
    {
        ModelCacheTest::EnsureDownloadPicture();
        files.AddModel(kChair, *ModelCacheTest::ChairModel());
        files.AddModel(kLamp, *ModelCacheTest::BoxModel({-5, -5, 0}, {5, 5, 10}));
        RegisterShellLink(&shell);
        RegisterInViewLink(&inView);
        RegisterDesignToolsLink(&tools);
        RegisterCoDesignLink(&partners);
        offscreen.Start(posted);
        graph = CSceneGraph::Instance();
        g_totalPrice = 0.0f;
        g_wallHeight = 130.0f;
        g_designHeaderValue = 1;
        g_designModified = false;
        g_saveNoticePending = false;
        ROLL_BACK::CRollBackList::Instance()->Clear();
    }
    void TearDown() override
    {
        offscreen.Stop();
        ROLL_BACK::CRollBackList::Instance()->Clear();
        RegisterCoDesignLink(nullptr);
        RegisterDesignToolsLink(nullptr);
        RegisterInViewLink(nullptr);
        RegisterShellLink(nullptr);
        g_wallHeight = 130.0f;
        SetDesignString("");
    }

    // Walls with cuts and doors, a room, furniture (one model still to download) and a
    // lamp, added as the change records add them.
    void BuildFurnishedScene()
    {
        ExecuteAddSceneObject(DoorWall("南墙#75.500000@-20.250000@#", {0, 0, 65}, 0));
        ExecuteAddSceneObject(DoorWall("东墙##", {300, 150, 65}, 90));
        ExecuteAddSceneObject(Room("客厅"));
        ExecuteAddSceneObject(Item(0, 0, "沙发", kChair, 1280.0f, {40, 20, 0}));
        ExecuteAddSceneObject(Item(0, 1, "挂画", kMissing, 99.0f, {10, 48, 120}));
        ExecuteAddSceneObject(
            Item(1, 5, "1*0.5*0*0*0*-1*0*200*60*15*4*0*0*20", kLamp, 300.0f, {50, 25, 120}));
        ASSERT_EQ(ObjectCount(), 6u);
    }
    unsigned ObjectCount() const
    {
        return graph->wallGroup->getNumChildren() + graph->floorGroup->getNumChildren() +
               graph->furnitureGroup->getNumChildren() + graph->lightGroup->getNumChildren();
    }
    std::string Saved()
    {
        EXPECT_TRUE(SaveDesignToString());
        return GetDesignString();
    }
    static std::string Plain(const std::string& stored)
    {
        std::string plain;
        EXPECT_TRUE(DecodeDesignString(stored, plain));
        return plain;
    }
    static std::string Stored(const std::string& plain)
    {
        std::string stored;
        EXPECT_TRUE(EncodeDesignString(plain, stored));
        return stored;
    }
    // Loads `stored`, then runs the next frames: the command handler runs the load
    // records posted meanwhile. The answer of the last step.
    bool Load(const std::string& stored)
    {
        return SceneTest::LoadWithPostedRecords(stored, posted);
    }
    CWall* WallAt(unsigned i) const
    {
        return static_cast<CWall*>(graph->wallGroup->getChild(i)->asGroup()->getChild(0));
    }

    RecordingWebClient downloads;
    ModelCacheTest::ScopedCacheFiles files;
    RecordingShell shell;
    RecordingInView inView;
    RecordingTools tools;
    RecordingPartners partners;
    CSceneGraph* graph = nullptr;
    SceneTest::OffscreenRenderer offscreen;
    std::vector<osg::ref_ptr<CComPara>> posted;
};

} // namespace

TEST_F(DesignStringTest, AFurnishedSceneLoadsBackToAScene)
{
    BuildFurnishedScene();
    offscreen.renderer->SetViewMode(0, true);
    // Whole prices: tokens carry prices without their fraction.
    const float price = g_totalPrice;
    const std::string saved = Saved();
    const std::string plain = Plain(saved);
    // Header, then walls, floors, furniture and lamps, each token ended by ':'.
    EXPECT_EQ(std::count(plain.begin(), plain.end(), ':'), 7);
    EXPECT_EQ(plain.back(), ':');
    const std::string header = plain.substr(0, plain.find(':'));
    EXPECT_EQ(header.substr(header.size() - 8), " 1 130 6");
    const std::size_t roomAt = plain.find(":客厅#");
    EXPECT_LT(plain.find(":南墙#"), plain.find(":东墙#"));
    EXPECT_LT(plain.find(":东墙#"), roomAt);
    EXPECT_LT(roomAt, plain.find(":沙发&"));
    EXPECT_LT(plain.find(":挂画&"), plain.find(":1*0.5*0*0*0*-1*0*200*60*15*4*0*0*20&1 5 "));

    ROLL_BACK::CRollBackList::Instance()->ClearRedoList();
    ASSERT_TRUE(Load(saved));
    EXPECT_EQ(graph->wallGroup->getNumChildren(), 2u);
    EXPECT_EQ(graph->floorGroup->getNumChildren(), 1u);
    EXPECT_EQ(graph->furnitureGroup->getNumChildren(), 2u);
    EXPECT_EQ(graph->lightGroup->getNumChildren(), 1u);
    EXPECT_FLOAT_EQ(g_totalPrice, price);
    EXPECT_EQ(WallAt(0)->cutList, (std::vector<float>{75.5f, -20.25f}));
    EXPECT_EQ(WallTest::FacesOfKind(*WallAt(0), 2).size(), 1u);
    EXPECT_EQ(WallTest::FacesOfKind(*WallAt(1), 2).size(), 1u);
    EXPECT_TRUE(g_designModified);

    EXPECT_EQ(Saved(), saved);
}

TEST_F(DesignStringTest, AnEmptySceneSavesItsHeaderAndOneColonAndLoadsItsWallHeight)
{
    const std::string plain = Plain(Saved());
    ASSERT_EQ(plain.find(':'), plain.size() - 1);
    int fields[3] = {};
    float camera[13] = {};
    int mode = -1;
    ASSERT_EQ(Platform::ScanC(plain.c_str(), "%d %f %f %f %f %f %f %f %f %f %f %f %f %f %d %d %d",
                              &mode, &camera[0], &camera[1], &camera[2], &camera[3], &camera[4],
                              &camera[5], &camera[6], &camera[7], &camera[8], &camera[9],
                              &camera[10], &camera[11], &camera[12], &fields[0], &fields[1],
                              &fields[2]),
              17);
    EXPECT_EQ(fields[0], 1);
    EXPECT_EQ(fields[1], 130);
    EXPECT_EQ(fields[2], 0);

    // The same header with wall height 250 and header value 7, and one room: the height
    // is set before the room's ceiling is built.
    const std::string header = plain.substr(0, plain.rfind(" 1 130 0")) + " 7 250 0";
    ASSERT_TRUE(Load(Stored(header + ":")));
    EXPECT_EQ(ObjectCount(), 0u);
    EXPECT_FLOAT_EQ(g_wallHeight, 250.0f);
    EXPECT_EQ(g_designHeaderValue, 7);

    // A camera number that is not finite sends only the camera home: the wall height
    // and the header value after it still hold.
    g_wallHeight = 130.0f;
    g_designHeaderValue = 0;
    std::string strangeCamera = header;
    const std::size_t second = strangeCamera.find(' ', strangeCamera.find(' ') + 1);
    strangeCamera.replace(second + 1, strangeCamera.find(' ', second + 1) - second - 1, "nan");
    ASSERT_TRUE(Load(Stored(strangeCamera + ":")));
    EXPECT_FLOAT_EQ(g_wallHeight, 250.0f);
    EXPECT_EQ(g_designHeaderValue, 7);

    g_wallHeight = 130.0f;
    std::string room;
    ObjInfoToString(Room("卧室"), room);
    ASSERT_TRUE(Load(Stored(header + ":" + room + ":")));
    ASSERT_EQ(graph->floorGroup->getNumChildren(), 1u);
    auto* floor = static_cast<CFloor*>(graph->floorGroup->getChild(0)->asGroup()->getChild(0));
    auto* ceiling = static_cast<osg::Vec3Array*>(floor->GetRoofSurface()->getVertexArray());
    EXPECT_FLOAT_EQ(ceiling->at(0).z(), 249.9f);
}

// The wall settings' box refuses heights under 20 units (400 mm), which would leave the
// walk-through no room; a design header with one, or with one beyond the working area,
// loads with the default height instead.
TEST_F(DesignStringTest, AWallHeightTheBoxWouldRefuseLoadsAsTheDefault)
{
    const std::string plain = Plain(Saved());
    const std::string start = plain.substr(0, plain.rfind(" 1 130 0"));
    const struct {
        int stored;
        float loaded;
    } cases[] = {{0, 130.0f},     {19, 130.0f},         {-40, 130.0f},
                 {20, 20.0f},     {250, 250.0f},        {50000, 50000.0f},
                 {50001, 130.0f}, {2147483647, 130.0f}};
    for (const auto& c : cases) {
        g_wallHeight = 77.0f;
        ASSERT_TRUE(Load(Stored(start + " 1 " + std::to_string(c.stored) + " 0:"))) << c.stored;
        EXPECT_FLOAT_EQ(g_wallHeight, c.loaded) << c.stored;
    }
    g_wallHeight = 130.0f;
}

TEST_F(DesignStringTest, ADesignAlwaysComesUpInTheDesignView)
{
    BuildFurnishedScene();
    offscreen.renderer->SetViewMode(2, true);
    const std::string saved = Saved();
    EXPECT_EQ(Plain(saved).substr(0, 2), "2 ");
    ASSERT_TRUE(Load(saved));
    EXPECT_EQ(offscreen.renderer->GetViewMode(), 0);
}

TEST_F(DesignStringTest, TheEmptyDesignEmptiesTheSceneAndStartsOverWithTheSelectionTool)
{
    BuildFurnishedScene();
    partners.flags = kCoDesignSession | kCoDesignRightHeld;
    ASSERT_TRUE(Load(""));
    EXPECT_EQ(ObjectCount(), 0u);
    EXPECT_EQ(g_totalPrice, 0.0f);
    EXPECT_EQ(tools.calls,
              (std::vector<std::string>{"reset selection", "selection tool", "plan symbols"}));
    EXPECT_EQ(shell.calls,
              (std::vector<std::string>{"refresh labels", "arrow cursor", "scene changed 3"}));
    EXPECT_EQ(partners.sentTo, std::vector<int>{0});
    EXPECT_FALSE(g_designModified);
}

TEST_F(DesignStringTest, UnsoundStringsChangeNothingAtAll)
{
    BuildFurnishedScene();
    const std::string saved = Saved();
    std::string text = Plain(saved);
    std::string wrongLength;
    ASSERT_TRUE(EncodeDesignString(text, wrongLength));
    std::string prefixed = wrongLength;
    prefixed[0] = prefixed[0] == 'A' ? 'B' : 'A'; // the low byte of the length prefix
    struct Case {
        const char* name;
        std::string stored;
    } cases[] = {
        {"cut after a whole group", saved.substr(0, saved.size() / 4 * 4 - 8)},
        {"cut inside a group", saved.substr(0, saved.size() - 3)},
        {"a lying length prefix", prefixed},
        {"not Base64", "这不是户型"},
        {"a crafted code", "AgAAAAYRLA=="},
        {"nothing but part of the prefix", "AQI="},
        // They decode, but to no design.
        {"no design", "-1"},
        {"the empty text", "AAAAAA=="},
        {"a text without a colon", Stored(text.substr(0, text.find(':')))},
        {"a text that is no design", Stored("这不是户型: 也没有物体:")},
    };
    ROLL_BACK::CRollBackList::Instance()->Push(std::make_unique<ROLL_BACK::OperateObj>(
        std::vector<ObjInfo>{}, std::vector<ObjInfo>{}, std::vector<int>{}));
    downloads.designTime = "earlier";
    const std::size_t queued = downloads.queue.size();
    ASSERT_EQ(queued, 1u); // the picture still to come for the missing model
    for (const Case& c : cases) {
        Platform::DiagCapture capture;
        EXPECT_FALSE(Load(c.stored)) << c.name;
        EXPECT_FALSE(capture.Lines().empty()) << c.name;
        EXPECT_EQ(ObjectCount(), 6u) << c.name;
        EXPECT_EQ(ROLL_BACK::CRollBackList::Instance()->UndoCount(), 1u) << c.name;
        EXPECT_EQ(downloads.queue.size(), queued) << c.name;
        EXPECT_EQ(downloads.designTime, "earlier") << c.name;
        EXPECT_TRUE(inView.calls.empty()) << c.name;
        EXPECT_TRUE(posted.empty()) << c.name;
    }
    EXPECT_EQ(Saved(), saved);
}

TEST_F(DesignStringTest, OddTextsInsideASoundStringAreReadAsFarAsTheyGo)
{
    BuildFurnishedScene();
    const std::string plain = Plain(Saved());
    const std::size_t headerEnd = plain.find(':');
    const std::size_t firstEnd = plain.find(':', headerEnd + 1);
    const std::string header = plain.substr(0, headerEnd);
    const std::string wall = plain.substr(headerEnd + 1, firstEnd - headerEnd - 1);
    std::string sofa;
    ObjInfoToString(Item(0, 0, "沙发", kChair, 10.0f, {0, 0, 0}), sofa);
    // The same sofa with "nan" for its x position (the third number after '&').
    std::string strangeSofa = sofa;
    std::size_t at = strangeSofa.find(' ', strangeSofa.find(' ', strangeSofa.find('&')) + 1);
    strangeSofa.replace(at + 1, strangeSofa.find(' ', at + 1) - at - 1, "nan");
    struct Case {
        const char* name;
        std::string text;
        bool result;
        unsigned objects;
    } cases[] = {
        {"empty tokens add nothing", header + "::" + wall + ":::" + sofa + "::", true, 2},
        {"text after the last colon is no token", header + ":" + wall + ":" + sofa, true, 1},
        {"a header that cannot be read", "?:" + wall + ":", true, 1},
        {"an object placed at a number that is not finite is skipped",
         header + ":" + wall + ":" + strangeSofa + ":" + sofa + ":", true, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Load(Stored(c.text)), c.result) << c.name;
        EXPECT_EQ(ObjectCount(), c.objects) << c.name;
        EXPECT_FLOAT_EQ(g_wallHeight, 130.0f) << c.name;
    }
}

// Peak resident memory of the process so far, in kilobytes.
static long PeakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A design string from a file, the service or a partner may carry any number for a room
// corner. One that is not finite or beyond the working area is refused like any other
// unusable object, and loading it costs what its few bytes are worth; one at its edge
// still builds its room.
TEST_F(DesignStringTest, ARoomCornerThatIsNoPlanCoordinateIsSkippedAndCostsNothing)
{
    const std::string header = Plain(Saved()).substr(0, Plain(Saved()).find(':'));
    std::string wall;
    ObjInfoToString(DoorWall("南墙##", {0, 0, 65}, 0), wall);
    struct Case {
        const char* name;
        const char* corner; // the y of the room's third corner, as the text holds it
        bool refused;
    } cases[] = {
        {"nan", "nan", true},
        {"infinity", "inf", true},
        {"1e12", "1000000000000.000000", true},
        {"-1e12", "-1000000000000.000000", true},
        {"just beyond the 32-bit range", "2147483648.000000", true},
        {"inside the 32-bit range, far beyond any flat", "2000000000.000000", true},
        {"just beyond the working area", "-50000.500000", true},
        {"at the edge of the working area", "-50000.000000", false},
        {"an ordinary corner", "50.000000", false},
    };
    for (const Case& c : cases) {
        ObjInfo room = Room("客厅");
        room.name = std::string("客厅#0.000000@0.000000@100.000000@0.000000@100.000000@") +
                    c.corner + "@0.000000@50.000000@";
        std::string token;
        ObjInfoToString(room, token);
        const std::string text = header + ":" + wall + ":" + token + ":";

        const long peakBefore = PeakKilobytes();
        const auto start = std::chrono::steady_clock::now();
        Platform::DiagCapture capture;
        EXPECT_TRUE(Load(Stored(text))) << c.name;
        const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                                           start).count();
        const std::vector<std::string> lines = capture.Lines();
        const std::string refusal = "ExecuteLoadDesign() 物体数据无效，已跳过：" + token.substr(0, 64);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), refusal), c.refused ? 1 : 0) << c.name;
        EXPECT_EQ(graph->wallGroup->getNumChildren(), 1u) << c.name;
        EXPECT_EQ(graph->floorGroup->getNumChildren(), c.refused ? 0u : 1u) << c.name;
        EXPECT_LT(seconds, 20.0) << c.name;
        EXPECT_LT(PeakKilobytes() - peakBefore, 256L * 1024) << c.name;
    }
}

// A lamp reads its colour, direction, range, angles, intensity and position from its
// parameter text (its name): one with a number that is not finite there is refused like
// any other unusable object, so it neither lights the scene with it nor is saved back.
TEST_F(DesignStringTest, ALampWhoseParametersAreNotFiniteIsSkipped)
{
    const std::string header = Plain(Saved()).substr(0, Plain(Saved()).find(':'));
    struct Case {
        const char* name;
        const char* parameters;
        bool refused;
    } cases[] = {
        {"an ordinary lamp", "1*0.5*0*0*0*-1*0*200*60*15*4*0*0*20", false},
        {"nan in its colour", "nan*0.5*0*0*0*-1*0*200*60*15*4*0*0*20", true},
        {"inf as its range", "1*0.5*0*0*0*-1*0*inf*60*15*4*0*0*20", true},
        {"-inf as its intensity", "1*0.5*0*0*0*-1*0*200*60*15*-inf*0*0*20", true},
        {"a number beyond a float as its last", "1*0.5*0*0*0*-1*0*200*60*15*4*0*0*1e39", true},
        {"a text it cannot read whole", "1*0.5*x", false},
    };
    for (const Case& c : cases) {
        std::string token;
        ObjInfoToString(Item(1, 5, c.parameters, kLamp, 300.0f, {50, 25, 120}), token);
        Platform::DiagCapture capture;
        EXPECT_TRUE(Load(Stored(header + ":" + token + ":"))) << c.name;
        const std::vector<std::string> lines = capture.Lines();
        const std::string refusal = "ExecuteLoadDesign() 物体数据无效，已跳过：" + token.substr(0, 64);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), refusal), c.refused ? 1 : 0) << c.name;
        EXPECT_EQ(graph->lightGroup->getNumChildren(), c.refused ? 0u : 1u) << c.name;
    }
}

// CPU time of the whole process so far, in seconds.
static double CpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

namespace {

// A vertex list of `corners` corners on a circle, visited in steps of `step` corners: step 1
// is a plain polygon, a larger step a star whose edges cross each other, corners x (step -
// 1) times. With `swaps`, every fourth corner changes place with the next, and the outline
// crosses itself once there. Written as the floor writes its float corners.
std::string StarOutline(int corners, int step, bool swaps = false)
{
    std::string list;
    for (int i = 0; i < corners; ++i) {
        const int at = swaps && i % 4 == 1 && i + 1 < corners ? i + 1
                       : swaps && i % 4 == 2                  ? i - 1
                                                              : i;
        const double angle = 2.0 * osg::PI * static_cast<double>((at * step) % corners) / corners;
        list += Platform::FormatC("%0.6f@%0.6f@", float(300.0 + 200.0 * std::cos(angle)),
                                  float(300.0 + 200.0 * std::sin(angle)));
    }
    return list;
}

// The corners of every room of a plain design text, in order.
std::vector<std::size_t> RoomCorners(const std::string& plain)
{
    std::vector<std::size_t> corners;
    for (std::size_t begin = plain.find(':') + 1, end; (end = plain.find(':', begin)) !=
                                                       std::string::npos;
         begin = end + 1) {
        ObjInfo info;
        ObjInfoFromString(plain.substr(begin, end - begin), info);
        if (info.type != 3)
            continue;
        const std::string list = info.name.substr(info.name.find('#') + 1);
        corners.push_back(static_cast<std::size_t>(std::count(list.begin(), list.end(), '@')) / 2);
    }
    return corners;
}

} // namespace

// A room whose outline crosses itself is built (the tessellator adds a point at every
// crossing), but what is saved is the outline that was read, never those points: saved
// and loaded again and again, the design stays what it was.
TEST_F(DesignStringTest, ACrossingRoomSavedAndLoadedThreeTimesKeepsItsCorners)
{
    const std::string header = Plain(Saved()).substr(0, Plain(Saved()).find(':'));
    ObjInfo room = Room("客厅");
    room.name = "客厅#" + StarOutline(158, 1, true); // 39 crossings
    std::string token;
    ObjInfoToString(room, token);
    std::string stored = Stored(header + ":" + token + ":");
    const std::string first = Plain(stored);
    for (int round = 1; round <= 3; ++round) {
        ASSERT_TRUE(Load(stored)) << "round " << round;
        ASSERT_EQ(graph->floorGroup->getNumChildren(), 1u) << "round " << round;
        const auto* floor =
            static_cast<CFloor*>(graph->floorGroup->getChild(0)->asGroup()->getChild(0));
        // The faces hold the crossing points the tessellator added.
        EXPECT_GT(floor->GetFloorSurface()->getVertexArray()->getNumElements(), 158u);
        stored = Saved();
        EXPECT_EQ(RoomCorners(Plain(stored)), std::vector<std::size_t>{158}) << "round " << round;
        EXPECT_TRUE(Plain(stored).substr(Plain(stored).find(':')) == first.substr(first.find(':')))
            << "round " << round;
        // The ground and the strips follow the room's own corners too.
        EXPECT_EQ(floor->GetOutline()->size(), 158u) << "round " << round;
    }
    // A hundred such rooms cost a hundred times one: the ground's regions are made from
    // their outlines, not from the faces' vertices with the crossing points at their end.
    std::string hundred = header + ":";
    for (int i = 0; i < 100; ++i)
        hundred += token + ":";
    const double start = CpuSeconds();
    ASSERT_TRUE(Load(Stored(hundred)));
    EXPECT_LT(CpuSeconds() - start, 2.0);
    EXPECT_EQ(graph->floorGroup->getNumChildren(), 100u);
}

// A room's outline and a wall's cut list are read in one pass and bounded: a long one costs
// no more than its bytes, and one longer than the objects take (or crossing itself more
// often than it has corners) is refused like any other unusable object. An outline at the bounds still
// builds its room.
TEST_F(DesignStringTest, LongOutlinesAndCutListsLoadOrAreRefusedInTimeByTheirLength)
{
    const std::string header = Plain(Saved()).substr(0, Plain(Saved()).find(':'));
    std::string straight; // corners along the sides of a square, each side straight
    for (int i = 0; i < 20000; ++i) {
        const int side = i / 5000, at = i % 5000;
        const int x[] = {at, 5000, 5000 - at, 0}, y[] = {0, at, 5000, 5000 - at};
        straight += Platform::FormatC("%0.6f@%0.6f@", double(x[side]) / 10, double(y[side]) / 10);
    }
    std::string cuts; // a megabyte of cuts
    while (cuts.size() < (1u << 20))
        cuts += Platform::FormatC("%d@", static_cast<int>(cuts.size() % 300) - 150);
    std::string lastCuts;
    for (std::size_t i = 0; i < CWall::kMaxCuts; ++i)
        lastCuts += Platform::FormatC("%0.6f@", -150.0 + 0.25 * static_cast<double>(i));
    struct Case {
        const char* name;
        int type;
        std::string list; // the vertex or cut list after the plain name's '#'
        bool refused;
    } cases[] = {
        {"1,000 corners crossing at every edge", 3, StarOutline(1000, 499), true},
        {"20,000 corners on a straight outline", 3, straight, true},
        {"1,025 corners on a circle", 3, StarOutline(1025, 1), true},
        {"1,024 corners on a circle", 3, StarOutline(1024, 1), false},
        {"a star crossing itself as often as it has corners", 3, StarOutline(511, 2), false},
        {"a star crossing itself twice as often", 3, StarOutline(256, 3), true},
        {"a megabyte of cuts", 2, cuts + "#", true},
        {"as many cuts as a wall takes", 2, lastCuts + "#", false},
    };
    for (const Case& c : cases) {
        ObjInfo info = c.type == 3 ? Room("客厅") : DoorWall("南墙", {0, 0, 65}, 0);
        info.name = info.name.substr(0, info.name.find('#')) + "#" + c.list;
        std::string token;
        ObjInfoToString(info, token);
        const std::string stored = Stored(header + ":" + token + ":");

        Platform::DiagCapture capture;
        const double start = CpuSeconds();
        EXPECT_TRUE(Load(stored)) << c.name;
        const double seconds = CpuSeconds() - start;
        const std::vector<std::string> lines = capture.Lines();
        const std::string refusal = "ExecuteLoadDesign() 物体数据无效，已跳过：" + token.substr(0, 64);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), refusal), c.refused ? 1 : 0) << c.name;
        EXPECT_EQ(ObjectCount(), c.refused ? 0u : 1u) << c.name;
        EXPECT_LT(seconds, 2.0) << c.name;
        if (!c.refused) // what was read is written back
            EXPECT_TRUE(Plain(Saved()).find("#" + c.list) != std::string::npos) << c.name;
    }
}

TEST_F(DesignStringTest, EveryLoadGetsADesignStampOfItsOwn)
{
    const std::string empty = Stored(Plain(Saved()));
    ASSERT_TRUE(Load(empty));
    ASSERT_TRUE(Load(empty));
    shell.clock = "11";
    ASSERT_TRUE(Load(empty));
    ASSERT_EQ(downloads.stamps.size(), 3u);
    EXPECT_NE(downloads.stamps[0], downloads.stamps[1]); // the same second
    EXPECT_NE(downloads.stamps[1], downloads.stamps[2]);
    EXPECT_EQ(downloads.stamps[0].substr(0, 4), "1112");
}

TEST_F(DesignStringTest, TheLoadShowsItsTextInThisFrameAndBuildsInTheNext)
{
    BuildFurnishedScene();
    const std::string saved = Saved();
    ExecuteAddSceneObject(Item(0, 0, "椅子", kChair, 5.0f, {0, 0, 0}));
    partners.flags = kCoDesignSession | kCoDesignRightHeld;

    // A posted load command starts it; this frame only shows the text.
    SetDesignString(saved);
    ASSERT_TRUE(PostLoadDesign());
    ASSERT_EQ(posted.size(), 1u);
    osg::ref_ptr<CComPara> command = posted.front();
    posted.clear();
    ExecuteLoadDesignCommand(*command);
    EXPECT_EQ(inView.calls, (std::vector<std::string>{"text 正在加载户型, 请稍候", "start 7"}));
    EXPECT_EQ(shell.calls, std::vector<std::string>{"refresh labels"});
    EXPECT_EQ(ObjectCount(), 7u);
    ASSERT_EQ(posted.size(), 1u);
    osg::ref_ptr<CComPara> first = posted.front();
    posted.clear();

    // A second load before the next frame overtakes the first.
    ExecuteLoadDesignCommand(*command);
    ASSERT_EQ(posted.size(), 1u);
    osg::ref_ptr<CComPara> second = posted.front();
    posted.clear();
    ExecuteLoadDesignCommand(*first);
    EXPECT_EQ(ObjectCount(), 7u) << "an overtaken load does nothing";

    Platform::DiagCapture capture;
    ExecuteLoadDesignCommand(*second);
    EXPECT_EQ(ObjectCount(), 6u);
    EXPECT_EQ(inView.calls.back(), "stop 7");
    const std::vector<std::string> lines = capture.Lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "建立物体完毕");
    EXPECT_EQ(lines.back(), "After ExecuteLoadDesign");
    EXPECT_EQ(tools.calls,
              (std::vector<std::string>{"reset selection", "cancel tool", "plan symbols"}));
    EXPECT_EQ(partners.sentTo, std::vector<int>{0});
    EXPECT_TRUE(g_designModified);
    ExecuteLoadDesignCommand(*second);
    EXPECT_EQ(partners.sentTo.size(), 1u) << "a finished load is not run twice";
}

TEST_F(DesignStringTest, AHandedOverLoadBuildsItsOwnTextThoughTheSceneWasSavedMeanwhile)
{
    BuildFurnishedScene();
    const std::string saved = Saved();
    ExecuteAddSceneObject(Item(0, 0, "椅子", kChair, 5.0f, {0, 0, 0}));

    // A file opened on the window thread; before the render thread gets to the load, an
    // autosave writes the scene on the screen into the design string.
    std::vector<bool> told;
    SetDesignStringAndLoad(saved, [&](bool loaded) { told.push_back(loaded); });
    ASSERT_EQ(posted.size(), 1u);
    osg::ref_ptr<CComPara> command = posted.front();
    posted.clear();
    ASSERT_TRUE(SaveDesignToString());

    ExecuteLoadDesignCommand(*command);
    ASSERT_EQ(posted.size(), 1u);
    osg::ref_ptr<CComPara> step = posted.front();
    posted.clear();
    ExecuteLoadDesignCommand(*step);
    EXPECT_EQ(ObjectCount(), 6u) << "the opened design, not the scene saved meanwhile";
    EXPECT_EQ(told, std::vector<bool>{true});
    EXPECT_EQ(GetDesignString(), saved);
}

TEST_F(DesignStringTest, WithoutARendererTheLoadBuildsAtOnce)
{
    BuildFurnishedScene();
    const std::string saved = Saved();
    CSceneRenderer::SetInstance(nullptr);
    SetDesignString(saved);
    ASSERT_TRUE(ExecuteLoadDesign());
    EXPECT_TRUE(posted.empty());
    EXPECT_EQ(ObjectCount(), 6u);
    EXPECT_EQ(inView.calls,
              (std::vector<std::string>{"text 正在加载户型, 请稍候", "start 7", "stop 7"}));
    // Without the view link's manipulators no header is written.
    EXPECT_TRUE(Plain(Saved()).starts_with(":南墙#"));
}

TEST_F(DesignStringTest, ASaveWithANoticePendingAsksForItOnce)
{
    g_saveNoticePending = true;
    EXPECT_TRUE(ExecuteSaveDesign());
    EXPECT_TRUE(ExecuteSaveDesign());
    EXPECT_EQ(shell.calls, std::vector<std::string>{"notice 2"});
    EXPECT_FALSE(g_saveNoticePending);
}

namespace {

// The local web service's sample rooms and floor plans are design strings made with this
// scene model: each loads whole and saves back to the same objects.
TEST_F(DesignStringTest, TheServicesSampleDesignsLoadAndSaveTheSameObjects)
{
    const std::vector<std::string> samples = TestSupport::SampleDesignStrings();
    unsigned designs = 0;
    for (const std::string& stored : samples) {
        ASSERT_TRUE(Load(stored)) << "design " << designs;
        EXPECT_GT(graph->wallGroup->getNumChildren(), 0u) << "design " << designs;
        EXPECT_GT(graph->floorGroup->getNumChildren(), 0u) << "design " << designs;
        const std::string before = Plain(stored), after = Plain(Saved());
        EXPECT_EQ(after.substr(after.find(':')), before.substr(before.find(':')))
            << "design " << designs;
        ++designs;
    }
    EXPECT_GE(designs, 5u);
}

} // namespace

// A room's strips travel as its parts 2 to 4 (the waist and top line with their heights)
// and are built again from them: the design saves back byte for byte, and the strip
// heights saved with it come back into the program-wide settings.
TEST_F(DesignStringTest, ARoomsStripsComeBackFromTheDesignStringByteForByte)
{
    const int skirting = ModelCacheTest::TestId(50);
    const int waist = ModelCacheTest::TestId(51);
    const int topLine = ModelCacheTest::TestId(52);
    files.AddPicture(skirting, 300, 50);
    files.AddPicture(waist, 200, 40);
    files.AddPicture(topLine, 100, 25);
    ObjInfo room = Room("客厅");
    room.parts[2] = Part({}, {}, skirting, 0, 50.0f);
    room.parts[2].reflection = 7;
    room.parts[3] = Part({}, {35.0f, 0.0f}, waist, 0, 40.0f);
    room.parts[4] = Part({}, {2.0f, 0.0f}, topLine, 0, 20.0f);
    ExecuteAddSceneObject(DoorWall("南墙##", {0, 0, 65}, 0));
    ExecuteAddSceneObject(DoorWall("东墙##", {100, 150, 65}, 90));
    ExecuteAddSceneObject(room);
    offscreen.renderer->SetViewMode(0, true);

    auto strips = [&] {
        std::vector<std::string> names;
        const auto* floor =
            static_cast<CFloor*>(graph->floorGroup->getChild(0)->asGroup()->getChild(0));
        for (unsigned i = 0; i < floor->getNumDrawables(); ++i)
            if (floor->getDrawable(i) != floor->GetFloorSurface() &&
                floor->getDrawable(i) != floor->GetRoofSurface())
                names.push_back(floor->getDrawable(i)->className());
        return names;
    };
    const std::vector<std::string> built = strips();
    for (const char* kind : {"CBottomLineItem", "CMiddleLineItem", "CTopLineItem"})
        EXPECT_NE(std::find(built.begin(), built.end(), kind), built.end()) << kind;
    const float price = g_totalPrice;

    const std::string saved = Saved();
    const std::string plain = Plain(saved);
    EXPECT_NE(plain.find(Platform::FormatC("0.00 0.00 0.00 0.00 0.00 %d 7 50 0;", skirting)),
              std::string::npos);
    EXPECT_NE(plain.find(Platform::FormatC("0.00 0.00 0.00 35.00 0.00 %d 0 40 0;", waist)),
              std::string::npos);
    EXPECT_NE(plain.find(Platform::FormatC("0.00 0.00 0.00 2.00 0.00 %d 0 20 0;", topLine)),
              std::string::npos);

    MiddleLineHeight = 50.0f;
    TopLineHeight = 1.0f;
    ASSERT_TRUE(Load(saved));
    EXPECT_FLOAT_EQ(MiddleLineHeight, 35.0f);
    EXPECT_FLOAT_EQ(TopLineHeight, 2.0f);
    EXPECT_EQ(strips(), built);
    EXPECT_NEAR(g_totalPrice, price, 1e-2f);
    EXPECT_EQ(Saved(), saved);
}
