// The service calls against the project's local web service: login, the loads with the
// scene rebuilt from what arrives, the save with its id check, and the flags after each
// outcome, also with the service down.
#include "web/rpc/ServiceCalls.h"

#include <gtest/gtest.h>

#include <curl/curl.h>
#include <mutex>
#include <thread>

#include "hud/links/FrameLink.h"
#include "platform/MessageQueue.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "platform/tests/support/SampleDesigns.h"
#include "scene/links/InViewLink.h"
#include "scene/links/ShellMessages.h"
#include "scene/records/ComPara.h"
#include "scene/records/DesignState.h"
#include "scene/records/DesignString.h"
#include "scene/view/SceneGraph.h"
#include "web/LoginValues.h"
#include "web/NavigateRequest.h"
#include "web/ServiceSettings.h"
#include "web/tests/support/ServiceProcess.h"

namespace {

using namespace WebRpc;
using TestSupport::SampleDesign;

// Registers an account through the service's registration page (UTF-8 form).
bool Register(const std::string& host, const std::string& gbkName, const std::string& password)
{
    // One curl handle serves the escaping and the request, so it is cleaned up last. The page
    // wants the password twice, as its form does.
    CURL* curl = curl_easy_init();
    const auto escaped = [curl](const std::string& gbk) {
        // Length 0 lets curl measure the text itself. The result is curl's own memory, so it is
        // copied and given back with curl_free.
        char* text = curl_easy_escape(curl, Platform::ToUtf8(gbk).c_str(), 0);
        std::string result = text;
        curl_free(text);
        return result;
    };
    const std::string body = "user_name=" + escaped(gbkName) + "&password=" + escaped(password) +
                             "&password2=" + escaped(password);
    const std::string url = "http://" + host + "/pub/user/register.action";
    std::string ignored;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // curl keeps only the pointer, so the body must live until the request has run.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    // Without this an answer of 400 or above would count as success, and a refused registration
    // would go unnoticed.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    // Throws the page away. It must report all bytes as taken, or curl breaks off with a write
    // error. The plus turns the lambda into a plain function pointer, which a variadic call needs.
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION,
                     +[](char*, std::size_t size, std::size_t count, void*) { return size * count; });
    const bool ok = curl_easy_perform(curl) == CURLE_OK;
    curl_easy_cleanup(curl);
    return ok;
}

// The main frame as the threads see it: it records the dialog requests and the login
// notices (kind 0, by code) it is sent.
struct Frame : Platform::CWindow, USERINTERFACE::IFrameLink {
    std::vector<int> dialogs;
    std::vector<int> loginNotices;
    // Copies the numbers out of the requests while the message is handled and keeps no pointer to
    // them.
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM) override
    {
        if (msg == WM_APP_RUN_MODAL_DIALOG)
            dialogs.push_back(reinterpret_cast<const DialogRequest*>(wParam)->requestKind);
        if (msg == WM_APP_SHOW_MODEL_INFO) {
            const auto* request = reinterpret_cast<const CNavigateRequest*>(wParam);
            if (request->kind == 0)
                loginNotices.push_back(request->code);
        }
        return 0;
    }
    // The frame is its own main window, so what the calls send to the main window ends up in
    // WindowProc above.
    HWND MainWindow() override { return GetSafeHwnd(); }
};

// The texts may come from worker threads. The lock is public, as the tests hold it themselves to
// clear or copy the list.
struct Progress : RENDERENGINE::IInViewLink {
    std::mutex lock;
    std::vector<std::string> texts;
    void SetText(const std::string& text) override
    {
        std::lock_guard<std::mutex> guard(lock);
        texts.push_back(text);
    }
};

