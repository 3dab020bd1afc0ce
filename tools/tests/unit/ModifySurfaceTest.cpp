// The surface-material tool driven by scripted pointer events in a real renderer: textures
// and colours on wall faces, floors and the ceiling (priced, one undo step each, undone and redone
// to the exact design), the colour dialog answered through the modal test hook, the download
// picture on a face until its picture arrives, mouldings around the room under the
// pointer, copy mode, and clicks that hit nothing.
#include "tools/surfaces/ModifySurface.h"

#include <gtest/gtest.h>

#include <osg/Texture2D>

#include "SelectionHarness.h"
#include "platform/CommonDialogs.h"
#include "platform/ModalUi.h"
#include "platform/Window.h"
#include "scene/furniture/DownloadFinished.h"
#include "scene/links/ShellMessages.h"
#include "scene/rooms/Floor.h"
#include "scene/walls/Wall.h"
#include "tools/framework/CursorManager.h"

using namespace SelectionTest;
using DWELLIX::CModifySurface;
using RENDERENGINE::CFloor;
using RENDERENGINE::CWall;
using RENDERENGINE::CWallSurface;

namespace {

// The main frame's side of the colour dialog: it keeps a copy of each request sent to it;
// RunDialogs then runs them through the modal entry point, as the frame's dialog runner
// does, and hands each answer to the current tool, as the command handler does with
// command 11 of answer kind 8.
class FrameStandIn : public Platform::CWindow {
public:
    // Copies the request at once, because `wParam` is the sender's own pointer, and runs no dialog
    // here. The release that asked for a colour therefore returns first, and a test can look at
    // the request and the unchanged design before it calls RunDialogs. A message with a null
    // `wParam` goes on to the base class.
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == WM_APP_RUN_MODAL_DIALOG && wParam) {
            requests.push_back(*reinterpret_cast<const DialogRequest*>(wParam));
            return 0;
        }
        return CWindow::WindowProc(msg, wParam, lParam);
    }
    void RunDialogs(DWELLIX::DesignOperationManager& manager)
    {
        // Takes the list over before answering, so a request that arrives while an answer is
        // applied lands in the emptied `requests` and waits for the next call, and the loop's own
        // vector never changes under it.
        std::vector<DialogRequest> pending;
        pending.swap(requests);
        for (DialogRequest& request : pending) {
            // A failed ASSERT leaves only this function: the requests still pending are dropped
            // and the calling test runs on.
            ASSERT_EQ(request.requestKind, 1);
            ASSERT_EQ(request.answerKind, 8);
            // `request.color` goes in as the colour the dialog opens with and is read again below
            // as the answer. After Cancel it is handed over as well, and `dialogResult` tells the
            // tool which case it has.
            request.dialogResult =
                Platform::RunColorDialog(request.parentWindow, request.colorFlags, request.color);
            // The tool is looked up when the answer comes, not when the request was made. If
            // another operation is current by then, the answer goes nowhere.
            if (auto* tool = dynamic_cast<CModifySurface*>(manager.GetCurrentOperation()))
                tool->ApplyChosenColor(request.dialogResult, request.color);
        }
    }
    // Requests not yet answered, oldest first. RunDialogs empties the list, so a size of 1 after a
    // release means that this release asked.
    std::vector<DialogRequest> requests;
};

