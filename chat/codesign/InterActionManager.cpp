/*
 * Runs the co-design side of the chat: requests, acceptances and departures decide who is a
 * participant, and only participants' design texts are joined and handed on. A request is noted
 * when sent; its acceptance uses up that note and adds the sender to the list. SendDesignData cuts
 * a text into numbered chunks, and OnDesignData joins them in the sender's entry until the last
 * one arrives. m_lock guards participants and requests and is released before chat messages go out
 * or the receiver is called; m_sendLock keeps one text's chunks together.
 */
#include "chat/codesign/InterActionManager.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include <atomic>

#include "chat/im/ChatMessageManager.h"
#include "chat/peer/NetworkSystemControl.h"
#include "platform/Diagnostics.h"

namespace {

// Shared by all managers and not owned. Methods load it once into a local before testing it, since
// SetReceiver may clear it from another thread between the test and the call.
std::atomic<ICoDesignReceiver*> g_coDesignReceiver{nullptr};

// Lowest byte first, whatever the machine's byte order: 300 travels as 2C 01 00 00.
void PutChunkU32(std::string& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The caller must make sure that four bytes exist from that position. Going through unsigned char
// keeps bytes of 0x80 and up from being sign-extended into the higher bits.
uint32_t GetChunkU32(const std::string& in, std::size_t at)
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
    return value;
}

bool SendCoDesignChat(uint8_t type, uint32_t uin, const std::string& body)
{
    ChatMessageManager* chats = ChatMessageManager::Instance();
    return chats && chats->SendMessage(type, uin, body);
}

// A word or an empty text as it travels: with its terminating zero.
std::string ZeroEndedBody(const std::string& text)
{
    std::string body = text;
    body.push_back('\0');
    return body;
}

} // namespace

InterActionManager::InterActionManager()
{
    ICoDesignTextReceiver::Register(this);
}

InterActionManager::~InterActionManager()
{
    ICoDesignTextReceiver::Unregister(this);
}

void InterActionManager::SetReceiver(ICoDesignReceiver* receiver)
{
    g_coDesignReceiver = receiver;
}

// Call with m_lock held and give up the pointer before releasing it: adding or removing a
// participant can move the entries.
InterActionManager::Participant* InterActionManager::Find(uint32_t uin)
{
    for (Participant& p : m_participants)
        if (p.uin == uin)
            return &p;
    return nullptr;
}

// False for a uin already listed, whose entry stays as it is, half-joined text included.
bool InterActionManager::AddParticipant(uint32_t uin)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (Find(uin))
        return false;
    m_participants.push_back(Participant{uin, {}, 0, 0});
    return true;
}

bool InterActionManager::RemoveParticipant(uint32_t uin)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        auto it = std::find_if(m_participants.begin(), m_participants.end(),
                               [uin](const Participant& p) { return p.uin == uin; });
        if (it == m_participants.end())
            return false;
        m_participants.erase(it);
    }
    SendCoDesignChat(kCoDesignLeft, uin, ZeroEndedBody(""));
    return true;
}

// Unlike RemoveParticipant, sends nothing to the other side; an unknown uin changes nothing.
void InterActionManager::DropParticipant(uint32_t uin)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_participants.erase(std::remove_if(m_participants.begin(), m_participants.end(),
                                        [uin](const Participant& p) { return p.uin == uin; }),
                         m_participants.end());
}

bool InterActionManager::IsParticipant(uint32_t uin) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return std::any_of(m_participants.begin(), m_participants.end(),
                       [uin](const Participant& p) { return p.uin == uin; });
}

std::vector<uint32_t> InterActionManager::Participants() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<uint32_t> uins;
    for (const Participant& p : m_participants)
        uins.push_back(p.uin);
    return uins;
}

// The longest listed participant, as new ones are appended at the end; 0 when there is none.
uint32_t InterActionManager::FirstParticipant() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_participants.empty() ? 0 : m_participants.front().uin;
}

