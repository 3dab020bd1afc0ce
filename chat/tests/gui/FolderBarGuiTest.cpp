// The folder bar on a real X display: its capacity and scroll buttons, hit tests in both
// icon modes, the 300 ms click rule, the wheel and type-ahead.
#include <gtest/gtest.h>

#include <functional>

#include <memory>

#include "chat/controls/FolderBarCtrl.h"
#include "chat/tests/gui/ControlsTestSupport.h"
#include "platform/tests/support/TestSupport.h"

namespace {

using namespace ChatControlsTest;
using TestSupport::WaitUntil;

class Listener : public FolderBarListener {
public:
    std::vector<int> clicks;
    std::vector<std::pair<int, int>> rightClicks;
    void OnItemClick(int index) override { clicks.push_back(index); }
    void OnItemRightClick(int kind, int index) override { rightClicks.emplace_back(kind, index); }
};

class FolderBarGuiTest : public testing::Test {
protected:
    // Ten small items in a 100-pixel-high bar: capacity 100 / 22 + 1 = 5.
    void SetUp() override
    {
        bar.SetListener(&listener);
        bar.AddFolder("");
        const char* names[10] = {"anna", "Bert", "carl", "Cora", "dave", "emil", "fritz", "gus", "hans", "ida"};
        for (int i = 0; i < 10; ++i) {
            auto* item = new FolderBarItem;
            item->text = names[i];
            bar.InsertItem(0, i, item);
        }
        bar.SetLargeIcons(false);
        bar.setGeometry(100, 100, 120, 100);
        bar.show();
        ASSERT_TRUE(WaitUntil([&] { return bar.isVisible(); }));
    }

    QPoint ItemPoint(int index) const { return bar.IconRect(index).center(); }
    QPoint Button(int which) const { return bar.ScrollButtonRect(which).center(); }

