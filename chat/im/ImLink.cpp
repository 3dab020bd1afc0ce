/*
 * Keeps the contact records, the own user record and the list of open windows behind one recursive
 * lock, and takes the chat down at logout. Lookups copy a record out while the lock is held, so a
 * result stays usable after the contact itself is changed or removed. Windows enter the list in
 * their constructor and leave it in their destructor, finding it through the singleton. Logout
 * ends the session step by step and then marks the contacts offline; Reset starts with Logout and
 * afterwards deletes the windows and contacts.
 */
#include "chat/im/ImLink.h"

#include <algorithm>

#include "chat/im/UserInfoManager.h"
#include "chat/peer/CoDesignTextReceiver.h"
#include "chat/peer/NetworkSystemControl.h"
#include "chat/peer/P2pSessionControl.h"
#include "chat/peer/VoiceLink.h"

ImWindow::ImWindow(int type, const ContactKey* contact) : windowType(type)
{
    // Without a contact hasKey stays false, so a FindWindow call that names a key passes this
    // window over.
    if (contact) {
        hasKey = true;
        key = *contact;
    }
    // A window made while no ImLink exists stays unlisted, and neither FindWindow nor
    // NotifyWindows reaches it.
    if (ImLink* link = ImLink::Instance()) {
        std::lock_guard<std::recursive_mutex> lock(link->m_lock);
        link->m_windows.push_back(this);
    }
}

ImWindow::~ImWindow()
{
    if (ImLink* link = ImLink::Instance()) {
        std::lock_guard<std::recursive_mutex> lock(link->m_lock);
        auto& list = link->m_windows;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
}

ImLink::ImLink()
{
    // Logout compares against this 1 (offline) to decide whether there is a session to end.
    m_ownUser.status = 1;
    ISessionEventReceiver::Register(this);
}

ImLink::~ImLink()
{
    ISessionEventReceiver::Unregister(this);
}

void ImLink::OnUserOffline(uint32_t uin)
{
    // A uin without a record is ignored: UpdateContact returns false and no contact is made.
    UpdateContact(uin, [](ImContact& contact) {
        contact.status = 1;
        contact.counters[0] = 0;
        contact.counters[1] = 0;
    });
}

std::optional<ImContact> ImLink::FindContact(uint32_t uin) const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // ImUser and ImContact share only their ImInfo base, so just that part is copied; folder and
    // counters in the result keep their default 0.
    if (uin == 0) {
        ImContact own;
        static_cast<ImInfo&>(own) = m_ownUser;
        return own;
    }
    // Only the uin counts here. PutContact tells records apart by the whole key, so two may share
    // a uin, and then the one added first is returned.
    for (const auto& contact : m_contacts)
        if (contact->key.uin == uin)
            return *contact;
    return std::nullopt;
}

std::optional<ImContact> ImLink::FindContactByKey(const ContactKey& key, int folder) const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // Folder -1 accepts the contact in whichever folder it lies.
    for (const auto& contact : m_contacts)
        if (contact->key == key && (folder == -1 || contact->folder == folder))
            return *contact;
    return std::nullopt;
}

std::vector<ImContact> ImLink::Contacts() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    std::vector<ImContact> out;
    for (const auto& contact : m_contacts)
        out.push_back(*contact);
    return out;
}

ImUser ImLink::OwnUser() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_ownUser;
}

void ImLink::SetOwnUser(uint32_t uin, const std::string& nickname)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // The key is replaced whole, but the status stays: logging in under a uin does not by itself
    // mean online.
    m_ownUser.key = ContactKey{uin, ""};
    m_ownUser.nickname = nickname;
}

void ImLink::SetOwnNickname(const std::string& nickname)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_ownUser.nickname = nickname;
}

void ImLink::SetOwnStatus(int status)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_ownUser.status = status;
}

int ImLink::OwnStatus() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_ownUser.status;
}

ImOption ImLink::Options() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_options;
}

bool ImLink::UpdateContact(uint32_t uin, const std::function<void(ImContact&)>& change)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    for (const auto& contact : m_contacts)
        if (contact->key.uin == uin) {
            // The change runs with the lock held. The mutex is recursive, so it may call other
            // methods of this class, but it must not remove this contact or keep the reference for
            // later.
            change(*contact);
            return true;
        }
    return false;
}

void ImLink::PutContact(const ContactKey& key, const std::string& nickname)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // A known key gets only the new nickname. Status, folder and counters survive, so a contact
    // list that is sent again does not wipe what is known about presence.
    for (const auto& contact : m_contacts)
        if (contact->key == key) {
            contact->nickname = nickname;
            return;
        }
    auto contact = std::make_unique<ImContact>();
    contact->key = key;
    contact->nickname = nickname;
    m_contacts.push_back(std::move(contact));
}

bool ImLink::RemoveContact(uint32_t uin)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // Every record with this uin goes, whatever its key text; the size comparison tells whether
    // there was one.
    const auto before = m_contacts.size();
    m_contacts.erase(std::remove_if(m_contacts.begin(), m_contacts.end(),
                                    [&](const auto& contact) { return contact->key.uin == uin; }),
                     m_contacts.end());
    return m_contacts.size() != before;
}

ImWindow* ImLink::FindWindow(int type, const ContactKey* key, int extra) const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    for (ImWindow* window : m_windows) {
        if (window->windowType != type)
            continue;
        // A null key matches windows with or without a contact, just as an extra of 0 matches
        // every value.
        if (key && !(window->hasKey && window->key == *key))
            continue;
        if (extra != 0 && window->extra != extra)
            continue;
        // The lock ends with this return and does not keep the window alive, so the caller must
        // make sure that nobody deletes it while the pointer is in use.
        return window;
    }
    return nullptr;
}

void ImLink::NotifyWindows()
{
    // Looping over a copy lets a handler open a window without disturbing the loop, and no lock is
    // held while handlers run. No window in the copy may be deleted before its turn has passed.
    std::vector<ImWindow*> windows;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        windows = m_windows;
    }
    for (ImWindow* window : windows)
        window->OnSessionStateChanged();
}

void ImLink::Logout()
{
    if (OwnStatus() != 1) {
        // A co-design session ends with the chat: the partners are told while the
        // connection still stands.
        if (ICoDesignTextReceiver* transport = ICoDesignTextReceiver::Registered())
            transport->EndSession();
        // The logout message needs the connection, so it must go out before Disconnect.
        if (UserInfoManager* users = UserInfoManager::Instance())
            users->SendLogout();
        // Set before the connections close, so that code asking for the status during the teardown
        // reads offline and a nested Logout skips this block.
        SetOwnStatus(1);
        // The voice channels close while the connections stand, so the partners hear of it.
        if (IVoiceLink* voice = IVoiceLink::Instance())
            voice->StopAudio();
        if (NetworkSystemControl* network = NetworkSystemControl::Instance())
            network->Disconnect();
        if (P2pSessionControl* sessions = P2pSessionControl::Instance())
            sessions->CloseAll();
    }
    // Done even when the own status was already 1, so the contacts end up offline either way.
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    for (const auto& contact : m_contacts) {
        contact->status = 1;
        for (int& counter : contact->counters)
            counter = 0;
    }
}

void ImLink::Reset()
{
    Logout();
    // Deleting a window makes its destructor erase it from m_windows, which would invalidate a
    // loop over that list itself; hence the copy.
    std::vector<ImWindow*> windows;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        windows = m_windows;
    }
    for (ImWindow* window : windows)
        DeleteWindow(window);
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_contacts.clear();
    m_ownUser.status = 1;
}
