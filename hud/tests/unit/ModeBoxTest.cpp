/*
 * Opens message boxes on the fixture's compass, answers them by click or key, and checks what is
 * left behind: the modal slot, the frame calls and posted ids recorded, the "shown" flags and the
 * widget sizes. Constructing a box is enough to make it the modal one; an answer, Close or its
 * destruction takes it out of the slot again. The recordings grow through a test, so they are
 * cleared before a new sequence is compared. Later tests use the same boxes to check layout,
 * looking widgets up by name, and the last one checks the hint strip beside the menu bar.
 */
#include <osgWidget/Label>
// The in-view message boxes: their buttons, what each answer does, Return and Escape,
// the veil, stacking and the layout at window sizes.
#include "hud/boxes/DesignFile.h"
#include "hud/boxes/ModeBox.h"
#include "hud/boxes/InputBox.h"

#include "hud/tests/unit/BoxTestSupport.h"
#include "platform/AppDir.h"
#include "platform/Diagnostics.h"
#include "scene/records/DesignState.h"
#include "scene/records/DesignString.h"

using namespace USERINTERFACE;

namespace {

using E = osgGA::GUIEventAdapter;
using BoxTest = HudTest::Interface;

// Gives one entry for each name, in the order asked, with "-" where FindButton returns null, so a
// single comparison checks both presence and wording. A type 0 box asked for four names gives "-",
// "-", "-", "OK".
std::vector<std::string> Captions(CModeBox* box, std::initializer_list<const char*> names)
{
    std::vector<std::string> captions;
    for (const char* name : names) {
        MB_Button* button = box->FindButton(name);
        captions.push_back(button ? GetLabelText(button) : std::string("-"));
    }
    return captions;
}

// Makes a new box for each key, because an answer closes it. Button names do not tell the answer:
// in type 3 the widget button_cancel carries No and button_no carries Cancel.
TEST_F(BoxTest, EachTypeHasItsButtonsAndReturnAndEscapePressTheRightOnes)
{
    struct Case {
        const char* name;
        int type;
        std::vector<std::string> captions; // button_yes, button_cancel, button_no, button_ok
        int returnKind;                    // the kind Return presses, -1 none
        int escapeKind;                    // the kind Escape presses, -1 none
    };
    // For type 3, Return must record 1 through OnYes and Escape 2 through OnCancel. Type 4 has no
    // button_cancel, so there Escape must end in OnNo, recorded as 0. The notice ignores both
    // keys.
    const Case cases[] = {
        {"notice", 0, {"-", "-", "-", "OK"}, -1, -1},
        {"question", 3, {"是(Y)", "否(N)", "取消", "-"}, 1, 2},
        {"choice", 4, {"确定", "-", "取消", "-"}, 1, 0},
    };
    for (const Case& c : cases) {
        // Replaces the three answer hooks with recorders. The vector is only referenced, so it is
        // declared before the box and outlives it.
        struct Probe : CModeBox {
            Probe(int type, std::vector<int>& answers)
                : CModeBox("text", "title", type), answers(answers)
            {
            }
            void OnYes() override { answers.push_back(1); }
            void OnNo() override { answers.push_back(0); }
            void OnCancel() override { answers.push_back(2); }
            std::vector<int>& answers;
        };
        for (int key : {E::KEY_Return, E::KEY_Escape}) {
            std::vector<int> answers;
            osg::ref_ptr<Probe> box = new Probe(c.type, answers);
            EXPECT_EQ(Captions(box.get(), {"button_yes", "button_cancel", "button_no", "button_ok"}),
                      c.captions)
                << c.name;
            EXPECT_TRUE(compass->IsModal()) << c.name;
            EXPECT_TRUE(Key(key)) << c.name << ": the key is the box's whatever it does";
            const int expected = key == E::KEY_Return ? c.returnKind : c.escapeKind;
            // -1 turns into an empty list. Otherwise exactly one entry is expected, so a key that
            // answered twice would fail too.
            EXPECT_EQ(answers, expected < 0 ? std::vector<int>{} : std::vector<int>{expected})
                << c.name;
            EXPECT_EQ(compass->GetModalBox() == nullptr, expected >= 0) << c.name;
            // A box that ignored the key is still in the slot and must be closed before the next
            // round opens another.
            if (compass->GetModalBox())
                box->Close();
            EXPECT_FALSE(compass->IsModal()) << c.name;
        }
    }
}

TEST_F(BoxTest, OnlyALeftClickAnswersAndEveryClosePostsTheRelayout)
{
    ShowAFX_MB("软件已在运行!", "提示");
    auto* notice = Modal<AFX_MB>();
    ASSERT_NE(notice, nullptr);
    // Both flags are raised so that the checks after the click can show that closing the notice
    // lowers each of them.
    AlreadyRunningNoticeShown = NoFloorNoticeShown = true;
    // Right, middle, then left and middle together. The mask 3 contains the left bit, so testing
    // that bit alone would wrongly accept it.
    for (int mask : {4, 2, 3}) {
        Click(notice->FindButton("button_ok"), mask);
        EXPECT_EQ(Modal<AFX_MB>(), notice) << "mask " << mask;
    }
    EXPECT_TRUE(posted.empty());
    // The pointer is borrowed from the slot and is not used after this click, which closes the
    // box.
    Click(notice->FindButton("button_ok"));
    EXPECT_EQ(compass->GetModalBox(), nullptr);
    EXPECT_FALSE(AlreadyRunningNoticeShown);
    EXPECT_FALSE(NoFloorNoticeShown);
    EXPECT_EQ(posted, std::vector<int>{14});
}

// Runs the three answers on a box built directly, so the test raises ExitBoxShown itself. Each
// answer must lower it, close the box and post 14 last.
TEST_F(BoxTest, TheExitQuestionSavesDiscardsOrStays)
{
    struct Case {
        const char* name;
        const char* button;
        std::vector<std::string> calls;
        std::vector<int> posted;
    };
    const std::string autosave = USERINTERFACE::AutosaveFilePath();
    // Yes makes no frame call during the click; it only posts 21 ahead of 14. No saves to the
    // autosave path at once and then posts 9. Cancel posts 14 alone.
    const Case cases[] = {
        {"yes: screenshot, then the save", "button_yes", {}, {21, 14}},
        {"no: the autosave, then the exit", "button_cancel", {"save " + autosave}, {9, 14}},
        {"cancel: nothing", "button_no", {}, {14}},
    };
    for (const Case& c : cases) {
        frame.calls.clear();
        posted.clear();
        ExitBoxShown = true;
        osg::ref_ptr<Close_MB> box = new Close_MB("您是否需要保存设计结果？", "提醒");
        Click(box->FindButton(c.button));
        EXPECT_FALSE(ExitBoxShown) << c.name;
        EXPECT_EQ(frame.calls, c.calls) << c.name;
        EXPECT_EQ(posted, c.posted) << c.name;
        EXPECT_FALSE(compass->IsModal()) << c.name;
    }
}

// The first two boxes share one call list, which is compared after both, so their order is checked
// as well. Escape on the second must act like button_no and start a new design.
TEST_F(BoxTest, TheStartChoiceAndTheNewDesignQuestionAct)
{
    const std::string autosave = USERINTERFACE::AutosaveFilePath();
    AutosaveBoxShown = true;
    osg::ref_ptr<LOGIN_MB> choice = new LOGIN_MB("我们自动保存了您上次操作的户型，您可以选择：", "自动保存");
    EXPECT_EQ(Captions(choice.get(), {"button_yes", "button_no"}),
              (std::vector<std::string>{"回到上次户型", "重新开始"}));
    Click(choice->FindButton("button_yes"));
    EXPECT_FALSE(AutosaveBoxShown);
    AutosaveBoxShown = true;
    choice = new LOGIN_MB("请确定登录方式!!", "登录提示");
    EXPECT_TRUE(Key(E::KEY_Escape)) << "the second button";
    EXPECT_FALSE(AutosaveBoxShown);
    EXPECT_EQ(frame.calls,
              (std::vector<std::string>{"open 1 " + autosave + " habi", "new design"}));

    frame.calls.clear();
    posted.clear();
    // Gives the design a text and a modified mark, so that the No answer has something to reset:
    // the id becomes -1, the text empty and the mark false, with no save among the calls.
    SetDesignString("something");
    g_designModified = true;
    osg::ref_ptr<NewHX_MB> question = new NewHX_MB("您是否确定要保存设计结果？", "提醒");
    Click(question->FindButton("button_cancel")); // 否(N)
    EXPECT_EQ(frame.calls, std::vector<std::string>{"id -1"});
    EXPECT_EQ(GetDesignString(), "");
    EXPECT_FALSE(g_designModified) << "no scene graph here to load the empty design into";
    EXPECT_EQ(posted, std::vector<int>{14});
}

// The slot holds one box, the newest. Closing a box may empty the slot only if that box is the one
// in it; otherwise closing the first would leave the second open but no longer modal.
TEST_F(BoxTest, ANewerBoxTakesTheSlotAndClosingTheOlderLeavesIt)
{
    osg::ref_ptr<CModeBox> first = new CModeBox("一", "提示", 0);
    osg::ref_ptr<CModeBox> second = new CModeBox("二", "提示", 0);
    EXPECT_EQ(compass->GetModalBox(), second.get());
    first->Close();
    EXPECT_EQ(compass->GetModalBox(), second.get());
    EXPECT_TRUE(compass->IsModal()) << "the second box's veil is still there";
    second->Close();
    EXPECT_EQ(compass->GetModalBox(), nullptr);
    EXPECT_FALSE(compass->IsModal());
}

// Neither box is closed here: the inner scope drops the last reference and the destructor has to
// clear the slot, or GetModalBox would return a dangling pointer. It also shows that the slot
// itself keeps no box alive.
TEST(BoxWithoutInterface, ABoxNeverShownLeavesTheSlotWhenItGoes)
{
    osg::ref_ptr<CCompass> compass = new CCompass; // no window manager yet
    {
        osg::ref_ptr<CModeBox> box = new CModeBox("text", "title", 0);
        EXPECT_EQ(compass->GetModalBox(), box.get());
    }
    EXPECT_EQ(compass->GetModalBox(), nullptr);
    {
        // Input boxes use the same slot and must leave it in the same way.
        osg::ref_ptr<InputBox> box = new CInputRect("hbox_rect", osgWidget::Box::VERTICAL, false);
        EXPECT_EQ(compass->GetModalBox(), box.get());
    }
    EXPECT_EQ(compass->GetModalBox(), nullptr);
}

TEST_F(BoxTest, AResizeKeepsTheBoxCentredOverAVeilWithRoomToSpare)
{
    osg::ref_ptr<CModeBox> box = new CModeBox("您是否需要保存设计结果？", "提醒", 3);
    compass->Resize(800, 600);
    // The veil is 20 larger than the window each way, 800 + 20 and 600 + 20, and starts at -1, so
    // it reaches past all four edges.
    EXPECT_FLOAT_EQ(box->GetVeil()->getWidth(), 820.0f);
    EXPECT_FLOAT_EQ(box->GetVeil()->getHeight(), 620.0f);
    EXPECT_FLOAT_EQ(box->GetVeilBox()->getX(), -1.0f);
    EXPECT_FLOAT_EQ(box->GetVeilBox()->getY(), -1.0f);
    EXPECT_NEAR(box->getX(), (800 - box->getWidth()) / 2, 1.0);
    EXPECT_NEAR(box->getY(), (600 - box->getHeight()) / 2, 1.0);
    // One unit is one pixel with the origin at the lower left, which the centring sums above rely
    // on.
    EXPECT_EQ(compass->getProjectionMatrix(), osg::Matrix::ortho2D(0, 800, 0, 600));

    // Once the frame began to close, nothing moves.
    SuppressLayout = true;
    compass->Resize(1280, 1024);
    SuppressLayout = false;
    // Everything must still match 800 by 600. Had the second resize been applied, the box would
    // sit 240 further right, half of 1280 - 800.
    EXPECT_FLOAT_EQ(box->GetVeil()->getWidth(), 820.0f);
    EXPECT_NEAR(box->getX(), (800 - box->getWidth()) / 2, 1.0);
    EXPECT_EQ(compass->getProjectionMatrix(), osg::Matrix::ortho2D(0, 800, 0, 600));
    box->Close();
}

} // namespace

