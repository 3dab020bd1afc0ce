// The contact list on a real X display: the order by status and nickname, resorting,
// the online-only filter, the away colour and the new-message animation.
#include <gtest/gtest.h>

#include <deque>

#include "chat/controls/ContactListCtrl.h"
#include "chat/tests/gui/ControlsTestSupport.h"
#include "platform/tests/support/TestSupport.h"

namespace {

using namespace ChatControlsTest;
using TestSupport::WaitUntil;

class ContactListGuiTest : public testing::Test {
protected:
    void SetUp() override
    {
        LoadContactIcons(icons, 32);
        LoadContactIcons(smallIcons, 16);
        ASSERT_EQ(icons.GetImageCount(), 3);
        cache.Attach(&icons);
        list.AddFolder("");
        list.setGeometry(100, 100, 160, 300);
        list.show();
        ASSERT_TRUE(WaitUntil([&] { return list.isVisible(); }));
    }

    ImContact* Contact(uint32_t uin, const char* nickname, int status)
    {
        ImContact& c = contacts.emplace_back();
        c.key = ContactKey{uin, ""};
        c.nickname = nickname;
        c.status = status;
        return &c;
    }

    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < list.GetFolderItemCount(0); ++i)
            names.push_back(list.ContactAt(0, i)->nickname);
        return names;
    }

    CImageList icons, smallIcons;
    CIconCache cache;
    std::deque<ImContact> contacts; // stable addresses
    ContactListCtrl list{&cache, &smallIcons};
};

TEST_F(ContactListGuiTest, SortsOnlineAwayOthersOfflineThenNicknamesIgnoringCase)
{
    list.AddContact(0, Contact(1, "zed", 1));
    list.AddContact(0, Contact(2, "Bob", 0));
    list.AddContact(0, Contact(3, "amy", 2));
    list.AddContact(0, Contact(4, "carl", 3));
    list.AddContact(0, Contact(5, "Abe", 1));
    list.AddContact(0, Contact(6, "dora", 0));
    list.AddContact(0, Contact(7, "ann", 0));
    list.AddContact(5, Contact(8, "nobody", 0)); // no such folder: nothing
    const std::vector<std::string> expected{"ann", "Bob", "dora", "amy", "carl", "Abe", "zed"};
    EXPECT_EQ(Names(), expected);

    // Names that differ only in case are equal: the newer goes first.
    ImContact* newer = Contact(9, "BOB", 0);
    list.AddContact(0, newer);
    EXPECT_EQ(list.ContactAt(0, 1), newer);
    EXPECT_EQ(list.ContactAt(0, 2)->key.uin, 2u);
    EXPECT_EQ(list.ContactAt(0, 99), nullptr);

    int folder = -1, index = -1;
    ASSERT_TRUE(list.FindContact(ContactKey{5, ""}, &folder, &index));
    EXPECT_EQ(index, 6);
    list.RemoveContact(ContactKey{5, ""});
    EXPECT_FALSE(list.FindContact(ContactKey{5, ""}, nullptr, nullptr));
    EXPECT_EQ(list.GetFolderItemCount(0), 7);
}

TEST_F(ContactListGuiTest, StatusChangeMovesOnlyWhenResorted)
{
    ImContact* amy = Contact(1, "amy", 0);
    list.AddContact(0, amy);
    list.AddContact(0, Contact(2, "bob", 0));
    list.AddContact(0, Contact(3, "cid", 0));
    amy->status = 2;
    list.UpdateContact(amy->key, false);
    EXPECT_EQ(list.ContactAt(0, 0), amy);
    EXPECT_EQ(list.GetItem(0, 0)->icon, cache.GetIcon(2)); // the icon follows the status
    list.UpdateContact(amy->key, true);
    EXPECT_EQ(list.ContactAt(0, 2), amy);
}

