// The room-style engine in a scene of two walled rooms: a style recorded in one room
// and copied onto the other (floor and ceiling, skirting, wallpaper, the standing items
// moved by the rooms' origins) as one undo step, the wallpaper count, a preset with its
// doors, and clearing.
#include "tools/styles/RoomStyle.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/Diagnostics.h"
#include "scene/rooms/Floor.h"
#include "scene/walls/Wall.h"
#include "scene/walls/WallSurface.h"
#include "SelectionHarness.h"

using namespace SelectionTest;
using RENDERENGINE::CFloor;
using RENDERENGINE::CSceneObject;
using RENDERENGINE::CWall;

namespace {

// Runs the room-style engine on two rooms built by the harness, B being A moved 300 along x. The
// tests give surfaces a look, record a style or choose a preset, and apply it between
// BeginUndoStep and CommitUndoStep, so that the calls in between make one undo step. Results are
// read back from the objects themselves, as part records, positions and prices, and the whole
// design is compared as one string to show that undo restores it.
ObjPartInfo Look(int materialId, int code, float price = 10.0f, int reflection = 0)
{
    ObjPartInfo part;
    part.materialId = materialId;
    part.code = code;
    part.unitPrice = price;
    part.reflection = reflection;
    return part;
}

constexpr int kColour = 10 + 0x97C9FF; // a plain colour code

void SetFaceLook(CFloor* room, RENDERENGINE::CFloorSurface* face, const ObjPartInfo& part)
{
    room->ModifySurface(face, &part);
}

class RoomStyleTest : public ::testing::Test {
protected:
    // Room A must be added first, as a and b are found by their index in the floor group. If a
    // cast fails, the ASSERT stops the test before its body uses a null room.
    void SetUp() override
    {
        h.AddWalledRoom(0, 0, 200, 200);     // room A
        h.AddWalledRoom(300, 0, 500, 200);   // room B, its corner 300 further in x
        a = Room(0);
        b = Room(1);
        ASSERT_TRUE(a && b);
    }
    CFloor* Room(unsigned index) const
    {
        return dynamic_cast<CFloor*>(Harness::ObjectAt(h.Graph()->floorGroup.get(), index));
    }
    std::vector<CWall*> Walls() const
    {
        std::vector<CWall*> walls;
        osg::Group* group = h.Graph()->wallGroup.get();
        for (unsigned i = 0; i < group->getNumChildren(); ++i)
            walls.push_back(dynamic_cast<CWall*>(Harness::ObjectAt(group, i)));
        return walls;
    }
    // The plain wall faces inside `room` with their records.
    std::vector<RENDERENGINE::CSceneObjectPart> InnerFaceLooks(const CFloor* room) const
    {
        // Filled with copies, so the result is a snapshot: after a change of wallpaper it has to
        // be asked for again.
        std::vector<RENDERENGINE::CSceneObjectPart> looks;
        for (CWall* wall : Walls())
            for (const auto& entry : wall->faceMap)
                if (entry.face->kind == 0 && room->IsInFloor(entry.face))
                    looks.push_back(entry.part);
        return looks;
    }
    // Papers the first `count` inner faces in the order of Walls and faceMap, which InnerFaceLooks
    // follows too. The default acts as no limit as long as a room has at most 1000 inner faces.
    void PaperInnerFaces(const CFloor* room, const ObjPartInfo& part, std::size_t count = 1000)
    {
        for (CWall* wall : Walls())
            for (const auto& entry : wall->faceMap)
                if (count > 0 && entry.face->kind == 0 && room->IsInFloor(entry.face)) {
                    wall->ModifySurface(entry.face, &part);
                    --count;
                }
    }
    std::vector<osg::Vec3f> ItemPositions(int kind) const
    {
        std::vector<osg::Vec3f> at;
        osg::Group* group = h.Graph()->furnitureGroup.get();
        for (unsigned i = 0; i < group->getNumChildren(); ++i) {
            CSceneObject* object = Harness::ObjectAt(group, i);
            if (object->GetKind() == kind)
                at.push_back(Harness::Position(object));
        }
        return at;
    }
    // The design's price as the objects give it.
    float ScenePrice() const
    {
        // Summed afresh from the objects, to be held against the running g_totalPrice. Items count
        // with the unit price of part 0, and at(0) throws if an item has no part.
        float price = 0.0f;
        for (CWall* wall : Walls())
            price += wall->GetTotalPrice();
        for (unsigned i = 0; i < h.Graph()->floorGroup->getNumChildren(); ++i)
            price += Room(i)->GetTotalPrice();
        for (osg::Group* group : {h.Graph()->furnitureGroup.get(), h.Graph()->lightGroup.get()})
            for (unsigned i = 0; i < group->getNumChildren(); ++i)
                price += Harness::ObjectAt(group, i)->partRecords.at(0).unitPrice;
        return price;
    }

