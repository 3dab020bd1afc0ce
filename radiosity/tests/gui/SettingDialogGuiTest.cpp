// The settings dialog as a person sees it: its values on open, the presets, the
// estimate field, the scene export's save dialog, and the entry driven through the real
// dialog from a thread of its own, as the program's render thread calls it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "platform/Diagnostics.h"
#include "platform/MessageQueue.h"
#include "platform/ModalUi.h"
#include "platform/ShellExecute.h"
#include "platform/Text.h"
#include "platform/Thread.h"
#include "platform/Diagnostics.h"
#include "platform/tests/support/DialogDriver.h"
#include "platform/tests/support/TestSupport.h"
#include "radiosity/dialog/RadiositySetting.h"
#include "radiosity/interface/PlatformHost.h"
#include "radiosity/pipeline/RadiosityLightMapGenerator.h"
#include "radiosity/tests/unit/RadiosityTestSupport.h"

using namespace std::chrono_literals;
using namespace LumasolvSG;
using namespace RadiositySettingIds;
using TestSupport::WaitUntil;

namespace {

template <typename T>
T* Control(QWidget* dialog, int id)
{
    T* control = dialog->findChild<T*>(QString::number(id));
    EXPECT_NE(control, nullptr) << id;
    return control;
}

std::string Text(QWidget* dialog, int id)
{
    if (auto* combo = dialog->findChild<QComboBox*>(QString::number(id)))
        return Platform::FromQString(combo->currentText());
    if (auto* field = dialog->findChild<QLineEdit*>(QString::number(id)))
        return Platform::FromQString(field->text());
    ADD_FAILURE() << "no text control " << id;
    return {};
}

bool Checked(QWidget* dialog, int id)
{
    auto* button = Control<QAbstractButton>(dialog, id);
    return button && button->isChecked();
}

int Position(QWidget* dialog, int id)
{
    auto* slider = Control<QSlider>(dialog, id);
    return slider ? slider->value() : -1;
}

void Choose(QWidget* dialog, int id, const char* gbk)
{
    auto* combo = Control<QComboBox>(dialog, id);
    combo->setCurrentIndex(combo->findText(Platform::ToQString(gbk)));
}

void Click(QWidget* dialog, int id)
{
    Control<QAbstractButton>(dialog, id)->click();
}

// Keeps a picture of the dialog for a person to look at when HABIRO_TEST_SHOTS names a
// folder.
void Shot(QWidget* dialog, const char* name)
{
    if (const char* folder = std::getenv("HABIRO_TEST_SHOTS"))
        dialog->grab().save(QString(folder) + "/" + name + ".png");
}

// A record over a receivers root of one cube and an occluder root with one child, and
// the generator over it, as the entry makes them.
struct DialogFixture {
    DialogFixture()
    {
        param.receivers = new SGNode;
        cube = RadiosityTest::MakeTriangles(RadiosityTest::CubeCorners(10));
        param.receivers->addChild(cube.get());
        param.occluders = new SGNode;
        param.occluders->addChild(RadiosityTest::MakeTriangles(RadiosityTest::CubeCorners(2)));
        param.extra_root = new SGNode;
        param.lightmap_unit = 1;
        generator = std::make_unique<RadiosityLightMapGenerator>(param);
    }
    RadiosityLightMapGeneratorParam param;
    ref_ptr<SGRenderable_Triangles> cube;
    std::unique_ptr<RadiosityLightMapGenerator> generator;
};

using RadiosityTest::CountingAllocation;

QWidget* OpenSettingDialog()
{
    return TestSupport::VisibleTopLevel("CRadiositySetting");
}

} // namespace