TEST_F(ContactListGuiTest, OnlineOnlyHidesTheOfflineTailAndAwayIsBlue)
{
    list.AddContact(0, Contact(1, "online", 0));
    list.AddContact(0, Contact(2, "away", 2));
    list.AddContact(0, Contact(3, "gone", 1));
    list.AddContact(0, Contact(4, "left", 1));
    EXPECT_EQ(list.GetItemCount(), 4);
    list.SetOnlineOnly(true);
    EXPECT_EQ(list.GetItemCount(), 2);

    // Blue text in the away contact's label, none in the online one's.
    const QImage shown = Grab(&list);
    const auto hasBlue = [&](const QRect& r) {
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (shown.pixel(x, y) == qRgb(0, 0, 255))
                    return true;
        return false;
    };
    EXPECT_FALSE(hasBlue(list.LabelRect(0)));
    EXPECT_TRUE(hasBlue(list.LabelRect(1)));
    // The offline items are not drawn: their rows stay white.
    const QRect hidden = list.ItemRect(2);
    EXPECT_EQ(shown.pixel(hidden.center()), qRgb(255, 255, 255));

    // Everybody offline: the folder shows nothing.
    ContactListCtrl offline{&cache};
    offline.AddFolder("");
    offline.AddContact(0, Contact(5, "a", 1));
    offline.AddContact(0, Contact(6, "b", 1));
    offline.SetOnlineOnly(true);
    EXPECT_EQ(offline.GetItemCount(), 0);
}

TEST_F(ContactListGuiTest, NewMessagesJiggleTheItemEvery400ms)
{
    ImContact* bob = Contact(1, "bob", 0);
    list.AddContact(0, bob);
    list.AddContact(0, Contact(2, "cid", 0));

    // A contact that is not in the bar starts nothing.
    list.FlashContact(ContactKey{77, ""}, true);
    EXPECT_FALSE(list.IsFlashTimerRunning());
    EXPECT_TRUE(list.FlashEntries().empty());

    const QImage plain = Grab(&list);
    list.FlashContact(bob->key, true);
    list.FlashContact(bob->key, true);
    ASSERT_EQ(list.FlashEntries().size(), 2u);
    EXPECT_TRUE(list.IsFlashTimerRunning());
    const QImage still = Grab(&list);
    // The real timer moves both entries on.
    ASSERT_TRUE(WaitUntil([&] { return list.FlashEntries()[0].step == 1; }));
    EXPECT_EQ(list.FlashEntries()[1].step, 1);

    // Step 1 draws the item 3 pixels right and down.
    const QImage moved = Grab(&list);
    const QRect icon = list.IconRect(0);
    int compared = 0, same = 0;
    for (int y = icon.top(); y <= icon.bottom(); ++y) {
        for (int x = icon.left(); x <= icon.right(); ++x) {
            ++compared;
            same += moved.pixel(x + 3, y + 3) == still.pixel(x, y);
        }
    }
    EXPECT_EQ(same, compared);
    EXPECT_NE(moved.pixel(icon.center()), still.pixel(icon.center()));
    // On odd steps the small icon blinks on the folder's header, 8 pixels above the
    // items: only its lower half shows.
    const auto headerIconShown = [](const QImage& image) {
        for (int y = 0; y < 8; ++y)
            for (int x = 2; x < 18; ++x)
                if (image.pixel(x, y) != qRgb(255, 255, 255))
                    return true;
        return false;
    };
    EXPECT_TRUE(headerIconShown(moved));
    EXPECT_FALSE(headerIconShown(still));

    // Steps go 1, 2, 3, 0; one "off" removes both entries and stops the timer.
    for (int expected : {2, 3, 0, 1})
        ASSERT_TRUE(WaitUntil([&] { return list.FlashEntries()[0].step == expected; })) << expected;
    list.FlashContact(bob->key, false);
    EXPECT_TRUE(list.FlashEntries().empty());
    EXPECT_FALSE(list.IsFlashTimerRunning());
    EXPECT_EQ(Grab(&list), plain);
}

} // namespace
