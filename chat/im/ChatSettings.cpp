/*
 * Works out the chat host afresh on each call, from the current settings.
 */
#include "chat/im/ChatSettings.h"

#include "web/ServiceSettings.h"

std::string ChatServerHost;
int ChatServerPort = 8000;

std::string EffectiveChatServerHost()
{
    if (!ChatServerHost.empty())
        return ChatServerHost;
    std::string host = ServerHost;
    if (const auto scheme = host.find("://"); scheme != std::string::npos)
        host.erase(0, scheme + 3);
    // The scheme must be gone first, or its colon would match; host:80/x becomes host.
    if (const auto end = host.find_first_of(":/"); end != std::string::npos)
        host.erase(end);
    return host;
}
