// Change records and undo: records posted as commands and run in posting order, ids as
// positions that shift, the design's total price kept across add, modify and remove, the
// fifty-deep undo list and what undo and redo replay and send to partners.
#include "scene/records/SceneUpdater.h"

#include <gtest/gtest.h>

#include <osg/MatrixTransform>

#include "platform/Diagnostics.h"
#include "scene/links/CoDesignLink.h"
#include "scene/records/ComPara.h"
#include "scene/rooms/Floor.h"
#include "scene/tests/unit/PostedRecords.h"
#include "scene/records/RollBackList.h"
#include "scene/view/SceneGraph.h"
#include "scene/walls/Wall.h"
#include "WallTestSupport.h"

using namespace RENDERENGINE;

namespace {

// Builds a two-sided wall record. Each side is 300 x 130 = 39000 square units, or 15.6 m2 at 2500
// square units per m2, so a price of 10 gives 156 a side. The id stays at its default; tests that
// need a position set it themselves.
ObjInfo WallRecord(const std::string& name, float x, float price = 0.0f)
{
    ObjInfo info;
    info.type = 2;
    info.kind = 13;
    // The wall's plain name ends at the first '#'. The tests compare it without the marks: "A##"
    // comes back from GetName() as "A".
    info.name = name + "##";
    info.position.set(x, 0, 65);
    ObjPartInfo side;
    side.size.set(300, 130);
    side.centre.set(0, 5, 0);
    side.unitPrice = price;
    side.code = 10; // black, so the price counts as a material
    info.parts.push_back(side);
    side.centre.set(0, -5, 0);
    info.parts.push_back(side);
    return info;
}

// A room of 100 x 50 (5000 square units, 2 m2) with a priced floor.
ObjInfo FloorRecord(float floorPrice)
{
    ObjInfo info;
    info.type = 3;
    info.kind = 14;
    // The outline travels inside the name: after '#' come x@y@ pairs for the corners (0,0),
    // (100,0), (100,50) and (0,50), which enclose the 5000 square units.
    info.name = "客厅#0.000000@0.000000@100.000000@0.000000@100.000000@50.000000@0.000000@"
                "50.000000@";
    // Part 0 is the one given a price, so this floor adds 2 x floorPrice to the total, for example
    // 50 at a price of 25.
    info.parts.resize(5);
    info.parts[0].centre.set(50, 25, 0);
    info.parts[0].unitPrice = floorPrice;
    info.parts[0].code = 10;
    return info;
}

// Furniture whose model is not in the cache: the placeholder box stands in.
ObjInfo FurnitureRecord(int kind, float price)
{
    // The price of furniture counts once per piece, not by area: 99.5 here raises the total by
    // exactly 99.5.
    ObjInfo info;
    info.type = 0;
    info.kind = kind;
    info.name = "椅子";
    ObjPartInfo part;
    part.materialId = 987301;
    part.unitPrice = price;
    info.parts.push_back(part);
    return info;
}

// Stands in for the partners' connection and turns each send into a short string, so that a test
// can compare kind, order and the `last` mark in one go.
class RecordingPartners : public ICoDesignLink {
public:
    unsigned GetFlags() override { return flags; }
    void SendAddObject(int, const ObjInfo& record, bool last) override
    {
        sent.push_back("add " + std::to_string(record.id) + (last ? " last" : ""));
    }
    void SendRemoveObject(int, int, int id, bool last) override
    {
        sent.push_back("remove " + std::to_string(id) + (last ? " last" : ""));
    }
    void SendModifyObject(int, const ObjInfo& record, int subType, bool last) override
    {
        // The first letter of the name tells which of two records was sent, the one before the
        // change or the one after it.
        sent.push_back("modify " + std::to_string(subType) + " " + record.name.substr(0, 1) +
                       (last ? " last" : ""));
    }
    // Both flags are set at the start, so sending is allowed until a test takes one away.
    unsigned flags = kCoDesignSession | kCoDesignRightHeld;
    std::vector<std::string> sent;
};

// Gives each test an initialised engine and holds posted records back in `posted` until
// RunPosted(), which makes the gap between posting and running visible. The Execute... functions
// skip that queue and change the scene at once.
class SceneUpdaterTest : public testing::Test {
protected:
    void SetUp() override
    {
        InitRenderEngine();
        graph = CSceneGraph::Instance();
        // The total and the undo list are global and outlive a single test; without this reset,
        // sums and counts would start from what the previous test left.
        g_totalPrice = 0.0f;
        ROLL_BACK::CRollBackList::Instance()->Clear();
        // The hook keeps a reference to each record, so it stays alive after the code that posted
        // it has returned.
        SetPostCommandHook([this](osg::ref_ptr<CComPara> record) {
            posted.push_back(record);
            return true;
        });
    }
    void TearDown() override
    {
        // The hook captures `this`, so it has to go before the fixture is destroyed.
        SetPostCommandHook(nullptr);
        // The registered link can be a local of the test body, which has ended by now, so the
        // pointer is dropped before the list and the engine are cleaned up.
        RegisterCoDesignLink(nullptr);
        ROLL_BACK::CRollBackList::Instance()->Clear();
        ReleaseRenderEngine();
    }
    // What the command handler does in the next frame.
    void RunPosted() { SceneTest::RunPosted(posted); }
    // An object's id is its position in its group, so the order of these names is also the order
    // of ids. The group's direct child is a transform node, and the wall is that node's first
    // child.
    std::vector<std::string> WallNames() const
    {
        std::vector<std::string> names;
        for (unsigned i = 0; i < graph->wallGroup->getNumChildren(); ++i)
            names.push_back(
                static_cast<CWall*>(graph->wallGroup->getChild(i)->asGroup()->getChild(0))
                    ->GetName());
        return names;
    }
    // Uses the same two-level nesting as WallNames(). There is no range check: `id` must be below
    // the group's child count.
    CSceneObject* ObjectAt(osg::Group* group, unsigned id) const
    {
        return static_cast<CSceneObject*>(group->getChild(id)->asGroup()->getChild(0));
    }

