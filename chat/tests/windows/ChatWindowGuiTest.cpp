// The contact-list window's edge docking and the chat window's own behaviour (keys, the
// input limit, incoming messages, status texts, voice levels, layout) on a real X display
// without a server: the windows are moved and fed directly.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QToolTip>
#include <QTreeWidget>
#include <cstdlib>
#include <unistd.h>

#include "chat/controls/ContactListCtrl.h"
#include "chat/im/ChatMessageManager.h"
#include "chat/im/MessageStore.h"
#include "chat/windows/ChatWindowMessages.h"
#include "chat/windows/ImDlg.h"
#include "chat/windows/SendMsgDlg.h"
#include "chat/windows/SysMsgDlg.h"
#include "platform/Diagnostics.h"
#include "platform/ModalUi.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "chat/tests/support/MessageStoreTestSupport.h"
#include "platform/tests/support/TestSupport.h"
#include "platform/tests/support/WindowFocus.h"

using namespace std::chrono_literals;

namespace {

class ChatWindowGuiTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(store.Make("habiro_chatwin_gui"));
        dlg = std::make_unique<CImDlg>(source);
        dlg->InitDialog();
        dlg->SetOwnUser(7, "我");
        screen = QGuiApplication::primaryScreen()->geometry();
    }

    // A visible contact-list window at `rect`, not docked.
    void ShowAt(const QRect& rect)
    {
        dlg->show();
        dlg->setGeometry(rect);
        TestSupport::WaitUntil([&] { return dlg->isVisible() && dlg->geometry() == rect; });
        ASSERT_EQ(dlg->DockSide(), CImDlg::DockNone);
    }

    // A user's drag of the window to `topLeft`, as the move handler sees it.
    void DragTo(QPoint topLeft) { dlg->move(topLeft); }

    static QKeyEvent Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                         const QString& text = QString())
    {
        return QKeyEvent(QEvent::KeyPress, key, modifiers, text);
    }

    CSendMsgDlg* OpenChat()
    {
        ImContact bob;
        bob.key = ContactKey{42, ""};
        bob.nickname = "小明";
        bob.status = 0;
        auto* window = new CSendMsgDlg(bob);
        window->InitDialog();
        window->show();
        return window;
    }

    void TearDown() override
    {
        dlg.reset();
        store.Remove();
    }

    ChatTest::StoreFolder store;
    WebChatLoginSource source;
    std::unique_ptr<CImDlg> dlg;
    QRect screen;
};

