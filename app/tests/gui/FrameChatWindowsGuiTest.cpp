// The chat windows beside the real main frame, logged in to the real chat server (with the
// local web service): the contact list that comes up after a web login leaves the frame's
// in-view buttons uncovered and clickable, and a second start of the program, which
// brings the frame to the front, leaves the chat windows over it.
#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include <string>
#include <vector>

#include <osgWidget/Window>

#include "app/links/ChatServices.h"
#include "app/tests/gui/FrameTestSupport.h"
#include "chat/tests/support/ChatTestSupport.h"
#include "chat/windows/ImDlg.h"
#include "chat/windows/SendMsgDlg.h"
#include "hud/widgets/WidgetButton.h"
#include "platform/Window.h"
#include "scene/links/ShellMessages.h"
#include "web/LoginValues.h"
#include "web/ServiceSettings.h"

namespace {

using namespace FrameTest;

class FrameChatWindowsGuiTest : public FrameFixture {
protected:
    static constexpr const char* kPassword = "secret12";

    void SetUp() override
    {
        ASSERT_TRUE(ChatTest::StartServices(service, chat));
        DownloadHost = service.Host();
        name = ChatTest::UniqueName("place");
        ASSERT_NE(ChatTest::NewAccount(service, name, kPassword), 0);
        FrameFixture::SetUp();
        // The login panel's anonymous page sets the visitor id; the login replaces it.
        ASSERT_TRUE(WaitUntil([] { return UserId < -1; }, 60s)) << UserId;
        ASSERT_TRUE(ChatTest::SetWebLogin(service, name, kPassword));
        contacts = ContactListWindow();
        ASSERT_NE(contacts, nullptr);
        contacts->SetServer("127.0.0.1", chat.Port());
    }
    void TearDown() override
    {
        FrameFixture::TearDown();
        WebTest::UseNoService();
        UserId = -1;
        SetLoginTexts("您好", "");
    }

    // The web login's notice to the frame, as the login pages send it: the chat logs in
    // and its contact list comes up, placed once the login reply is in.
    ::testing::AssertionResult LogInToChat()
    {
        Platform::SendMessage(frame->GetSafeHwnd(), WM_APP_CONTACTS_NOTIFY, 0, 0);
        if (!WaitUntil(
                [&] {
                    return contacts->isVisible() && contacts->StatusButton() &&
                           contacts->StatusButton()->Word() == "在线";
                },
                120s))
            return ::testing::AssertionFailure()
                   << "no chat login: the window is " << (contacts->isVisible() ? "" : "not ")
                   << "shown, own status " << contacts->OwnStatus() << ", user " << UserId;
        return ::testing::AssertionSuccess();
    }

    // An in-view button's rectangle on the screen.
    QRect ButtonOnScreen(const std::string& button)
    {
        const osg::Vec4 r = ReadOnRenderThread<osg::Vec4>([button] {
            USERINTERFACE::CWidgetButton* widget =
                USERINTERFACE::CCompass::Instance()->GetButton(button);
            if (!widget || !widget->getParent())
                return osg::Vec4(-1, -1, 0, 0);
            const osgWidget::XYCoord origin = widget->getParent()->getAbsoluteOrigin();
            return osg::Vec4(origin.x() + widget->getX(), origin.y() + widget->getY(),
                             widget->getWidth(), widget->getHeight());
        });
        const QWidget* view = frame->centralWidget();
        // The in-view interface counts from the window's bottom upwards.
        const QPoint topLeft = view->mapToGlobal(
            QPoint(static_cast<int>(r.x()), view->height() - static_cast<int>(r.y() + r.w())));
        return QRect(topLeft, QSize(static_cast<int>(r.z()), static_cast<int>(r.w())));
    }

    // The window of this program that a click at `point` reaches: the display's own answer
    // of what is on top. The cases run beside this one share the display, and their windows
    // (a contact list or a notice in the screen's corner) can stand over the point for a
    // while; the answer is waited for until it names a window of this program, which
    // answers at once.
    static QWidget* OwnWindowAt(const QPoint& point)
    {
        QWidget* onTop = nullptr;
        WaitUntil(
            [&] {
                onTop = QApplication::topLevelAt(point);
                return onTop != nullptr;
            },
            60s);
        return onTop;
    }

