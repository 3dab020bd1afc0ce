/*
 * Holds the service settings with their load-time values and works out which host stands in for an
 * empty one.
 */
#include "web/ServiceSettings.h"

#include <algorithm>

std::string ServerHost;
std::string DownloadHost;
int XmlRpcPort = 80;
std::string UserType;
std::string CountingHost;
std::string AdminHost;

std::string EffectiveCountingHost()
{
    return CountingHost.empty() ? ServerHost : CountingHost;
}

std::string EffectiveAdminHost()
{
    if (!AdminHost.empty())
        return AdminHost;
    // Only the host's name: the administration endpoint has a port of its own.
    std::string host = ServerHost;
    // Taken off first, since the scheme's own ':' would otherwise end the name.
    if (const std::size_t scheme = host.find("://"); scheme != std::string::npos)
        host.erase(0, scheme + 3);
    // npos is the largest size, so min picks whichever sign is present: "shop:81/a" ends at 4 and
    // gives "shop".
    const std::size_t end = std::min(host.find(':'), host.find('/'));
    if (end != std::string::npos)
        host.erase(end);
    return host;
}
