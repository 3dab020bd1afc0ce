// The system-message window and the user search window on a real X display: what each
// kind of system message shows and does, the width fitting of a long name, paging
// through a batch of results and the refusals of "加为好友", without a server.
#include <gtest/gtest.h>

#include <thread>

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMenu>
#include <QTreeWidget>

#include "chat/im/ImClient.h"
#include "chat/tests/gui/ControlsTestSupport.h"
#include "chat/windows/SearchResultDlg.h"
#include "chat/windows/SysMsgDlg.h"
#include "platform/ModalUi.h"
#include "platform/Text.h"
#include "platform/skins/SkinBtn.h"
#include "platform/skins/SkinPieces.h"
#include "platform/tests/support/TestSupport.h"

using namespace std::chrono_literals;

namespace {

// Builds by hand a message as it would come from the server, so that a case only states kind,
// sender and text. The time is fixed, which keeps the result independent of the clock.
ImMsg SystemMessage(uint8_t type, uint32_t from, const std::string& text)
{
    ImMsg message;
    message.type = type;
    message.flags = 1;
    message.contact = ContactKey{from, ""};
    message.time = 1700000000;
    message.text = text;
    return message;
}

// The IM core without a connection: records only.
class WindowsWithoutServer : public testing::Test {
protected:
    // The add-friend test gives one of its rows the id 4242 to make it the local user; the two
    // values have to change together.
    void SetUp() override { link.SetOwnUser(4242, "me"); }
    void TearDown() override
    {
        // Closing the search window only hides it, so without this the next test's Open would
        // return this test's window with its old results. TearDown runs before the fixture's
        // members are destroyed, so link still exists while the windows go.
        CSearchResultDlg::DestroyInstance();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Waits until the deferred deletion of a closed window has run.
    bool Gone(int type)
    {
        // The deferred deletions are asked for by their event type on each try, because handling
        // ordinary events outside a running event loop does not carry them out. The lookup passes
        // no contact, so a window of this type counts whoever it belongs to.
        return TestSupport::WaitUntil([&] {
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return link.FindWindow(type, nullptr, 0) == nullptr;
        });
    }

    // Declared before link, which is constructed from it: members are built in declaration order
    // and destroyed in reverse.
    WebChatLoginSource source;
    ImClient link{source};
};

// Opens one window per kind and checks its texts, button places and effect on the contact list,
// then closes it before the next kind starts.
TEST_F(WindowsWithoutServer, EachKindOfSystemMessageHasItsButtonsAndText)
{
    const int W = CSysMsgDlg::kTemplateWidth;
    const int H = CSysMsgDlg::kTemplateHeight;
    struct Case {
        const char* name;
        uint8_t type;
        std::string text;
        std::string expectedName;
        std::string status;
        QRect accept, refuse, back;
        bool becomesContact;
    };
    // A button that a kind does not offer has its left edge at W, so it lies wholly outside the
    // window: a request pushes out the back button, an answer pushes out accept and refuse. A
    // notice keeps all three inside and has no status text. The name ends at the first 255 byte,
    // so "bob", 255, "more" gives "bob".
    const Case cases[] = {
        {"request", 3, "alice", "alice", "alice请求你通过身份验证", QRect(8, H - 24, 63, 18),
         QRect(75, H - 24, 63, 18), QRect(W, H - 24, 60, 24), false},
        {"request cut at 255", 3, "bob\xFFmore\xFF", "bob", "bob请求你通过身份验证",
         QRect(8, H - 24, 63, 18), QRect(75, H - 24, 63, 18), QRect(W, H - 24, 60, 24), false},
        {"accepted", 2, "carol", "carol", "carol通过您的身份验证", QRect(W, H - 24, 65, 24),
         QRect(W, H - 24, 65, 24), QRect(W - 60, H - 24, 45, 17), true},
        {"refused", 4, "dave", "dave", "dave拒绝您的身份验证", QRect(W, H - 24, 65, 24),
         QRect(W, H - 24, 65, 24), QRect(W - 60, H - 24, 45, 17), false},
        {"notice", 5, "server says", "server says", "", QRect(8, H - 24, 65, 24),
         QRect(75, H - 24, 65, 24), QRect(W - 60, H - 24, 60, 24), false},
    };
    // Raised before each use, so the cases run as 7001 to 7005. With a sender of its own, no case
    // can find the contact that the accepted one (7003) leaves behind in link.
    uint32_t uin = 7000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ImMsg message = SystemMessage(c.type, ++uin, c.text);
        CSysMsgDlg* window = CSysMsgDlg::Open(message);
        EXPECT_EQ(window->Name(), c.expectedName);
        EXPECT_EQ(window->StatusText(), c.status);
        EXPECT_EQ(window->AcceptButton()->geometry(), c.accept);
        EXPECT_EQ(window->RefuseButton()->geometry(), c.refuse);
        EXPECT_EQ(window->BackButton()->geometry(), c.back);
        EXPECT_EQ(window->CloseButton()->geometry(), QRect(W - 21, 5, 16, 16));
        EXPECT_EQ(Platform::FromQString(window->windowTitle()), "系统消息");
        EXPECT_EQ(window->size(), QSize(W, H));
        // Registered as the system-message window of this contact while open.
        EXPECT_EQ(link.FindWindow(6, &message.contact, 0), window);
        // Looked up before any button is used: an accepted answer has to add its sender while the
        // window opens, and the other kinds must add nobody.
        const auto contact = link.FindContact(uin);
        EXPECT_EQ(contact.has_value(), c.becomesContact);
        if (contact) {
            EXPECT_EQ(contact->nickname, c.expectedName);
        }
        // Back (or the close button: both are command 2) ends the window.
        window->OnCommand(2);
        // The window is hidden at once but deleted later, so the pointer can still be read here
        // and no longer after Gone.
        EXPECT_FALSE(window->isVisible());
        // Waiting here lets the next case start with no system-message window registered.
        EXPECT_TRUE(Gone(6));
    }
}

// Follows the width through opening, minimising and restoring; the text is too wide from the
// start, but only the restore makes the window fit it.
TEST_F(WindowsWithoutServer, ALongNameWidensTheWindowOnlyAtTheNextSizeChange)
{
    const std::string longName(60, 'W');
    CSysMsgDlg* window = CSysMsgDlg::Open(SystemMessage(3, 7100, longName));
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return window->isVisible(); }));
    // Has to be the font the window measures its status text with, since the expected width is
    // computed from it.
    QFont font(Platform::ToQString("宋体"));
    font.setPointSize(10);
    const int textWidth =
        QFontMetrics(font).horizontalAdvance(Platform::ToQString(window->StatusText()));
    // The premise of the test: with a text that fits the template, the window would have no reason
    // to grow and the width check further down would mean nothing.
    ASSERT_GT(textWidth, CSysMsgDlg::kTemplateWidth - 15);
    EXPECT_EQ(window->width(), CSysMsgDlg::kTemplateWidth) << "opens at the template width";

    QMenu* menu = window->SystemMenu();
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(Platform::FromQString(actions[0]->text()), "最小化(&N)");
    EXPECT_EQ(Platform::FromQString(actions[1]->text()), "还原(&R)");
    EXPECT_TRUE(actions[2]->isSeparator());
    EXPECT_TRUE(actions[0]->isEnabled());
    EXPECT_FALSE(actions[1]->isEnabled());

    // The actions fetched above are the menu's own objects, so their enabled state can be read
    // again after each command without asking for the menu anew.
    window->OnSysCommand(CSysMsgDlg::IDM_MINIMISE);
    EXPECT_FALSE(actions[0]->isEnabled());
    EXPECT_TRUE(actions[1]->isEnabled());
    window->OnSysCommand(CSysMsgDlg::IDM_RESTORE);
    EXPECT_TRUE(actions[0]->isEnabled());
    EXPECT_FALSE(actions[1]->isEnabled());
    // Waited for, as a restore on a real display need not take effect at once. The product is
    // taken before the division: a text of 601 pixels gives 2404 / 3 = 801, while dividing first
    // would give 800. The widened window also moves to the top left corner of the screen, and its
    // height stays.
    EXPECT_TRUE(TestSupport::WaitUntil([&] {
        return window->width() == textWidth * 4 / 3 && window->pos() == QPoint(0, 0);
    })) << window->width() << " " << window->pos().x() << "," << window->pos().y();
    EXPECT_EQ(window->height(), CSysMsgDlg::kTemplateHeight);
    window->OnCommand(2);
    EXPECT_TRUE(Gone(6));
}

