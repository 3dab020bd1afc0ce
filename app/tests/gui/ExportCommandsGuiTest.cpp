// The drawing exports and the render: the image-save dialog answered by the test, the
// three drawings written as framed pages, the render's picture ray-traced at the chosen
// size, its progress and its failures.
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <osg/MatrixTransform>
#include <set>
#include <tuple>
#include <vector>

#include "app/commands/ExportCommands.h"
#include "app/tests/gui/FrameTestSupport.h"
#include "hud/boxes/ModeBox.h"
#include "hud/links/FrameCommands.h"
#include "platform/Diagnostics.h"
#include "platform/ModalUi.h"
#include "platform/Text.h"
#include "plans/drawings/DrawingFrame.h"
#include "plans/drawings/ExportDrawing.h"
#include "scene/objects/ComputeAABBVisitor.h"
#include "scene/records/DesignString.h"
#include "scene/view/SceneGraph.h"
#include <json/json.h>
#include "web/tests/support/TempFolder.h"

namespace {

using namespace FrameTest;

class ExportCommandsGuiTest : public FrameFixture {
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        ASSERT_TRUE(OnRenderThread([] {
            AddTestWall();
            AddTestFloor(200, 150);
            // The design view looks at the new design.
            RENDERENGINE::CSceneRenderer::Instance()->SetViewMode(0, true);
        }));
    }
    bool Run(const std::string& name)
    {
        return RunFrameCommandOnRenderThread(name);
    }
    std::string PathOf(const char* name) const
    {
        return Platform::FromFsPath((folder.Path() / name).string());
    }
    WebTest::TempFolder folder;
};

// The page of a drawing of the current design: its size and the plan's centre.
EXPORTER::PageLayout CurrentPage()
{
    return ReadOnRenderThread<EXPORTER::PageLayout>([] {
        RENDERENGINE::ComputeAABBVisitor visitor;
        RENDERENGINE::CSceneGraph::Instance()->wallGroup->accept(visitor);
        EXPORTER::PageLayout layout;
        EXPORTER::ComputePageLayout(visitor.getBoundingBox(), layout);
        return layout;
    });
}

// The picture at `path` once it is the framed page (the off-screen view written first
// has the window's size) and written to its end: a BMP read while it is being written
// has its full size with rows missing, so the file must also keep its length between
// two reads.
QImage WaitForPage(const std::string& path, const EXPORTER::PageLayout& layout)
{
    QImage page;
    std::error_code error;
    std::uintmax_t length = 0;
    WaitUntil([&] {
        const std::uintmax_t before = std::filesystem::file_size(Platform::ToFsPath(path), error);
        page = QImage(QString::fromStdString(Platform::ToFsPath(path)));
        const std::uintmax_t after = std::filesystem::file_size(Platform::ToFsPath(path), error);
        const bool whole = !error && before == after && after == length;
        length = after;
        return whole && page.width() == layout.pageWidth && page.height() == layout.pageHeight;
    }, 30s);
    return page;
}

bool IsColour(const QImage& page, int x, int y, int r, int g, int b)
{
    const QColor c = page.pixelColor(x, y);
    return c.red() == r && c.green() == g && c.blue() == b;
}

// Where the floor lamp of the current design stands on a drawing's page (lamps are
// placed at 2.5 pixels a unit from the wall box's centre).
osg::Vec2 FloorLampOnPage()
{
    return ReadOnRenderThread<osg::Vec2>([] {
        RENDERENGINE::CSceneGraph* graph = RENDERENGINE::CSceneGraph::Instance();
        EXPORTER::DrawingPage page;
        if (!EXPORTER::ComputeDrawingPage(*graph, page))
            return osg::Vec2(-1, -1);
        for (unsigned i = 0; i < graph->lightGroup->getNumChildren(); ++i) {
            auto* transform = dynamic_cast<osg::MatrixTransform*>(graph->lightGroup->getChild(i));
            auto* lamp = transform && transform->getNumChildren()
                             ? dynamic_cast<RENDERENGINE::CSceneObject*>(transform->getChild(0))
                             : nullptr;
            if (!lamp || lamp->GetKind() != 3)
                continue;
            RENDERENGINE::ComputeAABBVisitor visitor;
            lamp->accept(visitor);
            const osg::Vec3 at = (visitor.getBoundingBox().center() * transform->getMatrix() -
                                  page.worldCentre) * 2.5f;
            return osg::Vec2(page.layout.cx + at.x(), page.layout.cy - at.y());
        }
        return osg::Vec2(-1, -1);
    });
}