TEST(SettingDialogGuiTest, ItOpensCollapsedWithTheRoughAfternoonSettings)
{
    DialogFixture f;
    CRadiositySetting dialog(*f.generator, f.param, Platform::GetCurrentThreadId());
    dialog.show();
    Shot(&dialog, "radiosity-setting-collapsed");
    EXPECT_EQ(Platform::FromQString(dialog.windowTitle()), "Lumasolv参数设置");
    EXPECT_EQ(Text(&dialog, kSize), "128*128");
    EXPECT_EQ(Text(&dialog, kFaceSize), "64");
    EXPECT_EQ(Text(&dialog, kInterval), "4");
    EXPECT_EQ(Position(&dialog, kPasses), 4);
    EXPECT_EQ(Position(&dialog, kIntensity), 40);
    EXPECT_EQ(Position(&dialog, kExposure), 10);
    EXPECT_EQ(Position(&dialog, kThreshold), 20);
    EXPECT_TRUE(Checked(&dialog, kFiveFaces));
    EXPECT_FALSE(Checked(&dialog, kSingleFace));
    EXPECT_FALSE(Checked(&dialog, kSamplingWindows));
    EXPECT_TRUE(Checked(&dialog, kRough));
    EXPECT_TRUE(Checked(&dialog, kAfternoon));
    EXPECT_EQ(Text(&dialog, kStatus), "初始化完毕");
    EXPECT_EQ(Text(&dialog, kEstimateField), "未估计");
    EXPECT_EQ(Control<QProgressBar>(&dialog, kProgress)->value(), 0);
    EXPECT_FALSE(Control<QAbstractButton>(&dialog, kExport)->isVisible()) << "the hidden export";
    auto* colour = dynamic_cast<COLOR_CBUTTON*>(Control<QAbstractButton>(&dialog, kSkyColor));
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->Color(), 0xFFFFFFu);

    // Collapsed: the lower 30 % (the advanced group) is off; 高级设置 brings it back and
    // takes it away again, the top-left corner staying where it is.
    EXPECT_FALSE(dialog.AdvancedShown());
    const int collapsed = dialog.WindowHeight();
    EXPECT_TRUE(WaitUntil([&] { return dialog.height() == collapsed; }, 10s)) << dialog.height();
    const QPoint corner = dialog.pos();
    Click(&dialog, kAdvanced);
    EXPECT_TRUE(dialog.AdvancedShown());
    const int full = dialog.WindowHeight();
    EXPECT_TRUE(WaitUntil([&] { return dialog.height() == full; }, 10s)) << dialog.height();
    EXPECT_GT(full, Control<QWidget>(&dialog, kSingleFace)->geometry().bottom());
    EXPECT_LT(collapsed, Control<QWidget>(&dialog, kSamplingWindows)->geometry().top());
    EXPECT_GT(collapsed, Control<QWidget>(&dialog, kCancel)->geometry().bottom());
    // No control or frame is cut by the collapsed edge: each lies wholly above or below.
    for (QWidget* child : dialog.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (child->isVisibleTo(&dialog) && child->geometry().top() < collapsed)
            EXPECT_LT(child->geometry().bottom(), collapsed)
                << child->metaObject()->className() << " "
                << Platform::FromQString(child->objectName());
    EXPECT_EQ(dialog.pos(), corner);
    Shot(&dialog, "radiosity-setting-advanced");
    Click(&dialog, kAdvanced);
    EXPECT_EQ(dialog.WindowHeight(), collapsed);
    EXPECT_TRUE(WaitUntil([&] { return dialog.height() == collapsed; }, 10s)) << dialog.height();
}

TEST(SettingDialogGuiTest, ThePresetsSetTheirControls)
{
    DialogFixture f;
    CRadiositySetting dialog(*f.generator, f.param, Platform::GetCurrentThreadId());
    dialog.show();
    Click(&dialog, kFastest);
    EXPECT_TRUE(Checked(&dialog, kSingleFace));
    EXPECT_FALSE(Checked(&dialog, kFiveFaces));
    EXPECT_EQ(Text(&dialog, kFaceSize), "32");
    EXPECT_EQ(Position(&dialog, kPasses), 2);
    Click(&dialog, kBest);
    EXPECT_TRUE(Checked(&dialog, kFiveFaces));
    EXPECT_EQ(Text(&dialog, kSize), "1024*1024");

    Click(&dialog, kEvening);
    auto* colour = dynamic_cast<COLOR_CBUTTON*>(Control<QAbstractButton>(&dialog, kSkyColor));
    EXPECT_EQ(colour->Color(), 0x36A4F6u);
    EXPECT_EQ(Position(&dialog, kIntensity), 20);
    const RadiositySettingValues values = dialog.Values();
    EXPECT_FLOAT_EQ(values.outdoor[0], 246 / 255.0f);
    EXPECT_EQ(values.timePreset, kEvening);

    // The colour dialog: its answer becomes the outdoor colour; Cancel keeps it.
    {
        Platform::ScriptedModalAnswers answers{{Platform::IDOK, std::to_string(0x102030)},
                                               {Platform::IDCANCEL, {}}};
        Click(&dialog, kSkyColor);
        EXPECT_EQ(colour->Color(), 0x102030u);
        EXPECT_FLOAT_EQ(dialog.Values().outdoor[2], 0x10 / 255.0f);
        Click(&dialog, kSkyColor);
        EXPECT_EQ(colour->Color(), 0x102030u);
        ASSERT_EQ(answers.Requests().size(), 2u);
        EXPECT_EQ(answers.Requests()[0].kind, "ColorDialog");
        EXPECT_EQ(answers.Requests()[0].text, std::to_string(0x36A4F6));
    }
}

