#pragma once
// The chat login of the program: logs in to the chat server with a per-session token
// after the web login, keeps the contact records up to date from the server's presence
// messages, and logs in again after a lost connection with a growing, capped delay.
//
// The IM core object of this program (an ImLink). Made by the shell at start-up (tests
// make their own), after NetworkSystemControl and the chat managers, destroyed before
// them. LoginChatServer, Logout and SetStatus run on the window thread; the callbacks on
// the network receive thread, which also runs the later logins. What reaches the user
// (message boxes, the windows' link) is handed to the window thread.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "chat/im/ImLink.h"
#include "platform/WinTypes.h"

// One chat login's identity: the uin, the token in the login's password field, the
// nickname until the server names one.
struct ChatLogin {
    uint32_t uin = 0;
    int userId = 0; // the web service's id (below 0 for a guest identity)
    std::string token;
    std::string nickname;
};

// Where chat logins come from. `first` is true for the login right after a web login.
// Called on the window thread or the receive thread; may block for a service call.
class IChatLoginSource {
public:
    virtual ~IChatLoginSource() = default;
    virtual bool NextLogin(bool first, ChatLogin& out) = 0;
};

// The web client's tokens: the one of the web login first, then a fresh one from the
// service for each later login, asked with the password or a page login's chat pass.
class WebChatLoginSource : public IChatLoginSource {
public:
    bool NextLogin(bool first, ChatLogin& out) override;

private:
    // Without a web account the chat runs as a guest identity of the service; its key
    // keeps the same identity for every later login of this program.
    std::mutex m_guestLock;
    int m_guestId = 0;
    std::string m_guestKey;
};

// What the windows show of the chat; called on the window thread. Until the chat
// windows exist the shell registers none.
class IImWindows {
public:
    virtual ~IImWindows() = default;
    virtual void OnMessage(const ImMsg& message) = 0;
    virtual void OnUserList(const UserList& list) = 0;
    virtual void OnPresence(uint32_t uin, int status) = 0;
    virtual void OnOwnStatus(int status) = 0;
};

class ImClient : public ImLink {
public:
    explicit ImClient(IChatLoginSource& source);
    ~ImClient() override;

    // Logs in to the chat server (at ChatServerHost:ChatServerPort unless SetServer),
    // stopping and joining the receive thread of an earlier login first.
    void LoginChatServer(int reconnect);
    // Ends chat: no more logins, logout sent, connection and receive thread stopped.
    void LogoutChat();
    // Asks for a status (0 online, 2 away, 3 invisible): sent now when online,
    // otherwise applied after the next login.
    void SetStatus(int status);

    void SetServer(const std::string& host, uint16_t port);
    // The wait before the first login again after a failure; each further failure
    // doubles it, up to the cap.
    static constexpr std::chrono::milliseconds kFirstReconnectDelay{1000};
    static constexpr std::chrono::milliseconds kMaxReconnectDelay{60000};
    void SetReconnectDelays(std::chrono::milliseconds first, std::chrono::milliseconds cap);
    // The thread that gets the user-visible work; the window thread by default (when
    // there is none, the work runs at once).
    void SetWindowThread(DWORD threadId) { m_windowThread = threadId; }
    void SetWindows(IImWindows* windows) { m_windows = windows; }

    // The delay before the next login after a failure, the failures since the last
    // successful login, successful logins so far.
    std::chrono::milliseconds NextReconnectDelay() const;
    int FailedAttempts() const;
    int Logins() const { return m_logins.load(); }

    // -- ImLink ------------------------------------------------------------------------
    void OnRecvMessage(const ImMsg& message) override;
    void OnLoginReply(int result) override;
    void OnUserOnline(const ContactKey& key, int status, const std::string& name) override;
    void OnForcedLogout() override;
    void OnUserOffline(uint32_t uin) override;
    void OnUserStatus(const ContactKey& key, int status) override;
    void OnSysMessages(UserList& list) override;
    void OnConnectResult(bool ok) override;
    void OnContactEntry(const ContactKey& key, const std::string& nickname) override;
    void StopReceiveThread() override;
    void OnContactListEnd() override;

protected:
    // Runs `work` on the window thread (queued; at once when there is none). Work still
    // queued when this client has gone does nothing.
    void ToWindowThread(std::function<void()> work);
    // The status the next login reply switches to, without sending anything now.
    void AskStatus(int status) { m_askedStatus = status; }

private:
    // A later login's token request on its own thread (see Attempt).
    struct TokenFetch {
        std::thread thread;
        std::atomic<bool> done{false};
        bool ok = false;
        ChatLogin login;
        int reconnect = 0;
    };

    void Attempt(bool first, int reconnect);
    void ContinueLogin(const ChatLogin& login, int reconnect);
    void AbandonFetch();
    void ScheduleReconnect();
    int OnPass();
    void GoOffline();

    IChatLoginSource& m_source;
    IImWindows* m_windows = nullptr;
    DWORD m_windowThread = 0;
    std::string m_host;
    uint16_t m_port = 0;

    std::atomic<bool> m_wantOnline{false};
    std::atomic<int> m_askedStatus{0};
    std::atomic<int> m_logins{0};
    std::atomic<int> m_reconnectValue{0};

    // Messages from senders not (yet) in the contact list that came before this login's
    // contact list: the server's kept messages travel on another channel and may pass a
    // list whose datagram was lost. Looked at again when the list is in.
    static constexpr std::size_t kMaxHeldMessages = 500;
    std::mutex m_heldLock;
    bool m_contactListIn = false;
    std::vector<ImMsg> m_held;

    std::mutex m_fetchLock;
    std::shared_ptr<TokenFetch> m_fetch;
    std::vector<std::shared_ptr<TokenFetch>> m_abandoned;

    mutable std::mutex m_retryLock;
    std::chrono::milliseconds m_firstDelay = kFirstReconnectDelay;
    std::chrono::milliseconds m_maxDelay = kMaxReconnectDelay;
    std::chrono::milliseconds m_delay = kFirstReconnectDelay;
    std::optional<std::chrono::steady_clock::time_point> m_nextAttempt;
    int m_failures = 0;
};
