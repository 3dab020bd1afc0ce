// Design files in the real frame: save as and open through the dialog runner (the file
// dialogs answered by the test hook), the save question before opening over a modified
// design, the extension rule, broken files, and the autosave offered back at the next
// start.
#include <filesystem>
#include <fstream>

#include "app/config/SystemIni.h"
#include "app/tests/gui/FrameTestSupport.h"
#include "chat/codesign/NetworkControler.h"
#include "hud/boxes/DesignFile.h"
#include "hud/boxes/ModeBox.h"
#include "platform/AppDir.h"
#include "platform/CommonDialogs.h"
#include "platform/ModalUi.h"
#include "platform/Text.h"
#include "scene/codecs/DesignStringCodec.h"
#include "scene/records/DesignString.h"
#include "scene/records/ObjInfo.h"
#include "scene/records/RollBackList.h"
#include "scene/records/SceneUpdater.h"
#include "scene/view/SceneGraph.h"
#include "web/LoginValues.h"

namespace {

using namespace FrameTest;
using namespace USERINTERFACE;
namespace fs = std::filesystem;

std::string Content(const std::string& path)
{
    std::ifstream file(Platform::ToFsPath(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

class DesignFileGuiTest : public FrameFixture {
protected:
    void SetUp() override
    {
        folder = Platform::AppDir() + "设计文件/";
        fs::remove_all(Platform::ToFsPath(folder));
        fs::create_directories(Platform::ToFsPath(folder));
        FrameFixture::SetUp();
    }
    void TearDown() override
    {
        FrameFixture::TearDown();
        fs::remove_all(Platform::ToFsPath(folder));
    }
    static void AddWall() { ASSERT_TRUE(OnRenderThread([] { AddTestWall(); })); }
    template <typename Command>
    static void OnFrame(Command command)
    {
        ASSERT_TRUE(OnRenderThread([command] { command(*CMainFrame::Instance()); }));
    }
    bool NoticeShown(const std::string& text)
    {
        return ReadOnRenderThread<bool>([text] {
            auto* box = dynamic_cast<CModeBox*>(CCompass::Instance()->GetModalBox());
            if (!box)
                return false;
            osgWidget::WindowList rows;
            box->getEmbeddedList(rows);
            for (auto& row : rows)
                if (auto* label = dynamic_cast<osgWidget::Label*>(row->getByName("l_context")))
                    if (GetLabelText(label) == text)
                        return true;
            return false;
        });
    }

    std::string folder; // a GBK name
};

TEST_F(DesignFileGuiTest, SaveAsThenOpenRestoresTheDesign)
{
    AddWall();
    ASSERT_EQ(Walls(), 1u);
    const std::string path = folder + "我的设计.habi";
    DesignHouseId = 1234;
    {
        Platform::ScriptedModalAnswers answers({{Platform::IDOK, path}});
        OnFrame([](CMainFrame& frame) { frame.ExportDesignFile(); });
        ASSERT_TRUE(WaitUntil([&] { return fs::exists(Platform::ToFsPath(path)); }, 30s));
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_EQ(answers.Requests()[0].kind, "FileDialog");
        EXPECT_EQ(answers.Requests()[0].text, "save");
    }
    const std::string saved = Content(path);
    EXPECT_EQ(saved.substr(0, 5), "1234\n") << "the id, one line feed, the design string";
    EXPECT_TRUE(WaitUntil([&] { return NoticeShown("导出完成!"); }, 30s));
    Press(Qt::Key_Return); // the notice ignores Return: only its OK closes it
    ASSERT_TRUE(OnRenderThread([] {
        if (auto* box = dynamic_cast<CModeBox*>(CCompass::Instance()->GetModalBox()))
            box->Close();
    }));

    // A new design empties the scene; opening the file brings the wall back, id -1.
    ASSERT_TRUE(LoadDesign("", [] { return Walls() == 0u; }));
    g_designModified = false;
    {
        Platform::ScriptedModalAnswers answers({{Platform::IDOK, path}});
        OnFrame([](CMainFrame& frame) { frame.ImportDesignFile(); });
        ASSERT_TRUE(WaitUntil([] { return Walls() == 1u; }, 30s));
    }
    EXPECT_EQ(DesignHouseId, -1);
    EXPECT_TRUE(WaitUntil([&] { return frame->CurrentFileName() == path; }));
    EXPECT_FALSE(ReadOnRenderThread<bool>([] { return g_designModified; }))
        << "a file just opened holds no change to ask about";
}

TEST_F(DesignFileGuiTest, OpeningOverAModifiedDesignAsksFirstAndTheExtensionMustBeHabi)
{
    std::string design;
    {
        AddWall();
        ASSERT_TRUE(OnRenderThread([&] {
            SaveDesignToString();
            design = GetDesignString();
        }));
    }
    ASSERT_TRUE(WriteDesignFile(folder + "a.habi", -1, design));
    ASSERT_TRUE(WriteDesignFile(folder + "A.HABI", -1, design));
    ASSERT_TRUE(LoadDesign("", [] { return Walls() == 0u; }));

    // Capitals are not "habi": the dialog's answer opens nothing.
    {
        Platform::ScriptedModalAnswers answers({{Platform::IDOK, folder + "A.HABI"}});
        g_designModified = false;
        OnFrame([](CMainFrame& frame) { frame.ImportDesignFile(); });
        ASSERT_TRUE(WaitUntil([&] { return answers.Remaining() == 0; }, 30s));
        // Give the answer time to come back through the render thread.
        ASSERT_TRUE(OnRenderThread([] {}));
        ASSERT_TRUE(OnRenderThread([] {}));
        EXPECT_EQ(Walls(), 0u);
    }

    // Modified: the save question first; its 否(N) still opens the dialog.
    g_designModified = true;
    Platform::ScriptedModalAnswers answers({{Platform::IDOK, folder + "a.habi"}});
    OnFrame([](CMainFrame& frame) { frame.ImportDesignFile(); });
    ASSERT_TRUE(WaitUntil([&] { return BoxOpen<SaveDesign_MB>(); }, 30s));
    EXPECT_TRUE(answers.Requests().empty()) << "no dialog before the answer";
    const osg::Vec2 no = CentreOf("okbox", "button_cancel");
    ASSERT_GT(no.x(), 0);
    Click(no.x(), no.y());
    ASSERT_TRUE(WaitUntil([] { return Walls() == 1u; }, 30s));
}

TEST_F(DesignFileGuiTest, CtrlNAsksBeforeAModifiedDesignGoes)
{
    AddWall();
    g_designModified = true;
    DesignHouseId = 5;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_N, Qt::ControlModifier, QString(QChar(14)));
    QCoreApplication::sendEvent(frame->View(), &press);
    ASSERT_TRUE(WaitUntil([&] { return BoxOpen<NewHX_MB>(); }, 30s));
    const osg::Vec2 no = CentreOf("okbox", "button_cancel");
    ASSERT_GT(no.x(), 0);
    Click(no.x(), no.y()); // 否(N): the design goes without saving
    EXPECT_TRUE(WaitUntil([] { return Walls() == 0u; }, 30s))
        << "walls " << Walls() << ", the question " << (BoxOpen<NewHX_MB>() ? "still open" : "gone")
        << ", its 否 at " << no.x() << "," << no.y();
    EXPECT_EQ(DesignHouseId, -1);
}

// Behind an open in-view box the keyboard shortcuts do nothing: no new design, no save,
// no undo, no full screen, no render dialog, no other view.
TEST_F(DesignFileGuiTest, ShortcutsDoNothingWhileAnInViewBoxIsOpen)
{
    AddWall();
    g_designModified = true;
    ASSERT_TRUE(OnRenderThread([] { ShowAFX_MB("一个提示", "提示"); }));
    const auto* box = ReadOnRenderThread<osgWidget::Window*>(
        [] { return static_cast<osgWidget::Window*>(CCompass::Instance()->GetModalBox()); });
    ASSERT_TRUE(box);
    const int viewMode =
        ReadOnRenderThread<int>([] { return RENDERENGINE::CSceneRenderer::Instance()->GetViewMode(); });
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        int control; // the control character the key sends, 0 for none
    };
    const Case cases[] = {
        {"Ctrl+N", Qt::Key_N, Qt::ControlModifier, 14}, {"Ctrl+S", Qt::Key_S, Qt::ControlModifier, 19},
        {"Ctrl+Z", Qt::Key_Z, Qt::ControlModifier, 26}, {"Ctrl+Q", Qt::Key_Q, Qt::ControlModifier, 17},
        {"Ctrl+O", Qt::Key_O, Qt::ControlModifier, 15}, {"F3", Qt::Key_F3, Qt::NoModifier, 0},
        {"F9", Qt::Key_F9, Qt::NoModifier, 0},
    };
    Platform::ScriptedModalAnswers answers;
    for (const Case& c : cases) {
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers,
                        c.control ? QString(QChar(c.control)) : QString());
        QCoreApplication::sendEvent(frame->View(), &press);
        QKeyEvent release(QEvent::KeyRelease, c.key, c.modifiers,
                          c.control ? QString(QChar(c.control)) : QString());
        QCoreApplication::sendEvent(frame->View(), &release);
    }
    // Two frames later every key has been handled.
    ASSERT_TRUE(grab->Take());
    QCoreApplication::processEvents();
    EXPECT_EQ(ReadOnRenderThread<osgWidget::Window*>(
                  [] { return static_cast<osgWidget::Window*>(CCompass::Instance()->GetModalBox()); }),
              box)
        << "the same box, no question or notice in its place";
    EXPECT_EQ(Walls(), 1u);
    EXPECT_TRUE(g_designModified);
    EXPECT_FALSE(frame->m_IsFullScreen);
    EXPECT_FALSE(frame->isFullScreen());
    EXPECT_TRUE(answers.Requests().empty()) << "no dialog";
    EXPECT_EQ(ReadOnRenderThread<int>(
                  [] { return RENDERENGINE::CSceneRenderer::Instance()->GetViewMode(); }),
              viewMode);
    g_designModified = false;
}

TEST_F(DesignFileGuiTest, ABrokenFileChangesNothingAndSaysSo)
{
    AddWall();
    const std::string previous = frame->CurrentFileName();
    DesignHouseId = 77;
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string noDesign;
    ASSERT_TRUE(EncodeDesignString("no design here", noDesign));
    const Case cases[] = {
        {"0 bytes", ""},
        {"no number first", "abc ABCD"},
        {"no design string", "12\n"},
        {"a design string the decoder refuses", "-1\n!!!"},
        // Design strings that decode, but to no design.
        {"no design", "-1\n-1"},
        {"the empty text", "-1\nAAAAAA=="},
        {"a text that is no design", "-1\n" + noDesign},
    };
    ASSERT_TRUE(OnRenderThread([] { SaveDesignToString(); }));
    const std::string designString = GetDesignString();
    ASSERT_TRUE(OnRenderThread([] {
        ROLL_BACK::CRollBackList::Instance()->Push(std::make_unique<ROLL_BACK::OperateObj>(
            std::vector<ObjInfo>{}, std::vector<ObjInfo>{}, std::vector<int>{}));
    }));
    for (const Case& c : cases) {
        const std::string path = folder + "broken.habi";
        std::ofstream(Platform::ToFsPath(path), std::ios::binary) << c.bytes;
        frame->OpenDesignFile(1, path, "habi"); // the hand-over path, on the window thread
        EXPECT_TRUE(WaitUntil([&] { return NoticeShown(kBrokenDesignFileText); }, 30s)) << c.name;
        EXPECT_EQ(Walls(), 1u) << c.name;
        EXPECT_EQ(DesignHouseId, 77) << c.name;
        EXPECT_EQ(frame->CurrentFileName(), previous) << c.name;
        EXPECT_EQ(GetDesignString(), designString) << c.name;
        EXPECT_EQ(ReadOnRenderThread<std::size_t>(
                      [] { return ROLL_BACK::CRollBackList::Instance()->UndoCount(); }),
                  1u)
            << c.name;
        ASSERT_TRUE(OnRenderThread([] {
            if (auto* box = dynamic_cast<CModeBox*>(CCompass::Instance()->GetModalBox()))
                box->Close();
        }));
    }
}

// Each kind of file dialog starts in the folder of the file last chosen in one of its kind:
// the design files' save and open dialogs share theirs, the plan import keeps its own,
// and a cancelled dialog or a folder gone sends nobody anywhere new.
TEST_F(DesignFileGuiTest, FileDialogsStartWhereTheirKindWasLastUsed)
{
    constexpr const char* kDesigns = "存档文件 (*.habi)|*.habi";
    constexpr const char* kPlans =
        "图像文件 (*.jpeg;*.jpg;*png;*bmp)|*.jpeg;*.jpg;*.png;*.bmp|DWG文件[L2000或更早版本](*.dwg)|*.dwg||";
    const std::string first = folder + "第一/", second = folder + "第二/";
    fs::create_directories(Platform::ToFsPath(first));
    fs::create_directories(Platform::ToFsPath(second));
    const std::string plansAtFirst = Platform::FileDialogStartFolder(kPlans);
    const std::string documents = Platform::FileDialogStartFolder("a kind never used");
    AddWall();
    {
        Platform::ScriptedModalAnswers answers({{Platform::IDOK, first + "save.habi"}});
        OnFrame([](CMainFrame& frame) { frame.ExportDesignFile(); });
        ASSERT_TRUE(WaitUntil([&] { return fs::exists(Platform::ToFsPath(first + "save.habi")); }, 30s));
    }
    EXPECT_EQ(Platform::FileDialogStartFolder(kDesigns), first);
    EXPECT_EQ(Platform::FileDialogStartFolder(kPlans), plansAtFirst);
    ASSERT_TRUE(OnRenderThread([] {
        if (auto* box = dynamic_cast<CModeBox*>(CCompass::Instance()->GetModalBox()))
            box->Close();
    }));
    g_designModified = false;
    {
        Platform::ScriptedModalAnswers answers({{Platform::IDCANCEL, ""}});
        OnFrame([](CMainFrame& frame) { frame.ImportDesignFile(); });
        ASSERT_TRUE(WaitUntil([&] { return answers.Requests().size() == 1; }, 30s));
    }
    EXPECT_EQ(Platform::FileDialogStartFolder(kDesigns), first) << "a cancelled open";
    fs::copy_file(Platform::ToFsPath(first + "save.habi"), Platform::ToFsPath(second + "save.habi"));
    {
        Platform::ScriptedModalAnswers answers({{Platform::IDOK, second + "save.habi"}});
        OnFrame([](CMainFrame& frame) { frame.ImportDesignFile(); });
        ASSERT_TRUE(WaitUntil([&] { return frame->CurrentFileName() == second + "save.habi"; }, 30s));
    }
    EXPECT_EQ(Platform::FileDialogStartFolder(kDesigns), second) << "the open dialog's choice";
    fs::remove_all(Platform::ToFsPath(second));
    EXPECT_EQ(Platform::FileDialogStartFolder(kDesigns), documents) << "a folder gone";
    g_designModified = false;
}

// A design file whose room cannot be built: the rest of the design comes up, and the user
// is told that a part of it was left out.
TEST_F(DesignFileGuiTest, ARoomLeftOutOfAnOpenedDesignIsTold)
{
    // Sample room 1 holds two rooms; one of them gets an outline that cannot be a floor.
    std::string plain;
    ASSERT_TRUE(DecodeDesignString(SampleDesign("modelroom", 1), plain));
    struct Case {
        const char* name;
        const char* corners; // the broken room's outline as its name holds it
    } cases[] = {
        {"a corner that is no number", "0.000000@0.000000@250.000000@nan@250.000000@250.000000@"},
        {"a corner far beyond the working area",
         "0.000000@0.000000@2147483648.000000@0.000000@250.000000@250.000000@"},
    };
    for (const Case& c : cases) {
        std::string broken = plain;
        std::size_t begin = broken.find(':') + 1;
        for (std::size_t end; (end = broken.find(':', begin)) != std::string::npos; begin = end + 1) {
            ObjInfo info;
            ObjInfoFromString(broken.substr(begin, end - begin), info);
            if (info.type != 3)
                continue;
            info.name = info.name.substr(0, info.name.find('#') + 1) + c.corners;
            std::string token;
            ObjInfoToString(info, token);
            broken.replace(begin, end - begin, token);
            break;
        }
        std::string stored;
        ASSERT_TRUE(EncodeDesignString(broken, stored));
        const std::string path = folder + "少一个房间.habi";
        ASSERT_TRUE(WriteDesignFile(path, -1, stored));
        frame->OpenDesignFile(1, path, "habi");
        EXPECT_TRUE(WaitUntil([&] { return NoticeShown("户型中有1个物体的数据无效，未能加载。"); }, 30s))
            << c.name;
        EXPECT_EQ(ReadOnRenderThread<unsigned>([] {
                      return RENDERENGINE::CSceneGraph::Instance()->floorGroup->getNumChildren();
                  }),
                  1u)
            << c.name;
        EXPECT_GT(Walls(), 0u) << c.name;
        ASSERT_TRUE(OnRenderThread([] {
            if (auto* box = dynamic_cast<CModeBox*>(CCompass::Instance()->GetModalBox()))
                box->Close();
        }));
    }
    g_designModified = false;
}

TEST_F(DesignFileGuiTest, AFailedSaveKeepsTheOldFileAndIsToldNotAsSaved)
{
    AddWall();
    // A folder cannot be replaced by a file (the program runs as root in CI, so a folder
    // without write permission would not stop it).
    const std::string path = folder + "busy.habi";
    fs::create_directories(Platform::ToFsPath(path + "/inside"));
    {
        Platform::ScriptedModalAnswers answers({{Platform::IDOK, path}});
        OnFrame([](CMainFrame& frame) { frame.ExportDesignFile(); });
        EXPECT_TRUE(WaitUntil([&] { return NoticeShown("保存设计文件失败！"); }, 30s));
    }
    EXPECT_TRUE(fs::is_directory(Platform::ToFsPath(path + "/inside")));
    EXPECT_FALSE(g_saveNoticePending) << "the next save shows no stale notice";
}

// A guest of a co-design session has the host's design on screen: the autosave, by the
// timer while the guest holds the design right and at the close, keeps the guest's own.
TEST_F(DesignFileGuiTest, AGuestsAutosaveKeepsItsOwnDesign)
{
    NetworkControler* controler = NetworkControler::Instance();
    ASSERT_NE(controler, nullptr);
    const std::string autosave = AutosaveFilePath();
    fs::remove(Platform::ToFsPath(autosave));
    AddWall();
    const std::string own = ReadOnRenderThread<std::string>([] {
        ExecuteSaveDesign();
        return GetDesignString();
    });
    // The session begins as on a guest: its design set aside, the host's comes in, and
    // the host hands it the design right.
    controler->ResetScene();
    controler->SetFlags(NetworkControler::kInSession | NetworkControler::kDesigner);
    controler->UpdateEditingAllowed();
    ASSERT_TRUE(OnRenderThread([] { AddTestWall(3); }));
    ASSERT_NE(ReadOnRenderThread<std::string>([] {
                  ExecuteSaveDesign();
                  return GetDesignString();
              }),
              own)
        << "the host's design is on screen";
    std::string written;
    frame->OnTimer(1003);
    ASSERT_EQ(ReadDesignFile(autosave, written), DesignFileRead::kRead);
    EXPECT_EQ(written, own) << "the timer's autosave";
    fs::remove(Platform::ToFsPath(autosave));
    frame->WriteAutosave();
    ASSERT_EQ(ReadDesignFile(autosave, written), DesignFileRead::kRead);
    EXPECT_EQ(written, own) << "the close's autosave";
    controler->EndSession();
}

// The autosave written by the timer is offered at the next start, and accepting it
// restores the design.
TEST(DesignFileRestartGuiTest, TheAutosaveIsOfferedAtTheNextStartAndRestoresTheDesign)
{
    const std::string autosave = USERINTERFACE::AutosaveFilePath();
    fs::remove(Platform::ToFsPath(autosave));
    ShowHelp = 0; // the start choice comes without the start-up help
    {
        auto* frame = new CMainFrame;
        frame->show();
        ASSERT_TRUE(WaitUntil([] { return IsViewReady(); }));
        {
            Platform::ScriptedModalAnswers answers;
            frame->ShowInitDialog(); // no autosave yet: no offer, the user guide instead
            ASSERT_EQ(answers.Requests().size(), 1u);
            EXPECT_EQ(answers.Requests()[0].kind, "CDlgUserGuide");
        }
        ASSERT_TRUE(OnRenderThread([] { AddTestWall(); }));
        EXPECT_FALSE(ReadOnRenderThread<bool>([] { return CCompass::Instance()->IsModal(); }));
        frame->OnTimer(1003);
        ASSERT_TRUE(fs::exists(Platform::ToFsPath(autosave)));
        // The program dies here: nothing else is written.
        std::string design;
        ASSERT_EQ(ReadDesignFile(autosave, design), DesignFileRead::kRead);
        const std::string written = Content(autosave);
        g_designModified = false;
        Platform::SendMessage(frame->GetSafeHwnd(), WM_CLOSE, 0, 0);
        ASSERT_TRUE(WaitUntil(
            [] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return CMainFrame::Instance() == nullptr;
            },
            30s));
        // A clean close writes the same design again.
        EXPECT_EQ(Content(autosave).size(), written.size());
    }
    auto* frame = new CMainFrame;
    frame->show();
    ASSERT_TRUE(WaitUntil([] { return IsViewReady(); }));
    frame->ShowInitDialog();
    ASSERT_TRUE(WaitUntil(
        [] {
            return ReadOnRenderThread<bool>(
                [] { return dynamic_cast<LOGIN_MB*>(CCompass::Instance()->GetModalBox()); });
        },
        30s));
    EXPECT_TRUE(AutosaveBoxShown);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(frame->View(), &press); // 回到上次户型
    EXPECT_TRUE(WaitUntil(
        [] {
            return ReadOnRenderThread<unsigned>([] {
                       return RENDERENGINE::CSceneGraph::Instance()->wallGroup->getNumChildren();
                   }) == 1u;
        },
        30s));
    EXPECT_FALSE(AutosaveBoxShown);
    g_designModified = false;
    Platform::SendMessage(frame->GetSafeHwnd(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(WaitUntil(
        [] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return CMainFrame::Instance() == nullptr;
        },
        30s));
    fs::remove(Platform::ToFsPath(autosave));
    ShowHelp = 1;
}

// While the start choice is open the scene is still empty: neither the minute's tick nor a
// close may write it over the autosave the choice offers back, and the timer runs only
// once the choice is answered.
TEST(DesignFileRestartGuiTest, NothingOverwritesTheAutosaveBeforeTheStartChoiceIsAnswered)
{
    const std::string autosave = AutosaveFilePath();
    fs::create_directories(fs::path(Platform::ToFsPath(autosave)).parent_path());
    fs::remove(Platform::ToFsPath(autosave));
    ShowHelp = 0;
    const auto timerRuns = [](CMainFrame* frame) {
        for (QTimer* timer : frame->findChildren<QTimer*>())
            if (timer->interval() == 60000 && timer->isActive())
                return true;
        return false;
    };
    // The close waits for the render thread's end, which takes its time on a loaded
    // machine: the deadline only stops a hang, as the fixture's.
    const auto closeFrame = [](CMainFrame* frame) {
        g_designModified = false;
        Platform::SendMessage(frame->GetSafeHwnd(), WM_CLOSE, 0, 0);
        return WaitUntil(
            [] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return CMainFrame::Instance() == nullptr;
            },
            120s);
    };
    // The last run's design: one wall.
    {
        auto* frame = new CMainFrame;
        frame->show();
        ASSERT_TRUE(WaitUntil([] { return IsViewReady(); }));
        ASSERT_TRUE(OnRenderThread([] { AddTestWall(); }));
        ASSERT_TRUE(frame->SaveDesignFile(autosave, false));
        ASSERT_TRUE(closeFrame(frame));
    }
    const std::string lastRun = Content(autosave);
    const auto offerOpen = [] {
        return ReadOnRenderThread<bool>(
            [] { return dynamic_cast<LOGIN_MB*>(CCompass::Instance()->GetModalBox()) != nullptr; });
    };
    for (const bool answer : {false, true}) {
        SCOPED_TRACE(answer ? "answered with 回到上次户型" : "closed with the offer open");
        auto* frame = new CMainFrame;
        frame->show();
        ASSERT_TRUE(WaitUntil([] { return IsViewReady(); }));
        EXPECT_FALSE(timerRuns(frame));
        frame->ShowInitDialog();
        ASSERT_TRUE(WaitUntil(offerOpen, 30s));
        frame->OnTimer(1003); // a minute has gone by
        EXPECT_EQ(Content(autosave), lastRun);
        EXPECT_FALSE(timerRuns(frame));
        if (answer) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(frame->View(), &press); // 回到上次户型
            EXPECT_TRUE(WaitUntil(
                [] {
                    return ReadOnRenderThread<unsigned>([] {
                               return RENDERENGINE::CSceneGraph::Instance()
                                   ->wallGroup->getNumChildren();
                           }) == 1u;
                },
                30s));
            EXPECT_TRUE(WaitUntil([&] { return timerRuns(frame); }, 30s));
        }
        ASSERT_TRUE(closeFrame(frame));
        if (!answer) {
            EXPECT_EQ(Content(autosave), lastRun);
            continue;
        }
        // The clean close after the answer wrote the design in the view: the wall.
        std::string design, plain;
        ASSERT_EQ(ReadDesignFile(autosave, design), DesignFileRead::kRead);
        ASSERT_TRUE(DecodeDesignString(design, plain));
        EXPECT_NE(plain.find(';'), std::string::npos);
    }
    fs::remove(Platform::ToFsPath(autosave));
    ShowHelp = 1;
}

} // namespace
