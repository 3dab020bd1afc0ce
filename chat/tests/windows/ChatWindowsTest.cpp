// The contact-list window and the chat window against the real chat server and web
// service on loopback: the program's window set on this side, a bare protocol client as
// the other user. Presence in the list, the status menu and its word, opening a chat
// window, formatted messages with pictures both ways and in the message store, the
// stored history, deleting a friend, and what a new login does to a co-design session
// window and to the receive thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QDir>
#include <QKeyEvent>
#include <algorithm>
#include <cstdlib>
#include <unistd.h>

#include "chat/codesign/InterActionManager.h"
#include "chat/codesign/NetworkControler.h"
#include "chat/im/ChatMessageManager.h"
#include "chat/im/MessageStore.h"
#include "chat/im/SystemMessageManager.h"
#include "chat/im/UserInfoManager.h"
#include "chat/peer/NetworkSystemControl.h"
#include "chat/peer/P2pSessionControl.h"
#include "chat/tests/support/MessageStoreTestSupport.h"
#include "chat/tests/support/ChatTestSupport.h"
#include "chat/windows/ChatWindowMessages.h"
#include "chat/windows/ImDlg.h"
#include "chat/windows/SendMsgDlg.h"
#include "platform/Diagnostics.h"
#include "platform/ModalUi.h"
#include "platform/Text.h"
#include "platform/audio/WaveSound.h"
#include "platform/tests/support/TestSupport.h"
#include "scene/records/ComPara.h"
#include "scene/records/DesignState.h"
#include "scene/records/DesignString.h"
#include "scene/view/SceneGraph.h"
#include "web/LoginValues.h"
#include "web/ServiceSettings.h"

using namespace std::chrono_literals;
using namespace PeerMessages;
using ChatTest::RawChatClient;
using Platform::BitStream;

namespace {

// The threads of this process, counted from /proc.
int ThreadCount()
{
    return static_cast<int>(QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

class ChatWindowsTest : public ChatTest::ServicesTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(store.Make("habiro_chatwin"));
        Platform::SetWaveSoundHook([](const std::string&) {});
        ASSERT_TRUE(ChatTest::StartServices(service, chat));
        dlg = std::make_unique<CImDlg>(source);
        dlg->SetServer("127.0.0.1", chat.Port());
        dlg->InitDialog();
        dlg->show();
    }
    void TearDown() override
    {
        dlg.reset();
        Platform::SetWaveSoundHook({});
        store.Remove();
    }

    bool Until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 30s)
    {
        return TestSupport::WaitUntil(done, timeout);
    }

    // The window logs in as the web login's user, as after a web login.
    void ChatLogIn(const std::string& name)
    {
        ASSERT_TRUE(ChatTest::SetWebLogin(service, name, kPassword)) << name;
        const int before = dlg->Logins();
        dlg->LoginChatServer(0);
        ASSERT_TRUE(Until([&] { return dlg->Logins() == before + 1 && dlg->OwnStatus() == 0; }))
            << name;
    }

    // The body of the next chat message from `sender` to the raw client, by whichever way.
    static bool Received(RawChatClient& raw, uint32_t sender, std::string& body)
    {
        return raw.WaitFor(ID_CHAT_MESSAGE, [&](BitStream& in) {
            if (raw.lastFrom == raw.server) {
                ChatFromServer message;
                if (ReadChatFromServer(in, message) && message.sender == sender) {
                    body = message.body;
                    return true;
                }
                return false;
            }
            ChatToPeer message;
            if (ReadChatToPeer(in, message)) {
                body = message.body;
                return true;
            }
            return false;
        });
    }

    // Alice in the window, Bob a raw client online, friends.
    void AliceAndBob()
    {
        alice = ChatTest::UniqueName("alice");
        bob = ChatTest::UniqueName("bob");
        aliceId = Account(alice);
        bobId = Account(bob);
        MakeFriends(aliceId, bobId);
        ChatLogIn(alice);
        ASSERT_TRUE(RawLogIn(rawBob, bobId));
        ASSERT_TRUE(Until([&] { return ListedStatus(bobId) == 0; })) << "bob online in the list";
    }

