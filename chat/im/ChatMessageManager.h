#pragma once
// Typed chat messages between users: sent through the chat server (or over a direct
// connection once one is up), received from the server and from peers and handed to
// the IM core as message records.
//
// One instance without state of its own. Sends from the window thread; receipt on the
// receive thread (false for a malformed message, which is dropped).
#include <cstdint>
#include <string>

#include "platform/Singleton.h"
#include "platform/peer/BitStream.h"

class ChatMessageManager : public Platform::Singleton<ChatMessageManager> {
public:
    // `body` as it travels (texts with their terminating zero). Direct when the
    // receiver's session is connected, otherwise through the server.
    bool SendMessage(uint8_t type, uint32_t receiver, const std::string& body);
    bool OnServerMessage(Platform::BitStream& in);
    bool OnPeerMessage(uint32_t sender, Platform::BitStream& in);
    void OnMessage(uint8_t type, uint32_t sender, uint32_t time, const std::string& body);
};
