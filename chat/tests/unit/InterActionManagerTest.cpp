// Joining the chunks of the co-design transport on the receiving side: whole texts are
// handed on once, with the progress of each chunk; broken, foreign or out-of-line chunks
// never make a text, and the next good text still arrives.
#include "chat/codesign/InterActionManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chat/codesign/NetworkControler.h"
#include "chat/im/SessionWindowMessages.h"
#include "platform/Diagnostics.h"
#include "platform/MessageQueue.h"
#include "platform/Window.h"

namespace {

// Keeps each joined text with its sender instead of acting on it, so a test can check how many
// texts came out and from whom.
class ReceivingControler : public NetworkControler {
public:
    std::vector<std::pair<uint32_t, std::string>> texts;
    void OnText(uint32_t sender, const std::string& text) override
    {
        texts.emplace_back(sender, text);
    }
};

// Receipt and sending arrive as the same message and differ only in wParam, so each kind goes into
// its own list and a mix-up between them shows.
class ProgressWindow : public Platform::CWindow {
public:
    std::vector<LPARAM> progress; // receipt: percent
    std::vector<LPARAM> sending;  // sending: chunks left
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == WM_CHAT_STATUS_TEXT && wParam == kProgressTextId)
            progress.push_back(lParam);
        if (msg == WM_CHAT_STATUS_TEXT && wParam == kSendProgressTextId)
            sending.push_back(lParam);
        return 0;
    }
};

// Builds a chunk as it travels: the count, then the index, each as four bytes with the lowest
// first, then the payload. Chunk(3, 1, "b") gives 03 00 00 00 01 00 00 00 and "b".
std::string Chunk(uint32_t count, uint32_t index, const std::string& payload)
{
    std::string chunk;
    for (uint32_t value : {count, index})
        for (int i = 0; i < 4; ++i)
            chunk.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return chunk + payload;
}

class InterActionManagerReceipt : public testing::Test {
protected:
    static constexpr uint32_t kGuest = 5;
    // Chunks are taken only from participants, so the guest must be in the session before a test
    // delivers any.
    void SetUp() override { transport.AddParticipant(kGuest); }
    // Dispatches what waits in this thread's queue until it is empty. Tests call it before they
    // read a window's lists, since posted messages reach the window only here.
    void Pump()
    {
        MSG msg;
        while (Platform::PeekMessage(&msg))
            Platform::DispatchMessage(&msg);
    }

    InterActionManager transport;
    ReceivingControler controler;
    Platform::DiagCapture quiet;
};

TEST_F(InterActionManagerReceipt, JoinsTheChunksAndReportsProgress)
{
    ProgressWindow window;
    // The window is local and ends before the fixture's controler, so the test clears this handle
    // again as its last step.
    controler.sessionWindow = window.Create();
    // 450 bytes is the longest payload accepted; a chunk with 451 is refused in the broken cases.
    const std::string first(450, 'a');
    const std::string second(450, 'b');
    EXPECT_TRUE(transport.OnDesignData(kGuest, Chunk(3, 0, first)));
    EXPECT_TRUE(transport.OnDesignData(kGuest, Chunk(3, 1, second)));
    EXPECT_TRUE(controler.texts.empty());
    EXPECT_TRUE(transport.OnDesignData(kGuest, Chunk(3, 2, std::string("9 x\0", 4))));
    Pump();
    ASSERT_EQ(controler.texts.size(), 1u);
    EXPECT_EQ(controler.texts[0].first, kGuest);
    // The zero that ended the last payload marks the end of the text and is not part of it.
    EXPECT_EQ(controler.texts[0].second, first + second + "9 x");
    EXPECT_EQ(window.progress, (std::vector<LPARAM>{33, 66, 100}));
    controler.sessionWindow = nullptr;
}

// The sender's window tells of the sending (chunks still to go), never of a receipt.
TEST_F(InterActionManagerReceipt, ASentTextReportsTheChunksStillToGo)
{
    ProgressWindow window;
    controler.sessionWindow = window.Create();
    // Two full chunks and a rest of 100 characters with the closing zero make three chunks, which
    // report 2, 1 and 0 left. The one-character text fits into a single chunk and adds the last 0.
    const std::string text(2 * InterActionManager::kChunkText + 100, 'x');
    transport.SendDesignData(kGuest, text.c_str(), text.size() + 1, false);
    const std::string one = "7";
    transport.SendDesignData(kGuest, one.c_str(), one.size() + 1, false);
    Pump();
    EXPECT_EQ(window.sending, (std::vector<LPARAM>{2, 1, 0, 0}));
    EXPECT_TRUE(window.progress.empty());
    controler.sessionWindow = nullptr;
}