TEST_F(WindowsWithoutServer, PackedTextsOfTheAnswers)
{
    // The length is given because a std::string made from the bare literal would stop at the zero
    // byte that is being checked.
    EXPECT_EQ(CSysMsgDlg::PackOneField("me"), std::string("me\0", 3));
    // The limit of 1024 bytes includes the closing zero: 1023 characters just fit, 1024 would need
    // 1025 bytes. The field is then dropped whole, not cut, and only the zero remains.
    EXPECT_EQ(CSysMsgDlg::PackOneField(std::string(1023, 'x')).size(), 1024u);
    EXPECT_EQ(CSysMsgDlg::PackOneField(std::string(1024, 'x')), std::string(1, '\0'))
        << "a field that does not fit is left out";
    EXPECT_EQ(CSysMsgDlg::FirstPackedField(std::string("a\0b", 3)), "a");
    EXPECT_EQ(CSysMsgDlg::FirstPackedField(""), "");
}

// The records are predictable by index: number i has the id 9000 + i, the nickname prefix + i, and
// status 0 or 1 in turn. Tests rely on this to know which user stands in which row.
UserList Users(int count, const std::string& prefix = "user")
{
    UserList list;
    for (int i = 0; i < count; ++i) {
        UserRecord record;
        record.uin = 9000 + static_cast<uint32_t>(i);
        record.status = static_cast<uint8_t>(i % 2);
        record.nickname = prefix + std::to_string(i);
        list.push_back(record);
    }
    return list;
}