    Harness h;
    // Not owned. The tests go on using them after undo and redo, which therefore must change the
    // rooms in place.
    CFloor* a = nullptr;
    CFloor* b = nullptr;
};

} // namespace

TEST_F(RoomStyleTest, StyleCopiedOntoAnotherRoomAndUndoneInOneStep)
{
    const Models& m = Models::Get();
    // Room A: coloured floor and ceiling, skirting, wallpaper, two items and a window.
    SetFaceLook(a, a->GetFloorSurface(), Look(67, kColour, 30.0f));
    SetFaceLook(a, a->GetRoofSurface(), Look(68, kColour + 1, 20.0f));
    a->CreateBottomLineStrips(Look(984, 0, 50.0f, 7));
    PaperInnerFaces(a, Look(831, kColour + 2, 100.0f));
    h.AddItem(Item(0, m.chair, {50, 50, 0.1f}));
    h.AddItem(Item(0, m.table, {150, 100, 0.1f}));
    h.AddItem(Item(8, m.window, {100, 180, 40}));
    // Room B: an item that the copy replaces, a lamp and a window that stay.
    h.AddItem(Item(0, m.vase, {350, 50, 0.1f}));
    h.AddItem(Item(3, m.lamp, {450, 150, 0.1f}));
    h.AddItem(Item(8, m.window, {400, 180, 40}));
    // Starts the running total level with the objects, so the later comparisons test just the
    // changes made by the style and its undo.
    g_totalPrice = ScenePrice();
    const std::string before = Harness::Design();
    const std::size_t undoSteps = h.UndoCount();
    g_designModified = false;

    // Two engines, so that what reaches room B must pass through the recorded fields and the
    // origin handed over, not through state left in the recorder.
    CRoomStyle recorder, applier;
    recorder.RecordStyle(a);
    EXPECT_EQ(recorder.wallpaperPart.materialId, 831);
    EXPECT_EQ(recorder.wallpaperPart.code, kColour + 2);
    EXPECT_EQ(recorder.furnitureRecords.size(), 2u) << "floor items only";
    // 5 inside the corner (0, 0) given to AddWalledRoom. Items move by the difference of the two
    // rooms' origins, so this inset cancels out and the shift is 300.
    EXPECT_EQ(recorder.GetRecordedOrigin(), osg::Vec3f(5, 5, 0));
    EXPECT_EQ(Harness::Design(), before) << "recording changes nothing";

    applier.BeginUndoStep();
    applier.ApplyRoomSurfaces(b, recorder.roomRecord);
    EXPECT_GT(applier.ApplyWallpaper(b, recorder.wallpaperPart), 0);
    applier.ApplyFurniture(b, recorder.furnitureRecords, recorder.GetRecordedOrigin());
    EXPECT_TRUE(applier.CommitUndoStep());

    EXPECT_EQ(h.UndoCount(), undoSteps + 1);
    EXPECT_TRUE(g_designModified);
    ObjInfo room;
    b->GetObjInfo(room);
    ASSERT_EQ(room.parts.size(), 5u);
    EXPECT_EQ(room.parts[0].materialId, 67);
    EXPECT_EQ(room.parts[0].code, kColour);
    EXPECT_EQ(room.parts[1].materialId, 68);
    EXPECT_EQ(room.parts[2].materialId, 984) << "the skirting";
    const auto looks = InnerFaceLooks(b);
    ASSERT_FALSE(looks.empty());
    for (const auto& look : looks)
        EXPECT_EQ(look.materialId, 831);
    std::vector<osg::Vec3f> items = ItemPositions(0);
    // Makes the check independent of the group's order. With x compared first, A's own items at 50
    // and 150 lead and the copies in B follow.
    std::sort(items.begin(), items.end());
    // A's two items (the chair and the table) stand 300 further in x in B; the vase is
    // gone.
    ASSERT_EQ(items.size(), 4u);
    // 50 + 300 = 350 is also where the vase stood, so this position alone can't show that the vase
    // went; the count of 4, two items per room, does.
    EXPECT_EQ(items[2], osg::Vec3f(350, 50, 0.1f));
    EXPECT_EQ(items[3], osg::Vec3f(450, 100, 0.1f));
    EXPECT_EQ(ItemPositions(8).size(), 2u) << "windows stay";
    EXPECT_EQ(h.Graph()->lightGroup->getNumChildren(), 1u) << "lamps stay";
    EXPECT_NEAR(g_totalPrice, ScenePrice(), 0.01f) << "the new materials are priced";

    h.Undo();
    EXPECT_EQ(Harness::Design(), before);
    EXPECT_NEAR(g_totalPrice, ScenePrice(), 0.01f);
    h.Redo();
    ObjInfo redone;
    b->GetObjInfo(redone);
    EXPECT_EQ(redone.parts[2].materialId, 984);
    EXPECT_EQ(ItemPositions(0).size(), 4u);
}

