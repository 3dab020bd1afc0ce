// The chat windows of the real frame beside a furnished sample room: after the login the
// contact list comes up with a friend in it, and a click on the friend opens the session
// window, which shows what the friend writes; an invitation from that window, accepted by
// the friend's program, makes it the co-design session window and sends the furnished
// room and the user's changes to the friend. Judged by the windows' own pictures and by
// what the friend's program holds.
#include <QImage>
#include <QTreeWidget>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "app/links/ChatServices.h"
#include "app/tests/gui/SampleRoomFixture.h"
#include "chat/controls/ContactListCtrl.h"
#include "chat/tests/gui/ControlsTestSupport.h"
#include "chat/tests/support/ChatTestSupport.h"
#include "chat/tests/support/CoDesignPeerProcess.h"
#include "chat/windows/ImDlg.h"
#include "chat/windows/SendMsgDlg.h"
#include "platform/ModalUi.h"
#include "scene/view/SceneGraph.h"
#include "tools/framework/DesignOperationManager.h"
#include "tools/selection/SelectObject.h"
#include "web/LoginValues.h"

namespace {

using namespace FrameTest;

constexpr const char* kDemoName = "demo@habiro.local";
constexpr const char* kDemoPassword = "demo1234";
constexpr const char* kFriendPassword = "secret12";

std::size_t WindowColours(QWidget* window)
{
    const QImage picture = window->grab().toImage();
    return ColourCount(picture.width(), picture.height(),
                       [&](int x, int y) { return picture.pixel(x, y); });
}

class SampleRoomChatGuiTest : public SampleRoomFixture {
protected:
    // The chat server on the same service; the demo user and a friend made friends by
    // two bare clients before the frame starts.
    void BeforeFrame() override
    {
        ASSERT_TRUE(chat.Start(service)) << chat.Log();
        ::setenv("HABIRO_CHAT", ("127.0.0.1:" + std::to_string(chat.Port())).c_str(), 1);
        std::string token;
        ASSERT_TRUE(ChatTest::WebLogin(service, kDemoName, kDemoPassword, demoId, token));
        friendName = ChatTest::UniqueName("friend");
        friendId = ChatTest::NewAccount(service, friendName, kFriendPassword);
        ASSERT_NE(friendId, 0);
        ChatTest::RawChatClient demo, other;
        ASSERT_TRUE(demo.LogIn(chat.Port(), service, demoId, kDemoPassword));
        ASSERT_TRUE(other.LogIn(chat.Port(), service, friendId, kFriendPassword));
        ASSERT_TRUE(demo.SendChat(friendId, 3, std::string("hi\0", 3)));
        ASSERT_TRUE(other.WaitFor(PeerMessages::ID_CHAT_MESSAGE,
                                  [](Platform::BitStream&) { return true; }));
        ASSERT_TRUE(other.SendChat(demoId, 2, std::string("ok\0", 3)));
        ASSERT_TRUE(
            demo.WaitFor(PeerMessages::ID_CHAT_MESSAGE, [](Platform::BitStream&) { return true; }));
    }
    void TearDown() override
    {
        SampleRoomFixture::TearDown();
        ::unsetenv("HABIRO_CHAT");
        UserId = -1;
        WebRpc::LoggedIn = false;
    }

    // A click on the friend in the contact list: its window, once shown (null when not).
    CSendMsgDlg* OpenFriendsWindow(CImDlg* contacts)
    {
        int folder = 0, index = -1;
        if (!contacts->List()->FindContact(ContactKey{uint32_t(friendId), ""}, &folder, &index))
            return nullptr;
        contacts->OnItemClick(index);
        CSendMsgDlg* window = contacts->ChatWindow(uint32_t(friendId));
        return window && WaitUntil([&] { return window->isVisible(); }) ? window : nullptr;
    }

    ChatTest::ChatServerProcess chat;
    int demoId = 0, friendId = 0;
    std::string friendName;
};

TEST_F(SampleRoomChatGuiTest, TheContactListAndASessionWindowShowTheFriendAndTheText)
{
    LoadFurnishedSampleRoom();
    bool ended = false, loggedIn = false;
    RunDemoLogin(ended, loggedIn);
    ASSERT_TRUE(ended && loggedIn);
    CImDlg* contacts = ContactListWindow();
    ASSERT_NE(contacts, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return contacts->isVisible(); }, 60s)) << "beside the design";
    ASSERT_TRUE(
        WaitUntil([&] { return contacts->ListedContact(uint32_t(friendId)) != nullptr; }, 60s))
        << chat.Log();
    const QImage list = contacts->grab().toImage();
    if (const char* shots = std::getenv("HABIRO_TEST_SHOTS"))
        list.save(QString::fromStdString(std::string(shots) + "/sample-room-contacts.png"));
    EXPECT_GT(WindowColours(contacts), 20u) << "not one flat colour";

    // A click on the friend opens the session window.
    CSendMsgDlg* window = OpenFriendsWindow(contacts);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->StatusText(), "正与" + friendName + "会话中...");

    // What the friend writes shows in it.
    ChatTest::RawChatClient other;
    ASSERT_TRUE(other.LogIn(chat.Port(), service, friendId, kFriendPassword));
    const std::size_t before = WindowColours(window->History());
    ASSERT_TRUE(other.SendChat(demoId, 0, std::string("客厅的沙发换成灰色的怎么样？") + '\0'));
    ASSERT_TRUE(WaitUntil([&] { return window->FlashCount() >= 1; }, 30s));
    const QImage session = window->grab().toImage();
    if (const char* shots = std::getenv("HABIRO_TEST_SHOTS"))
        session.save(QString::fromStdString(std::string(shots) + "/sample-room-session.png"));
    EXPECT_GT(WindowColours(window), 20u) << "not one flat colour";
    EXPECT_GT(WindowColours(window->History()), before) << "the text is drawn in the history";
}

