#pragma once
// The co-design transport: the participants of the current co-design session, the
// session's handshake messages (chat types 7, 8, 11, 16) and the long scene-sync texts,
// cut into chunks of at most 450 bytes (chat type 14) and joined again per sender before
// they reach NetworkControler::OnText.
//
// Chunk, little-endian: u32 chunk count n, u32 index 0..n-1, then the slice of the text
// (450 bytes, the last chunk length mod 450). n = length / 450 + 1, so a length that is a
// multiple of 450 ends with an empty chunk. Texts are sent with their terminating zero.
//
// One instance, made at start-up after ChatMessageManager and destroyed before it.
// Sending runs on the window thread or the render thread (the designer's changes);
// receipt on the network receive thread. The participant list has its own lock, which
// is never held while a message is sent or a text is handed on; the send lock is held
// across the chunks of one text, whichever thread sends it.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "chat/peer/CoDesignTextReceiver.h"
#include "platform/Singleton.h"

// What the transport hands on: the session's controller (NetworkControler) registers
// itself. Receive thread, except PartnerUin (any thread).
class ICoDesignReceiver {
public:
    virtual ~ICoDesignReceiver() = default;
    // A whole text from a participant.
    virtual void OnText(uint32_t sender, const std::string& text) = 0;
    // A chunk of a text arrived: percent of that text received so far.
    virtual void OnTextProgress(int percent) = 0;
    // A chunk of a text went out (on the sending thread): chunks of it still to go.
    virtual void OnTextSendProgress(int /*chunksLeft*/) {}
    // A participant left or ended the session (chat type 16).
    virtual void OnPartnerGone(uint32_t uin) = 0;
    // Who SendToPartner sends to (the host, seen from a guest).
    virtual uint32_t PartnerUin() const = 0;
    // Whether an acceptance of this side's request `word` may start or join a session
    // now: one star at a time, and a guest hosts none.
    virtual bool TakesAcceptance(const std::string& /*word*/) const { return true; }
};

// The chat types of a session's messages (kCoDesignRequest ... kCoDesignLeft) and
// IsSessionMessage come with the receiver interface it registers as while it lives.
class InterActionManager : public Platform::Singleton<InterActionManager>,
                           public ICoDesignTextReceiver {
public:
    static constexpr std::size_t kChunkText = 450;
    static constexpr std::size_t kChunkHeader = 8;
    // A sender's text being joined may grow to this size; a longer one is dropped whole
    // (a design of a few thousand objects is a few hundred kilobytes).
    static constexpr std::size_t kMaxText = 32u << 20;

    InterActionManager();
    ~InterActionManager() override;

    // The receiver of joined texts (not owned; null: none). Registered before the chat
    // connection starts and cleared after it ends.
    static void SetReceiver(ICoDesignReceiver* receiver);

    // False when the uin is already a participant.
    bool AddParticipant(uint32_t uin);
    // Removes it and sends it chat type 16; false when absent.
    bool RemoveParticipant(uint32_t uin);
    // Removes it without a message.
    void DropParticipant(uint32_t uin);
    bool IsParticipant(uint32_t uin) const;
    // Insertion order; the first is the partner the chat window shows.
    std::vector<uint32_t> Participants() const;
    uint32_t FirstParticipant() const;

    // Every chunk of `bytes` to `uin` (toAll false) or to every participant but `uin`
    // (toAll true; uin 0 reaches all). False for no bytes; the single sends' results are
    // not examined.
    bool SendDesignData(uint32_t uin, const char* bytes, std::size_t length, bool toAll);
    // SendDesignData to NetworkControler's partner (the host, seen from a guest).
    bool SendToPartner(const char* bytes, std::size_t length);

    // Handshake: accept adds the asker as participant and answers type 7 with `word`
    // ("invitedesign" or "appdesign"); refuse answers type 8; the asker, on type 7, adds
    // the answering side (OnRequestAccepted). Cancel withdraws a pending request (11).
    // An invitation or application (chat type 6 with `word`) to `uin`; an acceptance is
    // taken only for a request this side sent and that is not answered or withdrawn.
    bool SendRequest(uint32_t uin, const std::string& word);
    void AcceptRequest(uint32_t uin, const std::string& word);
    void RefuseRequest(uint32_t uin, const std::string& word);
    // False (and no participant added) when no request with `word` to `uin` is pending,
    // or when the receiver does not take the acceptance now; the accepter, which began its
    // side of the session already, is then told the session is over (chat type 16).
    bool OnRequestAccepted(uint32_t uin, const std::string& word);
    bool CancelRequest(uint32_t uin);
    // Chat type 16 to every participant, then the list is emptied.
    bool EndSession() override;

    // Receive thread: one chunk from `sender`. Chunks of non-participants, chunks shorter
    // than the header or longer than header + 450, a count of 0, an index not below the
    // count, and chunks that do not continue the sender's text (index 0 starts a new
    // one) are dropped with a diagnostic line; a text that would pass kMaxText is
    // dropped whole. False when the chunk was dropped.
    bool OnDesignData(uint32_t sender, const std::string& chunk) override;
    // Receive thread: chat type 16 from `sender`; handed on only for a participant.
    void OnSessionLeft(uint32_t sender) override;
    // A participant's program is gone without a leave message (`why`: its connection
    // timed out, it went offline, it logged in anew): a diagnostic line with the reason,
    // then as OnSessionLeft. Nothing for anyone else.
    void OnPartnerLost(uint32_t uin, const std::string& why) override;

private:
    struct Participant {
        uint32_t uin = 0;
        std::string text;       // the text being joined
        uint32_t nextIndex = 0; // the index its next chunk must carry
        uint32_t count = 0;     // the chunk count of the text being joined
    };
    Participant* Find(uint32_t uin);

    mutable std::mutex m_lock;
    std::mutex m_sendLock; // one text's chunks at a time
    std::vector<Participant> m_participants;
    std::vector<std::pair<uint32_t, std::string>> m_requests; // sent, not answered
};
