// The cursor set: our cursor files, what a broken file gives, and the bookkeeping of the
// current and the previous cursor.
#include "tools/framework/CursorManager.h"

#include <gtest/gtest.h>

#include <QWindow>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/AppDir.h"
#include "platform/Diagnostics.h"
#include "platform/Text.h"
#include "platform/tests/support/TestSupport.h"
#include "tools/framework/DesignOperation.h"
#include "ToolTestSupport.h"

using namespace DWELLIX;

namespace {

// A temporary file with the given bytes, removed at the end.
class TempFile {
public:
    // Writes the bytes unchanged in binary mode. The stream is a temporary that closes at the end
    // of its statement, so the file is complete before the constructor returns.
    explicit TempFile(const std::string& bytes)
    {
        // The counter gives every file of this process its own name, so two that live at the same
        // time do not overwrite each other.
        m_path = (std::filesystem::temp_directory_path() /
                  ("habiro-cursor-" + std::to_string(++s_count) + ".cur"))
                     .string();
        std::ofstream(m_path, std::ios::binary) << bytes;
    }
    ~TempFile() { std::filesystem::remove(m_path); }
    std::string Path() const { return Platform::FromFsPath(m_path); }

private:
    static inline int s_count = 0;
    std::string m_path;
};

using TestSupport::ReadFile;

class CursorManagerTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Qt needs its application object before a QWindow can be made, so this call has to stay
        // first.
        ToolTest::EnsureOffscreenQt();
        view = std::make_unique<QWindow>();
        cursors = std::make_unique<CCursorManager>(nullptr, view.get());
    }
    std::unique_ptr<QWindow> view;
    // Declared after the window, so it is destroyed before it: the set is given a raw pointer to
    // the window.
    std::unique_ptr<CCursorManager> cursors;
};

} // namespace

TEST_F(CursorManagerTest, OurCursorFilesFillEverySlotAndTheArrowIsAlsoThePrevious)
{
    struct Case {
        const char* name;
        int slot;
        QPoint hotSpot;
    } cases[] = {
        {"hand", kCursorHand, {13, 2}},
        {"wall drawing", kCursorDrawWall, {15, 15}},
        {"floor drawing", kCursorDrawFloor, {15, 15}},
        {"wall cutting", kCursorCutWall, {15, 15}},
        {"hole making", kCursorMakeHole, {15, 15}},
        {"copy", kCursorCopy, {1, 0}},
        {"pressed hand", kCursorHandPressed, {15, 12}},
        {"rising diagonal", kCursorRightUp, {15, 15}},
        {"falling diagonal", kCursorLeftUp, {15, 15}},
        {"horizontal", kCursorLeftRight, {15, 15}},
        {"vertical", kCursorUpDown, {15, 15}},
    };
    for (const Case& c : cases) {
        HCURSOR cursor = cursors->Get(c.slot);
        ASSERT_NE(cursor, nullptr) << c.name;
        // A bitmap shape proves that the picture came from a file; a stock Qt shape in the slot
        // would fail here.
        EXPECT_EQ(cursor->shape(), Qt::BitmapCursor) << c.name;
        EXPECT_EQ(cursor->pixmap().size(), QSize(32, 32)) << c.name;
        EXPECT_EQ(cursor->hotSpot(), c.hotSpot) << c.name;
    }
    // The arrow is checked apart from the table because it is a stock Qt shape, without a picture
    // or hot spot of ours.
    ASSERT_NE(cursors->Get(kCursorArrow), nullptr);
    EXPECT_EQ(cursors->Get(kCursorArrow)->shape(), Qt::ArrowCursor);
    EXPECT_EQ(cursors->GetPrevious(), cursors->Get(kCursorArrow));
    EXPECT_EQ(cursors->GetCurrent(), nullptr);
    EXPECT_EQ(cursors->Get(kCursorCurrent), nullptr);
    // Numbers without a cursor, negative ones included, give null.
    EXPECT_EQ(cursors->Get(14), nullptr);
    EXPECT_EQ(cursors->Get(-1), nullptr);
}