TEST_F(ChatWindowGuiTest, DocksAtTheScreenEdges)
{
    struct Case {
        const char* name;
        QPoint proposed;   // top-left of a 150 x 300 window
        int side;
        QPoint result;
    };
    const int s = screen.width();
    const Case cases[] = {
        {"inside the screen", {300, 200}, CImDlg::DockNone, {300, 200}},
        {"over the top edge", {300, -12}, CImDlg::DockTop, {300, 0}},
        {"against the top edge", {300, 0}, CImDlg::DockTop, {300, 0}},
        {"over the left edge", {-30, 200}, CImDlg::DockLeft, {0, 200}},
        {"over the right edge", {s - 100, 200}, CImDlg::DockRight, {s - 150, 200}},
        {"one pixel short of the right edge", {s - 152, 200}, CImDlg::DockNone, {s - 152, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dlg.reset();
        dlg = std::make_unique<CImDlg>(source);
        dlg->InitDialog();
        ASSERT_NO_FATAL_FAILURE(ShowAt(QRect(400, 300, 150, 300)));
        const QRect moved = dlg->OnMoving(QRect(c.proposed, QSize(150, 300)));
        EXPECT_EQ(dlg->DockSide(), c.side);
        EXPECT_EQ(moved.topLeft(), c.result);
        EXPECT_EQ(moved.size(), QSize(150, 300));
    }
}

TEST_F(ChatWindowGuiTest, LeavesTheEdgeWithItsSizeAndStopsSliding)
{
    ASSERT_NO_FATAL_FAILURE(ShowAt(QRect(400, 300, 150, 300)));
    dlg->OnMoving(QRect(-20, 300, 150, 300));
    ASSERT_EQ(dlg->DockSide(), CImDlg::DockLeft);
    // Stretched while docked, it gets its docked size back when it leaves the edge.
    const QRect away = dlg->OnMoving(QRect(60, 300, 200, 500));
    EXPECT_EQ(dlg->DockSide(), CImDlg::DockNone);
    EXPECT_EQ(away, QRect(60, 300, 150, 300));
    // Away from the edge the mouse's position means nothing.
    QCursor::setPos(screen.center() + QPoint(300, 300));
    TestSupport::WaitUntil([] { return false; }, 100ms);
    EXPECT_FALSE(dlg->IsSlidOut());
}

// Dragged against the left edge the window docks; the mouse more than 20 pixels away
// slides it out leaving a 2-pixel strip; touching the strip slides it back.
TEST_F(ChatWindowGuiTest, DockedWindowSlidesOutAndBack)
{
    ASSERT_NO_FATAL_FAILURE(ShowAt(QRect(400, 300, 150, 300)));
    QCursor::setPos(QPoint(30, 350)); // over the window once docked
    DragTo(QPoint(-25, 300));
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return dlg->DockSide() == CImDlg::DockLeft; }));
    EXPECT_TRUE(TestSupport::WaitUntil([&] { return dlg->x() == 0; }));

    // 20 pixels beyond the right edge is still near; 21 is away.
    QCursor::setPos(QPoint(150 + 19, 350));
    TestSupport::WaitUntil([] { return false; }, 100ms);
    EXPECT_FALSE(dlg->IsSlidOut());
    QCursor::setPos(QPoint(150 + 40, 350));
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return dlg->IsSlidOut(); }));
    EXPECT_TRUE(TestSupport::WaitUntil([&] { return dlg->x() == 2 - dlg->width(); }));
    EXPECT_EQ(dlg->DockSide(), CImDlg::DockLeft) << "still docked";

    QCursor::setPos(QPoint(0, 350));
    QEnterEvent enter(QPointF(1, 50), QPointF(1, 50), QPointF(0, 350));
    QApplication::sendEvent(dlg.get(), &enter);
    EXPECT_FALSE(dlg->IsSlidOut());
    EXPECT_TRUE(TestSupport::WaitUntil([&] { return dlg->x() == 0; }));
    // And out again once the mouse goes.
    QCursor::setPos(QPoint(400, 350));
    EXPECT_TRUE(TestSupport::WaitUntil([&] { return dlg->IsSlidOut(); }));
}

TEST_F(ChatWindowGuiTest, SizeLimits)
{
    dlg->show();
    dlg->resize(50, 50);
    EXPECT_EQ(dlg->width(), CImDlg::kMinWidth);
    EXPECT_EQ(dlg->height(), CImDlg::kMinHeight);
    dlg->resize(600, 400);
    EXPECT_EQ(dlg->width(), CImDlg::kMaxWidth);
}

TEST_F(ChatWindowGuiTest, OfflineOpenChatAndSearchDoNothingButSay)
{
    dlg->OnContactEntry(ContactKey{42, ""}, "小明");
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return dlg->List()->GetFolderItemCount(0) == 1; }));
    dlg->OnItemClick(0);
    EXPECT_EQ(dlg->ChatWindow(42), nullptr) << "收发讯息 while offline";
    Platform::ScriptedModalAnswers answers;
    dlg->OnCommand(CImDlg::kSearchButtonId);
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_EQ(answers.Requests()[0].text, "无法查找用户，您没有登录到服务器");
    EXPECT_EQ(dlg->StatusButton()->Word(), "离线");
}

