// The login and catalogue side panel against the local service: the anonymous page's id
// becomes the user id, and the catalogue page's login fields and button log in with a
// right password (the remember box ticked, the password kept in no file) and fail with a
// wrong one.
#include "hud/boxes/DesignFile.h"
#include <QApplication>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

#include "app/links/ChatServices.h"
#include "app/panels/DlgManufacture.h"
#include "app/panels/DlgUser.h"
#include "app/tests/gui/FrameTestSupport.h"
#include "chat/im/ChatSettings.h"
#include "chat/tests/support/ChatTestSupport.h"
#include "platform/tests/support/DialogDriver.h"
#include "chat/windows/ImDlg.h"
#include "hud/boxes/ModeBox.h"
#include "platform/ModalUi.h"
#include "hud/links/FrameCommands.h"
#include "platform/AppDir.h"
#include "platform/Text.h"
#include "platform/WebBrowser.h"
#include "scene/view/SceneGraph.h"
#include "web/LoginValues.h"
#include "web/PageAddresses.h"
#include "web/ServiceSettings.h"
#include "web/rpc/ServiceCalls.h"
#include "web/tests/support/ServiceProcess.h"

namespace {

using namespace FrameTest;
namespace fs = std::filesystem;

class LoginPanelGuiTest : public FrameFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.Start());
        WebTest::UseService(service);
        UserId = -1;
        WebRpc::LoggedIn = false;
        FrameFixture::SetUp();
    }
    void TearDown() override
    {
        FrameFixture::TearDown();
        WebTest::UseNoService();
        UserId = -1;
        WebRpc::LoggedIn = false;
        fs::remove(Platform::ToFsPath(USERINTERFACE::AutosaveFilePath()));
    }
    bool Run(const std::string& name)
    {
        return RunFrameCommandOnRenderThread(name);
    }
    static std::wstring ProgressText()
    {
        return ReadOnRenderThread<std::wstring>(
            [] { return USERINTERFACE::CCompass::Instance()->GetProgressBox().GetText(); });
    }
    // Types into the catalogue page's fields as a user does (input events), then clicks
    // its login button.
    void LogIn(CDlgManufacture* panel, const std::string& name, const std::string& password)
    {
        Script(panel->Browser(),
               "(function(){function t(id,v){var e=document.getElementById(id);e.value=v;"
               "e.dispatchEvent(new Event('input'));}t('inputname','" + name + "');t('inputpaswd','" +
                   password + "');document.getElementById('inputsubmitlogin').click();return 'ok';})()");
    }

    // The panel shown with the catalogue page and its login fields.
    CDlgManufacture* ShowCatalogue()
    {
        CDlgManufacture* panel = frame->LoginPanel();
        if (!panel || !Run("ShowFurniturePanel"))
            return nullptr;
        const std::string catalogue = Platform::CWebBrowser::NormalizeUrl(GetProductPageUrl());
        const bool shown = WaitUntil([&] {
            return panel->Browser()->LocationUrl() == catalogue &&
                   Script(panel->Browser(), "document.getElementById('inputsubmitlogin')?'yes':'no'") ==
                       "yes";
        }, 60s);
        return shown ? panel : nullptr;
    }
    // Logs the demo user in through the panel's fields, with one click, and waits for the
    // login box.
    CDlgManufacture* LoggedInThroughThePanel()
    {
        CDlgManufacture* panel = ShowCatalogue();
        if (!panel)
            return nullptr;
        LogIn(panel, "demo@habiro.local", "demo1234");
        if (!WaitUntil([this] { return WebRpc::LoggedIn && UserId > 0 && BoxOpen<USERINTERFACE::LOGIN_MB>(); },
                       60s))
            return nullptr;
        return panel;
    }
    static bool UserDialogOpen() { return TestSupport::VisibleTopLevel<CDlgUser>() != nullptr; }

    WebTest::ServiceProcess service;
};