// Adds a frame window and a cursor manager to the selection harness. The tool itself is a
// singleton that outlives each harness, so a test must choose its own item and not rely on what an
// earlier one left.
class MaterialHarness : public Harness {
public:
    MaterialHarness()
    {
        // The last chosen colour is static and would carry over from test to test; 255 gives the
        // dialog tests a known start.
        CModifySurface::SetLastChosenColor(255);
        frame.Create();
        // The cursor manager is built on the frame's window handle, so the frame must be created
        // first; the destructor goes the other way round.
        cursors = std::make_unique<CCursorManager>(frame.GetSafeHwnd(), nullptr);
    }
    ~MaterialHarness()
    {
        cursors.reset();
        frame.Destroy();
    }
    CModifySurface& Tool() const { return *CModifySurface::Instance(); }
    // The catalogue drop (or the copy command) of a material item.
    void Choose(int type, int materialId, float unitPrice, int code, bool copy = false)
    {
        // The item has a single part record. For a colour, `code` is 10 plus the colour value, and
        // 0 means that the swatch names none, so the click asks through the dialog.
        ObjInfo item;
        ObjPartInfo part;
        part.materialId = materialId;
        part.unitPrice = unitPrice;
        part.code = code;
        item.parts.push_back(part);
        Tool().SetItem(item, type);
        Tool().SetCopyFlag(copy);
        Manager().SetCurrentOperation(&Tool());
    }
    CWall* WallAt(unsigned index) const
    {
        return dynamic_cast<CWall*>(ObjectAt(Graph()->wallGroup.get(), index));
    }
    // The first room in the floor group. In its `partRecords`, 0 is the floor, 1 the ceiling and 2
    // the skirting.
    CFloor* Room() const { return dynamic_cast<CFloor*>(ObjectAt(Graph()->floorGroup.get(), 0)); }
    // The wall's plain face that carries `materialId`.
    static CWallSurface* FaceWith(CWall& wall, int materialId)
    {
        // Returns the first match, so the material id should be one that no other plain face of
        // the wall carries.
        for (CWallSurface* face : WallTest::FacesOfKind(wall, 0))
            if (wall.GetSurfacePart(face)->materialId == materialId)
                return face;
        return nullptr;
    }

    FrameStandIn frame;
    std::unique_ptr<CCursorManager> cursors;
};

int PictureWidth(const RENDERENGINE::CSurface& face)
{
    // A face without a texture and a texture without an image both give 0, so 0 can stand for
    // "shows no picture".
    const osg::Texture2D* texture = face.GetTexture();
    return texture && texture->getImage() ? texture->getImage()->s() : 0;
}

// The back wall (200, 200)-(0, 200) of the walled room seen from outside; its outer face
// lies at y = 205.
const osg::Vec3f kBackWallFace(100, 205, 65);
// The middle of the 200 x 200 room. The walls are 10 thick about their middle lines, so 5 units go
// on each side and 190 remain; at 20 mm a unit that is 3.8 m.
const osg::Vec3f kFloorPoint(100, 100, 0);
// A room of 190 x 190 units inside the walls: 3.8 m x 3.8 m.
constexpr float kFloorArea = 3.8f * 3.8f;

} // namespace

TEST(ModifySurfaceTest, TexturesAndColoursOnWallFacesAndFloorsArePricedAndUndoneExactly)
{
    struct Case {
        const char* name;
        int type, code;
        bool onWall;
    } cases[] = {
        {"texture on a wall face", DWELLIX::kItemTexture, 2, true},
        {"preset colour on a wall face", DWELLIX::kItemColor, 10 + 0x3366CC, true},
        {"texture on the floor", DWELLIX::kItemTexture, 1, false},
        {"preset colour on the floor", DWELLIX::kItemColor, 10 + 0x00FF00, false},
    };
    for (const Case& c : cases) {
        MaterialHarness h;
        const int material = ModelCacheTest::TestId(930);
        ModelCacheTest::ScopedCacheFiles files;
        // With the picture already in the cache no download is needed, which the empty queue
        // confirms further down.
        files.AddPicture(material, 32, 32);
        h.AddWalledRoom(0, 0, 200, 200);
        if (c.onWall)
            h.LookFromFront(osg::Vec3f(100, 200, 65));
        const std::string before = Harness::Design();
        // Building the room may have logged calls too; cleared here, a "price" seen later comes
        // from the click.
        h.inView.calls.clear();

        h.Choose(c.type, material, 40.0f, c.code);
        EXPECT_TRUE(h.Release(c.onWall ? kBackWallFace : kFloorPoint)) << c.name;

        // The floor is 3.8 x 3.8 = 14.44 square metres, so at 40 a square metre the total is
        // 577.6. For a wall the area is replaced by that of the face that was hit.
        float area = kFloorArea;
        if (c.onWall) {
            // The colour rows carry the material id as well, so the face can be found by it in
            // both wall cases.
            CWallSurface* face = MaterialHarness::FaceWith(*h.WallAt(2), material);
            ASSERT_NE(face, nullptr) << c.name;
            EXPECT_EQ(h.WallAt(2)->GetSurfacePart(face)->code, c.code) << c.name;
            ASSERT_TRUE(face->GetAreaInSquareMeters(area)) << c.name;
            // A colour shows no picture even though its material has one in the cache: 32 for the
            // texture row, 0 for the colour row.
            EXPECT_EQ(PictureWidth(*face), c.type == DWELLIX::kItemTexture ? 32 : 0) << c.name;
        } else {
            EXPECT_EQ(h.Room()->partRecords[0].materialId, material) << c.name;
            EXPECT_EQ(h.Room()->partRecords[0].code, c.code) << c.name;
        }
        EXPECT_NEAR(g_totalPrice, 40.0f * area, 0.05f) << c.name;
        EXPECT_TRUE(h.inView.Saw("price")) << c.name;
        EXPECT_TRUE(g_designModified) << c.name;
        EXPECT_EQ(h.UndoCount(), 1u) << c.name;
        EXPECT_EQ(h.shell.notified, std::vector<int>{2}) << c.name;
        EXPECT_EQ(h.Manager().GetCurrentOperation(), &h.Select()) << c.name;
        EXPECT_EQ(h.Tool().GetPendingItem(), nullptr) << c.name;
        EXPECT_TRUE(h.downloads.queue.empty()) << c.name;

        const std::string after = Harness::Design();
        // Without a visible difference the undo and redo comparisons below would pass even if the
        // click had done nothing.
        EXPECT_NE(after, before) << c.name;
        h.Undo();
        EXPECT_EQ(Harness::Design(), before) << c.name;
        h.Redo();
        EXPECT_EQ(Harness::Design(), after) << c.name;
    }
}

