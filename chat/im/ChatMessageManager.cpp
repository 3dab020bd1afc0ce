#include "chat/im/ChatMessageManager.h"

#include <ctime>

#include "chat/im/ImLink.h"
#include "chat/im/MessageStore.h"
#include "chat/peer/CoDesignTextReceiver.h"
#include "chat/peer/NetworkSystemControl.h"
#include "chat/peer/P2pSessionControl.h"
#include "chat/peer/PeerMessages.h"
#include "platform/Diagnostics.h"

using namespace PeerMessages;
using Platform::BitStream;

namespace {

constexpr uint8_t kChatFriendAccepted = 2;
constexpr uint8_t kChatFriendRequest = 3;
constexpr uint8_t kChatFriendRefused = 4;
constexpr uint8_t kChatSystemNotice = 5;
constexpr uint8_t kChatDesignData = 14;
constexpr uint8_t kChatPartnerGone = 16;

} // namespace

ChatMessageManager::ChatMessageManager()
{
    IChatReceiver::Register(this);
}

ChatMessageManager::~ChatMessageManager()
{
    IChatReceiver::Unregister(this);
}

bool ChatMessageManager::SendMessage(uint8_t type, uint32_t receiver, const std::string& body)
{
    NetworkSystemControl* network = NetworkSystemControl::Instance();
    if (!network || body.size() > kMaxChatBody)
        return false;
    const std::optional<UserInfo> user = network->FindUser(receiver);
    P2pSessionControl* sessions = P2pSessionControl::Instance();
    // A co-design session's messages keep to the server's ordered channel: a direct
    // session that comes up while a design or a run of changes is on its way would let
    // later chunks overtake earlier ones, and the partner would join or apply them out of
    // order. The session's own messages go the same way, so that none overtakes the data
    // sent before it, nor the data sent after it overtakes it: a guest's first requests
    // (the user list, the design) reaching the host ahead of its acceptance were dropped
    // as a stranger's, and the guest never learned who designs.
    if (user && user->sessionState == 2 && sessions && !ICoDesignTextReceiver::IsSessionMessage(type)) {
        BitStream out;
        WriteChatToPeer(out, ChatToPeer{type, static_cast<uint32_t>(std::time(nullptr)), body});
        Platform::Diag("发送大小" + std::to_string(body.size()));
        if (type == kChatFriendRequest)
            NoteRequest(receiver);
        if (sessions->SendToUser(out, kChatToPeer.priority, kChatToPeer.reliability,
                                 kChatToPeer.channel, &*user))
            return true;
        // The direct way failed: this message takes the server.
        Platform::Diag("ChatMessageManager 直连发送失败，改由服务器转发：" + std::to_string(receiver));
    }
    if (!user && receiver == 0)
        return false;
    // The message in hand goes through the server; only later ones use the new session.
    if (user && user->status != 1 && user->sessionState == 0 && sessions)
        sessions->OpenSession(receiver);
    BitStream out;
    WriteChatToServer(out, ChatToServer{receiver, type, body});
    const SendParameters send = ParametersOf(ID_CHAT_MESSAGE);
    const bool sent = network->Send(out, send.channel, send.reliability, send.priority);
    if (sent && type == kChatFriendRequest)
        NoteRequest(receiver);
    return sent;
}

namespace {

uint32_t OwnUin()
{
    ImLink* link = ImLink::Instance();
    return link ? link->OwnUser().key.uin : 0;
}

} // namespace

void ChatMessageManager::NoteRequest(uint32_t receiver)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_requested.insert(receiver);
    }
    // Kept in the store too: the answer may come after a restart, from the server's
    // offline messages.
    MessageStore::SaveOpenRequest(OwnUin(), receiver);
}

bool ChatMessageManager::RequestPending(uint32_t uin) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_requested.count(uin) != 0;
}

bool ChatMessageManager::OnServerMessage(BitStream& in, uint8_t id)
{
    ChatFromServer message;
    if (!ReadChatFromServer(in, message))
        return false;
    OnMessage(message.type, message.sender, message.time, message.body,
              id == ID_SERVER_MESSAGE ? Origin::Server : Origin::Relayed);
    return true;
}

bool ChatMessageManager::OnPeerMessage(uint32_t sender, BitStream& in)
{
    ChatToPeer message;
    if (!ReadChatToPeer(in, message))
        return false;
    OnMessage(message.type, sender, message.time, message.body, Origin::Direct);
    return true;
}

bool ChatMessageManager::OnMessage(uint8_t type, uint32_t sender, uint32_t time,
                                   const std::string& body, Origin origin)
{
    if (body.size() > kMaxChatBody) {
        Platform::Diag("ChatMessageManager 丢弃过长的消息：" + std::to_string(body.size()));
        return false;
    }
    if (type == kChatDesignData) {
        // Co-design data never reaches the IM core; the transport takes only its
        // participants' chunks.
        ICoDesignTextReceiver* transport = ICoDesignTextReceiver::Registered();
        return transport && transport->OnDesignData(sender, body);
    }
    if (type == kChatPartnerGone) {
        // A partner left or ended the session: the session window drops it.
        if (ICoDesignTextReceiver* transport = ICoDesignTextReceiver::Registered())
            transport->OnSessionLeft(sender);
    }
    // A system notice is the server's or the system contact's: anyone else could show
    // one in the user's name. Friend requests (3) may come from anyone.
    const bool fromSystem = origin == Origin::Server || sender == kSystemContact.uin;
    if (type == kChatSystemNotice && !fromSystem) {
        Platform::Diag("ChatMessageManager 丢弃非系统发来的系统消息：" + std::to_string(sender));
        return false;
    }
    // An answer counts only for a request this side sent (and only once).
    if ((type == kChatFriendAccepted || type == kChatFriendRefused) && !fromSystem) {
        std::lock_guard<std::mutex> lock(m_lock);
        const bool asked = m_requested.erase(sender) != 0;
        const bool kept = MessageStore::TakeOpenRequest(OwnUin(), sender);
        if (!asked && !kept) {
            Platform::Diag("ChatMessageManager 丢弃未请求的好友答复：" + std::to_string(sender));
            return false;
        }
    }
    ImMsg message;
    message.type = type;
    message.flags = 1;
    message.contact = ContactKey{sender, ""};
    message.time = time;
    // The server's own text message names a user who never used chat: the local user's
    // text to it went nowhere.
    if (type == 0 && origin == Origin::Server) {
        message.flags = ImMsg::kUndelivered;
        if (ImLink* link = ImLink::Instance())
            link->OnRecvMessage(message);
        return true;
    }
    if (type == 0 || type == 10)
        message.ParseText(body);
    else
        message.text = body.substr(0, body.find('\0'));
    if (ImLink* link = ImLink::Instance())
        link->OnRecvMessage(message);
    return true;
}