    int ListedStatus(int id) const
    {
        const ImContact* contact = dlg->ListedContact(static_cast<uint32_t>(id));
        return contact ? contact->status : -1;
    }

    // The list's item of a contact in its open folder, -1 when not listed.
    int ListIndex(int id) const
    {
        int folder = 0, index = -1;
        if (!dlg->List()->FindContact(ContactKey{static_cast<uint32_t>(id), ""}, &folder, &index))
            return -1;
        return index;
    }

    std::vector<ImMsg> Stored(int contactId) const
    {
        std::vector<ImMsg> found;
        for (const ImMsg& m : MessageStore::LoadMessages())
            if (m.contact.uin == static_cast<uint32_t>(contactId) && m.type == 0)
                found.push_back(m);
        return found;
    }

    NetworkSystemControl network;
    P2pSessionControl sessions;
    UserInfoManager users;
    ChatMessageManager chats;
    InterActionManager coDesign;
    SystemMessageManager system;
    NetworkControler controler;
    WebChatLoginSource source;
    std::unique_ptr<CImDlg> dlg;
    ChatTest::StoreFolder store;
    std::string alice, bob;
    int aliceId = 0, bobId = 0;
    RawChatClient rawBob;
};

TEST_F(ChatWindowsTest, ListShowsPresenceAndFollowsStatusChanges)
{
    ASSERT_NO_FATAL_FAILURE(AliceAndBob());
    EXPECT_EQ(dlg->StatusButton()->Word(), "在线");
    EXPECT_EQ(dlg->ListedContact(static_cast<uint32_t>(bobId))->nickname, bob);

    BitStream away;
    WriteSetStatus(away, 2);
    ASSERT_TRUE(rawBob.Send(away, ParametersOf(ID_SET_STATUS)));
    EXPECT_TRUE(Until([&] { return ListedStatus(bobId) == 2; })) << "away";

    // Invisible reported as a status change keeps what the list shows.
    dlg->OnUserStatus(ContactKey{static_cast<uint32_t>(bobId), ""}, 3);
    TestSupport::WaitUntil([] { return false; }, 50ms); // let queued work run
    EXPECT_EQ(ListedStatus(bobId), 2);
    EXPECT_EQ(dlg->FindContact(static_cast<uint32_t>(bobId))->status, 2);

    BitStream logout;
    WriteLogout(logout);
    ASSERT_TRUE(rawBob.Send(logout, {Platform::MEDIUM_PRIORITY, Platform::RELIABLE, 0}));
    EXPECT_TRUE(Until([&] { return ListedStatus(bobId) == 1; })) << "offline";
}

TEST_F(ChatWindowsTest, StatusMenuChangesTheOwnStatusAndItsWord)
{
    ASSERT_NO_FATAL_FAILURE(AliceAndBob());
    const uint32_t aliceUin = static_cast<uint32_t>(aliceId);
    auto bobSees = [&](uint8_t id, int status) {
        return rawBob.WaitFor(id, [&](BitStream& in) {
            if (id == ID_USER_ONLINE) {
                Presence p;
                return ReadUserOnline(in, p) && p.uin == aliceUin && p.status == status;
            }
            uint32_t uin = 0;
            uint8_t s = 0;
            return ReadUserStatus(in, uin, s) && uin == aliceUin && s == status;
        });
    };
    ASSERT_NE(dlg->StatusMenu(), nullptr);
    const QList<QAction*> actions = dlg->StatusMenu()->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(Platform::FromQString(actions[0]->text()), "上线");
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(Platform::FromQString(actions[2]->text()), "离开");

    actions[2]->trigger();
    EXPECT_EQ(dlg->OwnStatus(), 2);
    EXPECT_EQ(dlg->StatusButton()->Word(), "离开");
    EXPECT_TRUE(bobSees(ID_USER_STATUS, 2));
    actions[0]->trigger();
    EXPECT_EQ(dlg->StatusButton()->Word(), "在线");
    EXPECT_TRUE(bobSees(ID_USER_STATUS, 0));
}