TEST_F(LoginPanelGuiTest, TheAnonymousIdThenARightAndAWrongPassword)
{
    CDlgManufacture* panel = frame->LoginPanel();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(Run("ShowFurniturePanel"));
    EXPECT_TRUE(panel->isVisible());
    // The anonymous page publishes an id below -1, which the panel takes as the user id.
    ASSERT_TRUE(WaitUntil([] { return UserId < -1; }, 60s)) << UserId;

    // Then the frame's start pages go on to the catalogue with the login fields.
    const std::string catalogue = Platform::CWebBrowser::NormalizeUrl(GetProductPageUrl());
    ASSERT_TRUE(WaitUntil([&] {
        return panel->Browser()->LocationUrl() == catalogue &&
               Script(panel->Browser(), "document.getElementById('inputsubmitlogin')?'yes':'no'") ==
                   "yes";
    }, 60s));
    EXPECT_EQ(panel->CurrentUrl(), GetProductPageUrl());
    // Nothing of the panel's own covers the page (its close button did, at the top left).
    for (QWidget* child : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child != panel->Browser() && child->isVisible()) {
            EXPECT_FALSE(child->geometry().intersects(panel->Browser()->geometry()))
                << child->metaObject()->className();
        }
    }
    // The field names keep to one line in the narrow panel ("密码" did wrap).
    EXPECT_EQ(Script(panel->Browser(),
                     "(function(){var bad=[];document.querySelectorAll('#login_box label')"
                     ".forEach(function(l){l.childNodes.forEach(function(n){"
                     "if(n.nodeType!==3||!n.textContent.trim())return;var r=document.createRange();"
                     "r.selectNodeContents(n);var tops={};Array.from(r.getClientRects())"
                     ".forEach(function(c){if(c.width>0)tops[Math.round(c.top)]=1;});"
                     "if(Object.keys(tops).length>1)bad.push(n.textContent.trim());});});"
                     "return bad.join(',')||'none';})()"),
              "none");
    const int anonymous = UserId;
    // A user id typed with blanks around it is sent without them. The remember box is
    // read with the fields, and the password is written to no file.
    Script(panel->Browser(), "(function(){var e=document.getElementById('rem_password');"
                             "e.checked=true;e.dispatchEvent(new Event('change'));return 'ok';})()");
    LogIn(panel, "  demo@habiro.local\\t", "demo1234 ");
    ASSERT_TRUE(WaitUntil([] { return WebRpc::LoggedIn && UserId > 0; }, 60s)) << UserId;
    EXPECT_NE(UserId, anonymous);
    EXPECT_EQ(panel->m_userName, "demo@habiro.local");
    EXPECT_TRUE(panel->m_rememberPassword);
    EXPECT_TRUE(panel->IsLoggedIn());
    for (const auto& entry : fs::recursive_directory_iterator(Platform::ToFsPath(Platform::AppDir()))) {
        if (!entry.is_regular_file() || entry.file_size() > (1u << 20))
            continue;
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(file)), {});
        EXPECT_EQ(text.find("demo1234"), std::string::npos) << entry.path();
    }

    ASSERT_TRUE(WaitUntil([] { return ProgressText() == std::wstring(L"登录成功"); }, 30s));
    LogIn(panel, "demo@habiro.local", "wrong");
    ASSERT_TRUE(WaitUntil([] { return ProgressText() == std::wstring(L"登录失败"); }, 60s));
    EXPECT_FALSE(panel->IsLoggedIn());
}

// A login that is quicker than the anonymous page (at start, or right after a logout)
// stays: the visitor's id that the page publishes later does not log the user out.
TEST_F(LoginPanelGuiTest, TheAnonymousPageLoadedAfterALoginKeepsTheUser)
{
    CDlgManufacture* panel = LoggedInThroughThePanel();
    ASSERT_TRUE(panel);
    const int user = UserId;
    ASSERT_TRUE(WaitUntil([&] { return LoginBox(panel->Browser()) == "greeting|您好，demo@habiro.local"; }, 30s))
        << LoginBox(panel->Browser());
    // The start pages again: the catalogue follows once the anonymous page has loaded.
    panel->OpenStartPages();
    const std::string anonymous = Platform::CWebBrowser::NormalizeUrl(GetAnonymUrl());
    const std::string catalogue = Platform::CWebBrowser::NormalizeUrl(GetProductPageUrl());
    ASSERT_TRUE(WaitUntil([&] { return panel->Browser()->LocationUrl() == anonymous; }, 60s))
        << panel->Browser()->LocationUrl();
    ASSERT_TRUE(WaitUntil([&] { return panel->Browser()->LocationUrl() == catalogue; }, 60s))
        << panel->Browser()->LocationUrl();
    EXPECT_EQ(UserId, user) << "the anonymous page's id " << panel->m_anonymId;
    EXPECT_TRUE(WebRpc::LoggedIn);
}