// Stands in for the rest of the program: the frame takes messages, the progress box takes texts,
// and the hook takes the commands meant for the render thread. The login and design state is
// global and is therefore set back before each test.
class ServiceCallsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The designs are handed over before the start, so the service has them from its first
        // request.
        service.SetDesigns(TestSupport::SampleDesignsText());
        ASSERT_TRUE(service.Start());
        ServerHost = service.Host();
        XmlRpcPort = service.Port();
        // Created before it is registered, so that MainWindow has a handle to give.
        frame.Create();
        USERINTERFACE::RegisterFrameLink(&frame);
        RENDERENGINE::RegisterInViewLink(&progress);
        // Commands are collected instead of carried out, and true reports them as accepted. A test
        // that wants the render thread's step runs it on the record itself.
        SetPostCommandHook([this](osg::ref_ptr<CComPara> record) {
            posted.push_back(record);
            return true;
        });
        UserId = -1;
        DesignHouseId = -1;
        // The greeting takes the place of the user's name while nobody is logged in.
        SetLoginTexts("您好", "");
        SavingToServer = false;
        g_designModified = false;
    }
    // The hook and both links point into this fixture, so they are undone before its members go.
    void TearDown() override
    {
        SetPostCommandHook(nullptr);
        RENDERENGINE::RegisterInViewLink(nullptr);
        USERINTERFACE::RegisterFrameLink(nullptr);
        SetDesignString("");
    }
    std::vector<int> Codes() const
    {
        std::vector<int> codes;
        for (const auto& record : posted)
            codes.push_back(record->code);
        return codes;
    }
    std::string LastText()
    {
        std::lock_guard<std::mutex> guard(progress.lock);
        return progress.texts.empty() ? std::string() : progress.texts.back();
    }

    WebTest::ServiceProcess service;
    Frame frame;
    Progress progress;
    std::vector<osg::ref_ptr<CComPara>> posted;
};

TEST_F(ServiceCallsTest, LoginRightWrongAndWithAGbkName)
{
    struct Case {
        const char* name;
        std::string user, password;
        bool ok;
    };
    ASSERT_TRUE(Register(service.Host(), "设计师小王", "密码abc123"));
    const Case cases[] = {
        {"the demo account", "demo@habiro.local", "demo1234", true},
        {"a wrong password keeps the last login", "demo@habiro.local", "wrong", false},
        {"a GBK name and password", "设计师小王", "密码abc123", true},
        {"an unknown name", "nobody", "x", false},
    };
    // What the last good login left. A failed one must change neither id nor name, so they are
    // updated only on success and compared after every case.
    int lastId = -1;
    std::string lastName = "您好";
    for (const Case& c : cases) {
        posted.clear();
        frame.loginNotices.clear();
        EXPECT_EQ(RunLogin({c.user, c.password}), c.ok) << c.name;
        // Notice 7 is a login without a stored design, 5 a failed one; the save test below meets
        // 6, a login with a stored design.
        EXPECT_EQ(frame.loginNotices, std::vector<int>{c.ok ? 7 : 5}) << c.name;
        // The flag follows the latest attempt: after a wrong password it is false, though id and
        // name stay.
        EXPECT_EQ(LoggedIn, c.ok) << c.name;
        EXPECT_EQ(LastText(), c.ok ? "登录成功" : "登录失败") << c.name;
        // A login brings the token of one chat login; a failed one none.
        EXPECT_EQ(TakeLoginChatToken().empty(), !c.ok) << c.name;
        if (c.ok) {
            EXPECT_GT(UserId.load(), 0) << c.name;
            // The two accounts must have different ids, and the first must differ from the -1 of
            // the start.
            EXPECT_NE(UserId.load(), lastId) << c.name;
            lastId = UserId;
            lastName = c.user;
            EXPECT_EQ(GetUserPassword(), c.password) << c.name;
            EXPECT_EQ(Codes(), std::vector<int>{12}) << c.name << ": the login choice";
            EXPECT_EQ(DesignHouseId.load(), -1) << c.name << ": no design stored yet";
        } else {
            // A failed login asks the render thread for nothing.
            EXPECT_TRUE(posted.empty()) << c.name;
        }
        EXPECT_EQ(UserId.load(), lastId) << c.name;
        EXPECT_EQ(GetUserName(), lastName) << c.name;
    }
}

