#pragma once
// Where the program finds the chat server. Written by the shell at start-up, before any
// chat login; read afterwards without locks.
#include <string>

// Host of the chat server; empty: the host of the web service (ServerHost without its
// port).
extern std::string ChatServerHost;
// The chat server's port; 8000 at load.
extern int ChatServerPort;

// ChatServerHost, or the web service's host name.
std::string EffectiveChatServerHost();
