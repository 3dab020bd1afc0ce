/*
 * Wraps borrowed contact records in list items, keeps them ordered and animates the ones that are
 * flashing. Insertion relies on Compare having ordered the folder already, and GetItemCount relies
 * on the same order to cut the offline tail off. Operations by key go through FindContact, so an
 * item's index is looked up afresh rather than stored. The flash timer advances the steps in
 * m_flash and asks for a repaint; PaintBar then draws the flashing contacts over what the base
 * class has painted.
 */
#include "chat/controls/ContactListCtrl.h"

#include <QPainter>
#include <strings.h>

ContactItem::ContactItem(ImContact* contact, CIconCache* icons) : m_contact(contact), m_icons(icons)
{
    Refresh();
}

void ContactItem::Refresh()
{
    // The text and icon are copies of the record's state at this moment, so a changed record shows
    // only after another Refresh or a new item. Without a cache the icon is null and DrawItem
    // leaves it out.
    text = m_contact ? m_contact->nickname : std::string();
    icon = (m_icons && m_contact) ? m_icons->GetIcon(ContactIconIndex(*m_contact)) : nullptr;
}

int ContactIconIndex(const ImContact& contact)
{
    constexpr int kFace = 0;
    return kFace + contact.status;
}

// Neither contact may be null here; AddContact turns null contacts away before an item is made.
int ContactItem::Compare(const ContactItem& a, const ContactItem& b)
{
    constexpr int kOnline = 0, kOffline = 1, kAway = 2;
    const int sa = a.m_contact->status;
    const int sb = b.m_contact->status;
    // Statuses outside the three named ones rank between away and offline: 3 against 1 reaches the
    // last test and gives -1. Two different unnamed statuses, such as 3 and 4, pass all the tests
    // and are ordered by nickname.
    if (sa != sb) {
        if (sa == kOnline)
            return -1;
        if (sb == kOnline)
            return 1;
        if (sa == kAway)
            return -1;
        if (sb == kAway)
            return 1;
        if (sa == kOffline)
            return 1;
        if (sb == kOffline)
            return -1;
    }
    // The C library's collation ignoring case (the program keeps the C locale).
    return ::strcasecmp(a.m_contact->nickname.c_str(), b.m_contact->nickname.c_str());
}

ContactListCtrl::ContactListCtrl(CIconCache* icons, CImageList* smallIcons, QWidget* parent)
    : FolderBarCtrl(parent), m_icons(icons), m_smallIcons(smallIcons)
{
}

ContactItem* ContactListCtrl::ItemAt(int folder, int index) const
{
    // The cast holds only while the bar's items are ContactItem objects, as those AddContact
    // inserts are.
    return static_cast<ContactItem*>(GetItem(folder, index));
}