// Two logins started together (a double click, the page's and the panel's) run one after
// the other: each one's texts come together, and the flag is the later one's.
TEST_F(ServiceCallsTest, OverlappingLoginsRunOneAfterTheOther)
{
    // Either thread may come first, so the pair is run several times and the checks hold for both
    // orders.
    for (int round = 0; round < 3; ++round) {
        {
            std::lock_guard<std::mutex> guard(progress.lock);
            progress.texts.clear();
        }
        // The workers send to the frame: this thread serves them while it waits.
        std::atomic<int> ended{0};
        // Counts itself as ended only after RunLogin has returned, so 2 means both logins are
        // through.
        std::thread right([&] { RunLogin({"demo@habiro.local", "demo1234"}); ++ended; });
        std::thread wrong([&] { RunLogin({"demo@habiro.local", "wrong"}); ++ended; });
        // A message sent to the frame's window waits until this thread handles it. Joining at once
        // would leave both sides waiting for each other, so messages are served until the workers
        // are done.
        const bool bothEnded = Platform::ServingWait([&] { return ended == 2; }, 60000);
        // Joined before the ASSERT, whose early return would otherwise destroy running threads.
        right.join();
        wrong.join();
        ASSERT_TRUE(bothEnded) << round;
        std::vector<std::string> texts;
        {
            std::lock_guard<std::mutex> guard(progress.lock);
            texts = progress.texts;
        }
        // Each login writes two texts, a start and an outcome. Run one after the other they
        // alternate; if they overlapped, two starts would stand together.
        ASSERT_EQ(texts.size(), 4u) << round;
        EXPECT_EQ(texts[0], "正在登录, 请稍候") << round;
        EXPECT_NE(texts[1], "正在登录, 请稍候") << round << ": the first login ended first";
        EXPECT_EQ(texts[2], "正在登录, 请稍候") << round;
        // The fourth text is the outcome of the later login, and the flag must agree with it,
        // whichever of the two that was.
        EXPECT_EQ(LoggedIn.load(), texts[3] == "登录成功") << round;
    }
}

TEST_F(ServiceCallsTest, LoadsRebuildTheSceneAndKeepTheRightId)
{
    // The scene graph is fetched and filled below, so the engine comes first and is released at
    // the end.
    RENDERENGINE::InitRenderEngine();
    RENDERENGINE::CSceneGraph* graph = RENDERENGINE::CSceneGraph::Instance();
    struct Case {
        const char* name;
        LoadKind kind;
        int id;
        std::string design;
    };
    // The expected text is taken from the same samples the service was given, so it must arrive
    // unchanged.
    const Case cases[] = {
        {"sample room", LoadKind::SampleRoom, 10, SampleDesign("modelroom", 10)},
        {"floor plan", LoadKind::FloorPlan, 1, SampleDesign("house", 1)},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.design.empty()) << c.name;
        posted.clear();
        // A leftover id that no load may keep: a sample or floor plan counts as a new design and
        // must set it to -1, or a later save would overwrite the design numbered 99.
        DesignHouseId = 99;
        ASSERT_TRUE(RunLoad(c.kind, c.id)) << c.name;
        EXPECT_EQ(DesignHouseId.load(), -1) << c.name << ": a new design";
        EXPECT_EQ(GetDesignString(), c.design) << c.name;
        // Command 4 carries the design to the render thread. An ASSERT, as the record is used
        // next.
        ASSERT_EQ(Codes(), std::vector<int>{4}) << c.name;
        // The render thread's step: the scene is built from what arrived.
        ASSERT_TRUE(ExecuteLoadDesignCommand(*posted[0])) << c.name;
        // Walls and floors in the scene show that the text was really built, not only stored.
        EXPECT_GT(graph->wallGroup->getNumChildren(), 0u) << c.name;
        EXPECT_GT(graph->floorGroup->getNumChildren(), 0u) << c.name;
    }
    posted.clear();
    // A mark to show that a load of an unknown id leaves the current design alone.
    SetDesignString("kept");
    EXPECT_FALSE(RunLoad(LoadKind::SampleRoom, 12345));
    EXPECT_EQ(LastText(), "样板间下载失败");
    EXPECT_EQ(GetDesignString(), "kept");
    EXPECT_TRUE(posted.empty());
    RENDERENGINE::ReleaseRenderEngine();
}

