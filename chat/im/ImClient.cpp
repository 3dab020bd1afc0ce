#include "chat/im/ImClient.h"


#include <cstdio>
#include <memory>

#include "chat/im/ChatSettings.h"
#include "chat/im/CoDesignSessionLink.h"
#include "chat/im/MessageStore.h"
#include "chat/im/UserInfoManager.h"
#include "chat/peer/NetworkSystemControl.h"
#include "platform/Diagnostics.h"
#include "platform/MessageQueue.h"
#include "platform/ModalUi.h"
#include "platform/QtEventBridge.h"
#include "web/LoginValues.h"
#include "web/rpc/ServiceCalls.h"

using Clock = std::chrono::steady_clock;

namespace {

// A chat login waits this long at most for its token: the chat tries again later anyway,
// and the end of chat waits for a request still on its way.
constexpr double kChatTokenSeconds = 10.0;

} // namespace

bool WebChatLoginSource::NextLogin(bool first, ChatLogin& out)
{
    const int userId = UserId.load();
    std::string token = first ? TakeLoginChatToken() : std::string();
    if (!token.empty() && userId > 0) {
        out.userId = userId;
        out.uin = static_cast<uint32_t>(userId);
        out.token = token;
        out.nickname = GetUserName();
        return true;
    }
    WebRpc::ChatToken issued;
    if (userId > 0) {
        // After a login through a page the program has no password, only that page's
        // chat pass.
        const std::string pass = LoginChatPass(userId);
        if (!WebRpc::RequestChatToken(userId, pass.empty() ? GetUserPassword() : pass, issued,
                                      kChatTokenSeconds))
            return false;
    } else {
        std::lock_guard<std::mutex> lock(m_guestLock);
        const int guest = m_guestId != 0 ? m_guestId : userId;
        if (!WebRpc::RequestChatToken(guest, m_guestId != 0 ? m_guestKey : std::string(), issued,
                                      kChatTokenSeconds))
            return false;
        if (issued.userId < 0 && !issued.guestKey.empty()) {
            m_guestId = issued.userId;
            m_guestKey = issued.guestKey;
        }
    }
    out.userId = issued.userId;
    out.uin = static_cast<uint32_t>(issued.userId);
    out.token = issued.token;
    out.nickname = issued.name;
    return true;
}

ImClient::ImClient(IChatLoginSource& source) : m_source(source)
{
    m_windowThread = Platform::GuiThreadId();
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_options.SetStartDefaults();
}

ImClient::~ImClient()
{
    LogoutChat();
    // The source a token request still asks belongs to the caller: its threads end here.
    std::lock_guard<std::mutex> lock(m_fetchLock);
    for (const auto& fetch : m_abandoned)
        fetch->thread.join();
    m_abandoned.clear();
}

void ImClient::SetServer(const std::string& host, uint16_t port)
{
    m_host = host;
    m_port = port;
}

void ImClient::SetReconnectDelays(std::chrono::milliseconds first, std::chrono::milliseconds cap)
{
    std::lock_guard<std::mutex> lock(m_retryLock);
    m_firstDelay = first;
    m_maxDelay = cap;
    m_delay = first;
}

std::chrono::milliseconds ImClient::NextReconnectDelay() const
{
    std::lock_guard<std::mutex> lock(m_retryLock);
    return m_delay;
}

int ImClient::FailedAttempts() const
{
    std::lock_guard<std::mutex> lock(m_retryLock);
    return m_failures;
}

void ImClient::ToWindowThread(std::function<void()> work)
{
    // Work still queued when this client has gone finds no client and does nothing.
    auto guarded = [this, work] {
        if (ImLink::Instance() == this)
            work();
    };
    if (m_windowThread == 0) {
        work();
        return;
    }
    // With the window thread's queue gone (the program is ending) the work is dropped:
    // run here, on the receive thread, it would touch widgets from the wrong thread.
    if (!Platform::PostWork(m_windowThread, guarded) &&
        m_windowThread == Platform::GetCurrentThreadId())
        work();
}