// Sent away by a login elsewhere, the user logs in again from the status menu: asked for
// away, the word says so only once the login reply came, and one receive thread runs.
TEST_F(ChatWindowsTest, StatusMenuLoginAfterBeingSentAwayKeepsOneReceiveThread)
{
    const std::string name = ChatTest::UniqueName("twice");
    const int id = Account(name);
    ChatLogIn(name);
    const int threads = ThreadCount();
    {
        Platform::ScriptedModalAnswers answers;
        RawChatClient elsewhere;
        ASSERT_TRUE(RawLogIn(elsewhere, id));
        ASSERT_TRUE(Until([&] { return answers.Requests().size() == 1; }));
        EXPECT_EQ(answers.Requests()[0].text, "用户" + name + "已经在别处登陆");
        EXPECT_EQ(answers.Requests()[0].title, "提示");
        EXPECT_TRUE(Until([&] { return dlg->StatusButton()->Word() == "离线"; }));
    }
    const int before = dlg->Logins();
    dlg->OnCommand(CImDlg::kAwayCommand);
    EXPECT_EQ(dlg->StatusButton()->Word(), "正在登录");
    ASSERT_TRUE(Until([&] { return dlg->Logins() == before + 1; }));
    EXPECT_TRUE(Until([&] { return dlg->StatusButton()->Word() == "离开"; }));
    EXPECT_EQ(dlg->OwnStatus(), 2);
    EXPECT_TRUE(network.ReceiveThreadRunning());
    EXPECT_LE(ThreadCount(), threads) << "a second receive thread";
}

TEST_F(ChatWindowsTest, MessagesWithFormatAndPictureTravelBothWaysAndAreStored)
{
    ASSERT_NO_FATAL_FAILURE(AliceAndBob());
    Platform::ScriptedModalAnswers answers;

    // A click on the contact opens its chat window.
    const int index = ListIndex(bobId);
    ASSERT_GE(index, 0);
    dlg->OnItemClick(index);
    CSendMsgDlg* window = dlg->ChatWindow(static_cast<uint32_t>(bobId));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->StatusText(), "正与" + bob + "会话中...");

    // An empty text is refused.
    window->SendText();
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_EQ(answers.Requests()[0].text, "不能发空讯息");
    EXPECT_EQ(answers.Requests()[0].title, "提醒");

    // Bold red 12-point text with a picture, sent with Enter.
    CMsgEdit* input = window->Input();
    CHARFORMAT format;
    format.dwMask = CFM_BOLD | CFM_COLOR | CFM_SIZE;
    format.dwEffects = CFE_BOLD;
    format.crTextColor = RGB(255, 0, 0);
    format.yHeight = 12 * 20;
    input->SetDefaultCharFormat(format);
    input->ReplaceSel("你好");
    input->InsertSmiley(0);
    const std::string typed = input->GetTextWithSmileys();
    EXPECT_EQ(typed, std::string("你好") + kSmileyCodes[0]);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(input, &enter);

    std::string body;
    ASSERT_TRUE(Received(rawBob, static_cast<uint32_t>(aliceId), body));
    EXPECT_EQ(body, std::string(typed.c_str(), typed.size() + 1)) << "the text with its zero";
    EXPECT_TRUE(input->GetTextWithSmileys().empty());
    const ImMsg& sent = window->OutgoingMessage();
    EXPECT_EQ(sent.font.effects & 1, 1);
    EXPECT_EQ(sent.font.colour, RGB(255, 0, 0));
    EXPECT_EQ(sent.font.size, 12);
    ASSERT_EQ(Stored(bobId).size(), 1u) << "the sent message is kept";
    EXPECT_EQ(Stored(bobId)[0].flags, 0);
    EXPECT_EQ(Stored(bobId)[0].text, typed);
    const std::string history = Platform::FromQString(window->History()->toPlainText());
    EXPECT_NE(history.find(alice), std::string::npos) << history;

    // Bob answers with a picture: shown under his name, the picture as a picture.
    const std::string answer = std::string("好的") + kSmileyCodes[3];
    ASSERT_TRUE(rawBob.SendChat(aliceId, 0, answer + std::string(1, '\0')));
    ASSERT_TRUE(Until([&] { return window->FlashCount() == 1; }));
    const std::string shown = Platform::FromQString(window->History()->toPlainText());
    EXPECT_NE(shown.find(bob), std::string::npos) << shown;
    EXPECT_NE(shown.find("好的"), std::string::npos) << shown;
    bool picture = false;
    for (int p = 0; p < window->History()->TextLength(); ++p)
        picture = picture || window->History()->PictureAt(p) == 3;
    EXPECT_TRUE(picture) << "the answer's picture";
    ASSERT_TRUE(Until([&] { return Stored(bobId).size() == 2; }));
    EXPECT_EQ(Stored(bobId)[0].flags, 1);
    EXPECT_EQ(Stored(bobId)[0].text, answer);
}