// The columns of the top half's room corners: their extension lines cross the margin
// above the plan, black on white.
std::vector<int> TopCornerColumns(const QImage& page)
{
    std::vector<int> columns;
    for (int x = 100; x < page.width() - 100; ++x)
        if (IsColour(page, x, 105, 0, 0, 0))
            columns.push_back(x);
    return columns;
}

// The three drawings of a sample room through the menu's commands, as the user gets
// them: each page has the size of its wall box, is not one colour, carries its title
// block and marks the corners; the top chain measures the rooms' clear widths; the floor
// lamp has its red symbol on the furniture and lamp plans; an in-view box says where
// the page was saved.
TEST_F(ExportCommandsGuiTest, TheThreeDrawingsOfASampleRoom)
{
    ASSERT_TRUE(LoadSampleDesign("modelroom", 1, [] {
        return ReadOnRenderThread<bool>([] {
            auto* graph = RENDERENGINE::CSceneGraph::Instance();
            return graph->wallGroup->getNumChildren() > 1 && graph->floorGroup->getNumChildren() > 0 &&
                   graph->furnitureGroup->getNumChildren() > 0;
        });
    }));
    ASSERT_TRUE(grab->Take()); // the loaded design has been drawn
    const EXPORTER::PageLayout layout = CurrentPage();
    ASSERT_GT(layout.planWidth, 0);
    const osg::Vec2 lamp = FloorLampOnPage();
    ASSERT_GT(lamp.x(), 0) << "the room has a floor lamp";
    struct Case {
        const char* command;
        const char* offered;
        const char* file;
        const char* title;
        bool floorLamp;
    };
    const Case cases[] = {
        {"ExportPlaneDrawing", "平面图", "平面布置图.png", "平面布置图", true},
        {"ExportLightDrawing", "灯位图", "灯位布置图.bmp", "灯位布置图", true},
        {"ExportFloorDrawing", "地面图", "地面布置图.png", "地面布置图", false},
    };
    // HABIRO_KEEP_DRAWINGS names a folder that keeps the pages for a look.
    const char* keep = std::getenv("HABIRO_KEEP_DRAWINGS");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Platform::ScriptedModalAnswers answers({{Platform::IDOK, PathOf(c.file)}});
        ASSERT_TRUE(Run(c.command));
        const QImage page = WaitForPage(PathOf(c.file), layout);
        ASSERT_EQ(page.size(), QSize(layout.pageWidth, layout.pageHeight));
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_EQ(answers.Requests()[0].kind, "ImageSaveDialog");
        EXPECT_EQ(answers.Requests()[0].text, c.offered);
        EXPECT_TRUE(WaitUntil([&] { return Notice() == c.title + ("已导出：" + PathOf(c.file)); }, 30s))
            << Notice();
        const osg::Vec2 ok = CentreOf("okbox", "button_ok");
        ASSERT_GT(ok.x(), 0);
        Click(ok.x(), ok.y());
        ASSERT_TRUE(WaitUntil([this] { return NoBox(); }, 30s));
        EXPECT_FALSE(page.hasAlphaChannel());
        std::set<QRgb> colours;
        for (int y = 0; y < page.height(); y += 5)
            for (int x = 0; x < page.width(); x += 5)
                colours.insert(page.pixel(x, y));
        EXPECT_GE(colours.size(), 3u) << "not one flat colour";
        // The page's border, and the title block's lines under the plan.
        const int cx = layout.cx, B = 2 * layout.cy;
        EXPECT_TRUE(IsColour(page, 0, page.height() / 2, 0, 0, 0));
        EXPECT_TRUE(IsColour(page, page.width() / 3, page.height() - 1, 0, 0, 0));
        for (int y : {B, B + 30, B + 60})
            EXPECT_TRUE(IsColour(page, cx - 150, y, 0, 0, 0)) << y;
        for (int x : {cx - 175, cx - 125, cx + 25, cx + 75, cx + 175})
            EXPECT_TRUE(IsColour(page, x, B + 45, 0, 0, 0)) << x;
        EXPECT_TRUE(IsColour(page, cx + 100, B + 45, 255, 255, 255)) << "the empty cell";
        // The top chain's first stub (the only black between rows 85 and 90 left of the
        // plan's first corner) leads down its extension line to a red corner marker.
        int first = -1;
        for (int x = 100; x < page.width() - 100 && first < 0; ++x)
            if (IsColour(page, x, 87, 0, 0, 0))
                first = x;
        ASSERT_GT(first, 0);
        bool marker = false;
        for (int y = 95; y < B - 90 && !marker; ++y)
            marker = IsColour(page, first, y, 255, 0, 0);
        EXPECT_TRUE(marker) << "corner marker below x = " << first;
        // The living room, the wall between and the bedroom, in millimetres at 2.5 pixels
        // a unit (20 mm), each to within a pixel.
        const std::vector<int> columns = TopCornerColumns(page);
        ASSERT_EQ(columns.size(), 4u);
        const int widths[] = {4800, 200, 3800};
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR((columns[i + 1] - columns[i]) * 20 / 2.5, widths[i], 8) << i;
        // The floor lamp's red cross, past the picture's lamp under it.
        const int lx = static_cast<int>(lamp.x()), ly = static_cast<int>(lamp.y());
        EXPECT_EQ(IsColour(page, lx + 12, ly, 255, 0, 0) && IsColour(page, lx, ly - 12, 255, 0, 0),
                  c.floorLamp)
            << "floor lamp at " << lx << ", " << ly;
        if (keep)
            page.save(QString::fromStdString(std::string(keep) + "/" + Platform::ToFsPath(c.file)));
    }
}