TEST_F(RoomStyleTest, TheMostUsedWallpaperAndEqualCounts)
{
    const std::size_t faces = InnerFaceLooks(a).size();
    // With 4 faces the cases give 831 to 4, 2 and 3 of them, so the three splits already differ.
    ASSERT_GE(faces, 4u);
    struct Case {
        const char* name;
        std::size_t first; // faces papered with 831, then the rest with 2840
        int expected;
    };
    const Case cases[] = {
        {"all the same", faces, 831},
        {"half and half: the later entry", faces / 2, 2840},
        {"more of the first", faces / 2 + 1, 831},
    };
    for (const Case& c : cases) {
        // Covers the faces with 2840 and then overwrites the leading ones with 831. Of 8 faces the
        // second case leaves 4 and 4, and 2840 wins as the entry met later; the third leaves 5 and
        // 3.
        PaperInnerFaces(a, Look(2840, 0));
        PaperInnerFaces(a, Look(831, 0), c.first);
        // New for each case, so that counts and visited faces don't carry over from the one
        // before.
        CRoomStyle style;
        Platform::DiagCapture diag;
        style.CountWallpapers(a);
        EXPECT_EQ(style.wallpaperPart.materialId, c.expected) << c.name;
        EXPECT_EQ(style.visitedFaces.size(), faces) << c.name;
        const std::vector<std::string> lines = diag.Lines();
        ASSERT_FALSE(lines.empty());
        // Searching backwards from position 0 can match only at the start, so this tests the
        // prefix and leaves the rest of the line open.
        EXPECT_EQ(lines.back().rfind("使用次数最多的墙纸是", 0), 0u) << c.name;
    }
    CRoomStyle bare;
    bare.CountWallpapers(b);
    EXPECT_EQ(bare.wallpaperPart.materialId, 0) << "faces without material";
}

TEST_F(RoomStyleTest, PresetReplacesDoorsAndClearingEmptiesARoom)
{
    const Models& m = Models::Get();
    // Stands in the middle of room B with the table's model; its name and place must survive the
    // change of model.
    ObjInfo door = Item(7, m.table, {400, 100, 0.2f});
    door.name = "门";
    CSceneObject* doorObject = h.AddItem(door);
    // Taken now, because the preset rebuilds the door and doorObject must not be relied on
    // afterwards.
    const osg::Vec3f doorAt = Harness::Position(doorObject);
    h.AddItem(Item(0, m.chair, {50, 50, 0.1f}));
    h.AddItem(Item(3, m.lamp, {150, 150, 0.1f}));
    SetFaceLook(a, a->GetFloorSurface(), Look(67, kColour, 30.0f));
    PaperInnerFaces(a, Look(831, kColour + 2));
    const std::size_t undoSteps = h.UndoCount();

    CRoomStyle applier;
    applier.BeginUndoStep();
    applier.ApplyPresetStyle2(b);
    EXPECT_TRUE(applier.CommitUndoStep());
    ObjInfo room;
    b->GetObjInfo(room);
    EXPECT_EQ(room.parts[0].materialId, 9484);
    EXPECT_EQ(room.parts[2].materialId, 989);
    for (const auto& look : InnerFaceLooks(b))
        EXPECT_EQ(look.materialId, 2846);
    // The rebuilt door is again at index 0, ahead of the chair that was added after it, so it
    // keeps its place in the group.
    CSceneObject* newDoor = Harness::ObjectAt(h.Graph()->furnitureGroup.get(), 0);
    EXPECT_EQ(newDoor->partRecords.at(0).materialId, 2494) << "rebuilt with the preset's model";
    EXPECT_EQ(newDoor->GetName(), "门");
    EXPECT_EQ(Harness::Position(newDoor), doorAt);

    // Clearing A: it loses its items, lamp, floor colour and wallpaper.
    CRoomStyle cleaner;
    // A step of its own, so the single undo below brings back A's contents and leaves B's preset
    // applied.
    cleaner.BeginUndoStep();
    cleaner.ClearRoom(a);
    EXPECT_TRUE(cleaner.CommitUndoStep());
    EXPECT_EQ(h.Graph()->furnitureGroup->getNumChildren(), 1u) << "B's door stays";
    EXPECT_EQ(h.Graph()->lightGroup->getNumChildren(), 0u);
    a->GetObjInfo(room);
    EXPECT_EQ(room.parts[0].materialId, 0);
    for (const auto& look : InnerFaceLooks(a))
        EXPECT_EQ(look.materialId, 0);
    EXPECT_EQ(h.UndoCount(), undoSteps + 2);
    h.Undo();
    EXPECT_EQ(h.Graph()->furnitureGroup->getNumChildren(), 2u);
    EXPECT_EQ(h.Graph()->lightGroup->getNumChildren(), 1u);
    a->GetObjInfo(room);
    EXPECT_EQ(room.parts[0].materialId, 67);
}