// A message from a contact without a window opens one; its history then shows the stored
// messages once, the new one included, oldest first.
TEST_F(ChatWindowsTest, HistoryShowsTheStoredMessagesOnce)
{
    ASSERT_NO_FATAL_FAILURE(AliceAndBob());
    ASSERT_TRUE(rawBob.SendChat(aliceId, 0, std::string("第一句\0", 7)));
    CSendMsgDlg* window = nullptr;
    ASSERT_TRUE(Until([&] {
        window = dlg->ChatWindow(static_cast<uint32_t>(bobId));
        return window && window->FlashCount() == 1;
    }));
    ASSERT_TRUE(rawBob.SendChat(aliceId, 0, std::string("第二句\0", 7)));
    ASSERT_TRUE(Until([&] { return window->FlashCount() == 2; }));
    auto count = [](const std::string& text, const std::string& part) {
        int n = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    };
    std::string shown = Platform::FromQString(window->History()->toPlainText());
    EXPECT_EQ(count(shown, "第一句"), 1) << shown;
    EXPECT_EQ(count(shown, "第二句"), 1) << shown;

    window->OnCommand(CSendMsgDlg::kCloseId);
    ASSERT_TRUE(Until([&] { return dlg->ChatWindow(static_cast<uint32_t>(bobId)) == nullptr; }));
    dlg->OnItemClick(ListIndex(bobId));
    window = dlg->ChatWindow(static_cast<uint32_t>(bobId));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->HistoryCount(), 2);
    shown = Platform::FromQString(window->History()->toPlainText());
    EXPECT_LT(shown.find("第一句"), shown.find("第二句")) << shown;
}

TEST_F(ChatWindowsTest, DeleteFriendAsksAndRemoves)
{
    ASSERT_NO_FATAL_FAILURE(AliceAndBob());
    const uint32_t bobUin = static_cast<uint32_t>(bobId);
    dlg->OnItemRightClick(FolderBarCtrl::HitItem, ListIndex(bobId));
    EXPECT_EQ(dlg->SelectedContact(), bobUin);
    ASSERT_NE(dlg->ContactMenu(), nullptr);
    dlg->ContactMenu()->hide();
    {
        Platform::ScriptedModalAnswers answers{{Platform::IDNO, ""}};
        dlg->OnCommand(CImDlg::kDeleteFriendCommand);
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_EQ(answers.Requests()[0].text, "您确认把" + bob + "从好友名单中删除吗？");
        EXPECT_TRUE(dlg->FindContact(bobUin).has_value()) << "No keeps the friend";
        EXPECT_GE(ListIndex(bobId), 0);
    }
    {
        Platform::ScriptedModalAnswers answers{{Platform::IDYES, ""}};
        dlg->OnCommand(CImDlg::kDeleteFriendCommand);
        EXPECT_FALSE(dlg->FindContact(bobUin).has_value());
        EXPECT_EQ(ListIndex(bobId), -1);
    }
    // The server forgot the friendship: the next login lists no Bob.
    ChatLogIn(alice);
    TestSupport::WaitUntil([] { return false; }, 500ms);
    EXPECT_FALSE(dlg->FindContact(bobUin).has_value());
}