// Two drawings asked for in one frame: the second takes the first one's place.
TEST_F(ExportCommandsGuiTest, TheLaterOfTwoDrawingsInOneFrameIsTheOneWritten)
{
    const EXPORTER::PageLayout layout = CurrentPage();
    const std::string first = PathOf("first.png"), second = PathOf("second.bmp");
    ASSERT_TRUE(OnRenderThread([&] {
        EXPORTER::CExportLight(first).Export();
        EXPORTER::CExportFloor(second).Export();
    }));
    EXPECT_EQ(WaitForPage(second, layout).size(), QSize(layout.pageWidth, layout.pageHeight));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(grab->Take());
    EXPECT_FALSE(std::filesystem::exists(Platform::ToFsPath(first)));
}

// A design that cannot have a drawing: the user is told why at once, before any file is
// asked for, and nothing is written.
TEST_F(ExportCommandsGuiTest, ADesignWithoutWallsOrRoomsIsToldSo)
{
    struct Case {
        const char* name;
        bool walls, rooms;
        const char* command;
        const char* notice;
    };
    const Case cases[] = {
        {"an empty design", false, false, "ExportPlaneDrawing", "没有墙体，无法导出平面布置图。"},
        {"rooms without walls", false, true, "ExportFloorDrawing", "没有墙体，无法导出地面布置图。"},
        {"walls without rooms", true, false, "ExportLightDrawing", "没有房间，无法导出灯位布置图。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(LoadDesign("", [] { return Walls() == 0 && Floors() == 0; }));
        ASSERT_TRUE(OnRenderThread([c] {
            if (c.walls)
                AddTestWall();
            if (c.rooms)
                AddTestFloor(200, 150);
        }));
        Platform::ScriptedModalAnswers answers({{Platform::IDOK, PathOf("none.png")}});
        ASSERT_TRUE(Run(c.command));
        EXPECT_TRUE(WaitUntil([&] { return Notice() == c.notice; }, 30s)) << Notice();
        EXPECT_TRUE(answers.Requests().empty()) << "no file asked for";
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(grab->Take());
        EXPECT_FALSE(std::filesystem::exists(folder.Path() / "none.png"));
        const osg::Vec2 ok = CentreOf("okbox", "button_ok");
        ASSERT_GT(ok.x(), 0);
        Click(ok.x(), ok.y());
        ASSERT_TRUE(WaitUntil([this] { return NoBox(); }, 30s));
    }
}

// A drawing whose file cannot be written (its folder is missing): the user is told.
TEST_F(ExportCommandsGuiTest, ADrawingThatCannotBeWrittenIsToldSo)
{
    const std::string path = PathOf("missing") + "/平面图.png";
    Platform::ScriptedModalAnswers answers({{Platform::IDOK, path}});
    ASSERT_TRUE(Run("ExportPlaneDrawing"));
    EXPECT_TRUE(WaitUntil([&] { return Notice() == "平面布置图导出失败，无法写入：" + path; }, 30s))
        << Notice();
    EXPECT_FALSE(std::filesystem::exists(Platform::ToFsPath(path)));
}

// Cancelled: no drawing.
TEST_F(ExportCommandsGuiTest, ACancelledDrawingWritesNothing)
{
    Platform::ScriptedModalAnswers answers({{Platform::IDCANCEL, ""}});
    ASSERT_TRUE(Run("ExportPlaneDrawing"));
    ASSERT_TRUE(WaitUntil([&] { return answers.Remaining() == 0; }, 30s));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(grab->Take());
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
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
        ASSERT_TRUE(WaitUntil([&] { return answers.Requests().size() == 1; }, 30s));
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
        // A stopped render ends within seconds: its worker asks the ray tracer to stop and
        // kills it 3 s later. The bound is three times the slowest stop measured on two
        // loaded cores (docs/testing.md). A missing or failing ray tracer has no promised
        // speed; its deadline only stops a hang.
        const std::chrono::milliseconds within = c.cancel ? 5500ms : 60000ms;
        ASSERT_TRUE(WaitUntil([&] { return frame->m_Rendering == 0; }, within))
            << "the render still runs " << within.count() << " ms later";
        unsetenv("HABIRO_POVRAY");
        EXPECT_EQ(USERINTERFACE::CCompass::Instance()->GetProgressBox().GetText(),
                  Platform::ToWide("渲染失败"));
        for (const std::string& line : diag.Lines())
            EXPECT_EQ(line.find("导出成功"), std::string::npos) << line;
        EXPECT_FALSE(std::filesystem::exists(folder.Path() / "failed.png"));
        EXPECT_TRUE(WebTest::FileNames(Platform::ToFsPath(OFFLINE_RENDER::COfflineRender::ImagesFolder())).empty());
    }
}

