#pragma once
// The window messages by which the co-design transport and controller, and voice, tell
// the session window what happened (values WM_USER + n). Texts passed in lParam with
// SendMessage stay owned by the sender; posted messages carry numbers only.
#include "platform/WinTypes.h"

constexpr UINT WM_CHAT_PEER_GONE = WM_USER + 1;         // wParam: uin that left or ended
constexpr UINT WM_CHAT_USER_JOINED = WM_USER + 2;       // wParam: uin, lParam: name (sent)
constexpr UINT WM_CHAT_USER_LEFT = WM_USER + 3;         // wParam: uin
constexpr UINT WM_CHAT_DESIGNER_CHANGED = WM_USER + 4;  // wParam: the new designer's uin
constexpr UINT WM_CHAT_USER_LIST_REQUEST = WM_USER + 5; // wParam: the asking guest
constexpr UINT WM_CHAT_RIGHT_REQUEST = WM_USER + 6;     // wParam: the asking guest
constexpr UINT WM_CHAT_RIGHT_REFUSED = WM_USER + 7;     // wParam: the refusing host
constexpr UINT WM_CHAT_STATUS_TEXT = WM_USER + 12;      // wParam: text id, lParam: number
constexpr UINT WM_CHAT_SESSION_STATE = WM_USER + 13;    // the flags changed (sent)
constexpr UINT WM_CHAT_SHOW_DESIGNER = WM_USER + 14;    // lParam: designer's name (sent)
constexpr UINT WM_CHAT_VOICE_LEVELS = WM_USER + 15;     // wParam: microphone, lParam: speaker

// WM_CHAT_STATUS_TEXT's text id of the transfer progress ("%d" percent in lParam).
constexpr WPARAM kProgressTextId = 109;
// WM_CHAT_STATUS_TEXT's text id of a text being sent ("%d" chunks still to go in lParam).
constexpr WPARAM kSendProgressTextId = 130;