TEST(ModifySurfaceTest, AWallTopTakesTheMaterialWithoutAPrice)
{
    MaterialHarness h;
    h.AddWalledRoom(0, 0, 200, 200);
    const std::string before = Harness::Design(), wallBefore = Harness::Token(h.WallAt(0));
    h.inView.calls.clear();
    h.Choose(DWELLIX::kItemColor, 0, 40.0f, 10 + 0x0000FF);
    // y = 0 is the front wall's middle line and z = 130 its height, so the point lies on the top
    // and not on a side face.
    EXPECT_TRUE(h.Release(osg::Vec3f(100, 0, 130)));
    EXPECT_FLOAT_EQ(g_totalPrice, 0.0f);
    EXPECT_FALSE(h.inView.Saw("price"));
    EXPECT_EQ(h.UndoCount(), 1u);
    EXPECT_NE(Harness::Token(h.WallAt(0)), wallBefore) << "the top's look is in its name string";
    const std::string after = Harness::Design();
    h.Undo();
    EXPECT_EQ(Harness::Design(), before);
    h.Redo();
    EXPECT_EQ(Harness::Design(), after);
}

TEST(ModifySurfaceTest, InTheWalkThroughTheCeilingIsDressed)
{
    MaterialHarness h;
    h.AddWalledRoom(0, 0, 200, 200);
    // The camera stands in the room and looks straight up, so the up vector has to lie along y:
    // one along z would be parallel to the line of sight.
    h.Look(osg::Vec3f(100, 100, 60), osg::Vec3f(100, 100, 200), osg::Vec3f(0, 1, 0), 0.5f, 1);
    const std::string before = Harness::Design();
    h.Choose(DWELLIX::kItemColor, 0, 20.0f, 10 + 0xEEEEEE);
    EXPECT_TRUE(h.Release(osg::Vec3f(100, 100, 130)));
    EXPECT_EQ(h.Room()->partRecords[1].code, 10 + 0xEEEEEE);
    EXPECT_EQ(h.Room()->partRecords[0].code, 10) << "the floor keeps its look";
    // The ceiling is charged by the floor's area: 20 x 14.44 = 288.8.
    EXPECT_NEAR(g_totalPrice, 20.0f * kFloorArea, 0.05f);
    const std::string after = Harness::Design();
    h.Undo();
    EXPECT_EQ(Harness::Design(), before);
    h.Redo();
    EXPECT_EQ(Harness::Design(), after);
}

