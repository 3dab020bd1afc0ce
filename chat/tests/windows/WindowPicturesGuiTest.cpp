// Pictures of the system-message and user search windows as a user sees them, written to
// the folder named by HABIRO_SCREENSHOTS (skipped without it): a friend request, an
// acceptance, and the search window on its first page of results.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <cstdlib>

#include "chat/im/ImClient.h"
#include "chat/windows/SearchResultDlg.h"
#include "chat/windows/SysMsgDlg.h"
#include "platform/tests/support/TestSupport.h"

namespace {

// Pending events are handled first so that layout and repaints still queued show in the grab.
// Returns false when the PNG cannot be written.
bool SaveWindowPicture(QWidget* widget, const QString& folder, const char* name)
{
    QApplication::processEvents();
    return widget->grab().save(QDir(folder).filePath(QString::fromLatin1(name) + ".png"));
}

TEST(WindowPicturesGuiTest, WritesAPictureOfEachWindow)
{
    const char* folderVar = std::getenv("HABIRO_SCREENSHOTS");
    if (!folderVar || !*folderVar)
        GTEST_SKIP() << "HABIRO_SCREENSHOTS names no folder";
    const QString folder = QString::fromLocal8Bit(folderVar);
    // Saving a picture does not create missing folders, so this has to come first.
    QDir().mkpath(folder);

    WebChatLoginSource source;
    ImClient link(source);
    link.SetOwnUser(4242, "me");

    struct Shot {
        const char* name;
        uint8_t type;
        std::string text;
    };
    const Shot shots[] = {
        {"sysmsg-request", 3, "小王"},
        {"sysmsg-accepted", 2, "小李"},
        {"sysmsg-refused", 4, "老张"},
    };
    // Incremented before each use and shared by both halves: the messages get 8001 to 8003, the
    // search results 8004 to 8010, so no number repeats.
    uint32_t uin = 8000;
    for (const Shot& shot : shots) {
        ImMsg message;
        message.type = shot.type;
        message.flags = 1;
        message.contact = ContactKey{++uin, ""};
        message.text = shot.text;
        CSysMsgDlg* window = CSysMsgDlg::Open(message);
        // A window that never shows ends the test here, while a picture that fails to save is only
        // recorded and the next shot still runs.
        ASSERT_TRUE(TestSupport::WaitUntil([&] { return window->isVisible(); }));
        EXPECT_TRUE(SaveWindowPicture(window, folder, shot.name)) << shot.name;
        window->OnCommand(2);
    }

    CSearchResultDlg* search = CSearchResultDlg::Open();
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return search->isVisible(); }));
    UserList list;
    const char* names[] = {"小王", "小李", "老张", "designer", "阿明", "Lily", "王工"};
    for (const char* name : names) {
        UserRecord record;
        record.uin = ++uin;
        // The size is read before the push, so rows 0, 3 and 6 get status 0 and the other four get
        // 1.
        record.status = static_cast<uint8_t>(list.size() % 3 == 0 ? 0 : 1);
        record.nickname = name;
        list.push_back(record);
    }
    search->SetSearchText("王");
    search->OnResults(list);
    search->SelectRow(1);
    EXPECT_TRUE(SaveWindowPicture(search, folder, "search-page1"));
    search->NextPage();
    EXPECT_TRUE(SaveWindowPicture(search, folder, "search-page2"));
    CSearchResultDlg::DestroyInstance();
    // processEvents leaves deferred deletions alone outside a running event loop, so they are
    // delivered here, before link and source go out of scope.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