TEST_F(ChatWindowGuiTest, EnterSendsAndCtrlEnterBreaksTheLine)
{
    CSendMsgDlg* window = OpenChat();
    CMsgEdit* input = window->Input();
    input->ReplaceSel("第一行");
    QKeyEvent ctrlEnter = Key(Qt::Key_Return, Qt::ControlModifier);
    QApplication::sendEvent(input, &ctrlEnter);
    input->ReplaceSel("第二行");
    EXPECT_EQ(window->OutgoingMessage().text, "") << "Ctrl+Enter sends nothing";
    EXPECT_EQ(input->document()->blockCount(), 2);

    QKeyEvent enter = Key(Qt::Key_Return);
    QApplication::sendEvent(input, &enter);
    EXPECT_EQ(window->OutgoingMessage().text.find("第一行"), 0u);
    EXPECT_NE(window->OutgoingMessage().text.find("第二行"), std::string::npos);
    EXPECT_EQ(window->OutgoingMessage().contact.uin, 42u);
    EXPECT_TRUE(input->GetTextWithSmileys().empty());

    // A text of only a picture is its code, not empty.
    Platform::ScriptedModalAnswers answers;
    input->InsertSmiley(5);
    QApplication::sendEvent(input, &enter);
    EXPECT_TRUE(answers.Requests().empty());
    EXPECT_EQ(window->OutgoingMessage().text, kSmileyCodes[5]);
    delete window;
}

TEST_F(ChatWindowGuiTest, TheInputTakesAtMost450Characters)
{
    CSendMsgDlg* window = OpenChat();
    CMsgEdit* input = window->Input();
    input->ReplaceSel(std::string(449, 'a'));
    QKeyEvent b = Key(Qt::Key_B, Qt::NoModifier, "b");
    QApplication::sendEvent(input, &b);
    EXPECT_EQ(input->TextLength(), 450);
    EXPECT_EQ(window->LimitNotice(), "");
    QKeyEvent c = Key(Qt::Key_C, Qt::NoModifier, "c");
    QApplication::sendEvent(input, &c);
    EXPECT_EQ(input->TextLength(), 450) << "the 451st character";
    EXPECT_EQ(input->GetTextWithSmileys().back(), 'b');
    // The user is told where the text is typed.
    EXPECT_EQ(window->LimitNotice(), "讯息最多450个字，多出的没有输入");
    EXPECT_TRUE(TestSupport::WaitUntil([] { return QToolTip::isVisible(); }));
    EXPECT_EQ(Platform::FromQString(QToolTip::text()), window->LimitNotice());
    QToolTip::hideText();
    delete window;
}

