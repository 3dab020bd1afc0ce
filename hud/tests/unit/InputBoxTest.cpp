// The numeric input boxes: reading typed numbers, typing into the fields, moving between
// them, and what each box does with valid and invalid values.
#include "hud/boxes/InputBox.h"

#include "hud/tests/unit/BoxTestSupport.h"
#include "platform/ModalUi.h"
#include "scene/walls/WallSettings.h"

using namespace USERINTERFACE;

namespace {

using InputTest = HudTest::Interface;

// Pins down the two reading modes. Both refuse a second point, but trailing letters only fail in
// strict mode: "4a" is refused there and reads as 4 otherwise. Spaces are dropped even between
// digits, so " 1 2 " reads as 12, and an empty text counts as 0 in strict mode.
TEST(InputBoxParse, TypedNumbers)
{
    struct Case {
        const char* text;
        bool strict;
        bool ok;
        float value;
    };
    const Case cases[] = {
        {"12.5", true, true, 12.5f}, {"12.", true, true, 12.0f},  {"", true, true, 0.0f},
        {" 1 2 ", true, true, 12.0f}, {".5", false, true, 0.5f},  {"1.2.3", false, false, 0},
        {"1.2.3", true, false, 0},   {"4a", true, false, 0},      {"4a", false, true, 4.0f},
        {"1200.00", false, true, 1200.0f},
    };
    for (const Case& c : cases) {
        float value = -1;
        EXPECT_EQ(InputBox::ParseNumber(c.text, c.strict, value), c.ok) << '"' << c.text << '"';
        // The value is compared only for accepted texts, so the 0 in the refused rows is a filler
        // and says nothing about what the parser leaves behind.
        if (c.ok) {
            EXPECT_FLOAT_EQ(value, c.value) << '"' << c.text << '"';
        }
    }
}

// Follows one five-character field through a run of keys. The text is padded with spaces to its
// full width, so the cursor, not the text's length, tells how much has been typed.
TEST_F(InputTest, TypingReplacesTheTextThenFillsTheField)
{
    osg::ref_ptr<CInputWallLengthBox> box = new CInputWallLengthBox("hbox_walllength",
                                                                    osgWidget::Box::VERTICAL, false);
    box->BuildContent(compass->GetWindowManager());
    MyNumInput* input = box->GetActiveInput();
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->GetText(), "0    ");
    EXPECT_EQ(input->GetCursor(), 1u);

    struct Step {
        int key;
        const char* text;
        unsigned cursor;
    };
    // The rows build on one another: each expects the text left by the row before, so a row cannot
    // be moved or removed alone.
    const Step steps[] = {
        {'7', "7    ", 1},   // the first character blanks the field
        {'2', "72   ", 2},   {'x', "72   ", 2},  // only digits and points
        {0xFF9E, "720  ", 3}, {0xFF9F, "720. ", 4}, // the keypad without NumLock
        {0xFFB5, "720. ", 4},                      // the keypad's own digit codes are not routed
        {'5', "720.5", 5},   {'6', "720.5", 5},  // full
        {0xFF08, "720. ", 4}, {'9', "720.9", 5}, // BackSpace, and typing goes on
    };
    for (const Step& step : steps) {
        const bool handled = Key(step.key);
        // Keys that change nothing, such as 'x' or a digit in a full field, are still reported as
        // handled.
        EXPECT_EQ(handled, true) << step.key;
        EXPECT_EQ(input->GetText(), step.text) << step.key;
        EXPECT_EQ(input->GetCursor(), step.cursor) << step.key;
    }
    box->Close();
}