void ImClient::LoginChatServer(int reconnect)
{
    NetworkSystemControl* network = NetworkSystemControl::Instance();
    if (!network)
        return;
    // One receive thread per process: the earlier login's ends before this one starts.
    network->StopReceiveThread();
    AbandonFetch();
    m_wantOnline = true;
    Reset();
    {
        std::lock_guard<std::mutex> lock(m_retryLock);
        m_delay = m_firstDelay;
        m_nextAttempt.reset();
        m_failures = 0;
    }
    Attempt(true, reconnect);
    network->StartReceiveThread([this] { return OnPass(); });
}

void ImClient::LogoutChat()
{
    m_wantOnline = false;
    {
        std::lock_guard<std::mutex> lock(m_retryLock);
        m_nextAttempt.reset();
    }
    if (NetworkSystemControl* network = NetworkSystemControl::Instance()) {
        network->StopReceiveThread();
        AbandonFetch();
        Reset();
        network->Disconnect();
    } else {
        Reset();
    }
}

void ImClient::SetStatus(int status)
{
    m_askedStatus = status;
    if (OwnStatus() == 1)
        return;
    if (UserInfoManager* users = UserInfoManager::Instance())
        if (users->SendStatus(static_cast<uint8_t>(status)))
            SetOwnStatus(status);
}

void ImClient::Attempt(bool first, int reconnect)
{
    NetworkSystemControl* network = NetworkSystemControl::Instance();
    UserInfoManager* users = UserInfoManager::Instance();
    if (!network || !users)
        return;
    network->Disconnect();
    GoOffline();
    if (!first && network->OnReceiveThread()) {
        // A later login asks the service for its token, which may take up to the web
        // client's time-out: on a thread of its own, so that this (receive) thread goes
        // on and a new login or the end of chat need not wait for the answer. OnPass
        // continues once the answer is in.
        auto fetch = std::make_shared<TokenFetch>();
        fetch->reconnect = reconnect;
        IChatLoginSource& source = m_source;
        fetch->thread = std::thread([fetch, &source] {
            fetch->ok = source.NextLogin(false, fetch->login);
            fetch->done = true;
        });
        std::lock_guard<std::mutex> lock(m_fetchLock);
        m_fetch = fetch;
        return;
    }
    ChatLogin login;
    if (!m_source.NextLogin(first, login)) {
        Platform::Diag("ImClient::Attempt() 无法取得聊天登录凭据");
        ScheduleReconnect();
        return;
    }
    ContinueLogin(login, reconnect);
}

void ImClient::ContinueLogin(const ChatLogin& login, int reconnect)
{
    NetworkSystemControl* network = NetworkSystemControl::Instance();
    UserInfoManager* users = UserInfoManager::Instance();
    if (!network || !users)
        return;
    SetOwnUser(login.uin, login.nickname);
    MessageStore::UseAccount(login.uin);
    network->SetOwnUin(login.uin);
    if (ICoDesignSessionLink* coDesign = ICoDesignSessionLink::Registered())
        coDesign->SetOwnUin(login.uin);
    m_reconnectValue = reconnect;
    const std::string host = m_host.empty() ? EffectiveChatServerHost() : m_host;
    const uint16_t port = m_port ? m_port : static_cast<uint16_t>(ChatServerPort);
    if (!users->Login(login.uin, 0, login.token, host, port)) {
        Platform::Diag("ImClient::Attempt() 连接失败！！");
        ScheduleReconnect();
    }
}

void ImClient::ScheduleReconnect()
{
    if (!m_wantOnline)
        return;
    std::lock_guard<std::mutex> lock(m_retryLock);
    m_nextAttempt = Clock::now() + m_delay;
    ++m_failures;
    Platform::Diag("ImClient 重新登录聊天服务器，等待 " + std::to_string(m_delay.count()) +
                   " 毫秒");
    m_delay = std::min(m_delay * 2, m_maxDelay);
}