    CSceneGraph* graph = nullptr;
    std::vector<osg::ref_ptr<CComPara>> posted;
    WallTest::RecordingDownloads downloads; // no real download queue
};

} // namespace

TEST_F(SceneUpdaterTest, RecordsArePostedAndRunInPostingOrder)
{
    // Constructing the temporary is what posts the record. Wall A runs first into an empty group;
    // B then enters at id 0 and pushes A to position 1.
    SCENEUPDATER_INTERFACE::AddSceneObject{WallRecord("A", 0)};
    ObjInfo second = WallRecord("B", 400);
    second.id = 0;
    SCENEUPDATER_INTERFACE::AddSceneObject{second};
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0]->code, 1);
    EXPECT_TRUE(graph->wallGroup->getNumChildren() == 0); // nothing before the frame
    RunPosted();
    EXPECT_EQ(WallNames(), (std::vector<std::string>{"B", "A"}));

    // Without a hook and without a 3D view nothing is posted, and nothing happens.
    SetPostCommandHook(nullptr);
    // `second` has id 0, which names wall B, so a removal that did run would bring the count down
    // to 1.
    SCENEUPDATER_INTERFACE::RemoveSceneObject{second};
    EXPECT_EQ(graph->wallGroup->getNumChildren(), 2u);
}

TEST_F(SceneUpdaterTest, IdsArePositionsInsideAtAndPastTheEnd)
{
    struct Case {
        const char* name;
        int id;
        std::vector<std::string> after;
    } cases[] = {
        {"first shifts the others", 0, {"N", "A", "B"}},
        {"inside", 1, {"A", "N", "B"}},
        {"at the end", 2, {"A", "B", "N"}},
        {"past the end appends", 3, {"A", "B", "N"}},
        {"-1 appends", -1, {"A", "B", "N"}},
    };
    for (const Case& c : cases) {
        // Empties the group directly, without remove records. The total stays right because these
        // walls have price 0.
        graph->wallGroup->removeChildren(0, graph->wallGroup->getNumChildren());
        ExecuteAddSceneObject(WallRecord("A", 0));
        ExecuteAddSceneObject(WallRecord("B", 400));
        ObjInfo added = WallRecord("N", 800);
        added.id = c.id;
        ExecuteAddSceneObject(added);
        EXPECT_EQ(WallNames(), c.after) << c.name;
    }

    // Removing at an id shifts the later ones back; ids past the end change nothing.
    ObjInfo gone;
    // Type and id are enough to remove an object. The last case left A, B, N, so removing id 0
    // leaves B at 0 and N at 1.
    gone.type = 2;
    gone.id = 0;
    ExecuteRemoveSceneObject(gone);
    EXPECT_EQ(WallNames(), (std::vector<std::string>{"B", "N"}));
    gone.id = 5;
    ExecuteRemoveSceneObject(gone);
    EXPECT_EQ(WallNames().size(), 2u);
}