TEST_F(InterActionManagerReceipt, BrokenChunksMakeNoText)
{
    struct Case {
        const char* name;
        uint32_t sender;
        std::vector<std::string> chunks;
    };
    // The 7-byte chunk is one short of the 8-byte header. The last two cases begin with a good
    // chunk and break the run afterwards: index 2 follows 0, or the count drops from 3 to 2.
    const Case cases[] = {
        {"shorter than the header", kGuest, {std::string("\x01\x00\x00\x00\x00\x00\x00", 7)}},
        {"count 0", kGuest, {Chunk(0, 0, "7")}},
        {"index not below the count", kGuest, {Chunk(2, 2, "7")}},
        {"longer than a chunk", kGuest, {Chunk(1, 0, std::string(451, 'x'))}},
        {"from someone not in the session", 6, {Chunk(1, 0, "7")}},
        {"a gap", kGuest, {Chunk(3, 0, "ab"), Chunk(3, 2, "c")}},
        {"the count changes on the way", kGuest, {Chunk(3, 0, "ab"), Chunk(2, 1, "c")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Transport and controler serve all cases in turn, so only the texts are cleared; whatever
        // a broken run leaves in the transport must not disturb the good chunk that follows.
        controler.texts.clear();
        for (const std::string& chunk : c.chunks)
            transport.OnDesignData(c.sender, chunk);
        EXPECT_TRUE(controler.texts.empty());
        // What comes next from the participant is joined as it should be.
        EXPECT_TRUE(transport.OnDesignData(kGuest, Chunk(1, 0, std::string("7\0", 2))));
        // Exactly one text equal to "7" also shows that no earlier payload, such as "ab", was
        // joined to it.
        ASSERT_EQ(controler.texts.size(), 1u);
        EXPECT_EQ(controler.texts[0].second, "7");
    }
}

TEST_F(InterActionManagerReceipt, IndexZeroStartsTheTextAfresh)
{
    // This text stays open, waiting for index 1, when the next index 0 arrives and discards it.
    transport.OnDesignData(kGuest, Chunk(2, 0, "stale"));
    transport.OnDesignData(kGuest, Chunk(1, 0, "7"));
    ASSERT_EQ(controler.texts.size(), 1u);
    EXPECT_EQ(controler.texts[0].second, "7"); // a zero is added after the last chunk
}

TEST_F(InterActionManagerReceipt, SenderRemovedBeforeItsLastChunkLosesTheText)
{
    transport.OnDesignData(kGuest, Chunk(2, 0, "12 0 4"));
    transport.DropParticipant(kGuest);
    // Refused because the sender is no longer a participant.
    EXPECT_FALSE(transport.OnDesignData(kGuest, Chunk(2, 1, " x")));
    transport.AddParticipant(kGuest);
    // Adding the guest again does not bring back the first half, so index 1 has no text to
    // continue.
    EXPECT_FALSE(transport.OnDesignData(kGuest, Chunk(2, 1, " x")));
    EXPECT_TRUE(controler.texts.empty());
}

TEST_F(InterActionManagerReceipt, TextBeyondTheCapIsDroppedWhole)
{
    const std::string slice(InterActionManager::kChunkText, 'd');
    // With the largest possible count the text never completes, so only the size cap can end the
    // loop.
    const uint32_t count = 0xFFFFFFFFu;
    uint32_t index = 0;
    while (transport.OnDesignData(kGuest, Chunk(count, index, slice)))
        ++index;
    // The index rises once per accepted chunk, so it ends as the number of whole chunks that fit
    // under the cap.
    EXPECT_EQ(index, InterActionManager::kMaxText / InterActionManager::kChunkText);
    // The run stays refused after the cap was hit; later chunks cannot pick it up again.
    EXPECT_FALSE(transport.OnDesignData(kGuest, Chunk(count, index + 1, slice)));
    EXPECT_TRUE(controler.texts.empty());
}

} // namespace