// The limit that counts is the wire's: the text with its zero in one chat packet. A
// picture is one character in the editor but 3 to 5 bytes on the wire, so fewer than 450
// characters can be too long; such a text is refused with a notice and stays in the
// editor, and nothing of it is shown as sent or stored.
TEST_F(ChatWindowGuiTest, ATextTooLongForThePacketIsRefusedAndKept)
{
    struct Case {
        const char* name;
        int pictures; // "/8-)", 4 bytes each
        int letters;
        bool sent;
    };
    const Case cases[] = {
        {"1026 bytes and the zero", 256, 2, true},
        {"one byte more", 256, 3, false},
        {"300 pictures", 300, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageStore::Close();
        std::system(("rm -rf '" + store.Path() + "'*").c_str());
        CSendMsgDlg* window = OpenChat();
        CMsgEdit* input = window->Input();
        for (int i = 0; i < c.pictures; ++i)
            input->InsertSmiley(4);
        input->ReplaceSel(std::string(c.letters, 'a'));
        const std::string typed = input->GetTextWithSmileys();
        ASSERT_EQ(typed.size(), std::size_t(c.pictures * 4 + c.letters));
        ASSERT_LE(input->TextLength(), CSendMsgDlg::kInputLimit);
        const int shown = window->History()->TextLength();

        Platform::ScriptedModalAnswers answers;
        QKeyEvent enter = Key(Qt::Key_Return);
        QApplication::sendEvent(input, &enter);
        if (c.sent) {
            EXPECT_TRUE(answers.Requests().empty());
            EXPECT_EQ(window->OutgoingMessage().text, typed);
            EXPECT_TRUE(input->GetTextWithSmileys().empty());
            EXPECT_GT(window->History()->TextLength(), shown);
        } else {
            ASSERT_EQ(answers.Requests().size(), 1u);
            EXPECT_EQ(answers.Requests()[0].text, "讯息太长，请分几次发送");
            EXPECT_EQ(answers.Requests()[0].title, "提醒");
            EXPECT_EQ(input->GetTextWithSmileys(), typed) << "the input is kept";
            EXPECT_EQ(window->OutgoingMessage().text, "");
            EXPECT_EQ(window->History()->TextLength(), shown) << "nothing shown as sent";
            EXPECT_TRUE(MessageStore::LoadMessages().empty()) << "nothing stored";
        }
        delete window;
    }
}

// A text the chat could not send (here: no connection at all) is not shown as sent.
TEST_F(ChatWindowGuiTest, ATextThatDidNotLeaveStaysInTheInput)
{
    ChatMessageManager chats;
    CSendMsgDlg* window = OpenChat();
    CMsgEdit* input = window->Input();
    input->ReplaceSel("你好");
    const int shown = window->History()->TextLength();
    Platform::ScriptedModalAnswers answers;
    QKeyEvent enter = Key(Qt::Key_Return);
    QApplication::sendEvent(input, &enter);
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_EQ(answers.Requests()[0].text, "讯息未能发出，请稍后再试");
    EXPECT_EQ(input->GetTextWithSmileys(), "你好");
    EXPECT_EQ(window->History()->TextLength(), shown);
    EXPECT_TRUE(MessageStore::LoadMessages().empty());
    delete window;
}

// A face and a size picked with the mouse from the format bar's open lists apply to the
// input editor: what is typed next is sent in them.
TEST_F(ChatWindowGuiTest, FaceAndSizePickedFromTheListsApply)
{
    CSendMsgDlg* window = OpenChat();
    ASSERT_TRUE(TestSupport::WaitWhileActive(*window));
    CMsgEdit* input = window->Input();
    input->setFocus();
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return input->hasFocus(); }));
    CFormatBar* bar = window->FormatBar();
    ASSERT_NE(bar, nullptr);

    // Opens `box`'s list, clicks the first entry that begins with `text`.
    auto pick = [&](CLocalComboBox& box, const QString& text) {
        box.showPopup();
        QAbstractItemView* list = box.view();
        if (!TestSupport::WaitUntil([&] { return list->isVisible(); }))
            return false;
        int row = -1;
        for (int i = 0; i < box.count() && row < 0; ++i)
            if (box.itemText(i).startsWith(text))
                row = i;
        if (row < 0)
            return false;
        const QModelIndex index = list->model()->index(row, box.modelColumn(), list->rootIndex());
        list->scrollTo(index);
        const QPoint at = list->visualRect(index).center();
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(list->viewport()->mapToGlobal(at)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &move);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at),
                          QPointF(list->viewport()->mapToGlobal(at)), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at),
                            QPointF(list->viewport()->mapToGlobal(at)), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &release);
        return TestSupport::WaitUntil([&] { return !list->isVisible(); });
    };
    ASSERT_TRUE(pick(bar->FontBox(), "Liberation Mono"));
    EXPECT_TRUE(TestSupport::WaitUntil([&] { return input->hasFocus(); })) << "back to the editor";
    ImFont font;
    EXPECT_TRUE(TestSupport::WaitUntil([&] {
        input->GetMessageFormat(font);
        return font.face == "Liberation Mono";
    })) << font.face;
    ASSERT_TRUE(pick(bar->SizeBox(), "16"));
    EXPECT_TRUE(TestSupport::WaitUntil([&] {
        input->GetMessageFormat(font);
        return font.size == 16;
    })) << int(font.size);

    input->ReplaceSel("等宽");
    QKeyEvent enter = Key(Qt::Key_Return);
    QApplication::sendEvent(input, &enter);
    EXPECT_EQ(window->OutgoingMessage().font.face, "Liberation Mono");
    EXPECT_EQ(window->OutgoingMessage().font.size, 16);
    delete window;
}

// Return is no command of the chat windows: with the focus on the history, the
// participant list, the contact list or the system message, every window stays.
TEST_F(ChatWindowGuiTest, ReturnHidesNoChatWindow)
{
    dlg->show();
    CSendMsgDlg* window = OpenChat();
    window->ImWindow::windowType = kSessionWindowKind;
    window->resize(480 + 106, 395);
    ImMsg request;
    request.type = 3;
    request.flags = 1;
    request.contact = ContactKey{43, ""};
    request.text = "小红";
    auto* system = new CSysMsgDlg(request);
    system->show();
    struct Case {
        const char* name;
        QWidget* focus;
        QWidget* window;
    };
    const Case cases[] = {
        {"chat history", window->History(), window},
        {"participant list", window->ParticipantList(), window},
        {"contact list", dlg->List(), dlg.get()},
        {"system message", system, system},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(TestSupport::WaitUntil([&] { return c.window->isVisible(); }));
        for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
            QKeyEvent press(QEvent::KeyPress, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
            QApplication::sendEvent(c.focus, &press);
        }
        EXPECT_TRUE(c.window->isVisible());
    }
    window->ImWindow::windowType = kChatWindowKind;
    delete system;
    delete window;
}

