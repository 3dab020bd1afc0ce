// A host and seven guests make 10,000 edits between them, the design right passed around
// (each designer in turn adds, removes, moves and renames pieces of furniture), and all
// eight end with one design string.
#include <gtest/gtest.h>

#include <string>

#include "chat/tests/support/CoDesignPeerProcess.h"

using namespace std::chrono_literals;

namespace {

TEST(CoDesignConvergence, EightPartnersEndWithOneDesign)
{
    constexpr int kGuests = 7;
    constexpr int kEdits = 10000;
    constexpr int kTurns = 16;
    ChatTest::CoDesignSession session;
    ASSERT_TRUE(session.Start(kGuests));
    for (int i = 1; i <= kGuests; ++i)
        ASSERT_TRUE(session.Join(i)) << "guest " << i;
    for (int turn = 0; turn < kTurns; ++turn) {
        // Every partner has the last designer's edits before the right moves on: the
        // host takes changes from the designer only.
        const int designer = turn % (kGuests + 1);
        ASSERT_TRUE(session.PassRight(designer)) << "turn " << turn;
        const std::string edits =
            "edits " + std::to_string(kEdits / kTurns) + " " + std::to_string(turn + 1);
        ASSERT_EQ(session.Peer(designer).Command(edits, 300s).substr(0, 2), "OK") << turn;
        ASSERT_TRUE(session.Converged(300s)) << "turn " << turn;
    }
    const std::string design = session.Design(0);
    for (int i = 1; i <= kGuests; ++i)
        EXPECT_EQ(session.Design(i), design) << "guest " << i;
}

} // namespace
