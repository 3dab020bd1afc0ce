// The drawing exports and the render: the image-save dialog answered by the test, the
// exporters reached with the chosen path (and the user told that no drawing is made yet),
// the render's picture ray-traced at the chosen size, its progress and its failures.
#include <QImage>
#include <QImageReader>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <set>

#include "app/commands/ExportCommands.h"
#include "app/tests/gui/FrameTestSupport.h"
#include "hud/boxes/ModeBox.h"
#include "hud/links/FrameCommands.h"
#include "platform/Diagnostics.h"
#include "platform/ModalUi.h"
#include "platform/Text.h"
#include "web/tests/support/TempFolder.h"

namespace {

using namespace FrameTest;

void AddTestFloor()
{
    ObjInfo info;
    info.type = 3;
    info.kind = 14;
    info.name = "客厅#0.000000@0.000000@200.000000@0.000000@200.000000@150.000000@0.000000@"
                "150.000000@";
    info.parts.resize(5);
    info.parts[0].centre.set(100, 75, 0);
    info.parts[0].code = 10;
    ExecuteAddSceneObject(info);
}

class ExportCommandsGuiTest : public FrameFixture {
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        ASSERT_TRUE(OnRenderThread([] {
            AddTestWall();
            AddTestFloor();
            // The design view looks at the new design.
            RENDERENGINE::CSceneRenderer::Instance()->SetViewMode(0, true);
        }));
    }
    bool Run(const std::string& name)
    {
        auto ran = std::make_shared<bool>(false);
        return OnRenderThread([name, ran] { *ran = USERINTERFACE::RunFrameCommand(name); }) && *ran;
    }
    std::string PathOf(const char* name) const
    {
        return Platform::FromFsPath((folder.Path() / name).string());
    }
    static int ViewMode()
    {
        return ReadOnRenderThread<int>(
            [] { return RENDERENGINE::CSceneRenderer::Instance()->GetViewMode(); });
    }
    WebTest::TempFolder folder;
};

TEST_F(ExportCommandsGuiTest, EachDrawingReachesItsExporterWithTheChosenPath)
{
    struct Case {
        const char* command;
        const char* offered;
        const char* file;
        const char* line;
    };
    const Case cases[] = {
        {"ExportPlaneDrawing", "平面图", "a.png", "CExportPlane::Export() 尚不能绘制平面图："},
        {"ExportLightDrawing", "灯位图", "b.bmp", "CExportLight::Export() 尚不能绘制灯位图："},
        {"ExportFloorDrawing", "地面图", "c.png", "CExportFloor::Export() 尚不能绘制地面图："},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Platform::DiagCapture diag;
        Platform::ScriptedModalAnswers answers({{Platform::IDOK, PathOf(c.file)}});
        ASSERT_TRUE(Run(c.command));
        const std::string expected = c.line + PathOf(c.file);
        ASSERT_TRUE(WaitUntil([&] {
            const auto lines = diag.Lines();
            return std::find(lines.begin(), lines.end(), expected) != lines.end();
        }, 10s));
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_EQ(answers.Requests()[0].kind, "ImageSaveDialog");
        EXPECT_EQ(answers.Requests()[0].text, c.offered);
        // No picture is drawn yet, and the user is told so.
        const std::string notice = std::string("暂时无法导出") + c.offered + "：此功能尚未完成。";
        EXPECT_TRUE(WaitUntil([&] { return Notice() == notice; }, 10s)) << Notice();
        const osg::Vec2 ok = CentreOf("okbox", "button_ok");
        ASSERT_GT(ok.x(), 0);
        Click(ok.x(), ok.y());
        ASSERT_TRUE(WaitUntil([this] { return NoBox(); }, 10s));
    }
    // Cancelled: no exporter runs.
    Platform::DiagCapture diag;
    Platform::ScriptedModalAnswers answers({{Platform::IDCANCEL, ""}});
    ASSERT_TRUE(Run("ExportPlaneDrawing"));
    ASSERT_TRUE(WaitUntil([&] { return answers.Remaining() == 0; }, 10s));
    ASSERT_TRUE(grab->Take()); // the answer has come back and been handled
    for (const std::string& line : diag.Lines())
        EXPECT_EQ(line.find("CExportPlane"), std::string::npos) << line;
    EXPECT_TRUE(NoBox()) << "and nothing to tell";
}

