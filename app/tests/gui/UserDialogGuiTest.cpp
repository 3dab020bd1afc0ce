// The user dialog against the local service, run as the frame runs it for the render
// thread's requests: a login on its login page becomes the program's user, and a design
// saved on its save page gets the service's id and comes back from the store room.
#include "hud/boxes/DesignFile.h"
#include <QApplication>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>

#include <osg/NodeVisitor>

#include "app/links/ChatServices.h"
#include "chat/windows/ImDlg.h"
#include "app/panels/DlgManufacture.h"
#include "app/panels/DlgUser.h"
#include "app/tests/gui/FrameTestSupport.h"
#include "hud/links/FrameCommands.h"
#include "platform/AppDir.h"
#include "platform/Diagnostics.h"
#include "platform/Text.h"
#include "platform/WebBrowser.h"
#include "scene/links/ShellMessages.h"
#include "scene/records/DesignString.h"
#include "scene/view/SceneGraph.h"
#include "scene/walls/Wall.h"
#include "web/LoginValues.h"
#include "web/PageAddresses.h"
#include "web/ServiceSettings.h"
#include "web/rpc/ServiceCalls.h"
#include "platform/tests/support/DialogDriver.h"
#include "platform/tests/support/TestSupport.h"
#include "web/tests/support/ServiceProcess.h"

namespace {

using namespace FrameTest;
namespace fs = std::filesystem;

CDlgUser* OpenUserDialog()
{
    return TestSupport::VisibleTopLevel<CDlgUser>();
}

class UserDialogGuiTest : public FrameFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.Start());
        WebTest::UseService(service);
        ResetLogin();
        FrameFixture::SetUp();
        // The login panel's anonymous page sets the visitor id: only then may a login
        // replace it without being overwritten.
        ASSERT_TRUE(WaitUntil([] { return UserId < -1; }, 60s)) << UserId;
    }
    void TearDown() override
    {
        FrameFixture::TearDown();
        WebTest::UseNoService();
        ResetLogin();
        SetScreenshotPath("");
        fs::remove(Platform::ToFsPath(USERINTERFACE::AutosaveFilePath()));
    }
    static void ResetLogin()
    {
        UserId = -1;
        DesignHouseId = -1;
        SavingToServer = false;
        WebRpc::LoggedIn = false;
        SetLoginTexts("您好", "");
    }
    // On failure, what the dialog showed instead.
    ::testing::AssertionResult PageShown(CDlgUser& dialog, const std::string& url,
                                         const std::string& id)
    {
        ::testing::AssertionResult shown =
            BrowserShows(dialog.Browser(), Platform::CWebBrowser::NormalizeUrl(url),
                         "document.getElementById('" + id + "')", "#" + id);
        if (!shown)
            shown << ", page type '" << dialog.m_pageType << "'; the service's last lines:\n"
                  << service.LogTail(12);
        return shown;
    }
    // Waits until the dialog has read the complete save page (its values came over).
    static ::testing::AssertionResult SavePageRead(CDlgUser& dialog)
    {
        if (WaitUntil([&] { return dialog.m_houseId == "-1"; }, 60s))
            return ::testing::AssertionSuccess();
        TestSupport::PrintWebEngineStacks();
        return ::testing::AssertionFailure() << "the page's values never came over; page type '"
                                             << dialog.m_pageType << "'";
    }
    static void Click(CDlgUser& dialog, const std::string& id)
    {
        Script(dialog.Browser(), "document.getElementById('" + id + "').click(); 'done'");
    }
    // Sends the frame the dialog request of `kind`, as the render thread does. The
    // dialog runs modally from the runner's timer; `drive` runs inside its modal loop
    // with the open dialog, which is cancelled afterwards if `drive` left it open.
    // Returns once the runner is done with the request.
    bool RunRequest(int kind, const std::function<void(CDlgUser&)>& drive)
    {
        DialogRequest request;
        request.requestKind = kind;
        Platform::SendMessage(frame->GetSafeHwnd(), WM_APP_RUN_MODAL_DIALOG,
                              reinterpret_cast<WPARAM>(&request), 0);
        TestSupport::DialogDriver<CDlgUser> driver(OpenUserDialog, [&](CDlgUser* dialog) {
            drive(*dialog);
            if (dialog->isVisible())
                dialog->OnCancel();
        }, 50ms);
        return WaitUntil([&] { return driver.Driven() && !OpenUserDialog(); }, 300s);
    }

    WebTest::ServiceProcess service;
};

