// One headless chat program for the kill test: the program's chat core (login, contacts,
// relayed and direct chat) logged in as one user, writing a numbered text to one contact
// at a steady pace, as a user at the chat window would.
//
// Usage: ChatTalker <chat port> <uin> <token> <nickname> <contact uin> <first number>
//        <interval ms>
// stdout, one line each, written at once (a kill loses none that was written):
//   READY            logged in
//   SENT <n>         the chat core took text n: the chat window shows it as sent
//   UNSENT <n>       it did not: the window says so ("讯息未能发出…")
//   GOT <uin> <text> a text from that user reached the chat core
//
// Threads: the main thread writes; the chat core's receive thread receives, and what
// the windows would be told is handled there at once (no window thread).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "chat/im/ChatMessageManager.h"
#include "chat/im/ImClient.h"
#include "chat/im/MessageStore.h"
#include "chat/im/SystemMessageManager.h"
#include "chat/im/UserInfoManager.h"
#include "chat/peer/NetworkSystemControl.h"
#include "chat/peer/P2pSessionControl.h"
#include "chat/tests/support/QuietClient.h"

namespace {

void Line(const std::string& text)
{
    const std::string line = text + "\n";
    (void)!::write(1, line.data(), line.size());
}

class Reporting : public IImWindows {
public:
    void OnMessage(const ImMsg& message) override
    {
        if (message.type == 0 && message.flags != ImMsg::kUndelivered)
            Line("GOT " + std::to_string(message.contact.uin) + " " + message.text);
    }
    void OnUserList(const UserList&) override {}
    void OnPresence(uint32_t, int) override {}
    void OnOwnStatus(int) override {}
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 8) {
        std::fprintf(stderr, "usage: ChatTalker <chat port> <uin> <token> <nickname> <contact uin>"
                             " <first number> <interval ms>\n");
        return 2;
    }
    const uint16_t port = static_cast<uint16_t>(std::atoi(argv[1]));
    const uint32_t contact = static_cast<uint32_t>(std::strtoul(argv[5], nullptr, 10));
    unsigned long number = std::strtoul(argv[6], nullptr, 10);
    const auto interval = std::chrono::milliseconds(std::atoi(argv[7]));
    char folder[] = "/tmp/habiro_chat_talker_XXXXXX";
    if (!::mkdtemp(folder))
        return 2;
    MessageStore::SetStoreFolder(std::string(folder) + "/");

    NetworkSystemControl network;
    P2pSessionControl sessions;
    UserInfoManager users;
    ChatMessageManager chats;
    SystemMessageManager system;
    FixedLogin source(argv[2], argv[3], argv[4]);
    Reporting windows;
    QuietClient client(source);
    client.SetServer("127.0.0.1", port);
    client.SetWindowThread(0);
    client.SetWindows(&windows);
    client.LoginChatServer(0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (client.Logins() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (client.Logins() == 0) {
        Line("ERR login");
        return 1;
    }
    Line("READY");
    // Until killed or stopped by a signal.
    auto next = std::chrono::steady_clock::now();
    for (;; ++number) {
        const std::string text = std::to_string(number);
        const bool sent = chats.SendMessage(0, contact, text + '\0');
        Line((sent ? "SENT " : "UNSENT ") + text);
        next += interval;
        std::this_thread::sleep_until(next);
    }
}