    Listener listener;
    FolderBarCtrl bar;
};

TEST_F(FolderBarGuiTest, DownButtonShowsUntilTheLastItemIsFullyReachable)
{
    EXPECT_EQ(bar.Capacity(), 5);
    EXPECT_FALSE(bar.CanScroll(FolderBarCtrl::Up));
    EXPECT_EQ(bar.HitTest(Button(FolderBarCtrl::Down)), MakeHitCode(3, 1));
    EXPECT_EQ(bar.HitTest(Button(FolderBarCtrl::Up)), -1);

    bar.ScrollTo(5);
    EXPECT_EQ(bar.HitTest(Button(FolderBarCtrl::Down)), MakeHitCode(3, 1));
    EXPECT_EQ(bar.HitTest(Button(FolderBarCtrl::Up)), MakeHitCode(3, 0));
    EXPECT_EQ(bar.LastVisible(), 9);
    // The button's picture is on screen (the bar's background is white).
    const QRect down = bar.ScrollButtonRect(FolderBarCtrl::Down);
    EXPECT_NE(Grab(&bar).pixel(down.center()), qRgb(255, 255, 255));

    // Holding the button scrolls every 50 ms; once item 6 is first the button goes and
    // the held state is cleared.
    bar.ScrollTo(4);
    MoveTo(&bar, Button(FolderBarCtrl::Down));
    SendMouse(&bar, QEvent::MouseButtonPress, Button(FolderBarCtrl::Down));
    EXPECT_TRUE(bar.IsScrollTimerRunning());
    ASSERT_TRUE(WaitUntil([&] { return bar.FirstVisible() == 6; }));
    EXPECT_FALSE(bar.IsScrollTimerRunning());
    EXPECT_EQ(bar.PressedCode(), -1);
    EXPECT_EQ(bar.HoverCode(), -1);
    EXPECT_FALSE(bar.CanScroll(FolderBarCtrl::Down));
    EXPECT_EQ(Grab(&bar).pixel(down.center()), qRgb(255, 255, 255));
    SendMouse(&bar, QEvent::MouseButtonRelease, Button(FolderBarCtrl::Down));
    EXPECT_EQ(bar.FirstVisible(), 6);
}

TEST_F(FolderBarGuiTest, HitTestsInBothIconModes)
{
    const struct {
        const char* name;
        bool large;
        int firstVisible;
        QPoint point;
        int expected;
    } cases[] = {
        {"small: second row", false, 0, {10, 30}, MakeHitCode(2, 1)},
        {"small: scrolled", false, 3, {10, 30}, MakeHitCode(2, 4)},
        {"small: 48 pixels from the left", false, 0, {48, 30}, -1},
        {"small: just inside 48", false, 0, {47, 30}, MakeHitCode(2, 1)},
        {"small: outside the bar", false, 0, {10, 130}, -1},
        {"large: first icon", true, 0, {60, 20}, MakeHitCode(2, 0)},
        {"large: second icon", true, 0, {60, 48 + 20}, MakeHitCode(2, 1)},
        {"large: under the icon (label)", true, 0, {60, 40}, -1},
        {"large: beside the icon", true, 0, {20, 20}, -1},
    };
    for (const auto& c : cases) {
        bar.SetLargeIcons(c.large);
        bar.ScrollTo(c.firstVisible);
        EXPECT_EQ(bar.HitTest(c.point), c.expected) << c.name;
    }
}

TEST_F(FolderBarGuiTest, ClickReachesTheListener300msLaterOnlyOverTheSameItem)
{
    Click(&bar, ItemPoint(2));
    EXPECT_TRUE(listener.clicks.empty()); // not at once
    EXPECT_EQ(bar.PendingClickItem(), 2);
    ASSERT_TRUE(WaitUntil([&] { return !listener.clicks.empty(); }));
    EXPECT_EQ(listener.clicks, std::vector<int>{2});

    // Moving away before the 300 ms are over drops the click.
    listener.clicks.clear();
    Click(&bar, ItemPoint(3));
    MoveTo(&bar, QPoint(100, 50));
    ASSERT_TRUE(WaitUntil([&] { return !bar.IsClickTimerRunning(); }));
    EXPECT_TRUE(listener.clicks.empty());
    EXPECT_EQ(bar.PendingClickItem(), -1);

    // A right click reports the hit at once; on empty space kind -1 and index 65535.
    Click(&bar, ItemPoint(1), Qt::RightButton);
    Click(&bar, QPoint(100, 50), Qt::RightButton);
    const std::vector<std::pair<int, int>> expected{{2, 1}, {-1, 65535}};
    EXPECT_EQ(listener.rightClicks, expected);
}

// The list changes between the release and the late click: the item under the mouse is
// no longer the one clicked, so no item is reported (never another one's index).
TEST_F(FolderBarGuiTest, ALateClickAfterTheListChangedReportsNothing)
{
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"an item inserted before it",
         [&] {
             auto* item = new FolderBarItem;
             item->text = "new";
             bar.InsertItem(0, 0, item);
         }},
        {"the item removed", [&] { bar.RemoveItem(0, 2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        listener.clicks.clear();
        Click(&bar, ItemPoint(2));
        ASSERT_TRUE(bar.IsClickTimerRunning());
        c.change();
        MoveTo(&bar, ItemPoint(2));
        ASSERT_TRUE(WaitUntil([&] { return !bar.IsClickTimerRunning(); }));
        EXPECT_TRUE(listener.clicks.empty());
        EXPECT_EQ(bar.PendingClickItem(), -1);
    }
}

TEST_F(FolderBarGuiTest, WheelAndTypeAheadScroll)
{
    Wheel(&bar, QPoint(10, 10), -240);
    EXPECT_EQ(bar.FirstVisible(), 2);
    Wheel(&bar, QPoint(10, 10), 120);
    EXPECT_EQ(bar.FirstVisible(), 1);

    // 'c' finds "carl", again "Cora" (after the hovered one), then "carl" once more.
    Type(&bar, "c");
    EXPECT_EQ(bar.HoverCode(), MakeHitCode(2, 2));
    EXPECT_EQ(bar.FirstVisible(), 2);
    Type(&bar, "C");
    EXPECT_EQ(bar.HoverCode(), MakeHitCode(2, 3));
    Type(&bar, "c");
    EXPECT_EQ(bar.HoverCode(), MakeHitCode(2, 2));
    Type(&bar, "z");
    EXPECT_EQ(bar.HoverCode(), MakeHitCode(2, 2));

    // An empty folder shows no scroll buttons and ignores keys and the wheel.
    FolderBarCtrl empty;
    empty.AddFolder("");
    empty.setGeometry(300, 100, 120, 100);
    empty.show();
    EXPECT_FALSE(empty.CanScroll(FolderBarCtrl::Down));
    EXPECT_FALSE(empty.CanScroll(FolderBarCtrl::Up));
    Wheel(&empty, QPoint(10, 10), -120);
    Type(&empty, "a");
    EXPECT_EQ(empty.FirstVisible(), 0);
    EXPECT_EQ(empty.HoverCode(), -1);
}

} // namespace