// The render's picture: the view's size, the design on it (not one flat colour), as BMP or
// PNG by the name chosen; the default names count up, also past a cancelled dialog.
TEST_F(ExportCommandsGuiTest, F9SavesAPictureOfTheViewUnderTheChosenName)
{
    ASSERT_TRUE(grab->Take());
    const int viewWidth = grab->Width(), viewHeight = grab->Height();
    RenderCounter() = 1;
    struct Case {
        const char* file;
        const char* offered;
        bool cancel;
        const char* format;
    };
    const Case cases[] = {{"render.bmp", "render1", false, "bmp"},
                          {"none.bmp", "render2", true, nullptr},
                          {"render.png", "render3", false, "png"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = PathOf(c.file);
        Platform::ScriptedModalAnswers answers(
            {c.cancel ? Platform::ModalAnswer{Platform::IDCANCEL, ""}
                      : Platform::ModalAnswer{Platform::IDOK, path}});
        Press(Qt::Key_F9);
        ASSERT_TRUE(WaitUntil([&] { return answers.Requests().size() == 1; }, 10s));
        EXPECT_EQ(answers.Requests()[0].kind, "ImageSaveDialog");
        EXPECT_EQ(answers.Requests()[0].text, c.offered);
        if (c.cancel) {
            ASSERT_TRUE(grab->Take());
            EXPECT_FALSE(std::filesystem::exists(Platform::ToFsPath(path)));
            continue;
        }
        // The ray tracer renders the whole view: give it time on a loaded machine.
        ASSERT_TRUE(WaitUntil([&] { return frame->m_Rendering == 0 &&
                                           std::filesystem::exists(Platform::ToFsPath(path)); },
                              100s));
        const QString file = QString::fromStdString(Platform::ToFsPath(path));
        EXPECT_EQ(QImageReader(file).format(), QByteArray(c.format));
        QImage picture(file);
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.width(), viewWidth);
        EXPECT_EQ(picture.height(), viewHeight);
        std::set<QRgb> colours;
        for (int y = 0; y < picture.height(); y += 7)
            for (int x = 0; x < picture.width(); x += 7)
                colours.insert(picture.pixel(x, y));
        EXPECT_GE(colours.size(), 2u) << "not one flat colour";
        const RenderSettings& settings = GetRenderSettings();
        EXPECT_EQ(settings.width, viewWidth);
        EXPECT_NEAR(settings.camera.right, -float(viewWidth) / viewHeight, 1e-3);
        EXPECT_NEAR((settings.lightPosition - settings.camera.location).length(), 80.0f, 0.01f);
    }
}

// The dialog's scale sizes the picture; the ray tracer's progress reaches 100 %, the box
// ends with "导出成功", and the images folder is left empty.
TEST_F(ExportCommandsGuiTest, TheRayTracedStillShowsItsProgressAndLeavesNothingInTheImagesFolder)
{
    ASSERT_TRUE(grab->Take());
    const int viewWidth = grab->Width(), viewHeight = grab->Height();
    Platform::DiagCapture diag;
    osg::ref_ptr<CComPara> answer = new CComPara;
    answer->code = 11;
    answer->dialog.answerKind = 7;
    answer->dialog.dialogResult = 1;
    answer->dialog.scale = 0.25f;
    answer->dialog.resultPath = PathOf("small.png");
    ASSERT_TRUE(PostCommand(answer));
    ASSERT_TRUE(WaitUntil([&] { return frame->m_Rendering == 0 &&
                                       std::filesystem::exists(folder.Path() / "small.png"); },
                          60s));
    const QString file = QString::fromStdString((folder.Path() / "small.png").string());
    EXPECT_EQ(QImageReader(file).format(), QByteArray("png"));
    QImage picture(file);
    EXPECT_EQ(picture.size(), QSize(int(viewWidth * 0.25), int(viewHeight * 0.25)));
    std::set<QRgb> colours;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            colours.insert(picture.pixel(x, y));
    EXPECT_GE(colours.size(), 2u) << "not one flat colour";
    const auto lines = diag.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "RenderSceneFile() 渲染已完成100%"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "RenderThreadProc() 导出成功"), lines.end());
    EXPECT_EQ(USERINTERFACE::CCompass::Instance()->GetProgressBox().GetText(), Platform::ToWide("导出成功"));
    EXPECT_TRUE(WebTest::FileNames(Platform::ToFsPath(OFFLINE_RENDER::COfflineRender::ImagesFolder())).empty());
}