    WebTest::ServiceProcess service;
    ChatTest::ChatServerProcess chat;
    std::string name;
    CImDlg* contacts = nullptr;
};

TEST_F(FrameChatWindowsGuiTest, TheContactListAfterALoginLeavesTheInViewButtonsFreeToClick)
{
    ASSERT_TRUE(LogInToChat());
    const QRect at = contacts->frameGeometry();
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(free.contains(at))
        << at.x() << "," << at.y() << " " << at.width() << "x" << at.height();
    // The corner buttons at the bottom right and the column at the top right.
    for (const char* button : {"storeRoom", "help", "naked_house", "decorated_house", "changeView",
                               "priceList", "totalPrice"}) {
        SCOPED_TRACE(button);
        const QRect shown = ButtonOnScreen(button);
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_FALSE(at.intersects(shown))
            << "the list " << at.x() << "," << at.y() << " " << at.width() << "x" << at.height()
            << " covers " << shown.x() << "," << shown.y() << " " << shown.width() << "x"
            << shown.height();
        // A click there reaches the frame.
        EXPECT_EQ(OwnWindowAt(shown.center()), frame);
    }
    // Beside the design at the frame's right edge, as before.
    EXPECT_EQ(at.right(), frame->centralWidget()->mapToGlobal(QPoint(0, 0)).x() +
                              frame->centralWidget()->width() - 1);
}

TEST_F(FrameChatWindowsGuiTest, ASecondStartLeavesTheChatWindowsOverTheFrame)
{
    ASSERT_TRUE(LogInToChat());
    ImContact partner;
    partner.key = ContactKey{4242, ""};
    partner.nickname = "小明";
    partner.status = 0;
    auto* window = new CSendMsgDlg(partner);
    window->InitDialog();
    window->showNormal();
    ASSERT_TRUE(WaitUntil(
        [&] {
            return QApplication::topLevelAt(window->geometry().center()) == window &&
                   QApplication::topLevelAt(contacts->geometry().center()) == contacts;
        },
        60s));

    // What a second start sends the running program's frame.
    Platform::ShowWindow(frame->GetSafeHwnd(), SW_SHOWMAXIMIZED);
    Platform::SendMessage(frame->GetSafeHwnd(), WM_APP_SHOW_NOTICE, 1, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(OwnWindowAt(window->geometry().center()), window);
    EXPECT_EQ(OwnWindowAt(contacts->geometry().center()), contacts);
    delete window;
}

// A chat window lying over the middle of the design view steps back when a notice comes
// up there ("导出完成!"), so that the notice is seen and can be answered.
TEST_F(FrameChatWindowsGuiTest, ANoticeInTheViewIsNotHiddenByAChatWindow)
{
    ASSERT_TRUE(LogInToChat());
    ImContact partner;
    partner.key = ContactKey{4242, ""};
    partner.nickname = "小明";
    partner.status = 0;
    auto* window = new CSendMsgDlg(partner);
    window->InitDialog();
    QWidget* view = frame->centralWidget();
    const QPoint middle = view->mapToGlobal(view->rect().center());
    window->move(middle - QPoint(window->width() / 2, window->height() / 2));
    window->showNormal();
    window->raise();
    ASSERT_TRUE(WaitUntil([&] { return QApplication::topLevelAt(middle) == window; }, 60s));
    Platform::SendMessage(frame->GetSafeHwnd(), WM_APP_SHOW_NOTICE, 2, 0);
    EXPECT_TRUE(WaitUntil([&] { return QApplication::topLevelAt(middle) == frame; }, 10s));
    EXPECT_TRUE(window->isVisible()) << "behind the frame, not closed";
    delete window;
}

// 用户 → 登录/退出 with two chat windows open, as the menu runs it (on the render thread):
// the user is logged out of chat, both windows go, and the program goes on.
TEST_F(FrameChatWindowsGuiTest, TheMenusLogoutWithTwoChatWindowsOpenClosesThem)
{
    ASSERT_TRUE(LogInToChat());
    std::vector<QPointer<CSendMsgDlg>> windows;
    for (uint32_t uin : {4242u, 4343u}) {
        ImContact partner;
        partner.key = ContactKey{uin, ""};
        partner.nickname = "小明";
        partner.status = 0;
        auto* window = new CSendMsgDlg(partner);
        window->InitDialog();
        window->showNormal();
        windows.emplace_back(window);
    }
    ASSERT_TRUE(RunFrameCommandOnRenderThread("LoginLogout"));
    EXPECT_TRUE(WaitUntil([&] { return windows[0].isNull() && windows[1].isNull(); }, 10s));
    EXPECT_EQ(contacts->OwnStatus(), 1);
    EXPECT_FALSE(contacts->isVisible()) << "the empty contact list goes with the login";
    EXPECT_LE(UserId, 0);
    // The frame still answers its render thread.
    EXPECT_TRUE(OnRenderThread([] {}));
    for (const QPointer<CSendMsgDlg>& window : windows)
        delete window.data();
}

} // namespace
