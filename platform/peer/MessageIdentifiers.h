#pragma once
// The peer library's own message ids (the first byte of a packet it delivers) and its
// send parameters. The program's own messages start at ID_USER_PACKET_ENUM.
#include <cstdint>

namespace Platform {

enum DefaultMessageIDTypes : uint8_t {
    ID_CONNECTION_REQUEST_ACCEPTED = 14,  // a connection we asked for is up
    ID_CONNECTION_ATTEMPT_FAILED = 15,    // no answer to our connection request
    ID_NEW_INCOMING_CONNECTION = 17,      // another peer connected to us
    ID_NO_FREE_INCOMING_CONNECTIONS = 18, // the other side takes no more connections
    ID_DISCONNECTION_NOTIFICATION = 19,   // the other side closed the connection
    ID_CONNECTION_LOST = 20,              // the connection timed out
    ID_TIMESTAMP = 25,                    // prefix: id and a u32 time before the real id
    ID_NAT_PUNCHTHROUGH_REQUEST = 62,     // to a facilitator's owner: the asker's request (+ addr)
    ID_NAT_TARGET_NOT_CONNECTED = 63,     // the facilitator does not know the target (+ addr)
    ID_NAT_TARGET_CONNECTION_LOST = 64,   // the facilitator lost the target (+ addr)
    // The voice plug-in's own messages (PeerVoice.h); a peer without it delivers them.
    ID_VOICE_OPEN_REQUEST = 66, // asks for a voice channel
    ID_VOICE_OPEN_REPLY = 67,   // the channel is open on the asked side
    ID_VOICE_CLOSE = 68,        // the channel ended (or was refused)
    ID_VOICE_DATA = 69,         // + u16 sequence, u8 frames, each u8 length + codec bytes
    ID_USER_PACKET_ENUM = 83,
};

enum PacketPriority : int {
    SYSTEM_PRIORITY = 0,
    HIGH_PRIORITY = 1,
    MEDIUM_PRIORITY = 2,
    LOW_PRIORITY = 3,
};

enum PacketReliability : int {
    UNRELIABLE = 0,
    UNRELIABLE_SEQUENCED = 1,
    RELIABLE = 2,
    RELIABLE_ORDERED = 3,
    RELIABLE_SEQUENCED = 4,
};

} // namespace Platform
