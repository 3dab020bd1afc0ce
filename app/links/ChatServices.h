#pragma once
// The program's chat: the peer-network endpoint, the chat managers and the contact-list
// window (the chat login), made once when the main frame starts and ended when it closes.
//
// Window thread only. StartChat reads HABIRO_CHAT ("host:port", set by scripts/run for
// its own chat server); without it the chat server is the web service's host at port
// 8000.
#include <functional>

class CImDlg;
class QRect;
class QWidget;

// The contact-list window is made here, owned by `frame`; `hooks` are what it asks of
// the frame.
struct ChatWindowHooks {
    std::function<bool()> webLoggedIn; // whether a web user is logged in
    std::function<void()> toggle;      // the window's close button: show or hide it
    // Where the contact-list window goes (its bottom-right corner, screen coordinates):
    // beside the design, clear of the in-view buttons. The frame's rectangle when unset.
    std::function<QRect()> freeArea;
};
void StartChat(QWidget* frame = nullptr, const ChatWindowHooks& hooks = {});
// The contact-list window (null before StartChat and after StopChat).
CImDlg* ContactListWindow();
// After a web login: logs in to the chat server as the web login's user.
void LoginChat();
// After a web logout: logs out of the chat server until the next web login.
void LogoutChat();
// Puts the chat's open windows (the contact list, chat, system-message and search
// windows) over the frame again, after the frame raised itself.
void RaiseChatWindows();
// The chat windows that cover `screenRect` (screen coordinates) step back behind the other
// windows: an in-view box there is seen and can be answered.
void LowerChatWindowsOver(const QRect& screenRect);
// Ends the user search window, logs out of chat and stops its threads.
void StopChat();
