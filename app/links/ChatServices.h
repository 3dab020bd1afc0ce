#pragma once
// The program's chat: the peer-network endpoint, the chat managers and the chat login,
// made once when the main frame starts and ended when it closes.
//
// Window thread only. StartChat reads HABIRO_CHAT ("host:port", set by scripts/run for
// its own chat server); without it the chat server is the web service's host at port
// 8000.
void StartChat();
// After a web login: logs in to the chat server as the web login's user.
void LoginChat();
// Ends the user search window, logs out of chat and stops its threads.
void StopChat();