// A new login closes every chat window. A guest's session window that goes this way ends
// the session as its end does: the guest's own design back, editing allowed, no session.
TEST_F(ChatWindowsTest, SessionWindowClosedByANewLoginEndsTheSession)
{
    ASSERT_NO_FATAL_FAILURE(AliceAndBob());
    const std::string savedDesign = GetDesignString();
    RENDERENGINE::InitRenderEngine();
    // The render thread's work runs here, at once.
    SetPostCommandHook([](osg::ref_ptr<CComPara> record) {
        if (record->code == kRunTaskCode && record->task)
            record->task();
        return true;
    });
    ExecuteSaveDesign();
    const std::string ownDesign = GetDesignString();

    dlg->OnItemClick(ListIndex(bobId));
    CSendMsgDlg* window = dlg->ChatWindow(static_cast<uint32_t>(bobId));
    ASSERT_NE(window, nullptr);
    // Alice accepted Bob's invitation; Bob arrives as her session's first participant.
    window->ImWindow::windowType = kSessionWindowKind;
    controler.sessionWindow = window->GetSafeHwnd();
    controler.partnerUin = static_cast<uint32_t>(bobId);
    controler.SetFlags(NetworkControler::kBecomingGuest);
    controler.BeginSession();
    ASSERT_EQ(controler.GetFlags() & NetworkControler::kInSession, NetworkControler::kInSession);
    EXPECT_FALSE(HasDesignRight());
    SetDesignString("the host's design");

    ChatLogIn(alice);
    EXPECT_EQ(dlg->FindWindow(kSessionWindowKind, nullptr, 0), nullptr);
    EXPECT_EQ(controler.GetFlags(), 0u);
    EXPECT_EQ(controler.sessionWindow.load(), nullptr);
    EXPECT_TRUE(HasDesignRight());
    EXPECT_EQ(GetDesignString(), ownDesign);

    SetPostCommandHook(nullptr);
    RENDERENGINE::ReleaseRenderEngine();
    SetDesignString(savedDesign);
}

// A contact who never used chat gets nothing; the server says so and the chat window
// shows it under the sent line.
TEST_F(ChatWindowsTest, ATextToSomeoneWhoNeverUsedChatIsShownAsNotDelivered)
{
    ASSERT_NO_FATAL_FAILURE(AliceAndBob());
    const std::string ghost = ChatTest::UniqueName("ghost");
    const int ghostId = ChatTest::NewAccount(service, ghost, kPassword);
    ASSERT_NE(ghostId, 0);
    dlg->OnContactEntry(ContactKey{static_cast<uint32_t>(ghostId), ""}, ghost);
    ASSERT_TRUE(Until([&] { return ListIndex(ghostId) >= 0; }));
    dlg->OnItemClick(ListIndex(ghostId));
    CSendMsgDlg* window = dlg->ChatWindow(static_cast<uint32_t>(ghostId));
    ASSERT_NE(window, nullptr);
    window->Input()->ReplaceSel("在吗");
    window->SendText();
    const std::string notice = ghost + "从未使用过聊天，讯息未能送达";
    ASSERT_TRUE(Until([&] {
        return Platform::FromQString(window->History()->toPlainText()).find(notice) !=
               std::string::npos;
    }));
    EXPECT_TRUE(Stored(ghostId).size() == 1) << "only the sent line is kept";
    EXPECT_EQ(window->FlashCount(), 1);
}

