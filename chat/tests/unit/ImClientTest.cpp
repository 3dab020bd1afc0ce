// The IM core's hand-over to the window thread: what the receive thread learns reaches the
// windows only on the window thread, never on the thread that learnt it.
#include "chat/im/ImClient.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/MessageQueue.h"

namespace {

class PresenceWindows : public IImWindows {
public:
    void OnMessage(const ImMsg&) override {}
    void OnUserList(const UserList&) override {}
    void OnPresence(uint32_t uin, int) override { shown.push_back(uin); }
    void OnOwnStatus(int) override {}
    std::vector<uint32_t> shown;
};

TEST(ImClientHandOver, NewsForAWindowThreadThatIsGoneIsNotShownOnTheReceivingThread)
{
    // A thread that had a queue and ended, as the window thread has at the program's end.
    DWORD gone = 0;
    std::thread([&] {
        gone = Platform::GetCurrentThreadId();
        MSG msg;
        Platform::PeekMessage(&msg);
    }).join();
    ASSERT_NE(gone, 0u);
    ASSERT_NE(gone, Platform::GetCurrentThreadId());

    WebChatLoginSource source;
    ImClient client(source);
    PresenceWindows windows;
    client.SetWindows(&windows);
    client.SetWindowThread(gone);
    client.OnContactEntry(ContactKey{42, ""}, "小明");
    client.OnUserOnline(ContactKey{42, ""}, 0, "小明");
    client.OnUserStatus(ContactKey{42, ""}, 2);
    client.OnUserOffline(42);
    EXPECT_TRUE(windows.shown.empty());
    // The records still change.
    ASSERT_TRUE(client.FindContact(42).has_value());
    EXPECT_EQ(client.FindContact(42)->status, 1);
}

} // namespace