TEST(SettingDialogGuiTest, TheHelpButtonOpensItsPageInTheBrowser)
{
    DialogFixture f;
    CRadiositySetting dialog(*f.generator, f.param, Platform::GetCurrentThreadId());
    Platform::BrowserOpenCapture browser;
    Click(&dialog, kHelp); // no page given: nothing opens
    dialog.helpAddress = "http://127.0.0.1:8123/pub/help/lumasolv.htm";
    Click(&dialog, kHelp);
    EXPECT_EQ(browser.Urls(), std::vector<std::string>{dialog.helpAddress});
}

TEST(SettingDialogGuiTest, TheEstimateFieldShowsTheMeasuredSeconds)
{
    DialogFixture f;
    CLightSourceManager lights(nullptr);
    f.param.light_manager = &lights;
    CRadiositySetting dialog(*f.generator, f.param, Platform::GetCurrentThreadId());
    dialog.show();
    // Without measuring functions the field keeps its text.
    Click(&dialog, kEstimate);
    QApplication::processEvents();
    EXPECT_EQ(Text(&dialog, kEstimateField), "未估计");

    struct Seen {
        int width = 0, height = 0, interval = 0, face = 0;
        float threshold = 0;
        bool exact = false;
        CLightSourceManager* lights = nullptr;
        std::size_t sceneChildren = 0;
        int gatherings = 0;
    };
    auto seen = std::make_shared<Seen>();
    dialog.estimate.directLight = [seen](int w, int h, float t, int i, CLightSourceManager* l) {
        seen->width = w;
        seen->height = h;
        seen->threshold = t;
        seen->interval = i;
        seen->lights = l;
        return 1.5;
    };
    dialog.estimate.gathering = [seen](int, int, float, int, SGNode* scene, int face, bool exact) {
        seen->face = face;
        seen->exact = exact;
        seen->sceneChildren = scene ? scene->children.size() : 0;
        ++seen->gatherings;
        return 0.25;
    };
    Click(&dialog, kEstimate);
    // Four passes: 1.5 + 4 × 0.25.
    EXPECT_TRUE(WaitUntil([&] { return Text(&dialog, kEstimateField) == " 2.500000 秒"; }, 10s))
        << Text(&dialog, kEstimateField);
    EXPECT_EQ(seen->width, 128);
    EXPECT_EQ(seen->height, 128);
    EXPECT_FLOAT_EQ(seen->threshold, 0.2f);
    EXPECT_EQ(seen->interval, 4);
    EXPECT_EQ(seen->lights, &lights);
    EXPECT_EQ(seen->face, 64);
    EXPECT_TRUE(seen->exact);
    EXPECT_EQ(seen->sceneChildren, 2u) << "copies of the receivers and the occluders";
    EXPECT_EQ(CRadiositySetting::EstimateText(0.0), " 0.000000 秒");

    // The field shows the whole text, from a fraction of a second to an hour's run.
    auto* field = Control<QLineEdit>(&dialog, kEstimateField);
    QStyleOptionFrame frame;
    frame.initFrom(field);
    frame.lineWidth = field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, field);
    // Qt's line edit keeps 2 pixels of its text area free on each side.
    const int room =
        field->style()->subElementRect(QStyle::SE_LineEditContents, &frame, field).width() - 4;
    for (double seconds : {0.0, 2.5, 40.534012, 612.25, 3600.0}) {
        const QString shown = Platform::ToQString(CRadiositySetting::EstimateText(seconds));
        EXPECT_LE(field->fontMetrics().horizontalAdvance(shown), room)
            << Platform::FromQString(shown);
    }
}