// Rows holds the current page only, in the order shown, so this gives at most five names and
// reflects paging as well as sorting.
std::vector<std::string> Nicknames(const CSearchResultDlg& window)
{
    std::vector<std::string> names;
    for (const UserRecord& row : window.Rows())
        names.push_back(row.nickname);
    return names;
}

// Runs answers of different sizes through the same window, so each case also checks that nothing
// of the previous one, such as its page or button states, is left over.
TEST_F(WindowsWithoutServer, ResultsArePagedFiveAtATime)
{
    CSearchResultDlg* window = CSearchResultDlg::Open();
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return window->isVisible(); }));
    EXPECT_EQ(CSearchResultDlg::Instance(), window);
    EXPECT_EQ(CSearchResultDlg::Open(), window) << "one window";
    CSkinBtn* previous = window->Button(CSearchResultDlg::IDC_PREVIOUS);
    CSkinBtn* next = window->Button(CSearchResultDlg::IDC_NEXT);

    struct Case {
        const char* name;
        int count;
        int pages;
        std::string firstStatus;
        std::string lastStatus;
        std::size_t lastRows;
    };
    // Pages are the count divided by five, rounded up and capped at 100. Eleven users need 3 pages
    // with 1 row on the last; 503 would need 101, so the last page reached is the 100th with a
    // full 5 rows, while the status line still gives the total of 503.
    const Case cases[] = {
        {"ten", 10, 2, "共10人，第1/2页", "共10人，第2/2页", 5},
        {"eleven", 11, 3, "共11人，第1/3页", "共11人，第3/3页", 1},
        {"one page", 5, 1, "共5人，第1/1页", "共5人，第1/1页", 5},
        {"beyond a hundred pages", 503, 100, "共503人，第1/100页", "共503人，第100/100页", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window->Search();
        EXPECT_EQ(window->StatusLine(), "正在查找用户...");
        EXPECT_FALSE(previous->isEnabled());
        EXPECT_FALSE(next->isEnabled());
        UserList list = Users(c.count);
        // Called on the window's own thread, the results are in place on return, so the checks
        // below need no waiting.
        CSearchResultDlg::HandResults(list);
        EXPECT_TRUE(list.empty()) << "the records are taken";
        EXPECT_EQ(window->PageCount(), c.pages);
        EXPECT_EQ(window->StatusLine(), c.firstStatus);
        EXPECT_EQ(Nicknames(*window),
                  (std::vector<std::string>{"user0", "user1", "user2", "user3", "user4"}));
        EXPECT_FALSE(previous->isEnabled());
        EXPECT_EQ(previous->GetState(), CSkinBtn::Disabled);
        EXPECT_EQ(next->isEnabled(), c.pages > 1);
        // Through the pages by the next button, clicked as a user does.
        for (int page = 1; page < c.pages; ++page)
            ChatControlsTest::Click(next, QPoint(5, 5));
        EXPECT_EQ(window->CurrentPage(), c.pages - 1);
        EXPECT_EQ(window->StatusLine(), c.lastStatus);
        EXPECT_EQ(window->Rows().size(), c.lastRows);
        EXPECT_FALSE(next->isEnabled()) << "no page beyond the last";
        EXPECT_EQ(previous->isEnabled(), c.pages > 1);
        if (c.pages > 1) {
            ChatControlsTest::Click(previous, QPoint(5, 5));
            EXPECT_EQ(window->CurrentPage(), c.pages - 2);
            EXPECT_TRUE(next->isEnabled());
            // Enabling the button must also take its drawn state out of Disabled, which it had on
            // the last page.
            EXPECT_EQ(next->GetState(), CSkinBtn::Normal);
        }
    }

    // An empty answer.
    window->Search();
    UserList none;
    window->OnResults(none);
    EXPECT_EQ(window->StatusLine(), "没有找到满足条件的用户");
    EXPECT_TRUE(window->Rows().empty());
    EXPECT_FALSE(previous->isEnabled());
    EXPECT_FALSE(next->isEnabled());

    // Close and minimise hide the window; it stays the one instance.
    window->OnCommand(2);
    EXPECT_FALSE(window->isVisible());
    // Shown again first, or the check after minimising would pass on a window that the close had
    // already hidden.
    CSearchResultDlg::Open();
    window->OnCommand(CSearchResultDlg::IDC_MINIMISE);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(CSearchResultDlg::Instance(), window);
}