TEST(ModifySurfaceTest, TheColourDialogOpensWithTheLastColourAndItsAnswerIsApplied)
{
    MaterialHarness h;
    h.AddWalledRoom(0, 0, 200, 200);
    h.Room()->partRecords[0].code = 0; // a floor that shows no colour of its own
    // Taken after the floor's code was set to 0, so undo has to bring back that state and not the
    // room as it was built.
    const std::string before = Harness::Design();
    // The answers are used up in order: OK with a colour written as a decimal number (0x00AA11 is
    // 43537), then Cancel.
    Platform::ScriptedModalAnswers answers{{Platform::IDOK, std::to_string(0x00AA11)},
                                           {Platform::IDCANCEL, ""}};

    h.Choose(DWELLIX::kItemColor, 0, 25.0f, 0);
    EXPECT_TRUE(h.Release(kFloorPoint));
    ASSERT_EQ(h.frame.requests.size(), 1u);
    EXPECT_EQ(h.frame.requests[0].color, 255) << "pure red the first time";
    EXPECT_EQ(h.frame.requests[0].colorFlags, 2);
    EXPECT_EQ(h.Manager().GetCurrentOperation(), &h.Tool()) << "waits for the answer";
    EXPECT_EQ(Harness::Design(), before);

    h.frame.RunDialogs(h.Manager());
    // The answer is stored like a preset swatch, as the colour plus 10: 43537 becomes 43547.
    EXPECT_EQ(h.Room()->partRecords[0].code, 0x00AA11 + 10);
    EXPECT_NEAR(g_totalPrice, 25.0f * kFloorArea, 0.05f);
    EXPECT_EQ(h.UndoCount(), 1u);
    EXPECT_EQ(h.Manager().GetCurrentOperation(), &h.Select());
    const std::string after = Harness::Design();

    // The next dialog starts from that colour; Cancel there changes nothing.
    h.Choose(DWELLIX::kItemColor, 0, 25.0f, 0);
    EXPECT_TRUE(h.Release(kFloorPoint));
    ASSERT_EQ(h.frame.requests.size(), 1u);
    EXPECT_EQ(h.frame.requests[0].color, 0x00AA11);
    h.frame.RunDialogs(h.Manager());
    // Cancel also ends the tool, though it adds no undo step.
    EXPECT_EQ(h.Manager().GetCurrentOperation(), &h.Select());
    EXPECT_EQ(Harness::Design(), after);
    EXPECT_EQ(h.UndoCount(), 1u);
    const std::vector<Platform::ModalRequest> asked = answers.Requests();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].kind, "ColorDialog");
    // The text of a recorded request is the colour the dialog opened with, not the one answered.
    EXPECT_EQ(asked[0].text, "255");

    h.Undo();
    EXPECT_EQ(Harness::Design(), before);
    h.Redo();
    EXPECT_EQ(Harness::Design(), after);
}

TEST(ModifySurfaceTest, TheColourDialogOpensOnTheColourOfTheClickedFace)
{
    MaterialHarness h;
    h.AddWalledRoom(0, 0, 200, 200);
    h.LookFromFront(osg::Vec3f(100, 200, 65));
    // The back wall's face painted sky blue with a swatch that names its colour.
    h.Choose(DWELLIX::kItemColor, 0, 20.0f, 10 + 0xE6CEB0);
    EXPECT_TRUE(h.Release(kBackWallFace));
    EXPECT_TRUE(h.frame.requests.empty()) << "a swatch with its colour needs no dialog";
    Platform::ScriptedModalAnswers answers{{Platform::IDCANCEL, ""}};
    h.Choose(DWELLIX::kItemColor, 0, 20.0f, 0);
    EXPECT_TRUE(h.Release(kBackWallFace));
    ASSERT_EQ(h.frame.requests.size(), 1u);
    // The face stores 10 + 0xE6CEB0, and the 10 is taken off again for the dialog. The bytes run
    // blue, green, red: E6, CE, B0.
    EXPECT_EQ(h.frame.requests[0].color, 0xE6CEB0) << "the face's own colour, not the last chosen";
    h.frame.RunDialogs(h.Manager());
}