// With toAll, uin names the participant to leave out; otherwise it is the sole receiver, listed or
// not. The receivers are collected before the first chunk, so somebody who joins midway gets none
// of this text rather than its tail.
bool InterActionManager::SendDesignData(uint32_t uin, const char* bytes, std::size_t length,
                                        bool toAll)
{
    if (!bytes)
        return false;
    Platform::Diag("send what" + std::string(bytes, strnlen(bytes, length)));
    std::vector<uint32_t> receivers;
    if (toAll) {
        for (uint32_t participant : Participants())
            if (participant != uin)
                receivers.push_back(participant);
    } else {
        receivers.push_back(uin);
    }
    // One more than the number of full chunks, so even an empty text sends one. If kChunkText were
    // 100, 250 bytes would go as 100, 100 and 50, and 200 bytes as 100, 100 and a bare header,
    // which OnDesignData accepts.
    const uint32_t count = static_cast<uint32_t>(length / kChunkText + 1);
    // One text's chunks leave together: the receiver joins a sender's chunks in arrival
    // order, so another thread's text between them would break both.
    std::lock_guard<std::mutex> sending(m_sendLock);
    // They leave the socket together too: one datagram for what fits, instead of one
    // per chunk and receiver.
    NetworkSystemControl* network = NetworkSystemControl::Instance();
    // Declared after the lock guard and therefore destroyed before it, so the hold ends while
    // other texts are still kept out.
    std::optional<Platform::CPeer::HeldFlushes> together;
    if (network)
        together.emplace(network->Peer());
    for (uint32_t index = 0; index < count; ++index) {
        const std::size_t from = index * kChunkText;
        const std::size_t size = std::min(kChunkText, length - from);
        std::string chunk;
        chunk.reserve(kChunkHeader + size);
        PutChunkU32(chunk, count);
        PutChunkU32(chunk, index);
        chunk.append(bytes + from, size);
        Platform::Diag("输出length" + std::to_string(chunk.size() * 8));
        // Chunks go out in index order; the chat channel keeps that order.
        for (uint32_t receiver : receivers)
            SendCoDesignChat(kCoDesignChunk, receiver, chunk);
        // Reports the chunks still to go: 2, 1, 0 for a text of three.
        if (ICoDesignReceiver* progress = g_coDesignReceiver)
            progress->OnTextSendProgress(static_cast<int>(count - 1 - index));
    }
    return true;
}

bool InterActionManager::SendToPartner(const char* bytes, std::size_t length)
{
    ICoDesignReceiver* receiver = g_coDesignReceiver;
    return SendDesignData(receiver ? receiver->PartnerUin() : 0, bytes, length, false);
}

// The request is noted before it is sent, so that even an immediate answer finds it in
// OnRequestAccepted. Repeating the same uin and word adds no second note.
bool InterActionManager::SendRequest(uint32_t uin, const std::string& word)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const std::pair<uint32_t, std::string> request{uin, word};
        if (std::find(m_requests.begin(), m_requests.end(), request) == m_requests.end())
            m_requests.push_back(request);
    }
    return SendCoDesignChat(kCoDesignRequest, uin, ZeroEndedBody(word));
}

void InterActionManager::AcceptRequest(uint32_t uin, const std::string& word)
{
    // Listed before the answer leaves: the partner may send design data at once, and OnDesignData
    // drops chunks from a uin that is not listed.
    AddParticipant(uin);
    SendCoDesignChat(kCoDesignAccepted, uin, ZeroEndedBody(word));
}

void InterActionManager::RefuseRequest(uint32_t uin, const std::string& word)
{
    SendCoDesignChat(kCoDesignRefused, uin, ZeroEndedBody(word));
}

// Both uin and word must match a noted request, so nobody becomes a participant here unasked. The
// note is erased at the first match, and a repeated acceptance is then dropped.
bool InterActionManager::OnRequestAccepted(uint32_t uin, const std::string& word)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        auto it = std::find(m_requests.begin(), m_requests.end(), std::make_pair(uin, word));
        if (it == m_requests.end()) {
            Platform::Diag("InterActionManager 丢弃未请求的交互同意：" + std::to_string(uin));
            return false;
        }
        m_requests.erase(it);
    }
    ICoDesignReceiver* receiver = g_coDesignReceiver;
    if (receiver && !receiver->TakesAcceptance(word)) {
        Platform::Diag("InterActionManager 已在交互设计中，不接受交互同意：" + std::to_string(uin));
        // The other side listed us when it accepted, so it has to be told that we are not taking
        // part.
        SendCoDesignChat(kCoDesignLeft, uin, ZeroEndedBody(""));
        return false;
    }
    AddParticipant(uin);
    return true;
}

// Forgets every request to this uin, whatever its word, so an acceptance already on its way is
// dropped when it arrives.
bool InterActionManager::CancelRequest(uint32_t uin)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_requests.erase(std::remove_if(m_requests.begin(), m_requests.end(),
                                        [uin](const auto& r) { return r.first == uin; }),
                         m_requests.end());
    }
    SendCoDesignChat(kCoDesignCancelled, uin, ZeroEndedBody(""));
    return false;
}