TEST_F(SceneUpdaterTest, TheTotalPriceFollowsEveryKindOfObject)
{
    // Walls: two sides of 300 x 130 at 10 per m2 = 2 x 156.
    ExecuteAddSceneObject(WallRecord("A", 0, 10.0f));
    EXPECT_NEAR(g_totalPrice, 312.0f, 1e-2f);
    ExecuteAddSceneObject(FloorRecord(25.0f)); // 2 m2
    EXPECT_NEAR(g_totalPrice, 362.0f, 1e-2f);
    ExecuteAddSceneObject(FurnitureRecord(0, 99.5f));
    EXPECT_NEAR(g_totalPrice, 461.5f, 1e-2f);

    // A change of parts swaps the old price for the new one: the wall drops from 312 to 156, so
    // 461.5 becomes 305.5. The floor then rises from 50 to 100, giving 355.5.
    ObjInfo cheaper = WallRecord("A", 0, 5.0f);
    cheaper.id = 0;
    ExecuteModifySceneObject(cheaper, 3);
    EXPECT_NEAR(g_totalPrice, 305.5f, 1e-2f);
    ObjInfo floorParts = FloorRecord(50.0f);
    floorParts.id = 0;
    ExecuteModifySceneObject(floorParts, 3);
    EXPECT_NEAR(g_totalPrice, 355.5f, 1e-2f);

    // These records carry no parts and so no prices. What is subtracted has to come from the
    // object in the scene: 99.5, then 156, then 100, which brings 355.5 back to zero.
    for (int type : {0, 2, 3}) {
        ObjInfo gone;
        gone.type = type;
        gone.id = 0;
        ExecuteRemoveSceneObject(gone);
    }
    EXPECT_NEAR(g_totalPrice, 0.0f, 1e-2f);
    EXPECT_EQ(graph->floorGroup->getNumChildren(), 0u);
    EXPECT_EQ(graph->furnitureGroup->getNumChildren(), 0u);
}

TEST_F(SceneUpdaterTest, ARecordThatBuildsNoObjectAddsNothing)
{
    ObjInfo broken = FurnitureRecord(0, 10.0f);
    // The first record has a known type but no parts; the second has parts but a type that matches
    // no group. Each is dropped without an object or a price.
    broken.parts.clear(); // names no model
    ExecuteAddSceneObject(broken);
    ObjInfo unknown = WallRecord("X", 0);
    unknown.type = 7;
    ExecuteAddSceneObject(unknown);
    EXPECT_EQ(graph->furnitureGroup->getNumChildren(), 0u);
    EXPECT_EQ(g_totalPrice, 0.0f);
}

