#include "chat/im/ChatMessageManager.h"

#include <ctime>

#include "chat/im/ImLink.h"
#include "chat/peer/NetworkSystemControl.h"
#include "chat/peer/PeerMessages.h"
#include "platform/Diagnostics.h"

using namespace PeerMessages;
using Platform::BitStream;

bool ChatMessageManager::SendMessage(uint8_t type, uint32_t receiver, const std::string& body)
{
    NetworkSystemControl* network = NetworkSystemControl::Instance();
    if (!network || body.size() > kMaxChatBody)
        return false;
    const std::optional<UserInfo> user = network->FindUser(receiver);
    if (user && user->sessionState == 2) {
        BitStream out;
        WriteChatToPeer(out, ChatToPeer{type, static_cast<uint32_t>(std::time(nullptr)), body});
        Platform::Diag("发送大小" + std::to_string(body.size()));
        return network->SendTo(out, user->publicAddress, kChatToPeer.channel,
                               kChatToPeer.reliability, kChatToPeer.priority);
    }
    if (!user && receiver == 0)
        return false;
    BitStream out;
    WriteChatToServer(out, ChatToServer{receiver, type, body});
    const SendParameters send = ParametersOf(ID_CHAT_MESSAGE);
    return network->Send(out, send.channel, send.reliability, send.priority);
}

bool ChatMessageManager::OnServerMessage(BitStream& in)
{
    ChatFromServer message;
    if (!ReadChatFromServer(in, message))
        return false;
    OnMessage(message.type, message.sender, message.time, message.body);
    return true;
}

bool ChatMessageManager::OnPeerMessage(uint32_t sender, BitStream& in)
{
    ChatToPeer message;
    if (!ReadChatToPeer(in, message))
        return false;
    OnMessage(message.type, sender, message.time, message.body);
    return true;
}

void ChatMessageManager::OnMessage(uint8_t type, uint32_t sender, uint32_t time,
                                   const std::string& body)
{
    if (type == 14)
        return; // co-design data: the co-design transport's
    ImMsg message;
    message.type = type;
    message.flags = 1;
    message.contact = ContactKey{sender, ""};
    message.time = time;
    if (type == 0 || type == 10)
        message.ParseText(body);
    else
        message.text = body.substr(0, body.find('\0'));
    if (ImLink* link = ImLink::Instance())
        link->OnRecvMessage(message);
}