// Covers the ways of changing the active field: Tab, an index and a mouse push. The box starts on
// its last field, and Tab goes on from there to the first.
TEST_F(InputTest, TabAndClicksMoveTheActiveInputAndReplaceOnTyping)
{
    osg::ref_ptr<CInputRect> box = new CInputRect("hbox_rect", osgWidget::Box::VERTICAL, false);
    box->CreateInputs(1200.0f, 300.0f);
    box->BuildContent(compass->GetWindowManager());
    ASSERT_EQ(box->Inputs().size(), 2u);
    MyNumInput* width = box->Inputs()[0];
    MyNumInput* height = box->Inputs()[1];
    // Both texts fill seven characters, so the number of decimals depends on the digits before the
    // point: 1200.00 but 300.000.
    EXPECT_EQ(width->GetText(), "1200.00");
    EXPECT_EQ(height->GetText(), "300.000");
    EXPECT_EQ(box->GetActiveInput(), height);

    Key('4');
    EXPECT_EQ(height->GetText(), "4      ");
    Key(osgGA::GUIEventAdapter::KEY_Tab);
    EXPECT_EQ(box->GetActiveInput(), width);
    Key('8');
    EXPECT_EQ(width->GetText(), "8      ") << "the field Tab reached is replaced";
    Key(osgGA::GUIEventAdapter::KEY_Tab);
    EXPECT_EQ(box->GetActiveInput(), height);
    // The field still holds the 4 typed earlier. Coming back by Tab makes the next digit replace
    // it, so the result is 5 and not 45.
    Key('5');
    EXPECT_EQ(height->GetText(), "5      ");
    // An index outside the list is ignored and the active field stays.
    box->SetActiveInput(7); // past the list
    EXPECT_EQ(box->GetActiveInput(), height);
    width->mousePush(0, 0, nullptr);
    EXPECT_EQ(box->GetActiveInput(), width);
    box->Close();
}

// The fields hold millimetres and the globals hold units of 20 mm, so 2800 is stored as 140, 1000
// as 50, 20 as 1 and 800 as 40. A refused height must leave the box open and `g_wallHeight` as it
// was.
TEST_F(InputTest, TheWallSettingsRefuseUnreadableAndTooLowValues)
{
    const float height = g_wallHeight;
    osg::ref_ptr<CInputSets> box = new CInputSets("hbox_walllength", osgWidget::Box::VERTICAL, false);
    box->BuildContent(compass->GetWindowManager());
    EXPECT_EQ(box->waistLineInput->GetText(), "1000 ");
    EXPECT_EQ(box->plasterLineInput->GetText(), "20   ");
    EXPECT_EQ(box->windowInput->GetText(), "800  ");
    EXPECT_EQ(box->wallHeightInput->GetText(), "2600   ");
    EXPECT_EQ(box->GetActiveInput(), box->wallHeightInput.get());

    struct Case {
        const char* name;
        std::vector<int> keys; // typed into the wall-height field
        bool accepted;
    };
    // One box serves all the cases, so the accepted one has to come last: it closes the box.
    const Case cases[] = {
        {"an empty height would leave no room to walk", {0xFF08, 0xFF08, 0xFF08, 0xFF08}, false},
        {"two points", {'2', '.', '.'}, false},
        {"under 400 mm", {'3', '9', '9'}, false},
        {"2800 mm", {'2', '8', '0', '0'}, true},
    };
    for (const Case& c : cases) {
        // Made anew for each case, so `Requests()` counts only this case's messages. The scripted
        // OK answers the error message of a refused value.
        Platform::ScriptedModalAnswers answers({{Platform::IDOK, ""}});
        // Going to another field and back makes the next digit replace what the previous case left
        // in the height field.
        box->SetActiveInput(0);
        box->SetActiveInput(3); // replace on typing
        for (int key : c.keys)
            Key(key);
        box->ApplyInput();
        EXPECT_EQ(compass->GetModalBox() == box.get(), !c.accepted) << c.name;
        if (!c.accepted) {
            ASSERT_EQ(answers.Requests().size(), 1u) << c.name;
            EXPECT_EQ(answers.Requests()[0].text, kInputErrorText) << c.name;
            EXPECT_FLOAT_EQ(g_wallHeight, height) << c.name;
        } else {
            EXPECT_TRUE(answers.Requests().empty()) << c.name;
            EXPECT_FLOAT_EQ(g_wallHeight, 140.0f) << c.name;
            EXPECT_FLOAT_EQ(g_waistLineHeight, 50.0f) << c.name;
            EXPECT_FLOAT_EQ(g_plasterLineOffset, 1.0f) << c.name;
            EXPECT_FLOAT_EQ(g_windowSillHeight, 40.0f) << c.name;
        }
    }
    // The accepted case changed this global, so it is put back for tests that run later in the
    // same process.
    g_wallHeight = height;
}

