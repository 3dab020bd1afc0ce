// The message store under kills: a writer killed at random points in its saves never
// loses a message whose save had returned. Each of the two hundred kills starts a writer
// process and waits for its end, so the case runs with the slow ones.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <db_cxx.h>
#include <poll.h>
#include <random>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

#include "chat/im/MessageStore.h"
#include "chat/tests/support/MessageStoreTestSupport.h"
#include "platform/tests/support/TestSupport.h"

namespace {

class MessageStoreKillTest : public ChatTest::StoreFolderTest {};

ImMsg Message(uint8_t type, const std::string& text)
{
    return ChatTest::StoreMessage(type, text);
}

// A child process saves numbered messages and reports each one whose save returned; it is
// killed at a random point in its writes. Every reported message must be readable by the
// next opening, after every kill.
TEST_F(MessageStoreKillTest, EveryAcknowledgedMessageSurvivesKills)
{
    constexpr int kKills = 200;
    std::mt19937 random(20261216);
    std::set<std::string> acknowledged;
    for (int round = 0; round < kKills; ++round) {
        MessageStore::Close();
        int acks[2];
        ASSERT_EQ(::pipe(acks), 0);
        // Killed and reaped on every way out of the round; it writes until then.
        TestSupport::ChildProcess child(::fork());
        ASSERT_GE(child.Pid(), 0);
        if (child.Pid() == 0) {
            ::close(acks[0]);
            for (uint32_t n = 0;; ++n) {
                // Long and short records, so that the file's pages split and fill.
                const std::string text = std::to_string(round) + "-" + std::to_string(n) +
                                         std::string(n % 7 == 0 ? 900 : 40, 'x');
                if (!MessageStore::SaveMessage(Message(0, text)))
                    ::_exit(3);
                if (::write(acks[1], &n, sizeof n) != static_cast<ssize_t>(sizeof n))
                    ::_exit(4);
            }
        }
        ::close(acks[1]);
        // The kill comes after a random number of acknowledged saves plus a random part
        // of the next one.
        const uint32_t wanted = std::uniform_int_distribution<uint32_t>(1, 40)(random);
        const auto jitter = std::chrono::microseconds(
            std::uniform_int_distribution<int>(0, 3000)(random));
        uint32_t received = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (received < wanted && std::chrono::steady_clock::now() < deadline) {
            pollfd ready{acks[0], POLLIN, 0};
            if (::poll(&ready, 1, 1000) <= 0)
                continue;
            uint32_t n = 0;
            if (::read(acks[0], &n, sizeof n) != static_cast<ssize_t>(sizeof n))
                break;
            acknowledged.insert(std::to_string(round) + "-" + std::to_string(n));
            ++received;
        }
        const auto until = std::chrono::steady_clock::now() + jitter;
        while (std::chrono::steady_clock::now() < until) {
        }
        const int status = child.Kill();
        ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round << " status " << status;
        ASSERT_EQ(received, wanted) << "round " << round;
        // Reports written just before the kill count as well.
        uint32_t n = 0;
        while (::read(acks[0], &n, sizeof n) == static_cast<ssize_t>(sizeof n))
            acknowledged.insert(std::to_string(round) + "-" + std::to_string(n));
        ::close(acks[0]);

        std::set<std::string> stored;
        for (const ImMsg& message : MessageStore::LoadMessages())
            stored.insert(message.text.substr(0, message.text.find('x')));
        std::size_t missing = 0;
        for (const std::string& text : acknowledged)
            missing += stored.count(text) == 0;
        ASSERT_EQ(missing, 0u) << "after kill " << round + 1 << " of " << acknowledged.size()
                               << " acknowledged";
    }
    // The file itself passes Berkeley DB's check.
    MessageStore::Close();
    Db checker(nullptr, DB_CXX_NO_EXCEPTIONS);
    EXPECT_EQ(checker.verify((dir + "msg.db").c_str(), nullptr, nullptr, 0), 0);
}

} // namespace
