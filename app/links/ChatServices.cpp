#include "app/links/ChatServices.h"

#include <cstdlib>
#include <memory>

#include "chat/codesign/InterActionManager.h"
#include "chat/im/ChatMessageManager.h"
#include "chat/im/ChatSettings.h"
#include "chat/im/ImClient.h"
#include "chat/im/MessageStore.h"
#include "chat/windows/ImDlg.h"
#include "chat/im/SystemMessageManager.h"
#include "chat/im/UserInfoManager.h"
#include "chat/peer/NetworkSystemControl.h"
#include "chat/peer/P2pSessionControl.h"
#include "chat/voice/VoiceManager.h"
#include "chat/windows/SearchResultDlg.h"
#include "platform/Diagnostics.h"
#include "platform/MessageQueue.h"
#include "platform/QtEventBridge.h"
#include "platform/CLocale.h"
#include "platform/Text.h"

#include <QApplication>
#include <QPointer>

namespace {

// Made in this order, ended in the reverse one: the login before the managers it calls.
struct ChatObjects {
    NetworkSystemControl network;
    P2pSessionControl sessions; // registers with the network; ends before it
    VoiceManager voice;         // its plug-in rides on the network's peer; ends before it
    UserInfoManager users;
    ChatMessageManager messages;
    InterActionManager coDesign; // the co-design transport, over the chat messages
    SystemMessageManager system;
    WebChatLoginSource source;
    // The contact-list window is the program's IM core object; owned by the frame (its Qt
    // parent) as a window, ended here before the managers it calls.
    QPointer<CImDlg> contacts;
    ~ChatObjects() { delete contacts.data(); }
};

std::unique_ptr<ChatObjects>& Chat()
{
    static std::unique_ptr<ChatObjects> chat;
    return chat;
}

void ReadChatServer()
{
    const char* setting = std::getenv("HABIRO_CHAT");
    if (!setting || !*setting)
        return;
    const std::string text = setting;
    const std::size_t colon = text.rfind(':');
    long port = 0;
    if (colon == std::string::npos || !Platform::ParseInt(text.substr(colon + 1), port) ||
        port < 1 || port > 65535) {
        Platform::Diag("StartChat() HABIRO_CHAT 不是 主机:端口：" + Platform::FromUtf8(text));
        return;
    }
    ChatServerHost = Platform::FromUtf8(text.substr(0, colon));
    ChatServerPort = static_cast<int>(port);
}

} // namespace

void StartChat(QWidget* frame, const ChatWindowHooks& hooks)
{
    if (Chat())
        return;
    ReadChatServer();
    Chat() = std::make_unique<ChatObjects>();
    auto* contacts = new CImDlg(Chat()->source, frame);
    contacts->SetWebLoginCheck(hooks.webLoggedIn);
    contacts->SetCloseHandler(hooks.toggle);
    if (hooks.freeArea)
        contacts->SetFrameRectSource(hooks.freeArea);
    else if (frame)
        contacts->SetFrameRectSource([frame] {
            return QRect(frame->mapToGlobal(QPoint(0, 0)), frame->size());
        });
    Chat()->contacts = contacts;
}

CImDlg* ContactListWindow()
{
    return Chat() ? Chat()->contacts.data() : nullptr;
}

void LoginChat()
{
    if (CImDlg* contacts = ContactListWindow())
        contacts->LoginChatServer(0);
}

void LogoutChat()
{
    CImDlg* contacts = ContactListWindow();
    if (!contacts)
        return;
    // The logout closes the chat windows, which live on the window thread; 用户 →
    // 登录/退出 runs on the render thread, which waits here serving its own queue.
    QPointer<CImDlg> guarded(contacts);
    Platform::CallOnThread(Platform::GuiThreadId(), [guarded]() -> LRESULT {
        if (guarded)
            guarded->OnWebLogout();
        return 0;
    });
}

void RaiseChatWindows()
{
    // The contact list first, so that a chat window opened from it stays above it.
    if (CImDlg* contacts = ContactListWindow(); contacts && contacts->isVisible())
        contacts->raise();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || window->isMinimized())
            continue;
        if (dynamic_cast<ImWindow*>(window) || dynamic_cast<CSearchResultDlg*>(window))
            window->raise();
    }
}

void LowerChatWindowsOver(const QRect& screenRect)
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || window->isMinimized() || !window->frameGeometry().intersects(screenRect))
            continue;
        if (dynamic_cast<ImWindow*>(window) || dynamic_cast<CSearchResultDlg*>(window) ||
            window == ContactListWindow())
            window->lower();
    }
}

void StopChat()
{
    // The search window is the frame's for its whole life, made on first use; it goes
    // before the chat objects it sends through.
    CSearchResultDlg::DestroyInstance();
    if (Chat()) {
        if (CImDlg* contacts = ContactListWindow())
            contacts->LogoutChat();
        Chat().reset();
    }
    // What the store has queued is written and its thread ended while the program's
    // objects are all there.
    MessageStore::Shutdown();
}
