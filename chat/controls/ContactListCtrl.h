#pragma once
// The contact list of the contact-list window: a folder bar whose items are contacts,
// kept sorted by status (online, away, the others, offline) and then by nickname, away
// contacts written in blue, offline ones hidden on request. A contact with new messages
// jiggles in the list every 400 ms while its small icon blinks on its folder's header.
//
// Window thread only. Items are owned by the bar; the contact records and the icon
// cache are borrowed and must outlive the items that show them.
#include <vector>

#include "chat/controls/FolderBarCtrl.h"
#include "chat/controls/IconCache.h"
#include "chat/im/ImRecords.h"

class ContactItem : public FolderBarItem {
public:
    ContactItem(ImContact* contact, CIconCache* icons);
    const void* Data() const override { return m_contact; }
    ImContact* Contact() const { return m_contact; }
    // Text and icon again from the record.
    void Refresh();
    // Order of the list: negative when `a` goes before `b`, 0 for equals.
    static int Compare(const ContactItem& a, const ContactItem& b);

private:
    ImContact* m_contact;
    CIconCache* m_icons;
};

// The image of a contact's icon: its face number plus its status. The records carry no
// face number, so every contact has face 0.
int ContactIconIndex(const ImContact& contact);

class ContactListCtrl : public FolderBarCtrl {
public:
    static constexpr UINT kFlashTimer = 2002;
    static constexpr COLORREF kAwayColour = RGB(0, 0, 255);

    // The cache gives the 32-pixel icons of the items (none when null); `smallIcons`,
    // when set, the 16-pixel icon that blinks on the folder header.
    explicit ContactListCtrl(CIconCache* icons, CImageList* smallIcons = nullptr,
                             QWidget* parent = nullptr);

    void AddContact(int folder, ImContact* contact);
    // (folder, index) of the first item with that key; false when there is none.
    bool FindContact(const ContactKey& key, int* folder, int* index) const;
    void UpdateContact(const ContactKey& key, bool resort);
    void RemoveContact(const ContactKey& key);
    ImContact* ContactAt(int folder, int index) const;
    ImContact* ContactInOpenFolder(int index) const { return ContactAt(GetCurrentFolder(), index); }
    void SetOnlineOnly(bool on);
    bool IsOnlineOnly() const { return m_onlineOnly; }
    void FlashContact(const ContactKey& key, bool on);

    struct FlashEntry {
        ContactKey key;
        int step = 0;
        bool spare = false;
    };
    const std::vector<FlashEntry>& FlashEntries() const { return m_flash; }
    bool IsFlashTimerRunning() const { return m_flashTimerOn; }
    // The offset an item is drawn at in animation step `step` (0 to 3).
    static QPoint FlashOffset(int step);

    int GetItemCount() const override;
    void DrawItemText(QPainter& painter, int index, COLORREF colour) override;

protected:
    void OnTimer(UINT id) override;
    void PaintBar(QPainter& painter) override;

private:
    ContactItem* ItemAt(int folder, int index) const;

    CIconCache* m_icons;
    CImageList* m_smallIcons;
    bool m_onlineOnly = false;
    bool m_flashTimerOn = false;
    std::vector<FlashEntry> m_flash;
};