// A system message while a system-message window is open shows that window again; no
// second one opens over it.
TEST_F(ChatWindowGuiTest, ASystemMessageShowsTheOpenSystemMessageWindow)
{
    ImMsg request;
    request.type = 3;
    request.flags = 1;
    request.contact = ContactKey{43, ""};
    request.text = "小红";
    dlg->OnRecvMessage(request);
    CSysMsgDlg* first = nullptr;
    ASSERT_TRUE(TestSupport::WaitUntil([&] {
        first = dynamic_cast<CSysMsgDlg*>(dlg->FindWindow(kSystemMessageWindowKind, nullptr, 0));
        return first != nullptr;
    }));
    first->showMinimized();
    request.contact = ContactKey{44, ""};
    request.text = "小刚";
    dlg->OnRecvMessage(request);
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return !first->isMinimized(); }));
    EXPECT_EQ(dlg->FindWindow(kSystemMessageWindowKind, nullptr, 0), first);
    EXPECT_TRUE(TestSupport::WaitUntil([&] { return first->isVisible() && !first->isMinimized(); }));
    delete first;
    EXPECT_EQ(dlg->FindWindow(kSystemMessageWindowKind, nullptr, 0), nullptr) << "only one opened";
}

// A message and an invitation that arrive in a chat window lying under another one
// bring it up over that one, and the contact jiggles in the list until the window is
// looked at.
TEST_F(ChatWindowGuiTest, WhatArrivesInACoveredWindowBringsItUpAndTheContactJiggles)
{
    dlg->show();
    dlg->OnContactEntry(ContactKey{42, ""}, "小明");
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return dlg->List()->GetFolderItemCount(0) == 1; }));
    const auto jiggles = [&] {
        for (const ContactListCtrl::FlashEntry& entry : dlg->List()->FlashEntries())
            if (entry.key.uin == 42)
                return true;
        return false;
    };
    struct Case {
        const char* name;
        uint8_t type;
        const char* text;
    };
    for (const Case& c : {Case{"text", 0, "在吗"}, Case{"invitation", 6, "invitedesign"}}) {
        SCOPED_TRACE(c.name);
        CSendMsgDlg* window = OpenChat();
        window->setGeometry(QRect(200, 200, window->width(), window->height()));
        ImContact ann;
        ann.key = ContactKey{43, ""};
        ann.nickname = "小红";
        auto* cover = new CSendMsgDlg(ann);
        cover->InitDialog();
        cover->setGeometry(window->geometry());
        cover->show();
        cover->raise();
        cover->activateWindow();
        const QPoint middle = window->geometry().center();
        ASSERT_TRUE(TestSupport::WaitUntil([&] { return QApplication::topLevelAt(middle) == cover; }));
        ImMsg message;
        message.type = c.type;
        message.flags = 1;
        message.contact = ContactKey{42, ""};
        message.time = 1700000000;
        message.text = c.text;
        dlg->OnRecvMessage(message);
        EXPECT_TRUE(TestSupport::WaitUntil([&] { return QApplication::topLevelAt(middle) == window; }))
            << "brought up over the other window";
        EXPECT_TRUE(TestSupport::WaitUntil(jiggles));
        EXPECT_TRUE(TestSupport::WaitWhileActive(*window, [&] { return !jiggles(); })) << "seen";
        delete cover;
        delete window;
    }
}