bool InterActionManager::EndSession()
{
    std::vector<uint32_t> uins;
    {
        // Copying and clearing under one lock means that nobody added in between is removed
        // without being told.
        std::lock_guard<std::mutex> lock(m_lock);
        for (const Participant& p : m_participants)
            uins.push_back(p.uin);
        m_participants.clear();
    }
    for (uint32_t uin : uins)
        SendCoDesignChat(kCoDesignLeft, uin, ZeroEndedBody(""));
    return true;
}

// True means that the chunk was taken, not that the text is complete.
bool InterActionManager::OnDesignData(uint32_t sender, const std::string& chunk)
{
    // Has to come before the header is read, because GetChunkU32 does not check the length itself.
    // A bare header passes: it is the last chunk of a text that fills its chunks exactly.
    if (chunk.size() < kChunkHeader || chunk.size() > kChunkHeader + kChunkText) {
        Platform::Diag("InterActionManager 丢弃长度不对的数据包：" + std::to_string(chunk.size()));
        return false;
    }
    const uint32_t count = GetChunkU32(chunk, 0);
    const uint32_t index = GetChunkU32(chunk, 4);
    if (count == 0 || index >= count) {
        Platform::Diag("InterActionManager 丢弃序号不对的数据包：" + std::to_string(index) + "/" +
                       std::to_string(count));
        return false;
    }
    std::string text;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        Participant* from = Find(sender);
        if (!from) {
            Platform::Diag("InterActionManager 丢弃非参与者的数据包：" + std::to_string(sender));
            return false;
        }
        // Index 0 starts a text afresh (whatever a broken earlier one left behind); any
        // other chunk must be the next one of the text being joined, or the text goes:
        // a gap or a reordering would otherwise join a wrong text.
        if (index == 0) {
            from->text.clear();
            from->count = count;
        } else if (index != from->nextIndex || count != from->count) {
            Platform::Diag("InterActionManager 丢弃不连续的数据包：" + std::to_string(index) +
                           "/" + std::to_string(count));
            from->text.clear();
            // From here the remaining chunks of the broken text fail the same test, as their index
            // is above 0, until an index 0 starts a new text.
            from->nextIndex = 0;
            from->count = 0;
            return false;
        }
        // Tested before appending, so a sender can never make its entry hold more than kMaxText
        // bytes.
        if (from->text.size() + (chunk.size() - kChunkHeader) > kMaxText) {
            Platform::Diag("InterActionManager 丢弃过长的文本：" + std::to_string(sender));
            from->text.clear();
            from->nextIndex = 0;
            from->count = 0;
            return false;
        }
        from->text.append(chunk, kChunkHeader, std::string::npos);
        // Also replaces whatever an unfinished text left here when index 0 has just started a new
        // one.
        from->nextIndex = index + 1;
        Platform::Diag("packets " + std::to_string(count) + "  content  :" +
                       chunk.substr(kChunkHeader));
        if (index + 1 == count) {
            // Moves the finished text out of the entry, so the receiver can be called after the
            // lock is released and may call back into this manager.
            text.swap(from->text);
            from->nextIndex = 0;
            from->count = 0;
        }
    }
    ICoDesignReceiver* receiver = g_coDesignReceiver;
    if (!receiver)
        return true;
    // Percentage of chunks received, rounded down: 33, 66 and 100 for a text of three.
    receiver->OnTextProgress(static_cast<int>((index + 1) * 100.0 / count));
    if (index + 1 == count) {
        // The text ends at its terminating zero (one is always there: the sender's, or
        // the one a receiver adds).
        text.push_back('\0');
        receiver->OnText(sender, text.substr(0, text.find('\0')));
    }
    return true;
}

void InterActionManager::OnPartnerLost(uint32_t uin, const std::string& why)
{
    if (!IsParticipant(uin))
        return;
    Platform::Diag("用户：" + std::to_string(uin) + "由于" + why + "离开交互设计");
    OnSessionLeft(uin);
}

// Only informs the receiver, and only about a listed participant; the list itself is not changed
// here.
void InterActionManager::OnSessionLeft(uint32_t sender)
{
    ICoDesignReceiver* receiver = g_coDesignReceiver;
    if (receiver && IsParticipant(sender))
        receiver->OnPartnerGone(sender);
}