TEST(ModifySurfaceTest, AFaceShowsTheDownloadPictureUntilItsPictureArrives)
{
    MaterialHarness h;
    ModelCacheTest::ScopedCacheFiles files;
    const int missing = ModelCacheTest::TestId(931), another = ModelCacheTest::TestId(932);
    h.AddWalledRoom(0, 0, 200, 200);
    h.LookFromFront(osg::Vec3f(100, 200, 65));
    h.Choose(DWELLIX::kItemTexture, missing, 10.0f, 0);
    ASSERT_TRUE(h.Release(kBackWallFace));
    CWallSurface* face = MaterialHarness::FaceWith(*h.WallAt(2), missing);
    ASSERT_NE(face, nullptr);
    ASSERT_EQ(h.downloads.queue.size(), 1u);
    EXPECT_EQ(h.downloads.queue[0].modelId, missing);
    // The queue entry remembers which face waits for the picture, and that face is the one to be
    // redrawn on arrival.
    EXPECT_EQ(h.downloads.WaitingAt(0), face);
    EXPECT_EQ(PictureWidth(*face), ModelCacheTest::DownloadPictureWidth());

    // The file has to be in the cache before the finished download is handled, since the face gets
    // its 48 pixel wide picture from there.
    files.AddPicture(missing, 48, 24);
    ExecuteDownloadFinished(*h.downloads.FinishFront());
    EXPECT_EQ(PictureWidth(*face), 48);

    // Another missing picture, then a colour before it arrives: the late picture must not
    // replace the colour.
    h.Choose(DWELLIX::kItemTexture, another, 10.0f, 0);
    ASSERT_TRUE(h.Release(kBackWallFace));
    ASSERT_EQ(h.downloads.queue.size(), 1u);
    h.Choose(DWELLIX::kItemColor, 0, 0.0f, 10 + 0x123456);
    ASSERT_TRUE(h.Release(kBackWallFace));
    // The download stays queued, but painting the face takes it off the entry, so the late picture
    // has no face to go to.
    EXPECT_EQ(h.downloads.WaitingAt(0), nullptr);
    EXPECT_EQ(h.WallAt(2)->GetSurfacePart(face)->code, 10 + 0x123456);
}

TEST(ModifySurfaceTest, ASkirtingGoesAroundTheRoomUnderTheClick)
{
    struct Case {
        const char* name;
        bool onWall, onFurniture;
    } cases[] = {
        {"a wall of the room", true, false},
        {"the floor", false, false},
        {"a piece of furniture", false, true},
    };
    for (const Case& c : cases) {
        MaterialHarness h;
        const int skirting = ModelCacheTest::TestId(933);
        ModelCacheTest::ScopedCacheFiles files;
        files.AddPicture(skirting, 64, 16);
        h.AddWalledRoom(0, 0, 200, 200);
        if (c.onFurniture)
            h.AddItem(Item(0, Models::Get().table, {100, 100, 0.1f}));
        if (c.onWall) // from inside the room at the inner face (y = 5) of the front wall
            h.Look(osg::Vec3f(100, 150, 20), osg::Vec3f(100, 0, 20), osg::Vec3f(0, 0, 1), 0.5f, 0);
        // The furniture case leaves the loop before the price checks, so in the cases that reach
        // them the whole total is the room's.
        const float furniturePrice = g_totalPrice;
        const std::string before = Harness::Design();

        h.Choose(DWELLIX::kItemSkirting, skirting, 12.0f, 0);
        // One point serves the floor and the furniture case: with the table in place the pointer
        // meets it first, without it the floor behind.
        EXPECT_TRUE(h.Release(c.onWall ? osg::Vec3f(100, 5, 20) : osg::Vec3f(100, 100, 30)))
            << c.name;
        EXPECT_EQ(h.Manager().GetCurrentOperation(), &h.Tool()) << "strips keep the tool";
        if (c.onFurniture) {
            EXPECT_EQ(Harness::Design(), before) << c.name;
            EXPECT_EQ(h.UndoCount(), 0u) << c.name;
            continue;
        }
        EXPECT_EQ(h.Room()->partRecords[2].materialId, skirting) << c.name;
        EXPECT_GT(g_totalPrice, furniturePrice) << c.name;
        EXPECT_NEAR(g_totalPrice, h.Room()->GetTotalPrice(), 0.01f) << c.name;
        EXPECT_EQ(h.UndoCount(), 1u) << c.name;
        const std::string after = Harness::Design();
        EXPECT_NE(after, before) << c.name;
        h.Undo();
        EXPECT_EQ(Harness::Design(), before) << c.name;
        h.Redo();
        EXPECT_EQ(Harness::Design(), after) << c.name;
        if (c.onWall) {
            // A texture released over the skirting dresses neither the floor nor the
            // ceiling of its room.
            h.Choose(DWELLIX::kItemTexture, skirting, 10.0f, 0);
            // z = 2 is low on the inner face, where the strip now runs. The item reuses the
            // skirting's cached picture, so no download comes into it.
            EXPECT_TRUE(h.Release(osg::Vec3f(100, 5, 2)));
            EXPECT_EQ(Harness::Design(), after);
            EXPECT_EQ(h.UndoCount(), 1u);
        }
    }
}

