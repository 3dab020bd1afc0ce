// Pictures of each chat control as a user sees it, written to the folder named by
// HABIRO_SCREENSHOTS (skipped without it): the folder bar, the contact list, the
// format bar over the message editor, the message view, the colour menu and the
// picture selector.
#include <gtest/gtest.h>

#include <QDir>
#include <QPointer>
#include <QVBoxLayout>
#include <cstdlib>
#include <deque>

#include "chat/controls/ContactListCtrl.h"
#include "chat/controls/ImageSelector.h"
#include "chat/controls/MsgEdit.h"
#include "chat/controls/RichMsgView.h"
#include "chat/tests/gui/ControlsTestSupport.h"
#include "platform/tests/support/TestSupport.h"

namespace {

using namespace ChatControlsTest;
using TestSupport::WaitUntil;

bool SavePicture(QWidget* widget, const QString& folder, const char* name)
{
    return widget->grab().save(QDir(folder).filePath(QString::fromLatin1(name) + ".png"));
}

TEST(ControlPicturesGuiTest, WritesAPictureOfEachControl)
{
    const char* folderVar = std::getenv("HABIRO_SCREENSHOTS");
    if (!folderVar || !*folderVar)
        GTEST_SKIP() << "HABIRO_SCREENSHOTS names no folder";
    const QString folder = QString::fromLocal8Bit(folderVar);
    QDir().mkpath(folder);

    CImageList pictures, large, small;
    LoadChatPictures(pictures);
    LoadContactIcons(large, 32);
    LoadContactIcons(small, 16);
    CIconCache cache;
    cache.Attach(&large);
    CIconCache smallCache;
    smallCache.Attach(&small);

    // The plain folder bar: small icons, scrolled by one, a hovered item.
    FolderBarCtrl bar;
    bar.AddFolder("");
    const char* names[] = {"Anna", "Bert", "Carl", "Dora", "Emil", "Fritz", "Gus", "Hans"};
    for (int i = 0; i < 8; ++i) {
        auto* item = new FolderBarItem;
        item->text = names[i];
        item->icon = smallCache.GetIcon(i % 3);
        bar.InsertItem(0, i, item);
    }
    bar.SetLargeIcons(false);
    bar.setGeometry(50, 50, 140, 110);
    bar.show();
    bar.ScrollTo(1);
    MoveTo(&bar, bar.IconRect(2).center());
    EXPECT_TRUE(SavePicture(&bar, folder, "folder-bar"));

    // The contact list: large icons, online, away (blue) and offline contacts, the first
    // one jiggling.
    std::deque<ImContact> contacts;
    const struct {
        const char* nickname;
        int status;
    } people[] = {{"小明", 0}, {"Lily", 0}, {"王工", 2}, {"Tom", 1}, {"设计师", 1}};
    ContactListCtrl list(&cache, &small);
    list.AddFolder("");
    for (std::size_t i = 0; i < std::size(people); ++i) {
        ImContact& c = contacts.emplace_back();
        c.key = ContactKey{static_cast<uint32_t>(100 + i), ""};
        c.nickname = people[i].nickname;
        c.status = people[i].status;
        list.AddContact(0, &c);
    }
    list.setGeometry(50, 200, 160, 260);
    list.show();
    list.FlashContact(contacts[0].key, true);
    ASSERT_TRUE(WaitUntil([&] { return list.FlashEntries()[0].step == 1; }));
    EXPECT_TRUE(SavePicture(&list, folder, "contact-list"));
    list.FlashContact(contacts[0].key, false);

    // The format bar over the message editor, bold on, text with pictures.
    QWidget editor;
    auto* layout = new QVBoxLayout(&editor);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* edit = new CMsgEdit;
    auto* formatBar = new CFormatBar;
    formatBar->Create(&editor, edit->GetSafeHwnd());
    edit->SetFormatBar(formatBar);
    edit->SetPictureList(&pictures);
    layout->addWidget(formatBar);
    layout->addWidget(edit);
    editor.setGeometry(300, 50, 460, 150);
    editor.show();
    CHARFORMAT format;
    format.dwMask = CFM_FACE | CFM_SIZE;
    format.SetFace("Liberation Sans");
    format.yHeight = 240;
    formatBar->Notify(FN_SETFORMAT, &format);
    formatBar->Button(CFormatBar::kBold)->click();
    Platform::SendMessage(edit->GetSafeHwnd(), WM_COMMAND, 1004, 0);
    Type(edit, "Hello /:) see you /<L>");
    formatBar->SyncToView();
    EXPECT_TRUE(SavePicture(&editor, folder, "format-bar-and-editor"));

    // The message view: a sent and a received message, a notice with links.
    CRichMsgView view;
    view.SetPictureList(&pictures);
    view.SetAutoURLDetect(TRUE);
    view.setGeometry(300, 250, 460, 220);
    view.show();
    ImMsg sent;
    sent.flags = 0;
    sent.time = 1700000000;
    sent.text = "这套客厅的方案怎么样？/:D";
    sent.font = ImFont{"WenQuanYi Zen Hei", 11, RGB(0, 0, 0), 0};
    view.AppendMessage(sent, RGB(0, 128, 0), "我");
    ImMsg received;
    received.flags = 1;
    received.time = 1700000065;
    received.text = "很好，看看 http://example.com/room 这个 /<OK>";
    received.font = ImFont{"Liberation Sans", 11, RGB(128, 0, 0), 2};
    view.AppendMessage(received, RGB(0, 0, 255), "Lily");
    view.AppendText("对方发来文件 plan.habi  ");
    view.AppendLink("接收", 1, 1);
    view.AppendText("  ");
    view.AppendLink("拒绝", 2, 1);
    EXPECT_TRUE(SavePicture(&view, folder, "message-view"));

    // The colour menu with a hot item, the picture selector with a hovered cell.
    CColorMenu menu;
    menu.TrackPopupMenu(QPoint(800, 50), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return menu.isVisible(); }));
    MoveTo(&menu, menu.ItemRect(9).center());
    EXPECT_TRUE(SavePicture(&menu, folder, "colour-menu"));
    menu.hide();

    QPointer<ImageSelector> selector = new ImageSelector(&pictures, kSmileyCodes, 800, 420, 10, nullptr, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return selector && selector->isVisible(); }));
    MoveTo(selector, QPoint(4 * 30 + 10, 1 * 30 + 10));
    EXPECT_TRUE(SavePicture(selector, folder, "picture-selector"));
    selector->close();
}

} // namespace