TEST(SettingDialogGuiTest, TheSceneExportAsksForItsFileAndWritesTheScene)
{
    DialogFixture f;
    CRadiositySetting dialog(*f.generator, f.param, Platform::GetCurrentThreadId());
    // A Chinese name: the chosen path comes in GBK and goes to the file system as UTF-8.
    const std::string gbkPath =
        Platform::FromFsPath(std::filesystem::temp_directory_path().string()) + "/场景.lmx";
    const std::string path = Platform::ToFsPath(gbkPath);
    std::filesystem::remove(path);
    {
        Platform::ScriptedModalAnswers answers{{Platform::IDCANCEL, {}}, {Platform::IDOK, gbkPath}};
        dialog.OnExportScene(); // cancelled: nothing written
        dialog.OnExportScene();
        const auto requests = answers.Requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0].kind, "FileDialog");
        EXPECT_EQ(requests[0].title, "另存为");
        EXPECT_EQ(requests[0].text, "newfile");
    }
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(path); }, 10s));
    // The root: receivers, an empty node in front of the one occluder, the extra root.
    std::ifstream file(path, std::ios::binary);
    std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(file), {}};
    ASSERT_GE(bytes.size(), 39u);
    auto word = [&](std::size_t at) {
        return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 |
               std::uint32_t(bytes[at + 2]) << 16 | std::uint32_t(bytes[at + 3]) << 24;
    };
    EXPECT_EQ(word(0), 0xF0F0F0F0u);
    // No textures: the root's record starts at 16, "unnamed", kind, no state set, 4 children.
    EXPECT_EQ(word(16), 7u);
    EXPECT_EQ(word(27), 0xF0000000u);
    EXPECT_EQ(word(31), 0u);
    EXPECT_EQ(word(35), 4u);
    std::filesystem::remove(path);
}

// The entry from a thread of its own, as the program's render thread calls it, with the
// real dialog on this (the window) thread, driven from a timer inside its modal loop.
class EntryThroughTheDialogTest : public ::testing::Test {
protected:
    HRESULT Run(const std::function<void(QWidget*)>& drive)
    {
        std::atomic<bool> done{false};
        HRESULT status = S_OK;
        Platform::CThread entry;
        std::vector<RadCallBack*> callbacks{&alloc};
        entry.Start([&] {
            entryThread = Lumasolv::HostCurrentThread();
            status = generateradiosity(f.param, callbacks);
            done = true;
        });
        TestSupport::DialogDriver<> driver(OpenSettingDialog, drive, 20ms);
        EXPECT_TRUE(WaitUntil([&] { return done.load(); }, 60s));
        EXPECT_TRUE(driver.Driven());
        entry.Wait(60000);
        return status;
    }
    DialogFixture f;
    CountingAllocation alloc;
    std::atomic<unsigned long> entryThread{0};
};

TEST_F(EntryThroughTheDialogTest, CancelBeforeTheStartComputesNothing)
{
    EXPECT_EQ(Run([](QWidget* dialog) { Click(dialog, kCancel); }), E_FAIL);
    EXPECT_EQ(alloc.calls, 0);
    EXPECT_EQ(f.cube->m_texcoords[1], nullptr);
}

TEST_F(EntryThroughTheDialogTest, AStartWithTheChosenSettingsClosesTheDialogWithSuccess)
{
    const HRESULT status = Run([](QWidget* dialog) {
        Choose(dialog, kSize, "64*64");
        Control<QSlider>(dialog, kPasses)->setValue(0);
        Click(dialog, kStart);
        EXPECT_FALSE(Control<QAbstractButton>(dialog, kStart)->isEnabled()) << "during the run";
    });
    EXPECT_EQ(status, S_OK);
    EXPECT_EQ(alloc.calls, 1);
    EXPECT_EQ(f.param.lightmap_size, 64);
    EXPECT_EQ(f.param.result_image.width, 64);
    EXPECT_EQ(f.param.progress, nullptr);
    EXPECT_NE(f.cube->m_texcoords[1], nullptr);
}