// A chat window that opens decodes its contact's stored messages only, not the whole
// store, and shows them oldest first.
TEST_F(ChatWindowGuiTest, TheHistoryDecodesOnlyTheContactsRecords)
{
    ImMsg message;
    message.type = 0;
    message.flags = 1;
    for (int i = 0; i < 2000; ++i) {
        message.contact = ContactKey{99, ""};
        message.time = 1000 + i;
        message.text = "别人 " + std::to_string(i);
        ASSERT_TRUE(MessageStore::SaveMessage(message));
        if (i % 700 == 0) {
            message.contact = ContactKey{42, ""};
            message.text = "小明 " + std::to_string(i);
            ASSERT_TRUE(MessageStore::SaveMessage(message));
        }
    }
    const std::size_t before = MessageStore::DecodedRecords();
    CSendMsgDlg* window = OpenChat();
    EXPECT_EQ(MessageStore::DecodedRecords() - before, 3u);
    const std::string history = Platform::FromQString(window->History()->toPlainText());
    const std::size_t first = history.find("小明 0"), second = history.find("小明 700"),
                      third = history.find("小明 1400");
    ASSERT_NE(first, std::string::npos) << history;
    ASSERT_NE(second, std::string::npos) << history;
    ASSERT_NE(third, std::string::npos) << history;
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    EXPECT_EQ(history.find("别人"), std::string::npos);
    delete window;
}

// The format bar shows the editor's face and size as soon as the window is open.
TEST_F(ChatWindowGuiTest, TheFormatBarShowsTheEditorsFormatAtOnce)
{
    CSendMsgDlg* window = OpenChat();
    const CHARFORMAT format = window->Input()->GetSelectionCharFormat();
    EXPECT_FALSE(window->FormatBar()->FontBox().currentText().isEmpty());
    EXPECT_EQ(window->FormatBar()->FontBox().GetTheText().rfind(format.szFaceName, 0), 0u);
    EXPECT_EQ(Platform::FromQString(window->FormatBar()->SizeBox().currentText()),
              CSizeComboBox::TwipsToPointString(format.yHeight));
    delete window;
}

// A participant's name wider than the participant list is shown whole (the list scrolls
// sideways), not cut to "demo@h...".
TEST_F(ChatWindowGuiTest, AParticipantsLongNameIsWhole)
{
    CSendMsgDlg* window = OpenChat();
    window->ImWindow::windowType = kSessionWindowKind;
    window->resize(480 + 106, 395);
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return window->ParticipantList()->isVisible(); }));
    window->AddParticipant(42, "demo@habiro.local");
    QTreeWidget* list = window->ParticipantList();
    ASSERT_EQ(list->topLevelItemCount(), 1);
    QTreeWidgetItem* row = list->topLevelItem(0);
    const int needed = list->fontMetrics().horizontalAdvance(row->text(0)) + list->iconSize().width();
    EXPECT_TRUE(TestSupport::WaitUntil([&] { return list->columnWidth(0) >= needed; }))
        << list->columnWidth(0) << " < " << needed;
    EXPECT_GT(needed, list->viewport()->width()) << "the name is wider than the list";
    EXPECT_EQ(list->textElideMode(), Qt::ElideNone);
    EXPECT_EQ(row->toolTip(0), row->text(0));
    window->ImWindow::windowType = kChatWindowKind;
    delete window;
}

// The system-message window opens beside the contact-list window, inside the screen's
// free area, not at the screen's top-left corner under the frame's menu bar.
TEST_F(ChatWindowGuiTest, TheSystemMessageWindowOpensBesideTheContactList)
{
    ASSERT_NO_FATAL_FAILURE(ShowAt(QRect(screen.right() - 200, screen.bottom() - 400, 150, 300)));
    ImMsg request;
    request.type = 3;
    request.flags = 1;
    request.contact = ContactKey{43, ""};
    request.text = "小红";
    dlg->OnRecvMessage(request);
    CSysMsgDlg* window = nullptr;
    ASSERT_TRUE(TestSupport::WaitUntil([&] {
        window = dynamic_cast<CSysMsgDlg*>(dlg->FindWindow(kSystemMessageWindowKind, nullptr, 0));
        return window && window->isVisible();
    }));
    const QRect at = window->geometry();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(area.contains(at)) << at.x() << "," << at.y();
    EXPECT_LT(at.right(), dlg->geometry().left()) << "left of the contact list";
    EXPECT_EQ(at.bottom(), dlg->geometry().bottom());
    EXPECT_NE(at.topLeft(), screen.topLeft());
    delete window;
}