TEST_F(CursorManagerTest, AFileThatIsNoReadableCursorGivesAnEmptySlot)
{
    const std::string good = ReadFile(Platform::ToFsPath(Platform::AppDir() + "Data/DrawWall.cur"));
    // The cuts and patches below reach at most byte 40, so a longer file makes sure that each of
    // them really damages it.
    ASSERT_GT(good.size(), 100u);
    // Overwrites bytes of a copy from offset at on. Fields are 16 bits, low byte first: offset 2
    // holds the type (1 icon, 2 cursor), 4 the number of images, 10 the first image's hot spot x.
    // {40, 0} therefore means x 40, outside a picture 32 wide.
    auto patched = [&](std::size_t at, std::initializer_list<unsigned char> bytes) {
        std::string copy = good;
        for (unsigned char b : bytes)
            copy[at++] = char(b);
        return copy;
    };
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty file", ""},
        {"header only", good.substr(0, 6)},
        {"an icon, not a cursor", patched(2, {1, 0})},
        {"no images", patched(4, {0, 0})},
        {"hot spot outside the picture", patched(10, {40, 0})},
        {"picture cut short", good.substr(0, 40)},
    };
    for (const Case& c : cases) {
        TempFile file(c.bytes);
        EXPECT_FALSE(CCursorManager::LoadCursorFile(file.Path()).has_value()) << c.name;
    }
    EXPECT_FALSE(CCursorManager::LoadCursorFile(Platform::AppDir() + "Data/none.cur"));
    // The same bytes unpatched do load from a temporary file, so the failures above come from the
    // damage and not from the path.
    TempFile copy(good);
    EXPECT_TRUE(CCursorManager::LoadCursorFile(copy.Path()).has_value());
}

TEST_F(CursorManagerTest, TheSameCursorTwiceIsNoChangeAndLaterChangesRecordThePrevious)
{
    HCURSOR hand = cursors->Get(kCursorHand);
    HCURSOR wall = cursors->Get(kCursorDrawWall);
    HCURSOR arrow = cursors->Get(kCursorArrow);
    // The count belongs to the process, not to one set, and other tests may have raised it
    // already, so changes are measured from here.
    const int start = CCursorManager::ChangeCount();
    cursors->SetCursor(hand);
    cursors->SetCursor(hand);
    EXPECT_EQ(CCursorManager::ChangeCount(), start + 1);
    EXPECT_EQ(cursors->GetCurrent(), hand);
    // The hot spot tells the cursors apart on the window: (13, 2) for the hand, (15, 15) for wall
    // drawing.
    EXPECT_EQ(view->cursor().hotSpot(), hand->hotSpot());
    cursors->SetCursor(wall);
    if (start == 0) {
        // The first two changes of the process leave the previous cursor at the arrow.
        EXPECT_EQ(cursors->GetPrevious(), arrow);
    }
    // From the third change on, every change records the cursor it replaces.
    cursors->SetCursor(hand);
    // This is at least the third change of the process whatever the start count was, so the check
    // holds with the test run alone or after others.
    EXPECT_EQ(cursors->GetPrevious(), wall);
    cursors->SetCursor(arrow);
    EXPECT_EQ(cursors->GetPrevious(), hand);
    EXPECT_EQ(view->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(CursorManagerTest, AHandleThatIsNoneOfTheSetsOwnIsRefused)
{
    // A known current cursor first, so that the refusals have something to leave unchanged.
    cursors->SetCursor(cursors->Get(kCursorHand));
    const int changes = CCursorManager::ChangeCount();
    const QCursor elsewhere(Qt::CrossCursor);
    Platform::DiagCapture diag;
    cursors->SetCursor(&elsewhere);
    // This address points to no cursor at all. The handle has to be compared with the set's own
    // addresses before anything is read through it.
    cursors->SetCursor(reinterpret_cast<HCURSOR>(std::uintptr_t(0x1234)));
    EXPECT_EQ(diag.Lines(),
              std::vector<std::string>(2, "CCursorManager::SetCursor() 不是光标表中的光标！"));
    // A refusal leaves the current cursor, the change count and the window's cursor as they were.
    EXPECT_EQ(cursors->GetCurrent(), cursors->Get(kCursorHand));
    EXPECT_EQ(CCursorManager::ChangeCount(), changes);
    EXPECT_EQ(view->cursor().hotSpot(), cursors->Get(kCursorHand)->hotSpot());
}