// A user quicker than the page: the fields filled and 登录 clicked as soon as the page's
// elements exist, while the rest of the page (its pictures) still loads. That one click
// logs the user in.
TEST_F(LoginPanelGuiTest, OneClickOnTheLoginButtonOfAPageStillLoadingLogsIn)
{
    CDlgManufacture* panel = ShowCatalogue();
    ASSERT_TRUE(panel);
    ASSERT_FALSE(WebRpc::LoggedIn);
    // Runs in every page from its creation; acts once, on the first catalogue page.
    panel->Browser()->AddPageScript(
        "test-quick-user",
        "document.addEventListener('DOMContentLoaded',function(){"
        "var b=document.getElementById('inputsubmitlogin');"
        "if(!b||sessionStorage.getItem('quick-user'))return;"
        "function t(id,v){var e=document.getElementById(id);e.value=v;e.dispatchEvent(new "
        "Event('input',{bubbles:true}));}"
        "t('inputname','demo@habiro.local');t('inputpaswd','demo1234');"
        "sessionStorage.setItem('quick-user',document.readyState);b.click();});");
    panel->OpenPage(GetProductPageUrl() + "?type=0");
    EXPECT_TRUE(WaitUntil([] { return WebRpc::LoggedIn && UserId > 0; }, 60s)) << UserId;
    EXPECT_EQ(panel->m_userName, "demo@habiro.local");
    // The click came before the page had loaded.
    EXPECT_EQ(Script(panel->Browser(), "sessionStorage.getItem('quick-user')"), "interactive");
}

TEST_F(LoginPanelGuiTest, ClosedWithItsCloseButtonThePanelOpensAgainFromItsTab)
{
    CDlgManufacture* panel = frame->LoginPanel();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(Run("ShowFurniturePanel"));
    ASSERT_TRUE(WaitUntil([&] { return panel->isVisible(); }, 30s));
    // The panel's own close button (a command IDCANCEL).
    ASSERT_TRUE(panel->OnCommand(Platform::IDCANCEL));
    ASSERT_TRUE(WaitUntil([&] { return !panel->isVisible(); }, 30s));
    EXPECT_EQ(frame->m_IsPanelVisible, 0);
    // The in-view 家具 tab.
    ASSERT_TRUE(Run("ShowFurniturePanel"));
    EXPECT_TRUE(WaitUntil([&] { return panel->isVisible(); }, 30s));
    // Its in-view close button "<" stands beside it, at the top.
    EXPECT_TRUE(WaitUntil(
        [&] {
            return ReadOnRenderThread<bool>([] {
                USERINTERFACE::CCompass* compass = USERINTERFACE::CCompass::Instance();
                return compass->closeBox && compass->closeBox->isVisible() &&
                       compass->closeBox->getX() == 355;
            });
        },
        10s))
        << ReadOnRenderThread<std::string>([] {
               USERINTERFACE::CCompass* compass = USERINTERFACE::CCompass::Instance();
               return std::to_string(compass->closeBox->isVisible()) + " at " +
                      std::to_string(compass->closeBox->getX()) + "," +
                      std::to_string(compass->closeBox->getY());
           });
    // A click on it closes the panel, also where the panel was never open at a layout of
    // the view (the panel was first opened at a login).
    const osg::Vec2 button = ReadOnRenderThread<osg::Vec2>([] {
        osgWidget::Window* box = USERINTERFACE::CCompass::Instance()->closeBox.get();
        return osg::Vec2(box->getX() + box->getWidth() / 2, box->getY() + box->getHeight() / 2);
    });
    Click(button.x(), button.y());
    EXPECT_TRUE(WaitUntil([&] { return !panel->isVisible(); }, 10s));
    EXPECT_EQ(frame->m_IsPanelVisible, 0);
    ASSERT_TRUE(Run("ShowFurniturePanel"));
    ASSERT_TRUE(WaitUntil([&] { return panel->isVisible(); }, 30s));
    // On a screen of 1024 lines it reaches down to just above the in-view tool bar.
    const QRect frameArea(frame->mapToGlobal(QPoint(0, 0)), frame->size());
    ASSERT_GE(frameArea.height(), 900) << "the frame fills the test screen";
    EXPECT_EQ(panel->geometry().top(), frameArea.top() + 20);
    EXPECT_GE(panel->geometry().bottom(), frameArea.bottom() - 110);
    EXPECT_LE(panel->geometry().bottom(), frameArea.bottom() - 90);
    // A frame moved (as a window manager puts it under its title bar) takes the panel
    // along, and the menu band stays free.
    frame->move(frame->pos() + QPoint(0, 24));
    EXPECT_TRUE(WaitUntil(
        [&] { return panel->geometry().top() == frame->mapToGlobal(QPoint(0, 0)).y() + 20; }, 10s))
        << panel->geometry().top() << " for a frame at " << frame->mapToGlobal(QPoint(0, 0)).y();
}