// The sub type picks what a modify record changes: 0 the name, 1 the kind, 2 the placement, 3 the
// parts. Other fields of the record may differ from the object and are then ignored.
TEST_F(SceneUpdaterTest, ModifyFindsItsObjectAndChangesOnlyWhatItsSubTypeSays)
{
    ExecuteAddSceneObject(WallRecord("A", 0));
    ExecuteAddSceneObject(FloorRecord(0.0f));
    ExecuteAddSceneObject(FurnitureRecord(3, 0.0f));
    {
        // The group holds one wall, so id 7 finds nothing, and the diagnostic line ends with that
        // id. The inner scope limits the capture to this one call.
        Platform::DiagCapture capture;
        ObjInfo missing = WallRecord("Z", 0);
        missing.id = 7;
        ExecuteModifySceneObject(missing, 0);
        EXPECT_EQ(capture.Lines(), std::vector<std::string>{"无法找到更改的物体！！7"});
    }

    // Kind: walls only.
    ObjInfo wall = WallRecord("A", 0);
    wall.id = 0;
    wall.kind = 12;
    ExecuteModifySceneObject(wall, 1);
    EXPECT_EQ(ObjectAt(graph->wallGroup.get(), 0)->GetKind(), 12);
    ObjInfo floor = FloorRecord(0.0f);
    floor.id = 0;
    floor.kind = 3;
    ExecuteModifySceneObject(floor, 1);
    EXPECT_EQ(ObjectAt(graph->floorGroup.get(), 0)->GetKind(), 14);
    ObjInfo furniture = FurnitureRecord(3, 0.0f);
    furniture.id = 0;
    furniture.kind = 5;
    ExecuteModifySceneObject(furniture, 1);
    EXPECT_EQ(ObjectAt(graph->furnitureGroup.get(), 0)->GetKind(), 3);

    // Name: a floor and a wall keep only the plain name of their name strings, so the
    // record they write next is whole again.
    floor.name = "卧室#1.0@2.0@";
    ExecuteModifySceneObject(floor, 0);
    EXPECT_EQ(ObjectAt(graph->floorGroup.get(), 0)->GetName(), "卧室");
    wall.name = "北墙#12.000000@#0 0 0 0 0 0 0 0 0,";
    ExecuteModifySceneObject(wall, 0);
    // The incoming name already holds two '#'. If the wall had stored it whole, the marks it
    // writes itself would come on top of those two, so a count of exactly two shows that the old
    // tail was dropped.
    ObjInfo written;
    ASSERT_TRUE(ObjectAt(graph->wallGroup.get(), 0)->GetObjInfo(written));
    EXPECT_EQ(written.name.substr(0, written.name.find('#')), "北墙");
    EXPECT_EQ(std::count(written.name.begin(), written.name.end(), '#'), 2);
    furniture.name = "新椅子";
    ExecuteModifySceneObject(furniture, 0);
    EXPECT_EQ(ObjectAt(graph->furnitureGroup.get(), 0)->GetName(), "新椅子");
}

TEST_F(SceneUpdaterTest, AWindowIsStretchedAlongItsOwnAxisByAddAndByPlacement)
{
    ObjInfo window = FurnitureRecord(8, 0.0f);
    window.rotation.set(90, 0);
    window.scale.set(2, 1, 1);
    window.position.set(10, 20, 30);
    ExecuteAddSceneObject(window);
    auto* transform = static_cast<osg::MatrixTransform*>(graph->furnitureGroup->getChild(0));
    const osg::Matrix added = transform->getMatrix();
    // Its own x axis, stretched twice, points along world y after the turn.
    const osg::Vec3d x = osg::Vec3d(1, 0, 0) * added - osg::Vec3d(0, 0, 0) * added;
    // Subtracting the transformed origin removes the translation (10, 20, 30) and leaves the
    // direction alone. If the stretch came after the turn, along world x, this vector would point
    // along y with length 1, not 2.
    EXPECT_NEAR(x.length(), 2.0, 1e-5);
    EXPECT_NEAR(std::fabs(x.y()), 2.0, 1e-5);

    // Wiping the matrix forces the placement change to rebuild turn, stretch and position from the
    // record. Add and placement must give the same matrix, so the comparison is exact.
    transform->setMatrix(osg::Matrix::identity());
    window.id = 0;
    ExecuteModifySceneObject(window, 2);
    EXPECT_TRUE(transform->getMatrix() == added);
    ObjInfo out;
    ASSERT_TRUE(ObjectAt(graph->furnitureGroup.get(), 0)->GetObjInfo(out));
    EXPECT_NEAR(out.scale.x(), 2.0f, 1e-5f);
    EXPECT_NEAR(out.scale.y(), 1.0f, 1e-5f);
}

