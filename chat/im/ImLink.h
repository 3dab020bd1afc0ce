#pragma once
// The IM core object: the own user record, the options, the open chat windows and the
// contact records, and the callback interface through which the network managers
// report what arrives. Exactly one exists (Instance() finds it); the contact-list
// window derives from it.
//
// Threads: the callbacks run on the network receive thread; the window thread reads
// and changes the records too. The records and the window list are guarded by one lock;
// readers get copies. Whatever a callback does to windows is handed to the window
// thread by the implementation.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "chat/im/ImRecords.h"
#include "chat/peer/SessionEventReceiver.h"
#include "platform/Singleton.h"

class ImLink;

// Base of the chat windows: registers itself in the IM core's window list for its life.
class ImWindow {
public:
    ImWindow(int type, const ContactKey* key);
    virtual ~ImWindow();
    ImWindow(const ImWindow&) = delete;
    ImWindow& operator=(const ImWindow&) = delete;

    virtual void OnSendText() {}
    virtual void OnSessionStateChanged() {}

    int windowType = 0; // 0 chat window, 6 system-message window, 13 co-design session
    bool hasKey = false;
    ContactKey key;
    int extra = 0;
};

// Registers as the peer layer's session-event receiver for its life.
class ImLink : public Platform::Singleton<ImLink>, public ISessionEventReceiver {
public:
    ImLink();
    ~ImLink() override;

    // -- callbacks (network receive thread) --------------------------------------------
    virtual void OnRecvMessage(const ImMsg& message) = 0;
    virtual void OnLoginReply(int result) = 0;
    virtual void OnUserOnline(const ContactKey& key, int status, const std::string& name) = 0;
    void OnForcedLogout() override = 0;
    // The contact's status becomes 1 and its counters 0.
    virtual void OnUserOffline(uint32_t uin);
    virtual void OnUserStatus(const ContactKey& key, int status) = 0;
    virtual void OnSysMessages(UserList& list) = 0;
    virtual void OnConnectResult(bool ok) = 0;
    // A contact of the server's contact list: made (folder 0) or renamed.
    virtual void OnContactEntry(const ContactKey& key, const std::string& nickname) = 0;
    virtual void HandleReserved(int) {}
    virtual void StopReceiveThread() = 0;
    // The server's contact list of this login has been read (its entries came through
    // OnContactEntry before). Receive thread.
    virtual void OnContactListEnd() {}

    // -- records (any thread; copies) --------------------------------------------------
    // uin 0: the own user.
    std::optional<ImContact> FindContact(uint32_t uin) const;
    std::optional<ImContact> FindContactByKey(const ContactKey& key, int folder) const;
    std::vector<ImContact> Contacts() const;
    ImUser OwnUser() const;
    void SetOwnUser(uint32_t uin, const std::string& nickname);
    void SetOwnNickname(const std::string& nickname);
    void SetOwnStatus(int status);
    int OwnStatus() const;
    ImOption Options() const;

    // Runs `change` on the contact record under the lock; false when there is none.
    bool UpdateContact(uint32_t uin, const std::function<void(ImContact&)>& change);
    // Adds or renames the contact (folder 0 for a new one).
    void PutContact(const ContactKey& key, const std::string& nickname);
    bool RemoveContact(uint32_t uin);

    // -- windows -----------------------------------------------------------------------
    ImWindow* FindWindow(int type, const ContactKey* key, int extra) const;
    void NotifyWindows();

    // When online: logout message, own status 1, the connection closed. Then every
    // contact is offline with its counters 0.
    void Logout();
    // Logout, then every window and contact record goes; own status 1.
    void Reset();

protected:
    friend class ImWindow;
    // Windows are owned by whoever made them; deleting one removes it from the list.
    virtual void DeleteWindow(ImWindow* window) { delete window; }

    mutable std::recursive_mutex m_lock;
    ImUser m_ownUser;
    ImOption m_options;
    std::vector<ImWindow*> m_windows;
    std::vector<std::unique_ptr<ImContact>> m_contacts;
};