// The pieces of furniture the friend's program holds, from its design digest
// ("OK <hash> <pieces> <size>"); -1 when it does not answer.
int GuestPieces(ChatTest::CoDesignPeerProcess& guest)
{
    std::istringstream answer(guest.Command("design"));
    std::string ok, hash;
    int pieces = -1;
    answer >> ok >> hash >> pieces;
    return ok == "OK" ? pieces : -1;
}

unsigned FramePieces()
{
    return ReadOnRenderThread<unsigned>(
        [] { return RENDERENGINE::CSceneGraph::Instance()->furnitureGroup->getNumChildren(); });
}

TEST_F(SampleRoomChatGuiTest, AnInvitationFromTheChatWindowSendsTheRoomAndItsChangesToTheGuest)
{
    LoadFurnishedSampleRoom();
    bool ended = false, loggedIn = false;
    RunDemoLogin(ended, loggedIn);
    ASSERT_TRUE(ended && loggedIn);
    // The login's start choice is closed unanswered: the room stays on screen.
    ASSERT_TRUE(WaitUntil([&] { return BoxOpen<USERINTERFACE::LOGIN_MB>(); }));
    ASSERT_TRUE(OnRenderThread([] {
        if (auto* box = dynamic_cast<USERINTERFACE::CModeBox*>(
                USERINTERFACE::CCompass::Instance()->GetModalBox()))
            box->Close();
    }));
    ASSERT_TRUE(WaitUntil([&] { return NoBox(); }));
    CImDlg* contacts = ContactListWindow();
    ASSERT_NE(contacts, nullptr);

    // The boxes the session's end brings (the friend's program goes first) are answered.
    Platform::ScriptedModalAnswers answers;
    // The friend's own program, logged in.
    int id = 0;
    std::string token;
    ASSERT_TRUE(ChatTest::WebLogin(service, friendName, kFriendPassword, id, token));
    ChatTest::CoDesignPeerProcess guest;
    const std::string log = service.Database().parent_path().string() + "/guest.log";
    ASSERT_TRUE(guest.Start(chat.Port(), uint32_t(friendId), token, friendName, log));
    ASSERT_TRUE(WaitUntil(
        [&] {
            const ImContact* contact = contacts->ListedContact(uint32_t(friendId));
            return contact && contact->status == 0;
        },
        60s))
        << "the friend online in the list";

    // The user opens the friend's window and clicks its invitation button.
    CSendMsgDlg* window = OpenFriendsWindow(contacts);
    ASSERT_NE(window, nullptr);
    CSkinBtn* invite = window->Button(CSendMsgDlg::kInviteId);
    ASSERT_NE(invite, nullptr);
    ASSERT_TRUE(invite->isVisible() && invite->isEnabled());
    ChatControlsTest::Click(invite, invite->rect().center());
    const std::string demo = std::to_string(demoId);
    ASSERT_TRUE(WaitUntil([&] { return guest.WaitEvent("request " + demo + " invitedesign", 0ms); },
                          60s))
        << "the invitation reached the friend";
    ASSERT_EQ(guest.Command("accept " + demo + " invitedesign"), "OK");

    // The session window lists the friend; the friend holds the furnished room.
    ASSERT_TRUE(WaitUntil([&] { return window->IsSessionWindow(); }, 60s));
    ASSERT_TRUE(WaitUntil(
        [&] {
            QTreeWidget* list = window->ParticipantList();
            return list->topLevelItemCount() == 1 &&
                   Platform::FromQString(list->topLevelItem(0)->text(0)) == friendName;
        },
        30s))
        << "the friend in the participant list";
    const unsigned pieces = FramePieces();
    ASSERT_GE(pieces, 5u);
    EXPECT_TRUE(WaitUntil([&] { return GuestPieces(guest) == int(pieces); }, 120s))
        << "the friend's program holds " << GuestPieces(guest) << " of " << pieces << " pieces";
    const QImage session = window->grab().toImage();
    if (const char* shots = std::getenv("HABIRO_TEST_SHOTS"))
        session.save(QString::fromStdString(std::string(shots) + "/sample-room-codesign.png"));
    EXPECT_GT(WindowColours(window), 20u) << "not one flat colour";

    // A piece the user selects in the view and deletes goes from the friend's room too.
    std::vector<Seen> seen = SeenParts(0, 8, 60);
    const auto piece = std::find_if(seen.begin(), seen.end(),
                                    [](const Seen& s) { return s.part == Part::Furniture; });
    ASSERT_NE(piece, seen.end()) << "furniture in the view";
    Click(float(piece->x), float(piece->y));
    ASSERT_TRUE(WaitUntil(
        [] {
            return ReadOnRenderThread<bool>(
                [] { return DWELLIX::SelectObject::Instance()->GetSelection().size() == 1; });
        },
        30s));
    Press(Qt::Key_Delete);
    ASSERT_TRUE(WaitUntil([&] { return FramePieces() == pieces - 1; }, 30s));
    EXPECT_TRUE(WaitUntil([&] { return GuestPieces(guest) == int(pieces) - 1; }, 60s))
        << "the deletion reached the friend";
    guest.Stop();
}

} // namespace