// Step codes 2 to 5 are the modify sub types shifted by two, so step 4 replays as sub type 2,
// placement. Codes 0 and 1 mean added and removed and are tried after the loop.
TEST_F(SceneUpdaterTest, UndoAndRedoReplayEveryStepCode)
{
    ExecuteAddSceneObject(WallRecord("A", 0));
    ObjInfo before = WallRecord("A", 0);
    before.id = 0;
    struct Case {
        const char* name;
        int step;
        ObjInfo after;
        std::function<bool()> isAfter, isBefore;
    };
    auto wall = [this] { return static_cast<CWall*>(ObjectAt(graph->wallGroup.get(), 0)); };
    ObjInfo renamed = before;
    renamed.name = "B##";
    ObjInfo bearing = before;
    bearing.kind = 12;
    ObjInfo moved = before;
    moved.position.set(0, 100, 65);
    ObjInfo coloured = before;
    // 10 + 255 = 265 on the first side alone; the checks below read the code back from the first
    // face of kind 0.
    coloured.parts[0].code = 10 + 0xFF;
    const Case cases[] = {
        {"name", 2, renamed, [&] { return wall()->GetName() == "B"; },
         [&] { return wall()->GetName() == "A"; }},
        {"kind", 3, bearing, [&] { return wall()->GetKind() == 12; },
         [&] { return wall()->GetKind() == 13; }},
        {"placement", 4, moved,
         [&] {
             return std::fabs(static_cast<osg::MatrixTransform*>(graph->wallGroup->getChild(0))
                                  ->getMatrix()
                                  .getTrans()
                                  .y() -
                              100.0) < 1e-4;
         },
         [&] {
             return std::fabs(static_cast<osg::MatrixTransform*>(graph->wallGroup->getChild(0))
                                  ->getMatrix()
                                  .getTrans()
                                  .y()) < 1e-4;
         }},
        {"parts", 5, coloured,
         [&] { return wall()->GetSurfacePart(WallTest::FacesOfKind(*wall(), 0)[0])->code == 265; },
         [&] { return wall()->GetSurfacePart(WallTest::FacesOfKind(*wall(), 0)[0])->code == 10; }},
    };
    ROLL_BACK::CRollBackList& list = *ROLL_BACK::CRollBackList::Instance();
    for (const Case& c : cases) {
        // The tool changed the scene itself; the record only replays.
        ExecuteModifySceneObject(c.after, c.step - 2);
        ASSERT_TRUE(c.isAfter()) << c.name;
        list.Push(std::make_unique<ROLL_BACK::OperateObj>(
            std::vector<ObjInfo>{before}, std::vector<ObjInfo>{c.after}, std::vector<int>{c.step}));
        // Undo() only posts the records that restore the old state. The scene changes in
        // RunPosted(), so each check has to come after it.
        EXPECT_TRUE(list.Undo());
        RunPosted();
        EXPECT_TRUE(c.isBefore()) << c.name;
        EXPECT_TRUE(list.Redo());
        RunPosted();
        EXPECT_TRUE(c.isAfter()) << c.name;
        // Puts the wall back to `before`, from which each case's `after` was derived; the next
        // case would otherwise start from a scene its record does not describe.
        list.Undo();
        RunPosted();
    }

    // Added (0) and removed (1): undo takes the object out at its id or puts it back there.
    ObjInfo added = WallRecord("N", 400);
    added.id = 0;
    ExecuteAddSceneObject(added);
    // The three lists need equal lengths, so an empty record fills the `after` side. Both
    // directions work from the `before` record: undo removes at its id 0, redo inserts N there
    // again.
    list.Push(std::make_unique<ROLL_BACK::OperateObj>(
        std::vector<ObjInfo>{added}, std::vector<ObjInfo>{ObjInfo{}}, std::vector<int>{0}));
    list.Undo();
    RunPosted();
    EXPECT_EQ(WallNames(), std::vector<std::string>{"A"});
    list.Redo();
    RunPosted();
    EXPECT_EQ(WallNames(), (std::vector<std::string>{"N", "A"}));
}