// The render's answer of the image-save dialog with `path`, at a tenth of the view.
osg::ref_ptr<CComPara> RenderAnswer(const std::string& path)
{
    osg::ref_ptr<CComPara> answer = new CComPara;
    answer->code = 11;
    answer->dialog.answerKind = 7;
    answer->dialog.dialogResult = 1;
    answer->dialog.scale = 0.1f;
    answer->dialog.resultPath = path;
    return answer;
}

std::wstring ProgressText()
{
    return USERINTERFACE::CCompass::Instance()->GetProgressBox().GetText();
}

// Whether the render worker has told its result.
bool RenderEnded(const Platform::DiagCapture& diag)
{
    for (const std::string& line : diag.Lines())
        for (const char* result : {"导出成功", "渲染失败", "渲染图片已另存"})
            if (line == std::string("RenderThreadProc() ") + result)
                return true;
    return false;
}

// A finished render is never lost: under a name whose extension names no picture format
// the ray tracer's PNG is kept under that name; where nothing can be written the picture
// goes to the renders folder and an in-view notice says where.
TEST_F(ExportCommandsGuiTest, AFinishedRenderIsKeptWhateverTheChosenName)
{
    struct Case {
        const char* name;
        const char* file;     // under the test's folder
        const char* keptFile; // in the renders folder, or null: under the chosen name
        const char* text;
    };
    const Case cases[] = {
        {"a name whose extension is no format", "kitchen.final", nullptr, "导出成功"},
        {"a folder that is not there", "missing/kitchen.bmp", "kitchen.png", "渲染图片已另存"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = PathOf(c.file);
        const std::string kept =
            c.keptFile ? OFFLINE_RENDER::COfflineRender::KeptPicturesFolder() + c.keptFile : "";
        std::error_code ignored;
        if (c.keptFile)
            std::filesystem::remove(Platform::ToFsPath(kept), ignored);
        Platform::DiagCapture diag;
        ASSERT_TRUE(PostCommand(RenderAnswer(path)));
        ASSERT_TRUE(WaitUntil([&] { return frame->m_Rendering == 0 && RenderEnded(diag); }, 60s));
        EXPECT_EQ(ProgressText(), Platform::ToWide(c.text));
        const std::string picture = c.keptFile ? kept : path;
        const QString file = QString::fromStdString(Platform::ToFsPath(picture));
        EXPECT_EQ(QImageReader(file).format(), QByteArray("png")) << picture;
        EXPECT_FALSE(QImage(file).isNull());
        if (c.keptFile) {
            EXPECT_FALSE(std::filesystem::exists(Platform::ToFsPath(path)));
            ASSERT_TRUE(WaitUntil([&] { return !Notice().empty(); }, 30s));
            EXPECT_EQ(Notice(), "无法保存到" + path + "\n渲染图片已保存到" + kept);
            const osg::Vec2 ok = CentreOf("okbox", "button_ok");
            ASSERT_GT(ok.x(), 0);
            Click(ok.x(), ok.y());
            ASSERT_TRUE(WaitUntil([this] { return NoBox(); }, 30s));
            std::filesystem::remove(Platform::ToFsPath(kept), ignored);
        }
        EXPECT_TRUE(WebTest::FileNames(Platform::ToFsPath(OFFLINE_RENDER::COfflineRender::ImagesFolder())).empty());
    }
}

// The render's last line is there to be read: after the render the box still shows it
// four seconds on, and it goes away later on its own.
TEST_F(ExportCommandsGuiTest, TheRendersLastLineStaysLongEnoughToBeRead)
{
    // The line, and when the render thread read it: a read waits for the render thread,
    // which on a loaded machine can come seconds later.
    using Clock = std::chrono::steady_clock;
    struct Seen {
        std::string line;
        Clock::time_point at;
    };
    auto shown = [] {
        return ReadOnRenderThread<Seen>([] {
            USERINTERFACE::CProgressBox& box = USERINTERFACE::CCompass::Instance()->GetProgressBox();
            return Seen{box.IsVisible() ? Platform::FromUtf8(box.GetLabel()->getLabel()) : std::string(),
                        Clock::now()};
        });
    };
    ASSERT_TRUE(PostCommand(RenderAnswer(PathOf("read.png"))));
    ASSERT_TRUE(WaitUntil([&] { return frame->m_Rendering == 0 &&
                                       std::filesystem::exists(folder.Path() / "read.png"); },
                          60s));
    const auto ended = Clock::now();
    for (Seen seen = shown(); seen.at - ended < 4s; seen = shown()) {
        if (seen.line != "导出成功") {
            ADD_FAILURE() << "after " << std::chrono::duration<double>(seen.at - ended).count()
                          << " s the box shows \"" << seen.line << "\"";
            break;
        }
    }
    EXPECT_TRUE(WaitUntil([&] { return shown().line.empty(); }, 30s)) << "and then it goes";
}

// The render's progress channel, started with "准备渲染, 请稍候" by the dialog's answer,
// is stopped again when the render cannot start (no renderer at shut-down).
TEST_F(ExportCommandsGuiTest, ARenderThatCannotStartStopsItsProgress)
{
    ASSERT_TRUE(OnRenderThread([&] {
        USERINTERFACE::CProgressBox& box = USERINTERFACE::CCompass::Instance()->GetProgressBox();
        box.SetText("准备渲染, 请稍候");
        box.Start(4);
        RENDERENGINE::CSceneRenderer* renderer = RENDERENGINE::CSceneRenderer::Instance();
        RENDERENGINE::CSceneRenderer::SetInstance(nullptr);
        frame->StartOfflineRender(0, PathOf("never.png"), 80, 60);
        RENDERENGINE::CSceneRenderer::SetInstance(renderer);
    }));
    EXPECT_FALSE(USERINTERFACE::CCompass::Instance()->GetProgressBox().IsBusy());
    EXPECT_EQ(frame->m_Rendering, 0);
    EXPECT_TRUE(WaitUntil([&] {
        return ReadOnRenderThread<bool>(
            [] { return !USERINTERFACE::CCompass::Instance()->GetProgressBox().IsVisible(); });
    }, 30s)) << "the box goes";
}

// At shut-down a render under way is stopped and its ray tracer ended and waited for,
// within a bound, also one that does not stop when asked.
TEST_F(ExportCommandsGuiTest, AtShutDownTheRayTracerIsEndedAndWaitedFor)
{
    const std::filesystem::path script = folder.Path() / "stubborn-povray";
    const std::filesystem::path pidFile = folder.Path() / "povray.pid";
    std::ofstream(script) << "#!/bin/sh\ntrap '' TERM\necho $$ > '" << pidFile.string()
                          << "'\nexec sleep 60\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    setenv("HABIRO_POVRAY", script.c_str(), 1);
    ASSERT_TRUE(OnRenderThread([&] { frame->StartOfflineRender(0, PathOf("shut.png"), 80, 60); }));
    pid_t child = 0;
    ASSERT_TRUE(WaitUntil([&] {
        std::ifstream(pidFile) >> child;
        return child > 0;
    }, 30s));
    unsetenv("HABIRO_POVRAY");
    const auto asked = std::chrono::steady_clock::now();
    UnregisterExportServices(); // the frame's close calls it once its render thread ended
    const auto waited = std::chrono::steady_clock::now() - asked;
    RegisterExportServices();
    EXPECT_TRUE(kill(child, 0) != 0 && errno == ESRCH) << "the ray tracer is gone";
    EXPECT_LT(waited, 10s) << "a bounded wait";
    EXPECT_EQ(frame->m_Rendering, 0) << "the render ended and said so";
}

TEST_F(ExportCommandsGuiTest, TheRenderIsRefusedInThePlanViewAndWhileOneRuns)
{
    Platform::ScriptedModalAnswers answers;
    frame->m_Rendering = 1;
    Press(Qt::Key_F9);
    ASSERT_TRUE(WaitUntil([&] { return Notice() == "正处于渲染中，无法开启新的渲染!"; }, 30s))
        << Notice();
    const osg::Vec2 ok = CentreOf("okbox", "button_ok");
    ASSERT_GT(ok.x(), 0);
    Click(ok.x(), ok.y());
    ASSERT_TRUE(WaitUntil([this] { return NoBox(); }, 30s));
    frame->m_Rendering = 0;

    ASSERT_TRUE(Run("ShowPlanView"));
    ASSERT_EQ(ViewMode(), 2);
    Press(Qt::Key_F9);
    ASSERT_TRUE(WaitUntil([&] { return Notice() == "该视角下无法渲染，请先切换视角!"; }, 30s));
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

// The render's answer arriving in the plan view: the view itself is saved at the asked
// size, without starting the ray tracer.
TEST_F(ExportCommandsGuiTest, ARenderInThePlanViewSavesTheViewItself)
{
    ASSERT_TRUE(Run("ShowPlanView"));
    ASSERT_EQ(ViewMode(), 2);
    ASSERT_TRUE(grab->Take());
    const int viewWidth = grab->Width(), viewHeight = grab->Height();
    Platform::ScriptedModalAnswers answers({{Platform::IDCANCEL, ""}, {Platform::IDCANCEL, ""}});
    osg::ref_ptr<CComPara> answer = new CComPara;
    answer->code = 11;
    answer->dialog.answerKind = 7;
    answer->dialog.dialogResult = 1;
    answer->dialog.scale = 0.5f;
    answer->dialog.resultPath = PathOf("plan.png");
    ASSERT_TRUE(PostCommand(answer));
    QImage picture;
    EXPECT_TRUE(WaitUntil([&] {
        picture = QImage(QString::fromStdString((folder.Path() / "plan.png").string()));
        return !picture.isNull();
    }, 20s));
    EXPECT_EQ(picture.size(), QSize(viewWidth / 2, viewHeight / 2));
    EXPECT_EQ(ViewMode(), 2) << "back in the view it was in";
    EXPECT_FALSE(frame->m_Rendering) << "no ray tracer started";
}

} // namespace

namespace {

// Render thread: a partition of 150 units along y at x = 150, across the test room, as a
// flat drawn by hand has one.
void AddTestPartition()
{
    ObjInfo wall;
    wall.type = 2;
    wall.kind = 13;
    wall.name = "墙##";
    wall.position.set(150, 75, 65);
    wall.rotation.set(90, 0);
    ObjPartInfo face;
    face.centre.set(0, -5, 0);
    face.size.set(150, 130);
    wall.parts = {face};
    ExecuteAddSceneObject(wall);
}

} // namespace

// The ray-traced still of the design view: the wall turned to the eye and the partition's
// face seen from the side both show about in the colour the design view gives them, the
// partition not near black.
TEST_F(ExportCommandsGuiTest, TheStillShowsTheWallFacesInTheirDesignViewColours)
{
    ASSERT_TRUE(OnRenderThread([] {
        AddTestPartition();
        RENDERENGINE::CSceneRenderer::Instance()->SetViewMode(0, true);
    }));
    ASSERT_TRUE(grab->Take());
    ASSERT_TRUE(grab->Take());
    grab->Save("still-design-view");
    // Window pixels (origin bottom left) of points on the two faces.
    struct Points {
        osg::Vec2 wall, partition;
    };
    const Points at = ReadOnRenderThread<Points>([] {
        const osg::Matrixd toWindow = MainViewToWindow();
        auto pixel = [&](const osg::Vec3d& p) {
            const osg::Vec3d w = p * toWindow;
            return osg::Vec2(float(w.x()), float(w.y()));
        };
        // The wall's face towards the room (y = 0), the partition's face towards the
        // eye's side (x = 145), both halfway up.
        return Points{pixel({50, 0.5, 65}), pixel({145 - 0.5, 75, 65})};
    });
    const int viewWidth = grab->Width(), viewHeight = grab->Height();
    const Rgb designWall = grab->At(int(at.wall.x()), int(at.wall.y()));
    const Rgb designPartition = grab->At(int(at.partition.x()), int(at.partition.y()));
    osg::ref_ptr<CComPara> answer = new CComPara;
    answer->code = 11;
    answer->dialog.answerKind = 7;
    answer->dialog.dialogResult = 1;
    answer->dialog.scale = 1.0f;
    answer->dialog.resultPath = PathOf("still.png");
    ASSERT_TRUE(PostCommand(answer));
    ASSERT_TRUE(WaitUntil(
        [&] {
            return frame->m_Rendering == 0 && std::filesystem::exists(folder.Path() / "still.png");
        },
        180s));
    const QImage still(QString::fromStdString((folder.Path() / "still.png").string()));
    ASSERT_EQ(still.size(), QSize(viewWidth, viewHeight));
    if (const char* shots = std::getenv("HABIRO_TEST_SHOTS"))
        still.save(QString(shots) + "/still.png");
    auto stillAt = [&](const osg::Vec2& p) {
        const QRgb c = still.pixel(int(p.x()), viewHeight - 1 - int(p.y()));
        return Rgb{qRed(c), qGreen(c), qBlue(c)};
    };
    const Rgb stillWall = stillAt(at.wall), stillPartition = stillAt(at.partition);
    auto brightness = [](const Rgb& c) { return (c.r + c.g + c.b) / 3.0; };
    for (const auto& [name, design, seen] :
         {std::tuple{"wall", designWall, stillWall},
          std::tuple{"partition", designPartition, stillPartition}})
        EXPECT_NEAR(brightness(seen), brightness(design), 0.3 * brightness(design) + 15)
            << name << ": the still " << seen.r << " " << seen.g << " " << seen.b
            << ", the design view " << design.r << " " << design.g << " " << design.b;
}
