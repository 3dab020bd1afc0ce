// The chat windows of the real frame beside a furnished sample room: after the login the
// contact list comes up with a friend in it, and a click on the friend opens the session
// window, which shows what the friend writes. Judged by the windows' own pictures.
#include <QImage>

#include <cstdlib>

#include "app/links/ChatServices.h"
#include "app/tests/gui/SampleRoomFixture.h"
#include "chat/controls/ContactListCtrl.h"
#include "chat/tests/support/ChatTestSupport.h"
#include "chat/windows/ImDlg.h"
#include "chat/windows/SendMsgDlg.h"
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
    int folder = 0, index = -1;
    ASSERT_TRUE(contacts->List()->FindContact(ContactKey{uint32_t(friendId), ""}, &folder, &index));
    contacts->OnItemClick(index);
    CSendMsgDlg* window = contacts->ChatWindow(uint32_t(friendId));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return window->isVisible(); }, 10s));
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

} // namespace
