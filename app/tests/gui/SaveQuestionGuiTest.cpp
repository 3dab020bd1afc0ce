// The save question before a modified design is replaced, in the real frame against the
// local service: a design file opened or a sample room loaded over it follows the
// answer, and after "save first" only a save that ended saved; a cancelled save keeps
// the design.
#include <atomic>
#include <filesystem>
#include <thread>

#include "app/tests/gui/FrameTestSupport.h"
#include "hud/boxes/DesignFile.h"
#include "hud/boxes/ModeBox.h"
#include "platform/AppDir.h"
#include "platform/Diagnostics.h"
#include "platform/ModalUi.h"
#include "platform/Text.h"
#include "platform/tests/support/SampleDesigns.h"
#include "scene/records/DesignString.h"
#include "scene/view/SceneGraph.h"
#include "web/LoginValues.h"
#include "web/ServiceSettings.h"
#include "web/rpc/ServiceCalls.h"
#include "web/tests/support/ServiceProcess.h"

namespace {

using namespace FrameTest;
using namespace USERINTERFACE;
namespace fs = std::filesystem;

constexpr const char* kNotReplaced = "设计没有保存，不替换当前设计";

class SaveQuestionGuiTest : public FrameFixture {
protected:
    void SetUp() override
    {
        service.SetDesigns(TestSupport::SampleDesignsText());
        ASSERT_TRUE(service.Start());
        WebTest::UseService(service);
        ResetLogin();
        FrameFixture::SetUp();
        // The anonymous page's visitor id comes first; a login replaces it afterwards.
        ASSERT_TRUE(WaitUntil([] { return UserId < -1; }, 60s)) << UserId;
        file = Platform::AppDir() + "两面墙.habi";
        // The file holds two walls; the view holds one, modified.
        std::string design;
        SetScene(2);
        ASSERT_TRUE(OnRenderThread([&] {
            SaveDesignToString();
            design = GetDesignString();
        }));
        ASSERT_TRUE(WriteDesignFile(file, -1, design));
        SetScene(1);
    }
    void TearDown() override
    {
        FrameFixture::TearDown();
        WebTest::UseNoService();
        ResetLogin();
        fs::remove(Platform::ToFsPath(file));
        fs::remove(Platform::ToFsPath(AutosaveFilePath()));
    }
    // The view holds `walls` walls, modified.
    static void SetScene(unsigned walls)
    {
        ASSERT_TRUE(LoadDesign("", [] { return Walls() == 0u; }));
        ASSERT_TRUE(OnRenderThread([walls] {
            for (unsigned i = 0; i < walls; ++i)
                AddTestWall();
        }));
        ASSERT_TRUE(WaitUntil([walls] { return Walls() == walls; }, 30s));
        g_designModified = true;
    }
    static void ResetLogin()
    {
        UserId = -1;
        DesignHouseId = -1;
        SavingToServer = false;
        WebRpc::LoggedIn = false;
        SetLoginTexts("您好", "");
    }
    // Logged in through the program; the login's choice box is closed unanswered.
    void LogIn()
    {
        bool loginEnded = false, loggedIn = false;
        RunDemoLogin(loginEnded, loggedIn);
        ASSERT_TRUE(loginEnded);
        ASSERT_TRUE(loggedIn);
        ASSERT_TRUE(WaitUntil([&] { return BoxOpen<LOGIN_MB>(); }, 30s));
        ASSERT_TRUE(OnRenderThread([] {
            if (auto* box = dynamic_cast<CModeBox*>(CCompass::Instance()->GetModalBox()))
                box->Close();
        }));
    }
    void Answer(const char* button)
    {
        ASSERT_TRUE(WaitUntil([&] { return BoxOpen<SaveDesign_MB>(); }, 30s));
        const osg::Vec2 at = CentreOf("okbox", button);
        ASSERT_GT(at.x(), 0);
        Click(at.x(), at.y());
        ASSERT_TRUE(WaitUntil([&] { return !BoxOpen<SaveDesign_MB>(); }, 30s));
    }
    static std::vector<std::string> Kinds(const Platform::ScriptedModalAnswers& answers)
    {
        std::vector<std::string> kinds;
        for (const Platform::ModalRequest& request : answers.Requests())
            kinds.push_back(request.kind);
        return kinds;
    }
    // Whether the progress box shows the brief "保存成功" notice within `timeout`.
    static bool SaysSaved(std::chrono::milliseconds timeout)
    {
        return WaitUntil(
            [] {
                return ReadOnRenderThread<bool>([] {
                    CProgressBox& box = CCompass::Instance()->GetProgressBox();
                    return box.GetText() == Platform::ToWide("保存成功") && box.IsBriefDisplayActive();
                });
            },
            timeout);
    }
    // What the program said, for a failure's message.
    static std::string Lines(const Platform::DiagCapture& diag)
    {
        std::string text = "the program said:";
        for (const std::string& said : diag.Lines())
            text += "\n  " + Platform::ToUtf8(said);
        return text;
    }
    static bool Said(const Platform::DiagCapture& diag, const std::string& line)
    {
        for (const std::string& said : diag.Lines())
            if (said == line)
                return true;
        return false;
    }

