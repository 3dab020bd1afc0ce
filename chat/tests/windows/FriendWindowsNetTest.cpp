// The system-message and user search windows of a program logged in to the real chat
// server (with the real web service) on loopback, the other users speaking the protocol
// themselves: searching and paging through the server's answer, the online users, a
// friend request sent from the search window and answered, and requests that arrive in
// the system-message window and are accepted or refused there.
#include <gtest/gtest.h>

#include <QApplication>
#include <optional>
#include <set>
#include <unistd.h>

#include "chat/im/ChatMessageManager.h"
#include "chat/im/ImClient.h"
#include "chat/im/MessageStore.h"
#include "chat/im/SystemMessageManager.h"
#include "chat/im/UserInfoManager.h"
#include "chat/peer/NetworkSystemControl.h"
#include "chat/tests/gui/ControlsTestSupport.h"
#include "chat/tests/support/MessageStoreTestSupport.h"
#include "chat/tests/support/ChatTestSupport.h"
#include "chat/windows/SearchResultDlg.h"
#include "chat/windows/SysMsgDlg.h"
#include "platform/MessageQueue.h"
#include "platform/ModalUi.h"
#include "platform/skins/SkinBtn.h"
#include "platform/tests/support/TestSupport.h"
#include "web/LoginValues.h"
#include "web/ServiceSettings.h"

using namespace std::chrono_literals;
using namespace PeerMessages;
using ChatTest::RawChatClient;
using Platform::BitStream;

namespace {

// What the contact-list window does with what the chat core hands it: a system message
// opens the system-message window (or shows the open one), a user list goes to the
// search window.
class FriendWindows : public IImWindows {
public:
    void OnMessage(const ImMsg& message) override
    {
        if (!message.IsSystemMessage())
            return;
        ImLink* link = ImLink::Instance();
        if (auto* open = link ? dynamic_cast<CSysMsgDlg*>(link->FindWindow(6, nullptr, 0)) : nullptr)
            open->ShowAndActivate();
        else
            CSysMsgDlg::Open(message);
    }
    void OnUserList(const UserList& list) override
    {
        UserList copy = list;
        CSearchResultDlg::HandResults(copy);
    }
    void OnPresence(uint32_t, int) override {}
    void OnOwnStatus(int) override {}
};

class FriendWindowsNetTest : public ChatTest::ServicesTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(store.Make("habiro_friendwin"));
        ASSERT_TRUE(ChatTest::StartServices(service, chat));
        client = NewClient(source, windows);
    }
    void TearDown() override
    {
        CSearchResultDlg::DestroyInstance();
        client.reset();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        store.Remove();
    }

    bool Until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 30s)
    {
        return TestSupport::WaitUntil(done, timeout);
    }

    void ChatLogIn(const std::string& name) { ServicesTest::ChatLogIn(*client, name); }

    // Waits for a chat message of `type` from `sender`; its body.
    static std::optional<std::string> Received(RawChatClient& raw, uint8_t type, int sender)
    {
        std::string body;
        const bool got = raw.WaitFor(ID_CHAT_MESSAGE, [&](BitStream& in) {
            ChatFromServer message;
            if (!ReadChatFromServer(in, message) || message.type != type ||
                message.sender != static_cast<uint32_t>(sender))
                return false;
            body = message.body;
            return true;
        });
        return got ? std::optional<std::string>(body) : std::nullopt;
    }

    // The contact list a fresh login of `id` gets from the server.
    std::vector<Contact> ContactsOnLogin(int id)
    {
        RawChatClient raw;
        std::vector<Contact> contacts;
        EXPECT_TRUE(raw.Connect(chat.Port()));
        BitStream out;
        WriteLogin(out, PeerMessages::Login{static_cast<uint32_t>(id),
                                            ChatTest::FreshToken(service, id, kPassword),
                                            raw.peer.GetInternalID(raw.server), false});
        EXPECT_TRUE(raw.Send(out, ParametersOf(ID_USER_LOGIN)));
        EXPECT_TRUE(raw.WaitFor(ID_CONTACT_LIST,
                                [&](BitStream& in) { return ReadContactList(in, contacts); }));
        return contacts;
    }

    static bool HasContact(const std::vector<Contact>& contacts, int id)
    {
        for (const Contact& contact : contacts)
            if (contact.uin == static_cast<uint32_t>(id))
                return true;
        return false;
    }

    CSysMsgDlg* SystemWindow()
    {
        return dynamic_cast<CSysMsgDlg*>(client->FindWindow(6, nullptr, 0));
    }

    bool SystemWindowGone()
    {
        return Until([&] {
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return SystemWindow() == nullptr;
        });
    }

    int RowOf(CSearchResultDlg& window, int id)
    {
        const auto rows = window.Rows();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].uin == static_cast<uint32_t>(id))
                return static_cast<int>(i);
        return -1;
    }

    NetworkSystemControl network;
    UserInfoManager users;
    ChatMessageManager chats;
    SystemMessageManager system;
    WebChatLoginSource source;
    FriendWindows windows;
    std::unique_ptr<ImClient> client;
    ChatTest::StoreFolder store;
};