TEST_F(SceneUpdaterTest, UndoingTwoRemovalsRestoresBothPositions)
{
    for (const char* name : {"0", "1", "2", "3", "4", "5", "6"})
        ExecuteAddSceneObject(WallRecord(name, 0));
    ObjInfo two = WallRecord("2", 0), five = WallRecord("5", 0);
    two.id = 2;
    five.id = 5;
    // The tool removed id 2, then id 5 (of the shifted list: wall "6").
    ExecuteRemoveSceneObject(two);
    // After wall "2" is gone the list is 0 1 3 4 5 6, so id 5 now means wall "6". The undo record
    // needs that name to bring back the right wall.
    five.name = "6##";
    ExecuteRemoveSceneObject(five);
    ASSERT_EQ(WallNames(), (std::vector<std::string>{"0", "1", "3", "4", "5"}));
    ROLL_BACK::CRollBackList& list = *ROLL_BACK::CRollBackList::Instance();
    // Each id counts positions at the moment of its own removal, so undo has to run backwards: "6"
    // goes in at 5, then "2" at 2. In forward order, "2" at 2 and then "6" at 5 would give 0 1 2 3
    // 4 6 5.
    list.Push(std::make_unique<ROLL_BACK::OperateObj>(std::vector<ObjInfo>{two, five},
                                                      std::vector<ObjInfo>{ObjInfo{}, ObjInfo{}},
                                                      std::vector<int>{1, 1}));
    list.Undo();
    RunPosted();
    EXPECT_EQ(WallNames(), (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6"}));
}

namespace {

// Counts the records alive, to see the list delete what it drops.
struct CountedOperation : ROLL_BACK::CRollBackOperation {
    // Keeps a reference to the test's local counter, so the list must be cleared before that local
    // goes out of scope.
    explicit CountedOperation(int& alive) : m_alive(alive) { ++m_alive; }
    ~CountedOperation() override { --m_alive; }
    bool Undo() override { return true; }
    bool Redo() override { return true; }
    int& m_alive;
};

} // namespace

TEST_F(SceneUpdaterTest, TheUndoListKeepsFiftyAndAPushForgetsTheRedoList)
{
    ROLL_BACK::CRollBackList& list = *ROLL_BACK::CRollBackList::Instance();
    EXPECT_FALSE(list.Undo());
    EXPECT_FALSE(list.Redo());
    int alive = 0;
    // The list takes ownership. This is the oldest entry, so the fifty-first push deletes it.
    auto* first = new CountedOperation(alive);
    list.Push(std::unique_ptr<ROLL_BACK::CRollBackOperation>(first));
    for (int i = 0; i < 50; ++i)
        list.Push(std::make_unique<CountedOperation>(alive));
    EXPECT_EQ(list.UndoCount(), 50u);
    EXPECT_EQ(alive, 50); // the first one was deleted

    // Undone entries move to the redo list and stay alive: 48 to undo and 2 to redo. The next push
    // deletes those 2 and adds 1, which leaves 49.
    list.Undo();
    list.Undo();
    EXPECT_EQ(list.RedoCount(), 2u);
    list.Push(std::make_unique<CountedOperation>(alive));
    EXPECT_EQ(list.RedoCount(), 0u);
    EXPECT_EQ(alive, 49);
    list.Clear();
    EXPECT_EQ(alive, 0);

    // A record of uneven lists counts, but replays nothing.
    list.Push(std::make_unique<ROLL_BACK::OperateObj>(std::vector<ObjInfo>{WallRecord("A", 0)},
                                                      std::vector<ObjInfo>{}, std::vector<int>{0}));
    // With one old record, one step and no new record, the lists do not match. The entry still
    // moves between undo and redo, which is why both calls return true.
    EXPECT_TRUE(list.Undo());
    EXPECT_TRUE(list.Redo());
    EXPECT_TRUE(posted.empty());
}

TEST_F(SceneUpdaterTest, StepsGoToPartnersOnlyWithASessionAndTheDesignRight)
{
    RecordingPartners partners;
    RegisterCoDesignLink(&partners);
    ObjInfo a = WallRecord("A", 0), b = WallRecord("B", 0);
    a.id = 3;
    b.id = 4;
    {
        // Constructing the record already sends its steps. The removal pairs `a` (id 3) with `b`
        // (id 4) and sends 3, so it uses the `before` record. Step 4 goes out as sub type 2.
        ROLL_BACK::OperateObj record({a, a, b}, {a, b, b}, {0, 1, 4});
        EXPECT_EQ(partners.sent,
                  (std::vector<std::string>{"add 3", "remove 3", "modify 2 B last"}));
        partners.sent.clear();
        // Undo sends the opposite steps in reverse order, so `last` moves to what was the first
        // step: the add, now sent as a removal.
        record.Undo();
        EXPECT_EQ(partners.sent,
                  (std::vector<std::string>{"modify 2 B", "add 3", "remove 3 last"}));
        partners.sent.clear();
        record.Redo();
        EXPECT_EQ(partners.sent,
                  (std::vector<std::string>{"add 3", "remove 3", "modify 2 B last"}));
    }
    // Neither flag is enough alone. Each round covers both moments of sending, the construction
    // and the undo.
    for (unsigned flags : {0u, kCoDesignSession, kCoDesignRightHeld}) {
        partners.flags = flags;
        partners.sent.clear();
        ROLL_BACK::OperateObj record({a}, {a}, {0});
        record.Undo();
        EXPECT_TRUE(partners.sent.empty()) << flags;
    }
}