// The login box replaces the view with 回到上次户型 and 重新开始 only; the design on the
// screen is written to the autosave before it opens, so 回到上次户型 brings back what was
// there at the login and not the last minute's autosave.
TEST_F(LoginPanelGuiTest, BackToTheLastDesignAfterALoginKeepsTheDesignOnTheScreen)
{
    frame->StartAutosave(); // the start choice is answered: the minute's autosave runs
    frame->OnTimer(1003);   // the last autosave: an empty design
    ASSERT_TRUE(fs::exists(Platform::ToFsPath(USERINTERFACE::AutosaveFilePath())));
    ASSERT_TRUE(OnRenderThread([] { AddTestWall(); })); // drawn after it
    ASSERT_EQ(Walls(), 1u);

    ASSERT_TRUE(LoggedInThroughThePanel());
    EXPECT_EQ(Notice(), "请确定登录方式!!");
    Press(Qt::Key_Return); // 回到上次户型
    ASSERT_TRUE(WaitUntil([this] {
        return NoBox() && frame->CurrentFileName() == USERINTERFACE::AutosaveFilePath();
    }, 30s));
    EXPECT_EQ(Walls(), 1u);
}

// After a login through its fields the panel shows who is logged in, not the fields and
// the login button, also when the catalogue is opened again (another kind of goods).
TEST_F(LoginPanelGuiTest, AfterALoginThePanelShowsTheUserInsteadOfTheFields)
{
    CDlgManufacture* panel = LoggedInThroughThePanel();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(WaitUntil([&] { return LoginBox(panel->Browser()) == "greeting|您好，demo@habiro.local"; }, 30s))
        << LoginBox(panel->Browser());
    panel->OpenPage(GetProductPageUrl() + "?type=0");
    EXPECT_TRUE(WaitUntil([&] { return LoginBox(panel->Browser()) == "greeting|您好，demo@habiro.local"; }, 60s))
        << LoginBox(panel->Browser());
}