TEST(ModifySurfaceTest, CopyModeDressesFaceAfterFaceUntilEsc)
{
    MaterialHarness h;
    h.AddWalledRoom(0, 0, 200, 200);
    h.Choose(DWELLIX::kItemColor, 0, 0.0f, 10 + 0x804020, true);
    // The floor, then the tops of the front and right walls. Each click is an undo step of its
    // own, which makes the three counted below.
    for (const osg::Vec3f& p : {kFloorPoint, osg::Vec3f(100, 0, 130), osg::Vec3f(200, 100, 130)}) {
        ASSERT_TRUE(h.Release(p));
        EXPECT_EQ(h.Manager().GetCurrentOperation(), &h.Tool());
    }
    EXPECT_EQ(h.UndoCount(), 3u);
    EXPECT_EQ(h.Room()->partRecords[0].code, 10 + 0x804020);
    EXPECT_TRUE(h.Key(osgGA::GUIEventAdapter::KEY_Escape));
    EXPECT_EQ(h.Manager().GetCurrentOperation(), &h.Select());
    EXPECT_EQ(h.Tool().GetPendingItem(), nullptr);

    // A right click ends it too.
    h.Choose(DWELLIX::kItemColor, 0, 0.0f, 10, true);
    // The pointer is over a floor that could take the colour, so the unchanged count of 3 shows
    // that a right click ends the tool without dressing anything.
    EXPECT_TRUE(h.Release(kFloorPoint, 0, E::RIGHT_MOUSE_BUTTON));
    EXPECT_EQ(h.Manager().GetCurrentOperation(), &h.Select());
    EXPECT_EQ(h.UndoCount(), 3u);
}

TEST(ModifySurfaceTest, AClickOnNothingSaysWhatTheDesignLacksAndKeepsTheItem)
{
    struct Case {
        const char* name;
        bool walls, rooms;
        const char* message;
    } cases[] = {
        {"empty design", false, false, "box 警告 请先使用 建墙 按钮画墙!"},
        {"walls without rooms", true, false, "box 警告 请先使用 建房 按钮生成房间!"},
        {"outside the rooms", true, true, "box 警告 只能对墙面或地板操作!"},
    };
    for (const Case& c : cases) {
        MaterialHarness h;
        // `c.rooms` decides whether the walls also get a floor; without one the design has walls
        // but no room.
        if (c.walls)
            h.AddWalledRoom(0, 0, 200, 200, c.rooms);
        h.Choose(DWELLIX::kItemTexture, ModelCacheTest::TestId(934), 10.0f, 0);
        // (450, 450) is well outside the 200 x 200 room, so the click misses in all three cases
        // and only the contents of the design choose the message.
        EXPECT_TRUE(h.Release(osg::Vec3f(450, 450, 0))) << c.name;
        ASSERT_FALSE(h.inView.calls.empty()) << c.name;
        EXPECT_EQ(h.inView.calls.back(), c.message) << c.name;
        EXPECT_EQ(h.UndoCount(), 0u) << c.name;
        // Unlike a click that dresses a face, a miss leaves tool and item in place, so the next
        // click can try again.
        EXPECT_EQ(h.Manager().GetCurrentOperation(), &h.Tool()) << c.name;
        EXPECT_NE(h.Tool().GetPendingItem(), nullptr) << c.name;
    }
}