TEST_F(FriendWindowsNetTest, SearchPagesThroughTheAnswerAndListsWhoIsOnline)
{
    const std::string me = ChatTest::UniqueName("seeker");
    Account(me);
    // Ten users the server knows (each logged in to chat once), one of them still online.
    const std::string prefix = ChatTest::UniqueName("pg");
    std::vector<int> ids;
    for (int i = 0; i < 10; ++i)
        ids.push_back(Account(prefix + "n" + std::to_string(i)));
    RawChatClient online;
    for (std::size_t i = 1; i < ids.size(); ++i) {
        RawChatClient once;
        ASSERT_TRUE(RawLogIn(once, ids[i])) << i;
    }
    ASSERT_TRUE(RawLogIn(online, ids[0]));
    ChatLogIn(me);

    // Opening lists who is online: an empty text asks for the online users.
    CSearchResultDlg* window = CSearchResultDlg::Open();
    EXPECT_EQ(window->SearchText(), "");
    // The server may not have seen every closed connection go yet: asked again until
    // only the one left online is listed.
    ASSERT_TRUE(Until([&] {
        if (window->Total() > 1 && !window->Outstanding())
            window->Search();
        return window->StatusLine() == "共1人，第1/1页";
    })) << window->StatusLine();
    ASSERT_EQ(window->Rows().size(), 1u);
    EXPECT_EQ(window->Rows()[0].uin, static_cast<uint32_t>(ids[0]));
    EXPECT_EQ(window->Rows()[0].status, 0);

    // A text searches the nicknames that contain it.
    window->SetSearchText(prefix);
    ChatControlsTest::Click(window->Button(CSearchResultDlg::IDC_SEARCH), QPoint(15, 15));
    EXPECT_EQ(window->StatusLine(), "正在查找用户...");
    ASSERT_TRUE(Until([&] { return window->StatusLine() == "共10人，第1/2页"; }))
        << window->StatusLine();
    CSkinBtn* previous = window->Button(CSearchResultDlg::IDC_PREVIOUS);
    CSkinBtn* next = window->Button(CSearchResultDlg::IDC_NEXT);
    EXPECT_EQ(window->Rows().size(), 5u);
    EXPECT_FALSE(previous->isEnabled());
    EXPECT_TRUE(next->isEnabled());
    std::set<uint32_t> seen;
    for (const UserRecord& row : window->Rows())
        seen.insert(row.uin);
    ChatControlsTest::Click(next, QPoint(5, 5));
    EXPECT_EQ(window->StatusLine(), "共10人，第2/2页");
    EXPECT_TRUE(previous->isEnabled());
    EXPECT_FALSE(next->isEnabled());
    for (const UserRecord& row : window->Rows()) {
        EXPECT_EQ(row.nickname.rfind(prefix, 0), 0u) << row.nickname;
        seen.insert(row.uin);
    }
    EXPECT_EQ(seen, std::set<uint32_t>(ids.begin(), ids.end()));

    // A text nobody's nickname holds.
    window->SetSearchText(ChatTest::UniqueName("nobody"));
    window->OnCommand(CSearchResultDlg::IDC_SEARCH);
    ASSERT_TRUE(Until([&] { return window->StatusLine() == "没有找到满足条件的用户"; }))
        << window->StatusLine();
    EXPECT_FALSE(previous->isEnabled());
    EXPECT_FALSE(next->isEnabled());
}