// 用户 → 登录/退出 while a user is logged in logs the user out, without the login page:
// the program is a visitor's again and the panel shows the login fields.
TEST_F(LoginPanelGuiTest, TheUserMenusLoginLogoutLogsALoggedInUserOut)
{
    CDlgManufacture* panel = LoggedInThroughThePanel();
    ASSERT_TRUE(panel);
    Press(Qt::Key_Return); // 回到上次户型: the login box goes, the design stays
    ASSERT_TRUE(WaitUntil([this] { return NoBox(); }, 30s));
    ASSERT_TRUE(Run("LoginLogout"));
    EXPECT_FALSE(WebRpc::LoggedIn);
    EXPECT_LE(UserId, 0);
    EXPECT_EQ(GetUserName(), "您好");
    // The anonymous page gives the visitor's id again, then the catalogue comes back.
    EXPECT_TRUE(WaitUntil([] { return UserId < -1; }, 60s)) << UserId;
    const std::string catalogue = Platform::CWebBrowser::NormalizeUrl(GetProductPageUrl());
    EXPECT_TRUE(WaitUntil([&] {
        return panel->Browser()->LocationUrl() == catalogue && LoginBox(panel->Browser()) == "fields|您还没有登录";
    }, 60s)) << LoginBox(panel->Browser());
    EXPECT_FALSE(UserDialogOpen());
}

// The logout ends the chat login too: a friend who is online sees the user go offline.
TEST_F(LoginPanelGuiTest, TheUserMenusLoginLogoutAlsoLogsOutOfChat)
{
    using namespace PeerMessages;
    ChatTest::ChatServerProcess chat;
    ASSERT_TRUE(chat.Start(service));
    const std::string host = ChatServerHost;
    const int port = ChatServerPort;
    ChatServerHost = "127.0.0.1";
    ChatServerPort = chat.Port();
    struct Restore {
        std::string host;
        int port;
        ~Restore()
        {
            ChatServerHost = host;
            ChatServerPort = port;
        }
    } restore{host, port};

    int demoId = 0;
    std::string unused;
    ASSERT_TRUE(ChatTest::WebLogin(service, "demo@habiro.local", "demo1234", demoId, unused));
    const int friendId = ChatTest::NewAccount(service, ChatTest::UniqueName("friend"), "secret12");
    ASSERT_NE(friendId, 0);
    const uint32_t demoUin = static_cast<uint32_t>(demoId);
    auto isDemoOffline = [&](BitStream& in) {
        uint32_t uin = 0;
        return ReadUserOffline(in, uin) && uin == demoUin;
    };
    ChatTest::RawChatClient buddy;
    ASSERT_TRUE(buddy.LogIn(chat.Port(), service, friendId, "secret12"));
    {
        // Friends through a request (type 3) and its acceptance (type 2).
        ChatTest::RawChatClient demo;
        ASSERT_TRUE(demo.LogIn(chat.Port(), service, demoId, "demo1234"));
        ASSERT_TRUE(demo.SendChat(friendId, 3, std::string("hi\0", 3)));
        ASSERT_TRUE(buddy.WaitFor(ID_CHAT_MESSAGE, [](BitStream&) { return true; }));
        ASSERT_TRUE(buddy.SendChat(demoId, 2, std::string("ok\0", 3)));
        ASSERT_TRUE(demo.WaitFor(ID_CHAT_MESSAGE, [](BitStream&) { return true; }));
    }
    ASSERT_TRUE(buddy.WaitFor(ID_USER_OFFLINE, isDemoOffline));

    CDlgManufacture* panel = LoggedInThroughThePanel();
    ASSERT_TRUE(panel);
    CImDlg* contacts = ContactListWindow();
    ASSERT_TRUE(contacts);
    ASSERT_TRUE(buddy.WaitFor(ID_USER_ONLINE, [&](BitStream& in) {
        Presence p;
        return ReadUserOnline(in, p) && p.uin == demoUin;
    })) << "the program's chat logs in";
    ASSERT_TRUE(WaitUntil([&] { return contacts->Logins() == 1; }, 30s));
    Press(Qt::Key_Return); // 回到上次户型
    ASSERT_TRUE(WaitUntil([this] { return NoBox(); }, 30s));

    ASSERT_TRUE(Run("LoginLogout"));
    EXPECT_TRUE(buddy.WaitFor(ID_USER_OFFLINE, isDemoOffline, 30s)) << "the chat logs out";
    EXPECT_EQ(contacts->OwnStatus(), 1);
    EXPECT_EQ(contacts->Logins(), 1);
}

} // namespace
