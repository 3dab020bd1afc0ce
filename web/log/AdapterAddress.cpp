/*
 * Walks the system's interface list for the first usable hardware address and turns it into text.
 * Filling the text ends the loop, and the list is freed after it whether or not an address was
 * found.
 */
#include "web/log/AdapterAddress.h"

#include <algorithm>
#include <cstdio>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>

std::string FormatAdapterAddress(const std::array<unsigned char, 6>& a)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X ", a[0], a[1], a[2], a[3], a[4],
                  a[5]);
    return text;
}

std::string QueryAdapterAddress()
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return std::string();
    std::string text;
    // Link-layer entries (AF_PACKET) carry the hardware addresses, in the kernel's
    // order of the interfaces.
    for (const ifaddrs* entry = list; entry && text.empty(); entry = entry->ifa_next) {
        // An interface can be listed without an address, so the null test must come before the
        // family is read.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET ||
            (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        // sll_addr has room for eight bytes; only six-byte addresses fit the format.
        if (link->sll_halen != 6)
            continue;
        std::array<unsigned char, 6> address;
        std::copy(link->sll_addr, link->sll_addr + 6, address.begin());
        if (std::all_of(address.begin(), address.end(), [](unsigned char b) { return b == 0; }))
            continue;
        text = FormatAdapterAddress(address);
    }
    ::freeifaddrs(list);
    return text;
}