TEST_F(ChatWindowGuiTest, IncomingMessagesByType)
{
    struct Case {
        const char* name;
        uint8_t type;
        const char* text;
        bool shown;
    };
    const Case cases[] = {
        {"text", 0, "在吗", true},
        {"empty text", 0, "", false},
        {"invitation", 6, "invitedesign", false},
        {"session text from a stranger", 10, "大家好", true},
        {"unknown type", 12, "奇怪", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSendMsgDlg* window = OpenChat();
        ImMsg message;
        message.type = c.type;
        message.flags = 1;
        message.contact = ContactKey{42, ""};
        message.time = 1700000000;
        message.text = c.text;
        const int before = window->History()->TextLength();
        Platform::SendMessage(window->GetSafeHwnd(), WM_CHAT_SHOW_MESSAGE, 0,
                              reinterpret_cast<LPARAM>(&message));
        EXPECT_EQ(window->FlashCount(), 1) << "every message flashes";
        EXPECT_EQ(window->History()->TextLength() > before, c.shown);
        if (c.shown && *c.text) {
            EXPECT_NE(Platform::FromQString(window->History()->toPlainText()).find(c.text),
                      std::string::npos);
        }
        delete window;
    }
}

// The close button of a chat window whose input or format bar holds the focus, while a second
// chat window gets messages: the window goes, with its boxes, and the other stays.
// Fifty rounds, each with the focus in the input, the font or the size box, closed by
// the button or taken down at once.
TEST_F(ChatWindowGuiTest, ClosingAWindowWithTheFocusInItsFormatBarLeavesTheOthers)
{
    ImContact ann;
    ann.key = ContactKey{43, ""};
    ann.nickname = "小红";
    ann.status = 0;
    auto* other = new CSendMsgDlg(ann);
    other->InitDialog();
    other->show();
    ImMsg message;
    message.type = 0;
    message.flags = 1;
    message.contact = ann.key;
    message.time = 1700000000;
    message.text = "在吗";
    const auto deliver = [&] {
        Platform::SendMessage(other->GetSafeHwnd(), WM_CHAT_SHOW_MESSAGE, 0,
                              reinterpret_cast<LPARAM>(&message));
    };
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        QPointer<CSendMsgDlg> window(OpenChat());
        ASSERT_TRUE(TestSupport::WaitWhileActive(*window));
        CLocalComboBox& box = round % 2 ? static_cast<CLocalComboBox&>(window->FormatBar()->SizeBox())
                                        : static_cast<CLocalComboBox&>(window->FormatBar()->FontBox());
        QWidget* focus = round % 3 == 2 ? static_cast<QWidget*>(window->Input()) : &box;
        focus->setFocus();
        ASSERT_TRUE(TestSupport::WaitWhileActive(*window, [&] {
            return focus->hasFocus() || box.Holds(QApplication::focusWidget());
        }));
        if (round % 5 == 4) {
            // The box's list opened and closed again, as a pick from it does.
            box.showPopup();
            ASSERT_TRUE(TestSupport::WaitUntil([&] { return box.view()->isVisible(); }));
            static_cast<QComboBox&>(box).hidePopup();
        }
        deliver();
        if (round % 4 < 2) {
            window->Button(CSendMsgDlg::kCloseId)->click();
        } else {
            // Taken down while shown, as the IM core's reset of every window does: the
            // focus moves on from each control that goes, into the format bar's boxes.
            delete window.data();
        }
        deliver();
        ASSERT_TRUE(TestSupport::WaitUntil([&] {
            deliver();
            return window.isNull();
        }));
    }
    EXPECT_TRUE(other->isVisible());
    EXPECT_NE(Platform::FromQString(other->History()->toPlainText()).find("在吗"), std::string::npos);
    delete other;
}