// Each row shows its user's presence with the contact list's own icons: an away user is
// not shown as online.
TEST_F(WindowsWithoutServer, EachRowShowsItsUsersPresence)
{
    CSearchResultDlg* window = CSearchResultDlg::Open();
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return window->isVisible(); }));
    const QImage icons = LoadSkinBitmap(320);
    ASSERT_FALSE(icons.isNull());
    struct Case {
        const char* name;
        uint8_t status;
        int icon; // in the 16 x 16 strip: online, offline, away
    };
    const Case cases[] = {{"online", 0, 0}, {"offline", 1, 1}, {"away", 2, 2}};
    UserList list;
    for (const Case& c : cases) {
        UserRecord user;
        user.uin = 100 + c.status;
        user.status = c.status;
        user.nickname = c.name;
        list.push_back(user);
    }
    CSearchResultDlg::HandResults(list);
    QTreeWidget* rows = window->ResultList();
    ASSERT_EQ(rows->topLevelItemCount(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].name);
        // Row i is compared with case i, as results keep the order they were handed over in until
        // a header is clicked. The expected picture is cut from the strip at 16 pixels per icon,
        // so away starts at x = 32. Both images are converted to one format because QImage's
        // comparison also fails on differing formats.
        const QImage shown = rows->topLevelItem(i)->icon(0).pixmap(16, 16).toImage();
        const QImage expected = icons.copy(cases[i].icon * 16, 0, 16, 16);
        EXPECT_TRUE(shown.convertToFormat(QImage::Format_ARGB32) ==
                    expected.convertToFormat(QImage::Format_ARGB32))
            << "centre pixel " << std::hex << shown.pixel(8, 8) << ", expected "
            << expected.pixel(8, 8);
    }
}

