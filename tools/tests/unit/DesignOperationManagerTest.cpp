// The tool manager and the tools' shared behaviour: the place of the current tool in
// view 0's handler list, Esc back to the selection tool, the shared preconditions, the
// grab cursor and the cursor of each tool, the status hint.
#include "tools/framework/DesignOperationManager.h"

#include <gtest/gtest.h>

#include "platform/Thread.h"
#include "platform/tests/support/TestSupport.h"
#include "tools/selection/AddObject.h"
#include "tools/surfaces/CutSurface.h"
#include "tools/rooms/DrawFloor.h"
#include "tools/walls/DrawWall.h"
#include "tools/surfaces/ModifySurface.h"
#include "tools/selection/SelectObject.h"
#include "ToolTestSupport.h"

using namespace DWELLIX;
using osgGA::GUIEventAdapter;

namespace {

constexpr int kEsc = GUIEventAdapter::KEY_Escape;
// OSG's button values are single bits, so the same constants serve as the button that changed and,
// combined with |, as the mask of buttons held.
constexpr int kLeft = GUIEventAdapter::LEFT_MOUSE_BUTTON;
constexpr int kRight = GUIEventAdapter::RIGHT_MOUSE_BUTTON;

// A tool that counts what the framework calls.
class CountingTool : public DesignOperation {
public:
    void Reset() override { ++resets; }
    void Execute() override {}
    void Cancel() override { ++cancels; }
    // The counts run on for the tool's whole life, so the tests compare running totals.
    int resets = 0, cancels = 0;
};

// A tool that uses no event: only the base's grab cursor acts.
class PassingTool : public CountingTool {
public:
    bool handle(const GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override
    {
        // The base's answer is dropped and false returned, so a test sees the base's effect on the
        // cursor apart from what it says about the event.
        DesignOperation::handle(ea, aa);
        return false;
    }
};

// Lets a test call handle() directly, without a view: the requests a tool makes of its view end
// here.
struct NoActions : osgGA::GUIActionAdapter {
    void requestRedraw() override {}
    void requestContinuousUpdate(bool) override {}
    void requestWarpPointer(float, float) override {}
};

struct ToolCase {
    const char* name;
    // A function instead of a pointer, so that Instance() is called when a test runs and not when
    // the static table is initialised.
    DesignOperation* (*tool)();
};

// The casts give each lambda the exact return type that its conversion to the function pointer
// needs. The selection tool is left out because it answers Esc and taken key-downs differently.
const ToolCase kNonSelectionTools[] = {
    {"placement", [] { return static_cast<DesignOperation*>(AddObject::Instance()); }},
    {"wall", [] { return static_cast<DesignOperation*>(CDrawWall::Instance()); }},
    {"room", [] { return static_cast<DesignOperation*>(CDrawFloor::Instance()); }},
    {"cutting", [] { return static_cast<DesignOperation*>(CCutSurface::Instance()); }},
    {"material", [] { return static_cast<DesignOperation*>(CModifySurface::Instance()); }},
};

// Button is the one that changed, mask the ones held during the event; a drag has only the mask.
// With handled set, the event looks as if a handler earlier in the list had taken it. No position
// is set, so these events suit only checks that do not depend on where the pointer is.
osg::ref_ptr<GUIEventAdapter> Event(GUIEventAdapter::EventType type, int button = 0,
                                    unsigned mask = 0, int key = 0, bool handled = false)
{
    osg::ref_ptr<GUIEventAdapter> ea = new GUIEventAdapter;
    ea->setEventType(type);
    ea->setButton(button);
    ea->setButtonMask(mask);
    ea->setKey(key);
    ea->setHandled(handled);
    return ea;
}

class DesignOperationManagerTest : public testing::Test, public ToolTest::ViewFixture {
protected:
    HCURSOR Cursor(int slot) const { return cursors->Get(slot); }
    NoActions actions;
};

} // namespace

TEST_F(DesignOperationManagerTest, TheCurrentToolStaysLastBehindTheWidgetAndCommandHandlers)
{
    EXPECT_EQ(manager->GetCurrentOperation(), SelectObject::Instance());
    // The wall tool comes twice in a row to show that choosing the current tool again adds no
    // second entry. The run starts and ends with the selection tool, so it is both left and
    // entered.
    const DesignOperation* sequence[] = {
        CDrawWall::Instance(),    CDrawWall::Instance(), CDrawFloor::Instance(),
        CCutSurface::Instance(),  AddObject::Instance(), CModifySurface::Instance(),
        SelectObject::Instance(),
    };
    for (const DesignOperation* tool : sequence) {
        manager->SetCurrentOperation(const_cast<DesignOperation*>(tool));
        // The whole list is compared, so a former tool left behind, a duplicate or a changed order
        // fails, not just a wrong last entry.
        const std::vector<const osgGA::EventHandler*> expected = {
            widgetMouse.get(), widgetResize.get(), command.get(), tool};
        EXPECT_EQ(Handlers(), expected);
        EXPECT_EQ(manager->GetCurrentOperation(), tool);
    }
}

TEST_F(DesignOperationManagerTest, SwitchingResetsTheToolLeftAlsoWhenItIsChosenAgain)
{
    // The test's own reference keeps the tool alive after the manager has replaced it, when its
    // counts are still read.
    osg::ref_ptr<CountingTool> tool = new CountingTool;
    manager->SetCurrentOperation(tool.get());
    EXPECT_EQ(tool->resets, 0);
    manager->SetCurrentOperation(tool.get());
    EXPECT_EQ(tool->resets, 1);
    // CountingTool's Cancel() only counts and switches nothing, so the tool is still current
    // afterwards. The switch to selection then brings the resets from 1 to 2, which also shows
    // that cancelling adds no reset of its own.
    manager->CancelCurrentOperation();
    EXPECT_EQ(tool->cancels, 1);
    manager->SetCurrentOperation(SelectObject::Instance());
    EXPECT_EQ(tool->resets, 2);
    EXPECT_EQ(Handlers().back(), SelectObject::Instance());
}

TEST_F(DesignOperationManagerTest, EscLeadsEveryToolButSelectionBackToSelectionWithTheArrow)
{
    // The plan view, where the shell's wall command puts the wall tool to work.
    renderer->SetViewMode(2, false);
    for (const ToolCase& c : kNonSelectionTools) {
        manager->SetCurrentOperation(c.tool());
        // Set after the switch, because entering a tool may put up its own cursor. Starting from a
        // cursor other than the arrow makes the arrow check prove that Esc changed it.
        SetToolCursor(kCursorCopy);
        PressKey(kEsc);
        EXPECT_EQ(manager->GetCurrentOperation(), SelectObject::Instance()) << c.name;
        EXPECT_EQ(Handlers().back(), SelectObject::Instance()) << c.name;
        EXPECT_EQ(cursors->GetCurrent(), Cursor(kCursorArrow)) << c.name;
    }
    // Esc in the selection tool changes nothing.
    SetToolCursor(kCursorCopy);
    PressKey(kEsc);
    EXPECT_EQ(manager->GetCurrentOperation(), SelectObject::Instance());
    EXPECT_EQ(cursors->GetCurrent(), Cursor(kCursorCopy));
}

TEST_F(DesignOperationManagerTest, AnEventAnEarlierHandlerTookIsAnsweredAndOtherwiseIgnored)
{
    auto esc = Event(GUIEventAdapter::KEYDOWN, 0, 0, kEsc, true);
    for (const ToolCase& c : kNonSelectionTools) {
        manager->SetCurrentOperation(c.tool());
        // True tells the caller that the event counts as taken, while the tool staying current
        // shows that its Esc was not acted on.
        EXPECT_TRUE(c.tool()->handle(*esc, actions)) << c.name;
        EXPECT_EQ(manager->GetCurrentOperation(), c.tool()) << c.name;
    }
    // The selection tool's key table sees key-downs even when taken: Esc is not one of
    // its keys, so it is passed on.
    EXPECT_FALSE(SelectObject::Instance()->handle(*esc, actions));
    auto click = Event(GUIEventAdapter::PUSH, 0, 0, 0, true);
    EXPECT_TRUE(SelectObject::Instance()->handle(*click, actions));
}

TEST(DesignOperationCommandTest, EscTakenByTheCommandHandlerLeavesTheToolCurrent)
{
    // The fixture class always builds its view without arguments, so this test is a plain TEST
    // that makes its own view, with Esc as the key the command handler takes.
    ToolTest::ViewFixture view(kEsc);
    view.manager->SetCurrentOperation(CDrawFloor::Instance());
    view.PressKey(kEsc);
    EXPECT_EQ(view.manager->GetCurrentOperation(), CDrawFloor::Instance());
}

TEST_F(DesignOperationManagerTest, NoToolReactsWithoutTheDesignRightOrInThePhotoWalkThrough)
{
    struct Case {
        const char* name;
        bool designRight;
        bool lightMaps;
    } cases[] = {
        {"co-design without the edit right", false, false},
        {"photo-level walk-through", true, true},
    };
    for (const Case& c : cases) {
        // The tool is chosen while the design right is held and the light maps are off; the
        // blocking condition comes afterwards, so it is the events that are tested and not the
        // switch.
        manager->SetCurrentOperation(CDrawFloor::Instance());
        SetToolCursor(kCursorHand);
        SetDesignRight(c.designRight);
        SetLightMapFlag(c.lightMaps);
        PressKey(kEsc);
        EXPECT_EQ(manager->GetCurrentOperation(), CDrawFloor::Instance()) << c.name;
        // The hand is showing, and a left press on it would normally turn it into the pressed
        // hand. Its staying unchanged shows that the base's grab is held back too, and false that
        // the press is passed on.
        EXPECT_FALSE(
            CDrawFloor::Instance()->handle(*Event(GUIEventAdapter::PUSH, kLeft, kLeft), actions))
            << c.name;
        EXPECT_EQ(cursors->GetCurrent(), Cursor(kCursorHand)) << c.name;
        // Both settings go back to normal so that the next case is blocked by its own condition
        // alone.
        SetDesignRight(true);
        SetLightMapFlag(false);
    }
}

TEST_F(DesignOperationManagerTest, TheLeftButtonGrabsTheHandAndReleasesIt)
{
    struct Case {
        const char* name;
        int shown;
        GUIEventAdapter::EventType type;
        int button;
        // The drags have button 0, so the mask decides: kLeft alone grabs, while kLeft | kRight
        // does not equal kLeft and leaves the open hand.
        unsigned mask;
        int expected;
    } cases[] = {
        {"left press on the hand", kCursorHand, GUIEventAdapter::PUSH, kLeft, kLeft,
         kCursorHandPressed},
        {"left drag on the hand", kCursorHand, GUIEventAdapter::DRAG, 0, kLeft, kCursorHandPressed},
        {"left release of the pressed hand", kCursorHandPressed, GUIEventAdapter::RELEASE, kLeft, 0,
         kCursorHand},
        {"right press on the hand", kCursorHand, GUIEventAdapter::PUSH, kRight, kRight,
         kCursorHand},
        {"left press with both buttons held", kCursorHand, GUIEventAdapter::DRAG, 0,
         unsigned(kLeft | kRight), kCursorHand},
        {"left press on the arrow", kCursorArrow, GUIEventAdapter::PUSH, kLeft, kLeft,
         kCursorArrow},
        {"left release on the hand", kCursorHand, GUIEventAdapter::RELEASE, kLeft, 0, kCursorHand},
    };
    // The tool is called directly and never made current, so no other handler of the view can
    // touch the cursor.
    osg::ref_ptr<PassingTool> tool = new PassingTool;
    for (const Case& c : cases) {
        SetToolCursor(c.shown);
        // The base passes the event on to the tool, which uses none of them here.
        EXPECT_FALSE(tool->handle(*Event(c.type, c.button, c.mask), actions)) << c.name;
        EXPECT_EQ(cursors->GetCurrent(), Cursor(c.expected)) << c.name;
    }
}

TEST_F(DesignOperationManagerTest, EachToolShowsItsCursorOrClearsTheHint)
{
    struct Case {
        const char* name;
        DesignOperation* (*tool)();
        int cutType;
        int cursor; // -1: the cursor is left alone and the hint cleared
    } cases[] = {
        {"wall", [] { return static_cast<DesignOperation*>(CDrawWall::Instance()); }, 0,
         kCursorDrawWall},
        {"room", [] { return static_cast<DesignOperation*>(CDrawFloor::Instance()); }, 0,
         kCursorDrawFloor},
        {"split", [] { return static_cast<DesignOperation*>(CCutSurface::Instance()); }, 0,
         kCursorCutWall},
        {"hollow out", [] { return static_cast<DesignOperation*>(CCutSurface::Instance()); }, 1,
         kCursorMakeHole},
        {"selection", [] { return static_cast<DesignOperation*>(SelectObject::Instance()); }, 0,
         -1},
        {"placement", [] { return static_cast<DesignOperation*>(AddObject::Instance()); }, 0, -1},
        {"material", [] { return static_cast<DesignOperation*>(CModifySurface::Instance()); }, 0,
         -1},
    };
    for (const Case& c : cases) {
        // The cutting tool is one shared object that keeps its type between cases, and its cursor
        // follows from it: 0 gives kCursorCutWall, 1 gives kCursorMakeHole. It has to be set
        // before the switch, which is when the cursor is chosen.
        CCutSurface::Instance()->SetCutType(c.cutType);
        SetToolCursor(kCursorCopy);
        // Emptied just before the switch, so that only hints sent by this switch are counted.
        shell.hints.clear();
        manager->SetCurrentOperation(c.tool());
        if (c.cursor >= 0) {
            EXPECT_EQ(cursors->GetCurrent(), Cursor(c.cursor)) << c.name;
            EXPECT_TRUE(shell.hints.empty()) << c.name;
        } else {
            EXPECT_EQ(cursors->GetCurrent(), Cursor(kCursorCopy)) << c.name;
            EXPECT_EQ(shell.hints, std::vector<std::string>{""}) << c.name;
        }
    }
}

TEST_F(DesignOperationManagerTest, TheHintStaysInTheWalkThroughViewAndThePhotoWalkThrough)
{
    struct Case {
        const char* name;
        // The photo case keeps view mode 0, in which the first case does clear the hint, so the
        // light map flag alone accounts for the difference.
        int viewMode;
        bool lightMaps;
        bool cleared;
    } cases[] = {
        {"design view", 0, false, true},
        {"walk-through view", 1, false, false},
        {"plan view", 2, false, true},
        {"photo-level walk-through", 0, true, false},
    };
    for (const Case& c : cases) {
        renderer->SetViewMode(c.viewMode, false);
        SetLightMapFlag(c.lightMaps);
        shell.hints.clear();
        // The cancel at the end of each pass leads back to selection, so every case enters the
        // placement tool from the same state.
        manager->SetCurrentOperation(AddObject::Instance());
        EXPECT_EQ(shell.hints.size(), c.cleared ? 1u : 0u) << c.name << " (switch)";
        shell.hints.clear();
        manager->CancelCurrentOperation();
        // Cancel of the placement tool switches to selection (one hint), then the
        // manager clears it once more.
        EXPECT_EQ(shell.hints.size(), c.cleared ? 2u : 0u) << c.name << " (cancel)";
        // The switch back to selection happens in every mode; only the clearing of the hint
        // depends on the view.
        EXPECT_EQ(manager->GetCurrentOperation(), SelectObject::Instance()) << c.name;
        SetLightMapFlag(false);
    }
}

TEST_F(DesignOperationManagerTest, ACursorSentFromTheRenderThreadIsShownBeforeTheSendReturns)
{
    SetToolCursor(kCursorArrow);
    // Emptied after the arrow was set from this thread, so that the list holds only what the
    // render thread's send causes.
    host.handledOn.clear();
    HCURSOR seenByRenderThread = nullptr;
    Platform::CThread renderThread;
    ASSERT_TRUE(renderThread.Start([&] {
        manager->SetCurrentOperation(CDrawWall::Instance());
        // Read on the render thread straight after the call: if the message were merely posted,
        // the arrow could still be current here.
        seenByRenderThread = cursors->GetCurrent();
    }));
    // A serving wait: the blocked send from the other thread is handled here meanwhile.
    ASSERT_TRUE(renderThread.Wait(5000));
    EXPECT_EQ(seenByRenderThread, Cursor(kCursorDrawWall));
    // A single entry with this thread's id means the message was handled once, on the thread that
    // waits, and not on the sender's.
    EXPECT_EQ(host.handledOn, std::vector<std::thread::id>{std::this_thread::get_id()});
    const QCursor shown = surface->cursor();
    EXPECT_EQ(shown.shape(), Qt::BitmapCursor);
    EXPECT_EQ(shown.hotSpot(), Cursor(kCursorDrawWall)->hotSpot());
    // QPixmap has no comparison of its own, so the pictures are compared as images.
    EXPECT_EQ(shown.pixmap().toImage(), Cursor(kCursorDrawWall)->pixmap().toImage());
}