// The user's own message in 20 pt leaves the history's notices in the history's size.
TEST_F(ChatWindowGuiTest, NoticesAfterALargeOwnMessageKeepTheHistorysSize)
{
    CSendMsgDlg* window = OpenChat();
    CRichMsgView* history = window->History();
    const auto sizeAt = [&](const QString& text) {
        const int at = history->toPlainText().indexOf(text);
        EXPECT_GE(at, 0) << Platform::FromQString(text);
        QTextCursor cursor(history->document());
        cursor.setPosition(at + 1);
        return cursor.charFormat().fontPointSize();
    };
    history->AppendText("第一行\r\n");
    const qreal size = sizeAt(Platform::ToQString("第一行"));
    ImMsg own;
    own.type = 0;
    own.flags = 0;
    own.contact = ContactKey{42, ""};
    own.time = 1700000000;
    own.text = "大字";
    own.font.face = "Liberation Sans";
    own.font.size = 20;
    history->AppendMessage(own, RGB(0, 128, 0), "我");
    ASSERT_NE(sizeAt(Platform::ToQString("大字")), size) << "the message in its own size";
    history->AppendText("系统行\r\n");
    EXPECT_EQ(sizeAt(Platform::ToQString("系统行")), size);
    own.text = "第二条";
    own.font.size = 9;
    history->AppendMessage(own, RGB(0, 128, 0), "我");
    EXPECT_EQ(sizeAt(Platform::ToQString("我 (")), size) << "the header";
    delete window;
}

TEST_F(ChatWindowGuiTest, StatusTextsAndVoiceLevels)
{
    CSendMsgDlg* window = OpenChat();
    EXPECT_EQ(window->StatusText(), "正与小明会话中...");
    Platform::DiagCapture diag;
    Platform::SendMessage(window->GetSafeHwnd(), WM_CHAT_STATUS_TEXT, 0, 5);
    EXPECT_EQ(window->StatusText(), "正与小明会话中...") << "text id 0 does nothing";
    Platform::SendMessage(window->GetSafeHwnd(), WM_CHAT_STATUS_TEXT, 109, 42);
    EXPECT_EQ(window->StatusText(), "正在接收交互消息42%");
    Platform::SendMessage(window->GetSafeHwnd(), WM_CHAT_STATUS_TEXT, 130, 3);
    EXPECT_EQ(window->StatusText(), "正在发送交互信息，还剩3个包");
    ASSERT_EQ(diag.Lines().size(), 2u);
    EXPECT_EQ(diag.Lines()[0], "提示信息输出：正在接收交互消息42%");

    EXPECT_EQ(window->MicrophoneBar()->maximum(), 32768);
    EXPECT_FALSE(window->MicrophoneBar()->isEnabled());
    Platform::SendMessage(window->GetSafeHwnd(), WM_CHAT_VOICE_LEVELS, 1000, 2000);
    EXPECT_EQ(window->MicrophoneBar()->value(), 0) << "display off";
    window->OnCommand(CSendMsgDlg::kVoiceId);
    EXPECT_TRUE(window->VoiceDisplay());
    EXPECT_TRUE(window->SpeakerBar()->isEnabled());
    Platform::SendMessage(window->GetSafeHwnd(), WM_CHAT_VOICE_LEVELS, 1000, 2000);
    EXPECT_EQ(window->MicrophoneBar()->value(), 1000);
    EXPECT_EQ(window->SpeakerBar()->value(), 2000);
    window->OnCommand(CSendMsgDlg::kVoiceId);
    EXPECT_FALSE(window->SpeakerBar()->isEnabled());
    delete window;
}

TEST_F(ChatWindowGuiTest, SessionWindowGrowsBesideAHistoryOfTheSameWidth)
{
    CSendMsgDlg* window = OpenChat();
    window->resize(480, 395);
    TestSupport::WaitUntil([&] { return window->width() == 480; });
    const int historyWidth = window->History()->width();
    EXPECT_EQ(historyWidth, 480 + 106 - 113);
    EXPECT_FALSE(window->ParticipantList()->isVisible());
    EXPECT_EQ(window->Button(CSendMsgDlg::kEndId)->size(), QSize(0, 0));

    window->ImWindow::windowType = kSessionWindowKind;
    window->resize(480 + 106, 395);
    TestSupport::WaitUntil([&] { return window->width() == 586; });
    EXPECT_EQ(window->History()->width(), historyWidth);
    EXPECT_TRUE(window->ParticipantList()->isVisible());
    EXPECT_EQ(window->Button(CSendMsgDlg::kEndId)->geometry(), QRect(586 - 71, 395 - 26, 63, 18));
    window->ImWindow::windowType = kChatWindowKind;
    delete window;
}

} // namespace