TEST_F(ServiceCallsTest, TheSaveChecksTheIdSavesAndSetsTheFlagsByItsOutcome)
{
    // A second account, needed later to try its hand at the first one's design.
    ASSERT_TRUE(Register(service.Host(), "other", "otherpass"));
    ASSERT_TRUE(RunLogin({"demo@habiro.local", "demo1234"}));
    // Copied, since UserId changes with every login.
    const int demo = UserId;

    // A new design: the id check sends for the save page.
    const std::string design = SampleDesign("modelroom", 1);
    SetDesignString(design);
    // The tests set this flag as the start of a save would; each outcome below decides whether it
    // stays up.
    SavingToServer = true;
    // An id of -1 means the design was never stored: the check returns false and asks for dialog
    // 3, but the save is not over.
    EXPECT_FALSE(RunHouseIdCheck({demo, GetUserPassword(), -1}));
    EXPECT_EQ(frame.dialogs, std::vector<int>{3});
    EXPECT_TRUE(SavingToServer) << "the save page goes on with it";

    // The save itself stores a new design; the next login names it.
    g_designModified = true;
    // Saved with DesignHouseId still at -1, so the service stores a new design under an id of its
    // own.
    ASSERT_TRUE(RunSaveDesignHouse({42.5f, "items=1|1|42.50|平米|地板总面积&"}));
    EXPECT_FALSE(g_designModified);
    EXPECT_FALSE(SavingToServer);
    EXPECT_EQ(LastText(), "保存成功");
    frame.loginNotices.clear();
    // The save is followed by a new login, from which the test learns the stored design's id.
    ASSERT_TRUE(RunLogin({"demo@habiro.local", "demo1234"}));
    const int stored = DesignHouseId;
    ASSERT_GE(stored, 0);
    EXPECT_EQ(frame.loginNotices, std::vector<int>{6}) << "logged in with a stored design";
    EXPECT_EQ(GetDesignString(), design);

    // The owner's id passes the check (the save follows on the render thread) and the
    // stored design is overwritten and loads back with its id.
    posted.clear();
    EXPECT_TRUE(RunHouseIdCheck({demo, GetUserPassword(), stored}));
    // Command 15 hands the save on; the check itself stores nothing.
    EXPECT_EQ(Codes(), std::vector<int>{15});
    // A different sample, so that loading it back proves the stored text was replaced.
    const std::string changed = SampleDesign("modelroom", 2);
    SetDesignString(changed);
    // DesignHouseId now holds the stored id, so this overwrites that design.
    ASSERT_TRUE(RunSaveDesignHouse({10.0f, ""}));
    posted.clear();
    ASSERT_TRUE(RunLoad(LoadKind::StoredRoom, stored));
    // Unlike a sample room, a stored room keeps its id, so the next save goes to the same place.
    EXPECT_EQ(DesignHouseId.load(), stored);
    EXPECT_EQ(GetDesignString(), changed);

    // Someone else's design: not this user's to check or overwrite.
    ASSERT_TRUE(RunLogin({"other", "otherpass"}));
    frame.dialogs.clear();
    EXPECT_FALSE(RunHouseIdCheck({UserId, GetUserPassword(), stored}));
    // The same dialog as for a new design: the user may save it as one of their own.
    EXPECT_EQ(frame.dialogs, std::vector<int>{3});
    // Sets the other user's id by hand, past the failed check, so that the service itself has to
    // refuse the save.
    DesignHouseId = stored;
    g_designModified = true;
    SavingToServer = true;
    EXPECT_FALSE(RunSaveDesignHouse({1.0f, ""}));
    EXPECT_TRUE(g_designModified) << "a refused save keeps the close question";
    EXPECT_FALSE(SavingToServer);

    // The service down: a login fails, and the check ends the save and says so.
    service.Stop();
    frame.loginNotices.clear();
    EXPECT_FALSE(RunLogin({"demo@habiro.local", "demo1234"}));
    // Notice 5 again: to the frame, an unreachable service looks like a wrong password.
    EXPECT_EQ(frame.loginNotices, std::vector<int>{5});
    frame.dialogs.clear();
    posted.clear();
    SavingToServer = true;
    // Unlike a refused id this brings neither dialog nor command: with no answer the check cannot
    // tell whose design it is, so it ends the save, lowers the flag and shows the failure text.
    EXPECT_FALSE(RunHouseIdCheck({UserId, GetUserPassword(), stored}));
    EXPECT_FALSE(SavingToServer);
    EXPECT_EQ(LastText(), "保存失败");
    EXPECT_TRUE(frame.dialogs.empty());
    EXPECT_TRUE(posted.empty());
    g_designModified = true;
    SavingToServer = true;
    // Fails like the refused save above: the design stays marked as changed, and the saving flag
    // is lowered so that another save can start.
    EXPECT_FALSE(RunSaveDesignHouse({1.0f, ""}));
    EXPECT_TRUE(g_designModified);
    EXPECT_FALSE(SavingToServer);
}

} // namespace