// The same user logs in elsewhere while the session window asks "是否要结束交互设计？": the
// forced logout closes the session window inside the question's box. Answering 是
// afterwards must find the window gone and do nothing more.
TEST_F(ChatWindowsTest, ForcedLogoutDuringTheCloseQuestion)
{
    ASSERT_NO_FATAL_FAILURE(AliceAndBob());
    dlg->OnItemClick(ListIndex(bobId));
    CSendMsgDlg* window = dlg->ChatWindow(static_cast<uint32_t>(bobId));
    ASSERT_NE(window, nullptr);
    window->ImWindow::windowType = kSessionWindowKind;
    controler.sessionWindow = window->GetSafeHwnd();
    controler.partnerUin = static_cast<uint32_t>(bobId);
    controler.SetFlags(NetworkControler::kInSession);
    QPointer<CSendMsgDlg> alive(window);

    // Real boxes, answered like a user: the question waits until the forced logout has
    // closed the window, which takes the question with it; the notice is answered with
    // OK. A question still open after its window went is answered 是 after a second.
    std::vector<std::string> asked;
    bool loggedOut = false;
    int ticksAfterTheWindow = 0;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        const std::string text = Platform::FromQString(box->text());
        if (text == "是否要结束交互设计？") {
            if (!loggedOut) {
                asked.push_back(text);
                loggedOut = true;
                dlg->OnForcedLogout();
            } else if (!alive && ++ticksAfterTheWindow > 50) {
                asked.push_back("still asked after the window went");
                box->button(QMessageBox::Yes)->click();
            }
        } else {
            if (asked.empty() || asked.back() != text)
                asked.push_back(text);
            box->button(QMessageBox::Ok)->click();
        }
    });
    user.start(20);
    window->OnCommand(CSendMsgDlg::kCloseId);
    user.stop();
    EXPECT_TRUE(alive.isNull());
    EXPECT_EQ(dlg->FindWindow(kSessionWindowKind, nullptr, 0), nullptr);
    EXPECT_EQ(controler.GetFlags(), 0u);
    EXPECT_EQ(controler.sessionWindow.load(), nullptr);
    const std::vector<std::string> expected{"是否要结束交互设计？", "用户" + alice + "已经在别处登陆"};
    EXPECT_EQ(asked, expected);
    EXPECT_EQ(dlg->OwnStatus(), 1);
}

} // namespace

namespace {

// Pictures of the contact-list window and of a chat window with a few messages, as a
// user sees them, written to the folder named by HABIRO_SCREENSHOTS (skipped without it).
TEST_F(ChatWindowsTest, WritesPicturesOfTheWindows)
{
    const char* folderVar = std::getenv("HABIRO_SCREENSHOTS");
    if (!folderVar || !*folderVar)
        GTEST_SKIP() << "HABIRO_SCREENSHOTS names no folder";
    const QString folder = QString::fromLocal8Bit(folderVar);
    QDir().mkpath(folder);
    alice = ChatTest::UniqueName("alice");
    bob = ChatTest::UniqueName("bob");
    const std::string carol = ChatTest::UniqueName("carol");
    aliceId = Account(alice);
    bobId = Account(bob);
    const int carolId = Account(carol);
    MakeFriends(aliceId, bobId);
    MakeFriends(aliceId, carolId);
    ChatLogIn(alice);
    ASSERT_TRUE(RawLogIn(rawBob, bobId));
    ASSERT_TRUE(Until([&] { return ListedStatus(carolId) == 1 && ListedStatus(bobId) == 0; }));
    BitStream away;
    WriteSetStatus(away, 2);
    ASSERT_TRUE(rawBob.Send(away, ParametersOf(ID_SET_STATUS)));
    ASSERT_TRUE(Until([&] { return ListedStatus(bobId) == 2; }));
    dlg->setGeometry(40, 40, 200, 420);
    ASSERT_TRUE(Until([&] { return dlg->geometry() == QRect(40, 40, 200, 420); }));
    ASSERT_TRUE(dlg->grab().save(QDir(folder).filePath("contacts.png")));

    dlg->OnItemClick(ListIndex(bobId));
    CSendMsgDlg* window = dlg->ChatWindow(static_cast<uint32_t>(bobId));
    ASSERT_NE(window, nullptr);
    window->move(300, 40);
    CMsgEdit* input = window->Input();
    CHARFORMAT format;
    format.dwMask = CFM_COLOR | CFM_BOLD;
    format.dwEffects = CFE_BOLD;
    format.crTextColor = RGB(200, 0, 0);
    input->SetDefaultCharFormat(format);
    input->ReplaceSel("晚上好，客厅的沙发换成灰色的怎么样？");
    input->InsertSmiley(14);
    window->SendText();
    std::string body;
    ASSERT_TRUE(Received(rawBob, static_cast<uint32_t>(aliceId), body));
    ASSERT_TRUE(rawBob.SendChat(aliceId, 0, std::string("好主意") + kSmileyCodes[16] + '\0'));
    ASSERT_TRUE(Until([&] { return window->FlashCount() == 1; }));
    input->ReplaceSel("那我先画一下");
    TestSupport::WaitUntil([] { return false; }, 300ms);
    ASSERT_TRUE(window->grab().save(QDir(folder).filePath("chat.png")));
}

} // namespace