void ImClient::AbandonFetch()
{
    // The answer of a request still on its way is not waited for; its thread is joined
    // once it has ended (or when this client goes).
    std::lock_guard<std::mutex> lock(m_fetchLock);
    if (m_fetch)
        m_abandoned.push_back(std::move(m_fetch));
    for (auto it = m_abandoned.begin(); it != m_abandoned.end();) {
        if ((*it)->done) {
            (*it)->thread.join();
            it = m_abandoned.erase(it);
        } else {
            ++it;
        }
    }
}

int ImClient::OnPass()
{
    std::shared_ptr<TokenFetch> answered;
    {
        std::lock_guard<std::mutex> lock(m_fetchLock);
        if (m_fetch && m_fetch->done)
            answered = std::move(m_fetch);
        else if (m_fetch)
            return 50; // still asking
    }
    if (answered) {
        answered->thread.join();
        if (!m_wantOnline)
            return 0;
        if (!answered->ok) {
            Platform::Diag("ImClient::Attempt() 无法取得聊天登录凭据");
            ScheduleReconnect();
            return 0;
        }
        ContinueLogin(answered->login, answered->reconnect);
        return 0;
    }
    bool due = false;
    int sleepMs = 200;
    {
        std::lock_guard<std::mutex> lock(m_retryLock);
        if (m_nextAttempt) {
            const auto now = Clock::now();
            if (now >= *m_nextAttempt) {
                m_nextAttempt.reset();
                due = true;
            } else {
                sleepMs = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               *m_nextAttempt - now)
                                               .count()) +
                          1;
            }
        }
    }
    if (due && m_wantOnline)
        Attempt(false, 1);
    return sleepMs;
}

void ImClient::GoOffline()
{
    SetOwnStatus(1);
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    for (const auto& contact : m_contacts) {
        contact->status = 1;
        for (int& counter : contact->counters)
            counter = 0;
    }
}

void ImClient::OnConnectResult(bool ok)
{
    {
        // A new connection, a new login burst: its contact list is still to come.
        std::lock_guard<std::mutex> lock(m_heldLock);
        m_contactListIn = false;
        m_held.clear();
    }
    if (ok) {
        if (UserInfoManager* users = UserInfoManager::Instance())
            users->SendLogin(m_reconnectValue != 0);
        return;
    }
    GoOffline();
    ToWindowThread([this] {
        if (m_windows)
            m_windows->OnOwnStatus(1);
    });
    ScheduleReconnect();
}

void ImClient::OnLoginReply(int result)
{
    if (result == 0) {
        const int status = m_askedStatus;
        SetOwnStatus(status);
        if (status != 0)
            if (UserInfoManager* users = UserInfoManager::Instance())
                users->SendStatus(static_cast<uint8_t>(status));
        {
            std::lock_guard<std::mutex> lock(m_retryLock);
            m_delay = m_firstDelay;
            m_failures = 0;
        }
        ++m_logins;
        ToWindowThread([this, status] {
            if (m_windows)
                m_windows->OnOwnStatus(status);
        });
        return;
    }
    // Refused: stays offline, no retry (another token would be refused alike).
    m_wantOnline = false;
    GoOffline();
    if (NetworkSystemControl* network = NetworkSystemControl::Instance())
        network->Disconnect();
    ToWindowThread(
        [] { Platform::MessageBox(nullptr, "密码问题，无法进行聊天!", "警告", Platform::MB_OK); });
}

void ImClient::OnContactListEnd()
{
    std::vector<ImMsg> held;
    {
        std::lock_guard<std::mutex> lock(m_heldLock);
        m_contactListIn = true;
        held.swap(m_held);
    }
    // In the order they came; a sender still unknown is dropped now.
    for (const ImMsg& message : held)
        OnRecvMessage(message);
}

void ImClient::OnForcedLogout()
{
    m_wantOnline = false;
    {
        std::lock_guard<std::mutex> lock(m_retryLock);
        m_nextAttempt.reset();
    }
    GoOffline();
    if (NetworkSystemControl* network = NetworkSystemControl::Instance())
        network->Disconnect();
    char text[600];
    std::snprintf(text, sizeof text, "用户%s已经在别处登陆", OwnUser().nickname.c_str());
    const std::string shown = text;
    ToWindowThread([this, shown] {
        if (m_windows)
            m_windows->OnOwnStatus(1);
        Platform::MessageBox(nullptr, shown, "提示", Platform::MB_OK);
    });
}