TEST_F(EntryThroughTheDialogTest, ACancelRightAfterTheStartStopsTheRunBeforeItComputes)
{
    // The entry's thread is still busy when the start is pressed (an estimate measuring,
    // here held until the Cancel is in): the run it comes to afterwards must not start.
    std::atomic<bool> release{false};
    std::chrono::steady_clock::time_point cancelled;
    const HRESULT status = Run([&](QWidget* dialog) {
        // Held without serving its queue, as a long measurement holds it.
        ASSERT_TRUE(Lumasolv::HostPostWork(entryThread, [&] {
            const auto until = std::chrono::steady_clock::now() + 60s;
            while (!release.load() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(1ms);
        }));
        Choose(dialog, kSize, "64*64");
        Click(dialog, kEstimate);
        Click(dialog, kStart);
        Click(dialog, kCancel);
        cancelled = std::chrono::steady_clock::now();
        EXPECT_EQ(int(g_abort), 1);
        EXPECT_TRUE(dialog->isVisible()) << "the dialog waits for the run's end";
        release = true;
    });
    EXPECT_EQ(status, E_FAIL);
    EXPECT_EQ(alloc.calls, 0) << "no light map was computed";
    EXPECT_EQ(f.cube->m_texcoords[1], nullptr) << "nothing was packed";
    std::cout << "stopped " << std::chrono::duration<double>(std::chrono::steady_clock::now() - cancelled).count()
              << " s after the Cancel\n";
}

TEST_F(EntryThroughTheDialogTest, ACancelDuringARunStopsItAndFailsTheEntry)
{
    // A long run (20 passes): Cancel once its first pass is on.
    Platform::DiagCapture diagnostics;
    std::chrono::steady_clock::time_point cancelled;
    const HRESULT status = Run([&](QWidget* dialog) {
        Choose(dialog, kSize, "64*64");
        Control<QSlider>(dialog, kPasses)->setValue(20);
        Click(dialog, kStart);
        ASSERT_TRUE(WaitUntil([&] { return Text(dialog, kStatus).rfind("正在计算全局光照", 0) == 0; }, 60s));
        Click(dialog, kCancel);
        cancelled = std::chrono::steady_clock::now();
        EXPECT_EQ(int(g_abort), 1);
    });
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - cancelled).count();
    EXPECT_EQ(status, E_FAIL);
    EXPECT_EQ(alloc.calls, 1);
    // Stopped, not finished: the run says so, and only a run that sees the Cancel before
    // its end does.
    const std::vector<std::string> lines = diagnostics.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "计算已取消"), lines.end()) << "the run was stopped";
    // The user is promised a stop at once: the bound is about three times the slowest stop
    // measured on two loaded cores (docs/testing.md).
    EXPECT_LT(took, 1.0) << "the run ended " << took << " s after the Cancel";
}

TEST_F(EntryThroughTheDialogTest, AFailedRunKeepsTheDialogOpenWithItsStatus)
{
    // No allocation callback and no buffer of the caller's: the run fails after the
    // packing, whose status texts reach the dialog from the entry's thread.
    std::vector<RadCallBack*> none;
    std::atomic<bool> done{false};
    HRESULT status = S_OK;
    Platform::CThread entry;
    entry.Start([&] {
        status = generateradiosity(f.param, none);
        done = true;
    });
    std::string statusText;
    bool startEnabledAgain = false, stillOpen = false;
    TestSupport::DialogDriver<> driver(OpenSettingDialog, [&](QWidget* dialog) {
        Choose(dialog, kSize, "64*64");
        Click(dialog, kStart);
        startEnabledAgain = WaitUntil(
            [&] { return Control<QAbstractButton>(dialog, kStart)->isEnabled(); }, 30s);
        statusText = Text(dialog, kStatus);
        stillOpen = dialog->isVisible();
        Click(dialog, kCancel);
    }, 20ms);
    ASSERT_TRUE(WaitUntil([&] { return done.load(); }, 60s));
    entry.Wait(60000);
    EXPECT_TRUE(startEnabledAgain);
    EXPECT_TRUE(stillOpen) << "a failed run leaves the dialog open";
    EXPECT_EQ(statusText, "计算光照图纹理坐标...完成");
    EXPECT_EQ(status, E_FAIL);
}