TEST_F(UserDialogGuiTest, ALoginOrARegistrationOnItsPageBecomesTheProgramsUser)
{
    struct Case {
        const char* name;
        int requestKind;
        std::string url;
        const char* submit;
        std::string fields; // element id, value, ...
        std::string user;
    };
    const Case cases[] = {
        {"login", 4, GetLoginUrl(), "login_submit",
         "v('user_name','demo@habiro.local');v('password','demo1234');", "demo@habiro.local"},
        // A name outside ASCII comes back as the program's text.
        {"registration", 10, GetRegisterUrl(), "register_submit",
         "v('user_name','设计师小王');v('password','secret-2026');v('password2','secret-2026');",
         "设计师小王"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CImDlg* contacts = ContactListWindow();
        ASSERT_NE(contacts, nullptr);
        contacts->hide();
        std::string pageUserId;
        ASSERT_TRUE(RunRequest(c.requestKind, [&](CDlgUser& dialog) {
            EXPECT_EQ(dialog.size(), QSize(360, 460));
            ASSERT_TRUE(PageShown(dialog, c.url, c.submit));
            Script(dialog.Browser(),
                   "(function(){function v(id,x){document.getElementById(id).value=x;}" + c.fields +
                       "document.getElementById('" + c.submit + "').click();})(); 'done'");
            ASSERT_TRUE(WaitUntil([&] { return dialog.m_pageType == "login_success"; }, 60s))
                << "the dialog shows " << dialog.Browser()->LocationUrl() << ", page type '"
                << dialog.m_pageType << "', page text '"
                << Platform::ToUtf8(Script(dialog.Browser(), "document.body ? document.body.innerText : ''"))
                << "'; engine: " << dialog.Browser()->EngineState() << "; the service's last lines:\n"
                << service.LogTail(12);
            pageUserId = dialog.m_userId;
            Click(dialog, "login_ok");
            EXPECT_TRUE(WaitUntil([&] { return !dialog.isVisible(); }, 30s));
        }));
        EXPECT_GT(UserId, 0);
        EXPECT_EQ(std::to_string(UserId), pageUserId);
        EXPECT_EQ(GetUserName(), c.user);
        // The chat logs in as the new user: its contact list comes up beside the design.
        EXPECT_TRUE(WaitUntil([&] { return contacts->isVisible(); }, 30s));
    }
}

// The side panel's catalogue greets the user who logged in on the dialog's page, as it
// does after a login through its own fields.
TEST_F(UserDialogGuiTest, ALoginOnItsPageShowsTheUserInTheSidePanel)
{
    CDlgManufacture* panel = frame->LoginPanel();
    ASSERT_TRUE(panel);
    auto loginBox = [panel] { return LoginBox(panel->Browser()); };
    ASSERT_TRUE(WaitUntil([&] { return loginBox() == "fields|您还没有登录"; }, 60s)) << loginBox();
    ASSERT_TRUE(RunRequest(4, [&](CDlgUser& dialog) {
        ASSERT_TRUE(PageShown(dialog, GetLoginUrl(), "login_submit"));
        Script(dialog.Browser(),
               "document.getElementById('user_name').value='demo@habiro.local';"
               "document.getElementById('password').value='demo1234';"
               "document.getElementById('login_submit').click(); 'done'");
        ASSERT_TRUE(WaitUntil([&] { return dialog.m_pageType == "login_success"; }, 60s));
        Click(dialog, "login_ok");
        EXPECT_TRUE(WaitUntil([&] { return !dialog.isVisible(); }, 30s));
    }));
    ASSERT_GT(UserId, 0);
    // The user opens the panel from its in-view tab.
    auto ran = std::make_shared<bool>(false);
    ASSERT_TRUE(OnRenderThread([ran] { *ran = USERINTERFACE::RunFrameCommand("ShowFurniturePanel"); }));
    ASSERT_TRUE(*ran);
    ASSERT_TRUE(WaitUntil([&] { return panel->isVisible(); }, 30s));
    EXPECT_TRUE(WaitUntil([&] { return loginBox() == "greeting|您好，demo@habiro.local"; }, 60s))
        << loginBox();
}

TEST_F(UserDialogGuiTest, ADesignSavedOnTheSavePageComesBackFromTheStoreRoom)
{
    // Logged in through the program (which then holds the password its loads need).
    bool loginEnded = false, loggedIn = false;
    RunDemoLogin(loginEnded, loggedIn);
    ASSERT_TRUE(loginEnded);
    ASSERT_TRUE(loggedIn);
    ASSERT_GT(UserId, 0);
    ASSERT_TRUE(OnRenderThread([] { AddTestWall(); }));
    g_designModified = true;
    DesignHouseId = -1;
    // The screenshot under a name outside ASCII, read as it is named; in this process's
    // own folder, since the cache folder is every test's.
    const std::string screenshot = Platform::UserDataDir() + "截图 autocap.png";
    const std::string picture = "\x89PNG\r\n\x1a\n-picture-";
    std::ofstream(Platform::ToFsPath(screenshot), std::ios::binary) << picture;
    SetScreenshotPath(screenshot);

    std::string savedId;
    ASSERT_TRUE(RunRequest(3, [&](CDlgUser& dialog) {
        ASSERT_TRUE(PageShown(dialog, GetSaveDesignUrl(-1), "design_save"));
        // The dialog has read the complete page, so its clicks reach the dialog too.
        ASSERT_TRUE(SavePageRead(dialog));
        // The page's web session may not know the user yet: its own login fields.
        Script(dialog.Browser(),
               "var n=document.getElementById('login_name');if(n){n.value='demo@habiro.local';"
               "document.getElementById('login_password').value='demo1234';} 'done'");
        Click(dialog, "design_save");
        ASSERT_TRUE(WaitUntil([&] { return dialog.m_pageType == "house_save_success"; }, 60s))
            << dialog.m_pageType;
        savedId = dialog.m_designId;
        Click(dialog, "save_success");
        EXPECT_TRUE(WaitUntil([&] { return !dialog.isVisible(); }, 30s));
    }));
    ASSERT_GT(std::atoi(savedId.c_str()), 0) << savedId;
    EXPECT_EQ(std::to_string(DesignHouseId), savedId);
    EXPECT_FALSE(g_designModified);
    EXPECT_FALSE(SavingToServer);
    EXPECT_FALSE(fs::exists(Platform::ToFsPath(screenshot))) << "the screenshot is used up";
    // The design as the page sent it is also the automatic save.
    const std::string savedDesign = GetDesignString();
    ASSERT_GT(savedDesign.size(), 10u);
    EXPECT_EQ(TestSupport::ReadFile(Platform::ToFsPath(USERINTERFACE::AutosaveFilePath())), "-1\n" + savedDesign);

    // The store room opens with the saved design in it; emptied first, the scene gets
    // the design back from there.
    SetDesignStringAndLoad("");
    ASSERT_TRUE(WaitUntil([] { return WallCount() == 0; }, 30s));
    auto* storeRoom = dynamic_cast<CBrowserDialog*>(frame->SidePanel(3));
    ASSERT_TRUE(storeRoom);
    ASSERT_TRUE(WaitUntil([&] { return storeRoom->isVisible(); }, 30s));
    const std::string row = "design_" + savedId;
    ASSERT_TRUE(WaitUntil(
        [&] {
            return Script(storeRoom->Browser(),
                          "document.getElementById('" + row + "') ? 'yes' : 'no'") == "yes";
        },
        60s));
    EXPECT_EQ(
        Script(storeRoom->Browser(), "document.querySelector('#" + row + " img') ? 'yes' : 'no'"),
        "yes")
        << "the screenshot reached the service";
    Script(storeRoom->Browser(), "document.querySelector('#" + row + " input').click(); 'done'");
    ASSERT_TRUE(WaitUntil([] { return WallCount() == 1; }, 60s));
    EXPECT_EQ(GetDesignString(), savedDesign);
    EXPECT_EQ(std::to_string(DesignHouseId), savedId);
    EXPECT_EQ(frame->CurrentFileName(), "StoreRoom_" + savedId + ".habi");

    // Saved once more as a new design, the dialog closed by the page's close button on
    // the success page: the new id is still taken over.
    DesignHouseId = -1;
    std::string newId;
    ASSERT_TRUE(RunRequest(3, [&](CDlgUser& dialog) {
        ASSERT_TRUE(PageShown(dialog, GetSaveDesignUrl(-1), "design_save"));
        // The dialog has read the complete page, so its clicks reach the dialog too.
        ASSERT_TRUE(SavePageRead(dialog));
        Click(dialog, "design_save");
        ASSERT_TRUE(WaitUntil([&] { return dialog.m_pageType == "house_save_success"; }, 60s));
        newId = dialog.m_designId;
        Click(dialog, "cancel_btn");
        EXPECT_TRUE(WaitUntil([&] { return !dialog.isVisible(); }, 30s));
    }));
    EXPECT_NE(newId, savedId);
    EXPECT_EQ(std::to_string(DesignHouseId), newId);
    EXPECT_FALSE(SavingToServer);
}

// The save button's click arrives inside the browser's own call: the pages must stay live
// while the render thread reads the scene for it. Here the render thread goes on only
// once the page has answered a script, as a busy render thread would answer late.
TEST_F(UserDialogGuiTest, TheSavePageAnswersScriptsWhileTheSceneIsRead)
{
    bool loginEnded = false, loggedIn = false;
    RunDemoLogin(loginEnded, loggedIn);
    ASSERT_TRUE(loginEnded);
    ASSERT_TRUE(loggedIn);
    ASSERT_TRUE(OnRenderThread([] { AddTestWall(); }));
    g_designModified = true;
    DesignHouseId = -1;

    Platform::DiagCapture diag(true);
    ASSERT_TRUE(RunRequest(3, [&](CDlgUser& dialog) {
        ASSERT_TRUE(PageShown(dialog, GetSaveDesignUrl(-1), "design_save"));
        ASSERT_TRUE(SavePageRead(dialog));
        // 1: the render thread is held; 2: let go. The hold has a deadline of its own, so
        // a failing case cannot hang the render thread.
        auto hold = std::make_shared<std::atomic<int>>(0);
        ASSERT_TRUE(PostRenderTask([hold] {
            hold->store(1);
            const auto end = std::chrono::steady_clock::now() +
                             std::chrono::duration_cast<std::chrono::milliseconds>(120s * TestSupport::TimeScale());
            while (hold->load() == 1 && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }));
        ASSERT_TRUE(WaitUntil([&] { return hold->load() == 1; }, 30s));
        Click(dialog, "design_save");
        const std::string live = Script(dialog.Browser(), "'live'");
        hold->store(2);
        EXPECT_EQ(live, "live") << "the page answered while the scene was being read";
        EXPECT_TRUE(WaitUntil([&] { return dialog.m_designSign == "1"; }, 60s))
            << "the save page's fields are filled once the render thread has read the scene";
        for (const std::string& line : diag.Lines())
            EXPECT_EQ(line.find("渲染线程没有回应"), std::string::npos) << line;
    }));
}

} // namespace