namespace {

// A widget of the box or of the rows embedded in it.
osgWidget::Widget* FindWidget(osgWidget::Window* window, const std::string& name)
{
    // Searches depth first and returns the first match, or null. A row is compared by its own name
    // before its content is searched.
    for (const auto& widget : window->getObjects()) {
        if (!widget)
            continue;
        if (widget->getName() == name)
            return widget.get();
        // A row is a widget that wraps a window of its own, so its labels are not among the outer
        // window's objects and need the recursive call.
        if (auto* row = dynamic_cast<osgWidget::Window::EmbeddedWindow*>(widget.get()))
            if (row->getWindow())
                if (osgWidget::Widget* found = FindWidget(row->getWindow(), name))
                    return found;
    }
    return nullptr;
}

TEST_F(BoxTest, MessageTextsFitTheirBoxesWithAMargin)
{
    // From one character to four uneven lines, so both the minimum size and growth in each
    // direction are exercised.
    for (const char* text : {"短", "您是否需要保存设计结果？",
                             "我们自动保存了您上次操作的户型，您可以选择：",
                             "第一行的文字\n第二行\n第三行\n第四行的文字比较长一些"}) {
        osg::ref_ptr<CModeBox> box = new CModeBox(text, "一个相当长的标题文字也要放得下", 3);
        auto* context = dynamic_cast<osgWidget::Label*>(
            FindWidget(box.get(), "l_context"));
        auto* title = dynamic_cast<osgWidget::Label*>(FindWidget(box.get(), "l_title"));
        ASSERT_TRUE(context && title) << text;
        // The 16 is the room for both sides together. For the one-character text the limits of 200
        // and 60 below are the ones that count.
        EXPECT_GE(context->getWidth(), context->getTextSize().x() + 16.0f) << text;
        EXPECT_GE(context->getHeight(), context->getTextSize().y() + 16.0f) << text;
        EXPECT_GE(context->getWidth(), 200.0f) << text;
        EXPECT_GE(context->getHeight(), 60.0f) << text;
        EXPECT_GE(title->getWidth(), title->getTextSize().x() + 16.0f) << text;
        EXPECT_GE(box->getWidth(), context->getWidth()) << text;
        MB_Button* yes = box->FindButton("button_yes");
        ASSERT_NE(yes, nullptr);
        EXPECT_GE(yes->getHeight(), yes->getTextSize().y() + 8.0f) << text;
        box->Close();
    }
}

TEST_F(BoxTest, TheHintLineEndsAtTheRightEdgeAndNeverHasANegativeWidth)
{
    const std::string longHint(60, 'W');
    struct Case {
        double w, h;
        std::string hint;
    };
    const Case cases[] = {
        {1, 1, "Welcome"},      // before the 3D window has its size
        {1280, 1024, "Welcome"},
        {1280, 1024, longHint}, // wider than the space beside the menu bar
        {600, 400, longHint},
        {1024, 768, "画墙"},
    };
    // The hint is set before the resize, so the layout measured is the one made for this text at
    // this size.
    for (const Case& c : cases) {
        compass->SetHintLabel(c.hint);
        compass->Resize(c.w, c.h);
        osgWidget::Label* label = compass->tipLabel.get();
        osgWidget::Box* strip = compass->tipBox.get();
        const std::string what = std::to_string(c.w) + " " + c.hint;
        EXPECT_GE(label->getWidth(), label->getTextSize().x()) << what;
        EXPECT_GE(strip->getWidth(), label->getWidth()) << what;
        EXPECT_GE(strip->getX(), 0.0) << what;
        // A strip wider than the window starts at 0 and runs past the right edge. In the 1 by 1
        // window a strip 60 wide would have to end near 60, not near 1, which puts its left edge
        // near 0.
        EXPECT_NEAR(strip->getX() + strip->getWidth(), std::max<double>(c.w, strip->getWidth()), 1.0)
            << what;
        // Only a hint that fits beside the menu bar has to start where the bar ends; a longer one
        // may reach further left.
        if (label->getTextSize().x() + 8 < c.w - compass->GetMenuBarWidth()) {
            EXPECT_NEAR(strip->getX(), compass->GetMenuBarWidth(), 1.0) << what;
        }
        EXPECT_NEAR(strip->getY(), c.h - compass->GetMenuBarHeight(), 1.0) << what;
    }
}

} // namespace
