// The format bar and its boxes on a real X display: the size box's twip conversions and
// refusals, the font list, and what the bar tells its owner.
#include <gtest/gtest.h>

#include <QLineEdit>

#include "chat/controls/FormatBar.h"
#include "chat/tests/gui/ControlsTestSupport.h"
#include "platform/Text.h"
#include "platform/tests/support/TestSupport.h"
#include "platform/tests/support/WindowFocus.h"

namespace {

using namespace ChatControlsTest;
using TestSupport::WaitUntil;

TEST(FormatBarGuiTest, SizeBoxConvertsTwipsAndPoints)
{
    const struct {
        int twips;
        const char* text;
    } shown[] = {{21, "1"}, {210, "10.5"}, {240, "12"}, {0, "0"}, {-1, ""}, {1440, "72"}, {195, "10"}};
    for (const auto& c : shown)
        EXPECT_EQ(CSizeComboBox::TwipsToPointString(c.twips), c.text) << c.twips;

    CFormatBar bar;
    bar.Create(nullptr, nullptr);
    CSizeComboBox& box = bar.SizeBox();
    const struct {
        const char* name;
        const char* text;
        int twips;
    } read[] = {
        {"empty", "", -1},        {"blanks only", " \t ", -1}, {"not a number", "abc", -2},
        {"trailing junk", "12x", -2}, {"negative", "-3", 0},      {"whole", "9", 180},
        {"half", "10.5", 210},    {"blanks around", " 12\t", 240},
    };
    for (const auto& c : read) {
        box.setEditText(Platform::ToQString(c.text));
        EXPECT_EQ(box.GetTwipSize(), c.twips) << c.name;
    }

    // A TrueType face always lists the 16 standard sizes, and the shown size is kept.
    box.EnumFontSizes("Liberation Sans");
    ASSERT_EQ(box.count(), 16);
    EXPECT_EQ(box.itemText(0), "8");
    EXPECT_EQ(box.itemText(15), "72");
    box.SetTwipSize(210);
    EXPECT_EQ(box.currentText(), "10.5");
    EXPECT_EQ(box.LastTwipSize(), 210);
    box.SetTwipSize(240);
    EXPECT_EQ(box.currentText(), "12");
    EXPECT_EQ(box.currentIndex(), 4);
}

TEST(FormatBarGuiTest, LeavingTheSizeBoxSendsOnlyUsableSizes)
{
    RecordingWindow owner;
    QWidget window;
    CFormatBar bar(&window);
    bar.Create(&window, owner.GetSafeHwnd());
    QLineEdit elsewhere(&window);
    elsewhere.move(0, 40);
    window.resize(500, 80);
    window.show();
    ASSERT_TRUE(TestSupport::WaitWhileActive(window));
    elsewhere.setFocus();
    ASSERT_TRUE(TestSupport::WaitWhileActive(window, [&] { return elsewhere.hasFocus(); }));

    const struct {
        const char* name;
        const char* typed;
        int sentTwips; // 0: no format sent
    } cases[] = {{"not a number", "abc", 0}, {"zero", "0", 0}, {"below 20 twips", "0.5", 0},
                 {"nine points", "9", 180},  {"half points", "10.5", 210}, {"too big", "2000", 0}};
    for (const auto& c : cases) {
        owner.notices.clear();
        bar.SizeBox().setFocus();
        ASSERT_TRUE(WaitUntil([&] { return bar.BoxHasFocus(); })) << c.name;
        bar.SizeBox().lineEdit()->setText(c.typed);
        elsewhere.setFocus();
        ASSERT_TRUE(WaitUntil([&] { return !bar.BoxHasFocus(); })) << c.name;
        std::vector<UINT> expected{NM_SETFOCUS, NM_KILLFOCUS};
        if (c.sentTwips)
            expected.push_back(FN_SETFORMAT);
        ASSERT_EQ(owner.Codes(), expected) << c.name;
        if (c.sentTwips) {
            EXPECT_EQ(owner.notices.back().format.dwMask, CFM_SIZE) << c.name;
            EXPECT_EQ(owner.notices.back().format.yHeight, c.sentTwips) << c.name;
            EXPECT_EQ(owner.notices.back().idFrom, CFormatBar::kBarId);
            EXPECT_EQ(owner.notices.back().from, bar.GetSafeHwnd());
        }
    }

    // Leaving the name box completes the typed face and applies it.
    owner.notices.clear();
    bar.FontBox().setFocus();
    ASSERT_TRUE(WaitUntil([&] { return bar.BoxHasFocus(); }));
    bar.FontBox().lineEdit()->setText("Liberation Mo");
    elsewhere.setFocus();
    ASSERT_TRUE(WaitUntil([&] { return !bar.BoxHasFocus(); }));
    ASSERT_EQ(owner.Codes().back(), FN_SETFORMAT);
    EXPECT_EQ(owner.notices.back().format.dwMask, CFM_FACE | CFM_CHARSET);
    EXPECT_STREQ(owner.notices.back().format.szFaceName, "Liberation Mono");

    // Return in a box hands the focus back; the buttons send their commands.
    owner.notices.clear();
    Key(bar.SizeBox().lineEdit(), Qt::Key_Return);
    EXPECT_EQ(owner.Codes(), std::vector<UINT>{NM_RETURN});
    bar.Button(CFormatBar::kItalic)->click();
    bar.Button(CFormatBar::kPicture)->click();
    const std::vector<UINT> commands{CFormatBar::kItalic, CFormatBar::kPicture};
    EXPECT_EQ(owner.commands, commands);
}

// A bar taken down while one of its boxes holds the focus (its window closing) tells its
// owner nothing more: the focus that leaves the boxes as they go reaches no half-destroyed
// bar.
TEST(FormatBarGuiTest, ABarTakenDownWithTheFocusInABoxSendsNothingMore)
{
    for (bool fontBox : {true, false}) {
        SCOPED_TRACE(fontBox ? "font box" : "size box");
        RecordingWindow owner;
        QWidget window;
        auto* bar = new CFormatBar(&window);
        bar->Create(&window, owner.GetSafeHwnd());
        window.resize(500, 80);
        window.show();
        ASSERT_TRUE(TestSupport::WaitWhileActive(window));
        QWidget& box = fontBox ? static_cast<QWidget&>(bar->FontBox()) : bar->SizeBox();
        box.setFocus();
        ASSERT_TRUE(TestSupport::WaitWhileActive(window, [&] { return bar->BoxHasFocus(); }));
        owner.notices.clear();
        delete bar;
        EXPECT_TRUE(owner.Codes().empty()) << owner.Codes().size() << " notices, the first "
                                           << (owner.Codes().empty() ? 0 : owner.Codes()[0]);
    }
}

TEST(FormatBarGuiTest, FontListHasEveryScriptOfAFaceAndMatchesFaces)
{
    CFormatBar bar;
    bar.Create(nullptr, nullptr);
    CFontComboBox& box = bar.FontBox();
    // Liberation Sans has Latin, Greek and Cyrillic: listed once per script, each with
    // its script; no plain entry.
    int scripts = 0;
    for (int i = 0; i < box.count(); ++i) {
        const std::string text = Platform::FromQString(box.itemText(i));
        EXPECT_NE(text, "Liberation Sans");
        if (text.rfind("Liberation Sans (", 0) == 0) {
            ++scripts;
            ASSERT_NE(box.DescAt(i), nullptr);
            EXPECT_EQ(box.DescAt(i)->face, "Liberation Sans");
            EXPECT_EQ(text, "Liberation Sans (" + box.DescAt(i)->script + ")");
            EXPECT_TRUE(box.DescAt(i)->flags & CFontDesc::kTrueTypeFont);
        }
    }
    EXPECT_GE(scripts, 2);

    box.MatchFont("Liberation Sans", 161);
    ASSERT_NE(box.DescAt(box.currentIndex()), nullptr);
    EXPECT_EQ(box.DescAt(box.currentIndex())->charSet, 161);
    EXPECT_EQ(box.GetTheText(), "Liberation Sans (" + box.DescAt(box.currentIndex())->script + ")");
    box.MatchFont("No Such Face", DEFAULT_CHARSET);
    EXPECT_EQ(box.GetTheText(), "No Such Face");
}

} // namespace