void ContactListCtrl::AddContact(int folder, ImContact* contact)
{
    if (folder < 0 || folder >= GetFolderCount() || !contact)
        return;
    auto* item = new ContactItem(contact, m_icons);
    // Binary search; a new item goes before the items that compare equal.
    int lo = 0;
    int hi = GetFolderItemCount(folder) - 1;
    // With ann, Bob and bob all online, adding BOB tests index 1 (equal, so hi = 0), then index 0
    // (greater, so lo = 1), and inserts at 1.
    while (hi >= lo) {
        const int mid = (lo + hi) / 2;
        if (ContactItem::Compare(*item, *ItemAt(folder, mid)) <= 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    InsertItem(folder, lo, item);
}

bool ContactListCtrl::FindContact(const ContactKey& key, int* folder, int* index) const
{
    // This walks the full folders, not GetItemCount, so offline contacts are found even while they
    // are hidden.
    for (int f = 0; f < GetFolderCount(); ++f) {
        for (int i = 0; i < GetFolderItemCount(f); ++i) {
            const ImContact* contact = ItemAt(f, i)->Contact();
            if (contact && contact->key == key) {
                if (folder)
                    *folder = f;
                if (index)
                    *index = i;
                return true;
            }
        }
    }
    return false;
}

void ContactListCtrl::UpdateContact(const ContactKey& key, bool resort)
{
    int folder = 0, index = 0;
    if (!FindContact(key, &folder, &index))
        return;
    if (resort) {
        // The record pointer must be taken first, because RemoveItem deletes the item that holds
        // it. Removing before adding also keeps the item with the changed status out of the binary
        // search.
        ImContact* contact = ItemAt(folder, index)->Contact();
        RemoveItem(folder, index);
        AddContact(folder, contact);
    } else {
        ItemAt(folder, index)->Refresh();
    }
    if (folder == GetCurrentFolder())
        update();
}

void ContactListCtrl::RemoveContact(const ContactKey& key)
{
    int folder = 0, index = 0;
    if (FindContact(key, &folder, &index))
        RemoveItem(folder, index);
}

ImContact* ContactListCtrl::ContactAt(int folder, int index) const
{
    const ContactItem* item = ItemAt(folder, index);
    return item ? item->Contact() : nullptr;
}

void ContactListCtrl::SetOnlineOnly(bool on)
{
    m_onlineOnly = on;
    if (on) {
        // A folder scrolled down among its offline contacts would otherwise start beyond the
        // shortened count and show nothing.
        for (int f = 0; f < GetFolderCount(); ++f)
            FolderAt(f)->firstVisible = 0;
    }
    update();
}

int ContactListCtrl::GetItemCount() const
{
    const int count = FolderBarCtrl::GetItemCount();
    if (!m_onlineOnly)
        return count;
    // Offline contacts sort last: counting up to the last one that is not offline
    // hides exactly them.
    for (int i = count - 1; i >= 0; --i) {
        // Statuses 0, 2, 3, 1, 1 give 3: indexes 4 and 3 are skipped and index 2 stops the loop.
        // The base class takes its visible range and scroll limits from this count.
        const ImContact* contact = ContactInOpenFolder(i);
        if (contact && contact->status != 1)
            return i + 1;
    }
    return 0;
}

void ContactListCtrl::DrawItemText(QPainter& painter, int index, COLORREF colour)
{
    const ImContact* contact = ContactInOpenFolder(index);
    FolderBarCtrl::DrawItemText(painter, index, contact && contact->status == 2 ? kAwayColour : colour);
}

QPoint ContactListCtrl::FlashOffset(int step)
{
    static const QPoint offsets[4] = {{0, 0}, {3, 3}, {0, 0}, {-3, 3}};
    // The mask keeps the index within 0 to 3; steps 0 and 2 are the rest position.
    return offsets[step & 3];
}

void ContactListCtrl::FlashContact(const ContactKey& key, bool on)
{
    if (on) {
        if (!FindContact(key, nullptr, nullptr))
            return;
        Platform::SetTimer(GetSafeHwnd(), kFlashTimer, 400);
        m_flashTimerOn = true;
        m_flash.push_back(FlashEntry{key, 0, false});
        return;
    }
    // All entries with this key go, but the timer stops only when no other contact is flashing.
    std::erase_if(m_flash, [&](const FlashEntry& entry) { return entry.key == key; });
    if (m_flash.empty()) {
        Platform::KillTimer(GetSafeHwnd(), kFlashTimer);
        m_flashTimerOn = false;
    }
    update();
}

void ContactListCtrl::OnTimer(UINT id)
{
    if (id != kFlashTimer) {
        // The base class runs its scrolling and delayed clicks on its own timer ids, so these must
        // be passed on.
        FolderBarCtrl::OnTimer(id);
        return;
    }
    if (m_flash.empty()) {
        Platform::KillTimer(GetSafeHwnd(), kFlashTimer);
        m_flashTimerOn = false;
        return;
    }
    for (FlashEntry& entry : m_flash) {
        // An entry whose contact is not in the list keeps its step and stays queued.
        if (!FindContact(entry.key, nullptr, nullptr))
            continue;
        entry.step = (entry.step + 1) % 4;
    }
    update();
}

void ContactListCtrl::PaintBar(QPainter& painter)
{
    FolderBarCtrl::PaintBar(painter);
    // The animation over the plain bar: on odd steps the contact's small icon on its
    // folder's header, and the item of an open folder redrawn at its step's offset.
    painter.setClipRect(InsideRect());
    for (const FlashEntry& entry : m_flash) {
        int folder = 0, index = 0;
        if (!FindContact(entry.key, &folder, &index))
            continue;
        const QRect header = FolderHeaderRect(folder);
        DrawFolder(painter, folder, false, false);
        if (entry.step % 2 == 1 && m_smallIcons) {
            const ImContact* contact = ContactAt(folder, index);
            m_smallIcons->Draw(painter, contact ? ContactIconIndex(*contact) : 0,
                               QPoint(header.left() + 2, header.top() - 8));
        }
        if (folder == GetCurrentFolder() && index >= FirstVisible() && index <= LastVisible()) {
            // The base class has already drawn the item at rest, so it is wiped first or two
            // copies would show. The 3-pixel margin covers the largest offset of FlashOffset.
            DrawBackground(painter, ItemRect(index).adjusted(-3, -3, 3, 3));
            DrawItem(painter, index, FlashOffset(entry.step));
        }
    }
    painter.setClipping(false);
}
