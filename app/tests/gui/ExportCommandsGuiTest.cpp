// The drawing exports and the render: the image-save dialog answered by the test, the
// exporters reached with the chosen path (and the user told that no drawing is made yet),
// the render's picture written at the view's size.
#include <QImage>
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
    };
    const Case cases[] = {{"render.bmp", "render1", false},
                          {"none.bmp", "render2", true},
                          {"render.png", "render3", false}};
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
        ASSERT_TRUE(WaitUntil([&] { return frame->m_Rendering == 0 &&
                                           std::filesystem::exists(Platform::ToFsPath(path)); },
                              20s));
        QImage picture(QString::fromStdString(Platform::ToFsPath(path)));
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.width(), viewWidth);
        EXPECT_EQ(picture.height(), viewHeight);
        std::set<QRgb> colours;
        for (int y = 0; y < picture.height(); y += 7)
            for (int x = 0; x < picture.width(); x += 7)
                colours.insert(picture.pixel(x, y));
        EXPECT_GE(colours.size(), 2u) << "not one flat colour";
        // The floor in the middle of the view is on the picture where the view shows it.
        const QColor middle = picture.pixelColor(viewWidth / 2, viewHeight / 2);
        EXPECT_TRUE(TestSupport::Near({middle.red(), middle.green(), middle.blue()},
                         grab->At(viewWidth / 2, viewHeight / 2)));
        const RenderSettings& settings = GetRenderSettings();
        EXPECT_EQ(settings.width, viewWidth);
        EXPECT_NEAR(settings.camera.right, -float(viewWidth) / viewHeight, 1e-3);
        EXPECT_NEAR((settings.lightPosition - settings.camera.location).length(), 80.0f, 0.01f);
    }
    // A scale of 1.5 makes the picture half as large again.
    osg::ref_ptr<CComPara> answer = new CComPara;
    answer->code = 11;
    answer->dialog.answerKind = 7;
    answer->dialog.dialogResult = 1;
    answer->dialog.scale = 1.5f;
    answer->dialog.resultPath = PathOf("large.bmp");
    ASSERT_TRUE(PostCommand(answer));
    ASSERT_TRUE(WaitUntil([&] { return frame->m_Rendering == 0 &&
                                       std::filesystem::exists(folder.Path() / "large.bmp"); },
                          20s));
    EXPECT_EQ(QImage(QString::fromStdString((folder.Path() / "large.bmp").string())).size(),
              QSize(int(viewWidth * 1.5), int(viewHeight * 1.5)));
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