void ImClient::OnRecvMessage(const ImMsg& message)
{
    const uint8_t type = message.type;
    const bool system = message.IsSystemMessage();
    const bool known = FindContact(message.contact.uin).has_value();
    bool store = false;
    int sound = -1;
    if (system) {
        store = true;
        sound = 2;
        // An acceptance that reached this far answers a request this side sent: the
        // new friend joins the contact list (the server made the friendship).
        if (type == 2 && message.contact.uin != kSystemContact.uin) {
            PutContact(ContactKey{message.contact.uin, ""}, message.text);
            if (NetworkSystemControl* network = NetworkSystemControl::Instance())
                network->AddUser(message.contact.uin);
        }
    } else {
        switch (type) {
        case 0:
            // The server's word about an undelivered text is shown, not kept.
            if (message.flags != ImMsg::kUndelivered) {
                store = true;
                sound = 1;
            }
            break;
        case 7:
        case 8: store = true; sound = 1; break;
        case 6: sound = 1; break;
        case 9:
        case 11:
        case 16: break;
        case 10:
            // Text of a co-design session: only for the session window.
            if (!FindWindow(13, nullptr, 0))
                return;
            break;
        default: return; // no type this program knows
        }
        if (type != 10 && !known) {
            // From someone not in the contact list, or not yet: before the list is in,
            // the message waits for it.
            std::lock_guard<std::mutex> lock(m_heldLock);
            if (!m_contactListIn && m_held.size() < kMaxHeldMessages)
                m_held.push_back(message);
            return;
        }
    }
    // The store's writer commits it; the disk does not hold up the window or the next
    // packet.
    if (store)
        MessageStore::QueueMessage(message);
    if (sound > 0)
        Options().PlaySound(sound);
    auto show = [this, message] {
        if (m_windows)
            m_windows->OnMessage(message);
    };
    // An acceptance starts a co-design session, and the partner's first session texts
    // follow it on this connection: the window handles it before the next packet is read.
    if (type == 7 && m_windowThread != 0 && m_windowThread != Platform::GetCurrentThreadId()) {
        // Bounded, and given up when chat ends: the window thread may be stopping this
        // thread meanwhile.
        auto done = std::make_shared<std::atomic<bool>>(false);
        ToWindowThread([show, done] {
            show();
            *done = true;
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!*done && m_wantOnline && std::chrono::steady_clock::now() < deadline)
            Platform::ServingWait([&] { return done->load(); }, 2);
        return;
    }
    ToWindowThread(show);
}

void ImClient::OnUserOnline(const ContactKey& key, int status, const std::string&)
{
    UpdateContact(key.uin, [status](ImContact& contact) { contact.status = status; });
    ToWindowThread([this, uin = key.uin, status] {
        if (m_windows)
            m_windows->OnPresence(uin, status);
    });
}

void ImClient::OnUserOffline(uint32_t uin)
{
    ImLink::OnUserOffline(uin);
    ToWindowThread([this, uin] {
        if (m_windows)
            m_windows->OnPresence(uin, 1);
    });
}

void ImClient::OnUserStatus(const ContactKey& key, int status)
{
    UpdateContact(key.uin, [status](ImContact& contact) { contact.status = status; });
    ToWindowThread([this, uin = key.uin, status] {
        if (m_windows)
            m_windows->OnPresence(uin, status);
    });
}

void ImClient::OnSysMessages(UserList& list)
{
    ToWindowThread([this, taken = std::move(list)] {
        if (m_windows)
            m_windows->OnUserList(taken);
    });
    list.clear();
}

void ImClient::OnContactEntry(const ContactKey& key, const std::string& nickname)
{
    PutContact(key, nickname);
    if (NetworkSystemControl* network = NetworkSystemControl::Instance())
        network->AddUser(key.uin);
}

void ImClient::StopReceiveThread()
{
    if (NetworkSystemControl* network = NetworkSystemControl::Instance())
        network->StopReceiveThread();
}