// The window's thread is blocked in join while the results are handed over, so HandResults must
// return without waiting for it. The list dies with the receiving thread, so its records must have
// been taken by then; they reach the window once this thread handles events again.
TEST_F(WindowsWithoutServer, ResultsFromAnotherThreadReachTheWindowThread)
{
    CSearchResultDlg* window = CSearchResultDlg::Open();
    std::thread receiver([] {
        UserList list = Users(7);
        CSearchResultDlg::HandResults(list);
    });
    receiver.join();
    EXPECT_TRUE(TestSupport::WaitUntil([&] { return window->StatusLine() == "共7人，第1/2页"; }))
        << window->StatusLine();
}

TEST_F(WindowsWithoutServer, AddFriendRefusesNoSelectionItselfAndAContact)
{
    // 9001 is the id Users gives to row 1, which makes that row the existing contact.
    link.PutContact(ContactKey{9001, ""}, "friend");
    CSearchResultDlg* window = CSearchResultDlg::Open();
    UserList list = Users(3);
    list[2].uin = 4242; // the local user
    window->OnResults(list);
    ASSERT_EQ(window->Rows().size(), 3u);

    struct Case {
        const char* name;
        int row;
        std::string text;
        unsigned style;
    };
    const Case cases[] = {
        {"no selection", -1, "请选择一个用户", Platform::MB_OK | Platform::MB_ICONQUESTION},
        {"the local user", 2, "不能添加自己为好友", Platform::MB_OK},
        {"already a contact", 1, "该用户已在您的好友列表中", Platform::MB_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Answers the message box in place of a user, who would otherwise have to close it. Made
        // anew for each case, so the count of one request covers this click alone.
        Platform::ScriptedModalAnswers answers({{Platform::IDOK, ""}});
        window->SelectRow(c.row);
        ChatControlsTest::Click(window->Button(CSearchResultDlg::IDC_ADD_FRIEND), QPoint(10, 8));
        const auto asked = answers.Requests();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].text, c.text);
        EXPECT_EQ(asked[0].title, "提醒");
        EXPECT_EQ(asked[0].style, c.style);
        // Nothing was sent and the window still shows the same results.
        EXPECT_EQ(window->StatusLine(), "共3人，第1/1页");
    }
}

TEST_F(WindowsWithoutServer, AHeaderClickSortsTheRowsByNickname)
{
    CSearchResultDlg* window = CSearchResultDlg::Open();
    UserList list;
    for (const char* name : {"mike", "anna", "zoe", "bert"}) {
        UserRecord record;
        // The size is read before the record is added, so the ids follow the order of the names:
        // mike 9100, anna 9101, zoe 9102, bert 9103.
        record.uin = static_cast<uint32_t>(9100 + list.size());
        record.nickname = name;
        list.push_back(record);
    }
    window->OnResults(list);
    QHeaderView* header = window->ResultList()->header();
    // The header's signal is raised directly, without a mouse click. The first one sorts upwards,
    // the second on the same column reverses the order.
    emit header->sectionClicked(0);
    EXPECT_EQ(Nicknames(*window), (std::vector<std::string>{"anna", "bert", "mike", "zoe"}));
    emit header->sectionClicked(0);
    EXPECT_EQ(Nicknames(*window), (std::vector<std::string>{"zoe", "mike", "bert", "anna"}));
    // The rows keep their records: the selected row is still the user it names.
    window->SelectRow(0);
    // Row 0 is now zoe, the third record handed over, so 9102 shows that the ids moved along with
    // the names.
    EXPECT_EQ(window->Rows()[0].uin, 9102u);
}

} // namespace