    WebTest::ServiceProcess service;
    std::string file;
};

TEST_F(SaveQuestionGuiTest, OpeningAFileFollowsEachAnswerAndOnlyASaveThatEnded)
{
    struct Case {
        const char* name;
        bool loggedIn;
        const char* button;                 // 是(Y) button_yes, 否(N) button_cancel, 取消 button_no
        std::vector<Platform::ModalAnswer> answers; // the save or login page, the open dialog
        std::vector<std::string> asked;     // the modal requests, in their order
        unsigned walls;                     // 2: the file was opened; 1: the design stayed
    };
    const Platform::ModalAnswer open{Platform::IDOK, file};
    const Case cases[] = {
        {"no: the dialog at once", false, "button_cancel", {open}, {"FileDialog"}, 2},
        {"cancel: nothing", false, "button_no", {}, {}, 1},
        {"yes, saved on the save page: then the dialog", true, "button_yes",
         {{Platform::IDOK, ""}, open}, {"CDlgUser", "FileDialog"}, 2},
        {"yes, the save page cancelled: no import", true, "button_yes",
         {{Platform::IDCANCEL, ""}, open}, {"CDlgUser"}, 1},
        {"yes, the login declined: no import", false, "button_yes",
         {{Platform::IDCANCEL, ""}, open}, {"CDlgUser"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.loggedIn)
            LogIn();
        SetScene(1);
        SavingToServer = false;
        Platform::DiagCapture diag;
        Platform::ScriptedModalAnswers answers;
        for (const Platform::ModalAnswer& answer : c.answers)
            answers.Push(answer);
        ASSERT_TRUE(OnRenderThread([] { CMainFrame::Instance()->ImportDesignFile(); }));
        Answer(c.button);
        if (c.walls == 2) {
            EXPECT_TRUE(WaitUntil([] { return Walls() == 2u; }, 30s)) << Lines(diag);
        } else if (!c.asked.empty()) {
            EXPECT_TRUE(WaitUntil([&] { return Said(diag, kNotReplaced); }, 30s)) << Lines(diag);
        }
        ASSERT_TRUE(OnRenderThread([] {}));
        EXPECT_EQ(Kinds(answers), c.asked);
        EXPECT_EQ(Walls(), c.walls);
        ResetLogin();
    }
}

TEST_F(SaveQuestionGuiTest, ASampleRoomLoadedOverAModifiedDesignAsksFirst)
{
    // 取消 keeps the design and its file name.
    const std::string before = frame->CurrentFileName();
    frame->LoadSampleRoom(1);
    Answer("button_no");
    ASSERT_TRUE(OnRenderThread([] {}));
    EXPECT_EQ(Walls(), 1u);
    EXPECT_EQ(frame->CurrentFileName(), before);

    // 否(N) loads the room.
    frame->LoadSampleRoom(1);
    Answer("button_cancel");
    EXPECT_TRUE(WaitUntil([&] { return frame->CurrentFileName() == "StoreRoom_1.habi"; }, 30s));
    EXPECT_TRUE(WaitUntil([] { return Walls() > 1u; }, 60s)) << "the sample room's walls";
    // The room as the service keeps it is not a change: another design opens without
    // the question.
    EXPECT_TRUE(WaitUntil([] { return !ReadOnRenderThread<bool>([] { return g_designModified; }); }, 30s));
}

// 保存 of a design the service already holds as it is: nothing is sent, and the user is
// told it is saved.
TEST_F(SaveQuestionGuiTest, SavingAnUnchangedStoredDesignSaysItIsSaved)
{
    LogIn();
    DesignHouseId = 7;
    ASSERT_TRUE(OnRenderThread([] {
        g_designModified = false;
        CCompass::Instance()->GetProgressBox().SetText("");
        CMainFrame::Instance()->SaveToServer();
    }));
    EXPECT_TRUE(SaysSaved(30s));
    EXPECT_FALSE(SavingToServer);
    ResetLogin();
}

// 保存 pressed twice on a design of the user's store, changed before the first: the
// first saves it, the second finds nothing new; each tells the user it is saved, and
// neither asks for a page.
TEST_F(SaveQuestionGuiTest, SavingAStoredDesignTwiceSaysSoEachTime)
{
    LogIn();
    // The user's store gets the one-wall design (the first design a user stores has the
    // service's first user id), and the user opens it from there.
    ASSERT_TRUE(OnRenderThread([] { SaveDesignToString(); }));
    DesignHouseId = -1;
    ASSERT_TRUE(WebRpc::RunSaveDesignHouse(WebRpc::SaveDesignRequest()));
    constexpr int kStored = 100000;
    frame->LoadStoredDesign(kStored);
    ASSERT_TRUE(WaitUntil([&] { return frame->CurrentFileName() == "StoreRoom_100000.habi"; }, 30s));
    ASSERT_TRUE(WaitUntil(
        [] { return DesignHouseId == kStored && !ReadOnRenderThread<bool>([] { return g_designModified; }); },
        60s));
    ASSERT_EQ(Walls(), 1u);
    ASSERT_TRUE(OnRenderThread([] {
        AddTestWall();
        g_designModified = true;
    }));
    Platform::ScriptedModalAnswers answers;
    for (const char* press : {"changed", "unchanged"}) {
        SCOPED_TRACE(press);
        ASSERT_TRUE(OnRenderThread([] {
            CCompass::Instance()->GetProgressBox().SetText("");
            CMainFrame::Instance()->SaveToServer();
        }));
        EXPECT_TRUE(SaysSaved(60s));
        EXPECT_TRUE(WaitUntil([] { return !SavingToServer; }, 30s));
        EXPECT_FALSE(ReadOnRenderThread<bool>([] { return g_designModified; }));
        EXPECT_EQ(DesignHouseId, kStored);
    }
    EXPECT_EQ(Kinds(answers), std::vector<std::string>{});
    // What the service keeps now is the changed design.
    SetScene(0);
    ASSERT_TRUE(WebRpc::RunLoad(WebRpc::LoadKind::StoredRoom, kStored));
    EXPECT_TRUE(WaitUntil([] { return Walls() == 2u; }, 60s));
    g_designModified = false;
    ResetLogin();
}

// A sample room just loaded is not in the user's store: 保存 takes the user to the login
// page, or, logged in, to the save page that names it; it never says "保存成功".
TEST_F(SaveQuestionGuiTest, SavingASampleRoomAsksForThePageThatStoresIt)
{
    for (const bool loggedIn : {false, true}) {
        SCOPED_TRACE(loggedIn ? "logged in" : "not logged in");
        if (loggedIn)
            LogIn();
        g_designModified = false;
        frame->LoadSampleRoom(1);
        ASSERT_TRUE(WaitUntil([] { return Walls() > 1u; }, 60s));
        ASSERT_TRUE(WaitUntil([] { return !ReadOnRenderThread<bool>([] { return g_designModified; }); }, 30s));
        ASSERT_EQ(DesignHouseId, -1);
        Platform::ScriptedModalAnswers answers({{Platform::IDCANCEL, ""}});
        ASSERT_TRUE(OnRenderThread([] {
            CCompass::Instance()->GetProgressBox().SetText("");
            CMainFrame::Instance()->SaveToServer();
        }));
        EXPECT_TRUE(WaitUntil([&] { return answers.Requests().size() == 1; }, 60s));
        EXPECT_EQ(Kinds(answers), std::vector<std::string>{"CDlgUser"});
        EXPECT_NE(ReadOnRenderThread<std::wstring>(
                      [] { return CCompass::Instance()->GetProgressBox().GetText(); }),
                  Platform::ToWide("保存成功"));
        ResetLogin(); // a scripted page answers without its own end of the save
    }
}

TEST_F(SaveQuestionGuiTest, ANewDesignWhoseSaveWasCancelledLeavesALaterImportAlone)
{
    // Ctrl+N over the modified design, its save question cancelled: no new design is
    // left waiting for a later save.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_N, Qt::ControlModifier, QString(QChar(14)));
    QCoreApplication::sendEvent(frame->View(), &press);
    ASSERT_TRUE(WaitUntil([&] { return BoxOpen<NewHX_MB>(); }, 30s));
    const osg::Vec2 cancel = CentreOf("okbox", "button_no");
    ASSERT_GT(cancel.x(), 0);
    Click(cancel.x(), cancel.y());
    ASSERT_TRUE(WaitUntil([&] { return NoBox(); }, 30s));

    LogIn();
    Platform::DiagCapture diag;
    Platform::ScriptedModalAnswers answers({{Platform::IDCANCEL, ""}});
    ASSERT_TRUE(OnRenderThread([] { CMainFrame::Instance()->ImportDesignFile(); }));
    Answer("button_yes");
    ASSERT_TRUE(WaitUntil([&] { return Said(diag, kNotReplaced); }, 30s));
    ASSERT_TRUE(OnRenderThread([] {}));
    EXPECT_EQ(Kinds(answers), std::vector<std::string>{"CDlgUser"});
    EXPECT_EQ(Walls(), 1u) << "the cancelled save emptied nothing";
}

} // namespace