// A ray tracer that is missing, exits with an error or is stopped: the box tells of the
// failure, no success is shown, no picture is left and the images folder is emptied.
TEST_F(ExportCommandsGuiTest, AFailedRenderIsReportedAsAFailure)
{
    struct Case {
        const char* name;
        const char* program; // null: the real one
        bool cancel;
    };
    const Case cases[] = {{"the program is missing", "/nonexistent/povray", false},
                          {"the program exits with an error", "false", false},
                          {"the render is stopped", nullptr, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.program)
            setenv("HABIRO_POVRAY", c.program, 1);
        Platform::DiagCapture diag;
        const std::string path = PathOf("failed.png");
        ASSERT_TRUE(OnRenderThread([&] {
            frame->StartOfflineRender(0, path, c.cancel ? 1600 : 80, c.cancel ? 1200 : 60);
        }));
        if (c.cancel) {
            ASSERT_TRUE(WaitUntil([&] {
                for (const std::string& line : diag.Lines())
                    if (line.rfind("RenderSceneFile() 渲染已完成", 0) == 0)
                        return true;
                return frame->m_Rendering == 0;
            }, 60s));
            OFFLINE_RENDER::COfflineRender::CancelRender();
        }
        ASSERT_TRUE(WaitUntil([&] { return frame->m_Rendering == 0; }, 60s));
        unsetenv("HABIRO_POVRAY");
        EXPECT_EQ(USERINTERFACE::CCompass::Instance()->GetProgressBox().GetText(),
                  Platform::ToWide("渲染失败"));
        for (const std::string& line : diag.Lines())
            EXPECT_EQ(line.find("导出成功"), std::string::npos) << line;
        EXPECT_FALSE(std::filesystem::exists(folder.Path() / "failed.png"));
        EXPECT_TRUE(WebTest::FileNames(Platform::ToFsPath(OFFLINE_RENDER::COfflineRender::ImagesFolder())).empty());
    }
}

TEST_F(ExportCommandsGuiTest, TheRenderIsRefusedInThePlanViewAndWhileOneRuns)
{
    Platform::ScriptedModalAnswers answers;
    frame->m_Rendering = 1;
    Press(Qt::Key_F9);
    ASSERT_TRUE(WaitUntil([&] { return Notice() == "正处于渲染中，无法开启新的渲染!"; }, 10s))
        << Notice();
    const osg::Vec2 ok = CentreOf("okbox", "button_ok");
    ASSERT_GT(ok.x(), 0);
    Click(ok.x(), ok.y());
    ASSERT_TRUE(WaitUntil([this] { return NoBox(); }, 10s));
    frame->m_Rendering = 0;

    ASSERT_TRUE(Run("ShowPlanView"));
    ASSERT_EQ(ViewMode(), 2);
    Press(Qt::Key_F9);
    ASSERT_TRUE(WaitUntil([&] { return Notice() == "该视角下无法渲染，请先切换视角!"; }, 10s));
    EXPECT_TRUE(answers.Requests().empty()) << "no dialog";
}

// A render and a save's screenshot started in the same frame, in either order: each
// keeps its own capture, so the render ends and the screenshot is written.
TEST_F(ExportCommandsGuiTest, ARenderAndAScreenshotStartedTogetherBothFinish)
{
    struct Case {
        const char* name;
        bool renderFirst;
    } cases[] = {{"render, then screenshot", true}, {"screenshot, then render", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string picture = PathOf(c.renderFirst ? "first.bmp" : "second.bmp");
        const std::string screenshot = PathOf(c.renderFirst ? "first.png" : "second.png");
        ASSERT_TRUE(OnRenderThread([&] {
            if (c.renderFirst)
                frame->StartOfflineRender(0, picture, 200, 150);
            frame->CaptureThumbnail(screenshot, 300);
            if (!c.renderFirst)
                frame->StartOfflineRender(0, picture, 200, 150);
        }));
        EXPECT_TRUE(WaitUntil(
            [&] {
                return frame->m_Rendering == 0 &&
                       std::filesystem::exists(Platform::ToFsPath(picture));
            },
            20s))
            << "the render ended";
        EXPECT_TRUE(
            WaitUntil([&] { return std::filesystem::exists(Platform::ToFsPath(screenshot)); }, 20s))
            << "the screenshot was written";
    }
}

} // namespace
