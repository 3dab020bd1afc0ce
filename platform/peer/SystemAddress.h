#pragma once
// The address of one end of a peer-network connection: an IPv4 address in network byte
// order and a port. A plain value; any thread.
#include <cstdint>
#include <string>

namespace Platform {

struct SystemAddress {
    uint32_t binaryAddress = 0xFFFFFFFFu; // network byte order: first octet in the lowest byte
    uint16_t port = 0xFFFF;

    bool operator==(const SystemAddress& other) const
    {
        return binaryAddress == other.binaryAddress && port == other.port;
    }
    bool operator!=(const SystemAddress& other) const { return !(*this == other); }
    bool operator<(const SystemAddress& other) const
    {
        return binaryAddress != other.binaryAddress ? binaryAddress < other.binaryAddress
                                                    : port < other.port;
    }

    // Dotted address text ("127.0.0.1"), or with ":port" when `withPort`.
    std::string ToString(bool withPort = true) const;
    // From a dotted address text and a port; false (and unchanged) for a text that is no
    // dotted IPv4 address.
    bool SetBinaryAddress(const char* dotted);
};

// No address.
inline constexpr SystemAddress UNASSIGNED_SYSTEM_ADDRESS{};

} // namespace Platform
