#include "app/links/ChatServices.h"

#include <cstdlib>
#include <memory>

#include "chat/codesign/InterActionManager.h"
#include "chat/im/ChatMessageManager.h"
#include "chat/im/ChatSettings.h"
#include "chat/im/ImClient.h"
#include "chat/im/SystemMessageManager.h"
#include "chat/im/UserInfoManager.h"
#include "chat/peer/NetworkSystemControl.h"
#include "chat/peer/P2pSessionControl.h"
#include "chat/voice/VoiceManager.h"
#include "platform/Diagnostics.h"
#include "platform/CLocale.h"
#include "platform/Text.h"

namespace {

// Made in this order, ended in the reverse one: the login before the managers it calls.
struct ChatObjects {
    NetworkSystemControl network;
    P2pSessionControl sessions; // registers with the network; ends before it
    VoiceManager voice;         // its plug-in rides on the network's peer; ends before it
    UserInfoManager users;
    ChatMessageManager messages;
    InterActionManager coDesign; // the co-design transport, over the chat messages
    SystemMessageManager system;
    WebChatLoginSource source;
    ImClient client{source};
};

std::unique_ptr<ChatObjects>& Chat()
{
    static std::unique_ptr<ChatObjects> chat;
    return chat;
}

void ReadChatServer()
{
    const char* setting = std::getenv("HABIRO_CHAT");
    if (!setting || !*setting)
        return;
    const std::string text = setting;
    const std::size_t colon = text.rfind(':');
    long port = 0;
    if (colon == std::string::npos || !Platform::ParseInt(text.substr(colon + 1), port) ||
        port < 1 || port > 65535) {
        Platform::Diag("StartChat() HABIRO_CHAT 不是 主机:端口：" + Platform::FromUtf8(text));
        return;
    }
    ChatServerHost = Platform::FromUtf8(text.substr(0, colon));
    ChatServerPort = static_cast<int>(port);
}

} // namespace

void StartChat()
{
    if (Chat())
        return;
    ReadChatServer();
    Chat() = std::make_unique<ChatObjects>();
}

void LoginChat()
{
    if (Chat())
        Chat()->client.LoginChatServer(0);
}

void StopChat()
{
    if (Chat()) {
        Chat()->client.LogoutChat();
        Chat().reset();
    }
}