TEST_F(FriendWindowsNetTest, AddFriendAsksAndTheAnswerArrivesInTheSystemMessageWindow)
{
    const std::string me = ChatTest::UniqueName("asker");
    const std::string bob = ChatTest::UniqueName("bob");
    const std::string carol = ChatTest::UniqueName("carol");
    Account(me);
    const int bobId = Account(bob);
    const int carolId = Account(carol);
    RawChatClient rawBob, rawCarol;
    ASSERT_TRUE(RawLogIn(rawBob, bobId));
    ASSERT_TRUE(RawLogIn(rawCarol, carolId));
    ChatLogIn(me);
    const int meId = UserId;
    const std::string myNickname = client->OwnUser().nickname;

    CSearchResultDlg* window = CSearchResultDlg::Open();
    ASSERT_TRUE(Until([&] { return window->StatusLine() == "共2人，第1/1页"; }))
        << window->StatusLine();

    // Asking bob: the request carries the own nickname, and the window lists anew.
    {
        Platform::ScriptedModalAnswers answers({{Platform::IDOK, ""}});
        window->SelectRow(RowOf(*window, bobId));
        ChatControlsTest::Click(window->Button(CSearchResultDlg::IDC_ADD_FRIEND), QPoint(10, 8));
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_EQ(answers.Requests()[0].text, "添加请求已发送，请等待回应");
        EXPECT_EQ(answers.Requests()[0].title, "提醒");
    }
    const auto request = Received(rawBob, 3, meId);
    ASSERT_TRUE(request);
    EXPECT_EQ(*request, myNickname + '\0');
    ASSERT_TRUE(Until([&] { return window->StatusLine() == "共2人，第1/1页"; }))
        << window->StatusLine();

    // Bob accepts: the system-message window says so and bob is a contact at once.
    ASSERT_TRUE(rawBob.SendChat(meId, 2, bob + '\0'));
    ASSERT_TRUE(Until([&] { return SystemWindow() != nullptr; }));
    CSysMsgDlg* accepted = SystemWindow();
    EXPECT_EQ(accepted->StatusText(), bob + "通过您的身份验证");
    EXPECT_TRUE(accepted->isVisible());
    ASSERT_TRUE(client->FindContact(static_cast<uint32_t>(bobId)));
    EXPECT_EQ(client->FindContact(static_cast<uint32_t>(bobId))->nickname, bob);
    ChatControlsTest::Click(accepted->BackButton(), QPoint(10, 8));
    ASSERT_TRUE(SystemWindowGone());
    EXPECT_TRUE(HasContact(ContactsOnLogin(bobId), meId)) << "the friendship is the server's";

    // Bob again: a contact cannot be asked twice.
    {
        Platform::ScriptedModalAnswers answers({{Platform::IDOK, ""}});
        window->SelectRow(RowOf(*window, bobId));
        window->OnCommand(CSearchResultDlg::IDC_ADD_FRIEND);
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_EQ(answers.Requests()[0].text, "该用户已在您的好友列表中");
    }

    // Carol refuses: the window says so, and carol is no contact.
    {
        Platform::ScriptedModalAnswers answers({{Platform::IDOK, ""}});
        window->SelectRow(RowOf(*window, carolId));
        window->OnCommand(CSearchResultDlg::IDC_ADD_FRIEND);
    }
    ASSERT_TRUE(Received(rawCarol, 3, meId));
    ASSERT_TRUE(rawCarol.SendChat(meId, 4, carol + '\0'));
    ASSERT_TRUE(Until([&] { return SystemWindow() != nullptr; }));
    EXPECT_EQ(SystemWindow()->StatusText(), carol + "拒绝您的身份验证");
    EXPECT_FALSE(client->FindContact(static_cast<uint32_t>(carolId)));
    SystemWindow()->OnCommand(2);
    ASSERT_TRUE(SystemWindowGone());
}

TEST_F(FriendWindowsNetTest, ARequestIsAcceptedOrRefusedInTheSystemMessageWindow)
{
    const std::string me = ChatTest::UniqueName("host");
    const std::string dave = ChatTest::UniqueName("dave");
    const std::string erin = ChatTest::UniqueName("erin");
    Account(me);
    const int daveId = Account(dave);
    const int erinId = Account(erin);
    RawChatClient rawDave, rawErin;
    ASSERT_TRUE(RawLogIn(rawDave, daveId));
    ASSERT_TRUE(RawLogIn(rawErin, erinId));
    ChatLogIn(me);
    const int meId = UserId;
    const std::string myNickname = client->OwnUser().nickname;

    struct Case {
        const char* name;
        RawChatClient& raw;
        int id;
        std::string nickname;
        bool accept;
    };
    Case cases[] = {
        {"accepted", rawDave, daveId, dave, true},
        {"refused", rawErin, erinId, erin, false},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.raw.SendChat(meId, 3, c.nickname + '\0'));
        ASSERT_TRUE(Until([&] { return SystemWindow() != nullptr; }));
        CSysMsgDlg* window = SystemWindow();
        EXPECT_EQ(window->Name(), c.nickname);
        EXPECT_EQ(window->StatusText(), c.nickname + "请求你通过身份验证");
        EXPECT_TRUE(window->AcceptButton()->isVisible());
        ChatControlsTest::Click(c.accept ? window->AcceptButton() : window->RefuseButton(),
                                QPoint(10, 8));
        const auto answer = Received(c.raw, c.accept ? 2 : 4, meId);
        ASSERT_TRUE(answer);
        EXPECT_EQ(*answer, myNickname + '\0') << "the answer names the local user";
        ASSERT_TRUE(SystemWindowGone());
        const auto contact = client->FindContact(static_cast<uint32_t>(c.id));
        EXPECT_EQ(contact.has_value(), c.accept);
        if (contact) {
            EXPECT_EQ(contact->nickname, c.nickname);
        }
        // The asker's side: the server's contact list of their next login.
        EXPECT_EQ(HasContact(ContactsOnLogin(c.id), meId), c.accept);
    }
}

} // namespace
