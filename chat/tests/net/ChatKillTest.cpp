// Two programs' chat cores write to each other every 500 ms, relayed by the real chat
// server and over their direct session; in turn one of them is killed (SIGKILL) and
// started again 30 s later. Every text a writer's chat core took, that its chat window
// showed as sent, reaches the other program, or the writer said it was not sent.
//
// Each round takes the outage and the time for both to catch up (about 40 s): the suite
// runs HABIRO_CHAT_KILL_ROUNDS rounds, 3 unless set (the full run is 20, by hand).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "chat/tests/support/ChatTestSupport.h"
#include "platform/tests/support/TestSupport.h"

using namespace std::chrono_literals;
using ChatTest::RawChatClient;
using PeerMessages::ChatFromServer;

namespace {

constexpr const char* kPassword = "secret12";

// One program instance after the other for one user; every instance's lines go to one
// file, in order.
struct Talker {
    int uin = 0;
    std::string log;
    int instances = 0;
    TestSupport::ChildProcess process;

    struct Lines {
        int ready = 0;
        std::set<std::string> sent, unsent;
        std::map<int, std::set<std::string>> got; // by sender
    };
    Lines Read() const
    {
        Lines lines;
        std::ifstream in(log);
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string verb, first, second;
            words >> verb >> first >> second;
            if (verb == "READY")
                ++lines.ready;
            else if (verb == "SENT")
                lines.sent.insert(first);
            else if (verb == "UNSENT")
                lines.unsent.insert(first);
            else if (verb == "GOT" && !second.empty())
                lines.got[std::atoi(first.c_str())].insert(second);
        }
        return lines;
    }

    // A new instance, logged in with a fresh token; its numbers start apart from every
    // earlier instance's.
    bool Start(const WebTest::ServiceProcess& service, uint16_t chatPort, int contact)
    {
        const int readyBefore = Read().ready;
        const std::string token = ChatTest::FreshToken(service, uin, kPassword);
        const std::string port = std::to_string(chatPort), self = std::to_string(uin),
                          other = std::to_string(contact),
                          first = std::to_string(100000 * ++instances), name = "talker" + self,
                          errors = log + ".err";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0644);
        const char* argv[] = {HABIRO_CHAT_TALKER, port.c_str(), self.c_str(), token.c_str(),
                              name.c_str(),       other.c_str(), first.c_str(), "500", nullptr};
        const int spawned = ::posix_spawn(process.Slot(), HABIRO_CHAT_TALKER, &actions, nullptr,
                                          const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        return spawned == 0 &&
               TestSupport::WaitUntil([&] { return Read().ready > readyBefore; }, 60s);
    }
};

int Rounds()
{
    const char* text = std::getenv("HABIRO_CHAT_KILL_ROUNDS");
    const int rounds = text ? std::atoi(text) : 0;
    return rounds > 0 ? rounds : 3;
}

TEST(ChatKillTest, NoTextShownAsSentIsLostWhenAProgramIsKilledAndComesBack)
{
    WebTest::ServiceProcess service;
    ChatTest::ChatServerProcess chat;
    ASSERT_TRUE(ChatTest::StartServices(service, chat));
    Talker talkers[2];
    const std::string folder = service.Database().parent_path().string();
    for (int i = 0; i < 2; ++i) {
        talkers[i].uin = ChatTest::NewAccount(service, ChatTest::UniqueName("talker"), kPassword);
        ASSERT_NE(talkers[i].uin, 0);
        talkers[i].log = folder + "/talker" + std::to_string(i) + ".log";
    }
    {
        // Friends through a request and its acceptance.
        RawChatClient first, second;
        ASSERT_TRUE(first.LogIn(chat.Port(), service, talkers[0].uin, kPassword));
        ASSERT_TRUE(second.LogIn(chat.Port(), service, talkers[1].uin, kPassword));
        ASSERT_TRUE(first.SendChat(talkers[1].uin, 3, std::string("hi\0", 3)));
        ASSERT_TRUE(second.WaitFor(PeerMessages::ID_CHAT_MESSAGE, [](Platform::BitStream&) { return true; }));
        ASSERT_TRUE(second.SendChat(talkers[0].uin, 2, std::string("ok\0", 3)));
        ASSERT_TRUE(first.WaitFor(PeerMessages::ID_CHAT_MESSAGE, [](Platform::BitStream&) { return true; }));
    }
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(talkers[i].Start(service, chat.Port(), talkers[1 - i].uin)) << i;

    // Every text `writer` showed as sent so far has reached the other one (or was said to
    // be unsent), within the deadline; the missing ones on failure.
    const auto caughtUp = [&](int writer, std::chrono::seconds within) {
        const std::set<std::string> sent = talkers[writer].Read().sent;
        std::set<std::string> missing;
        const bool all = TestSupport::WaitUntil(
            [&] {
                const Talker::Lines at = talkers[1 - writer].Read();
                const Talker::Lines own = talkers[writer].Read();
                const auto got = at.got.find(talkers[writer].uin);
                missing.clear();
                for (const std::string& text : sent)
                    if (!own.unsent.count(text) && (got == at.got.end() || !got->second.count(text)))
                        missing.insert(text);
                return missing.empty();
            },
            within);
        std::string list;
        for (const std::string& text : missing)
            list += " " + text;
        return all ? testing::AssertionSuccess()
                   : testing::AssertionFailure() << missing.size() << " of " << sent.size()
                                                 << " texts never arrived:" << list;
    };

    const int rounds = Rounds();
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int victim = round % 2;
        // Both write for a few seconds first, over the direct session once it is up.
        const std::size_t before = talkers[victim].Read().sent.size();
        ASSERT_TRUE(TestSupport::WaitUntil(
            [&] { return talkers[victim].Read().sent.size() >= before + 6; }, 30s));
        talkers[victim].process.Kill();
        // The outage: the other one goes on writing.
        const auto back = std::chrono::steady_clock::now() + 30s;
        TestSupport::WaitUntil([&] { return std::chrono::steady_clock::now() >= back; }, 31s);
        ASSERT_TRUE(talkers[victim].Start(service, chat.Port(), talkers[1 - victim].uin));
        // What the survivor wrote during the outage comes with the kept messages; what
        // either wrote before is in already, or on its way.
        EXPECT_TRUE(caughtUp(1 - victim, 40s));
        EXPECT_TRUE(caughtUp(victim, 20s));
        if (HasFailure()) {
            for (const Talker& talker : talkers) {
                std::ifstream errors(talker.log + ".err");
                std::cout << "-- diagnostics of " << talker.uin << ":\n" << errors.rdbuf() << "\n";
            }
            std::cout << "-- the chat server:\n" << chat.Log() << "\n";
            break;
        }
    }
    for (Talker& talker : talkers) {
        const Talker::Lines lines = talker.Read();
        RecordProperty("sent_by_" + std::to_string(talker.uin), static_cast<int>(lines.sent.size()));
        talker.process.Kill();
    }
}

} // namespace