// Tests both sides of the limit: 39 is refused with a message and 40 is stored as 40 / 20 = 2.
// Unlike the wall settings, this box closes even when it refuses, so each case builds a new one.
TEST_F(InputTest, TheThicknessIsTakenFromFortyMillimetres)
{
    const float thickness = g_wallThickness;
    struct Case {
        int keys[2];
        bool taken;
    };
    for (const Case& c : {Case{{'3', '9'}, false}, Case{{'4', '0'}, true}}) {
        // Set before the box is built, because the field's first text of 200 is expected in both
        // cases.
        g_wallThickness = thickness;
        osg::ref_ptr<CInputWallWidthBox> box =
            new CInputWallWidthBox("hbox_wallwidth", osgWidget::Box::VERTICAL, false);
        box->BuildContent(compass->GetWindowManager());
        EXPECT_EQ(box->thicknessInput->GetText(), "200  ");
        for (int key : c.keys)
            Key(key);
        Platform::ScriptedModalAnswers answers({{Platform::IDOK, ""}});
        box->ApplyInput();
        EXPECT_EQ(compass->GetModalBox(), nullptr) << "closed either way";
        EXPECT_FLOAT_EQ(g_wallThickness, c.taken ? 2.0f : thickness);
        EXPECT_EQ(answers.Requests().size(), c.taken ? 0u : 1u);
        if (!c.taken) {
            EXPECT_EQ(answers.Requests()[0].text, "输入宽度太小，请重新设置！");
        }
    }
    g_wallThickness = thickness;
}

// Each case types 40 and ends with a different key. Return and keypad Enter store 40 / 20 = 2,
// while Escape drops the typed value and keeps the old thickness.
TEST_F(InputTest, InputBoxesTakeTheKeysReturnConfirmsAndEscapeCancels)
{
    const float thickness = g_wallThickness;
    struct Case {
        const char* name;
        int key;
        float after;
    } cases[] = {{"Return", osgGA::GUIEventAdapter::KEY_Return, 2.0f},
                 {"keypad Enter", osgGA::GUIEventAdapter::KEY_KP_Enter, 2.0f},
                 {"Escape", osgGA::GUIEventAdapter::KEY_Escape, thickness}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the 2 stored by the case before. Otherwise the Escape case would start from that
        // value and could not show that the original was kept.
        g_wallThickness = thickness;
        osg::ref_ptr<CInputWallWidthBox> box =
            new CInputWallWidthBox("hbox_wallwidth", osgWidget::Box::VERTICAL, false);
        box->BuildContent(compass->GetWindowManager());
        // `BuildContent` alone makes the box modal, which is why the keys below reach it without a
        // click.
        EXPECT_TRUE(compass->IsModal());
        EXPECT_TRUE(Key('4'));
        EXPECT_TRUE(Key('0'));
        EXPECT_EQ(box->thicknessInput->GetText(), "40   ");
        EXPECT_TRUE(Key(c.key)) << "handled, so no tool sees it";
        EXPECT_FALSE(compass->IsModal()) << "the box is gone";
        EXPECT_FLOAT_EQ(g_wallThickness, c.after);
    }
    g_wallThickness = thickness;
}

} // namespace
