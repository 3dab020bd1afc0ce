#pragma once
// The window messages of the chat windows (values WM_USER + n) beside the co-design ones
// of SessionWindowMessages.h. Texts and records passed in lParam with SendMessage stay
// owned by the sender.
#include "chat/im/SessionWindowMessages.h"
#include "platform/WinTypes.h"

// WM_CHAT_VOICE_LEVELS (to the session window) is the voice's, in SessionWindowMessages.h.
// To the contact-list window: wParam 0 opens a chat window for the contact record in
// lParam (const ImContact*), wParam 6 a system-message window for the message in lParam
// (const ImMsg*). Sent.
constexpr UINT WM_CHAT_OPEN_WINDOW = WM_USER + 1009;
// To the contact-list window: the connection to the chat server failed.
constexpr UINT WM_CHAT_CONNECT_FAILED = WM_USER + 1022;
// To a chat window: lParam the message to show (const ImMsg*). Sent.
constexpr UINT WM_CHAT_SHOW_MESSAGE = WM_USER + 1030;

// Chat window kinds of ImWindow.
constexpr int kChatWindowKind = 0;
constexpr int kSystemMessageWindowKind = 6;
constexpr int kSessionWindowKind = 13;
