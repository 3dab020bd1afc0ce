// The plan import on a running frame: a chosen picture laid under the design with the
// scale ruler over it (extensions in capitals, a ".jpg" renamed to ".jpeg"), a cancelled
// dialog, an unreadable picture, and the typed real length rescaling the picture.
#include <climits>
#include <filesystem>
#include <fstream>

#include <osg/Image>
#include <osgDB/WriteFile>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWheelEvent>
#include <cstring>

#include <osg/ComputeBoundsVisitor>
#include <osgText/Font>
#include <osgViewer/View>

#include "app/frame/DwgGraphHolder.h"
#include "app/links/InViewServices.h"
#include "plans/import/DwgGeometryNodes.h"
#include "app/tests/gui/FrameTestSupport.h"
#include "platform/Fonts.h"
#include "platform/ModalUi.h"
#include "platform/dwg/DwgFile.h"
#include "platform/dwg/tests/support/DwgEdit.h"
#include "platform/Text.h"
#include "hud/boxes/ModeBox.h"
#include "scene/records/DesignState.h"
#include "scene/ruler/ScaleRuler.h"
#include "scene/view/SceneGraph.h"
#include "scene/view/OsgToMFCLinker.h"
#include "web/tests/support/TempFolder.h"
#include "platform/tests/support/SampleDrawings.h"

namespace {

using namespace FrameTest;

// A 1000 x 600 pixel picture: 200 x 120 scene units.
void WritePicture(const std::filesystem::path& path, const char* format)
{
    osg::ref_ptr<osg::Image> image = new osg::Image;
    image->allocateImage(1000, 600, 1, GL_RGB, GL_UNSIGNED_BYTE);
    std::fill(image->data(), image->data() + image->getTotalSizeInBytes(), 200);
    osg::ref_ptr<osgDB::Options> options = new osgDB::Options;
    options->setPluginStringData("fileType", format);
    ASSERT_TRUE(osgDB::writeImageFile(*image, path.string() + "." + format, options.get()));
    std::filesystem::rename(path.string() + "." + format, path);
}

struct State {
    float width = -1.0f;
    int ruler = -1;
    int viewMode = -1;
    bool inScene = false;
};

State Read()
{
    return ReadOnRenderThread<State>([] {
        State s;
        s.width = CDwgGraphHolder::Instance()->GetNode()->GetBackgroundWidth();
        s.ruler = RENDERENGINE::CScaleRuler::Instance()->GetState();
        s.viewMode = RENDERENGINE::CSceneRenderer::Instance()->GetViewMode();
        s.inScene = CDwgGraphHolder::Instance()->GetNode()->getNumParents() > 0;
        return s;
    });
}

class PlanImportGuiTest : public FrameFixture {
protected:
    void Import(int result, const std::filesystem::path& path, const std::string& extension)
    {
        const std::string gbk = Platform::FromFsPath(path.string());
        ASSERT_TRUE(OnRenderThread([this, result, gbk, extension] {
            RENDERENGINE::CSceneRenderer::Instance()->SetViewMode(0, true);
            frame->ImportPlanFile(result, gbk, extension);
        }));
    }
    WebTest::TempFolder folder;
};

TEST_F(PlanImportGuiTest, PicturesLieUnderTheDesignWithTheRulerAndTakeTheTypedLength)
{
    // Cancelled: the background enters the scene, empty, and the view is the plan view.
    Import(2, "", "");
    State s = Read();
    EXPECT_TRUE(s.inScene);
    EXPECT_EQ(s.width, 0.0f);
    EXPECT_EQ(s.ruler, 0);
    EXPECT_EQ(s.viewMode, 2);

    WritePicture(folder.Path() / "plan.PNG", "png");
    Import(1, folder.Path() / "plan.PNG", "PNG");
    s = Read();
    EXPECT_NEAR(s.width, 200.0f, 1e-3f);
    EXPECT_EQ(s.ruler, 1);
    EXPECT_EQ(s.viewMode, 2);

    // Before a design is loaded: the ruler and the picture go, asked from this thread.
    HidePlanBackground();
    EXPECT_TRUE(WaitUntil([] { return Read().ruler == 0 && Read().width == 0.0f; }));

    WritePicture(folder.Path() / "photo.JPG", "jpeg");
    Import(1, folder.Path() / "photo.JPG", "JPG");
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "photo.JPG"));
    EXPECT_TRUE(std::filesystem::exists(folder.Path() / "photo.jpeg"));
    EXPECT_NEAR(Read().width, 200.0f, 1e-3f) << "one picture: the earlier one went";
    EXPECT_EQ(ReadOnRenderThread<unsigned>([] {
                  return CDwgGraphHolder::Instance()->GetNode()->GetChildTransform()->getNumChildren();
              }),
              1u);

    {
        std::ofstream(folder.Path() / "broken.png") << "not a picture";
        Platform::ScriptedModalAnswers answers{{Platform::IDOK, ""}};
        Import(1, folder.Path() / "broken.png", "png");
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_EQ(answers.Requests()[0].text, "户型图文件错误！");
        EXPECT_NEAR(Read().width, 200.0f, 1e-3f) << "the picture before stays";
        EXPECT_EQ(Read().viewMode, 0) << "the import stopped";
    }

    // The ruler rests 50 units (1000 mm) long: typing 2000 mm doubles the picture.
    ASSERT_TRUE(OnRenderThread([] { CInViewServices().ApplyPlanDimension(2000.0f); }));
    s = Read();
    EXPECT_NEAR(s.width, 400.0f, 1e-3f);
    EXPECT_EQ(s.ruler, 0) << "the ruler goes once the picture has its size";

    // Opening a design file takes the plan picture and the ruler away.
    const std::string design = Platform::FromFsPath((folder.Path() / "d.habi").string());
    ASSERT_TRUE(frame->SaveDesignFile(design));
    Import(1, folder.Path() / "plan.PNG", "PNG");
    ASSERT_EQ(Read().ruler, 1);
    frame->OpenDesignFile(1, design, "habi");
    EXPECT_TRUE(WaitUntil([] { return Read().ruler == 0 && Read().width == 0.0f; }));
}

// Pixels of the plan view near a pure colour (each channel 0 or 255).
int PixelsOf(const FrameGrab& grab, const Rgb& colour)
{
    auto near = [](int value, int pure) { return pure ? value > 200 : value < 60; };
    int n = 0;
    for (int y = 0; y < grab.Height(); y += 1)
        for (int x = 0; x < grab.Width(); x += 1) {
            const Rgb c = grab.At(x, y);
            if (near(c.r, colour.r) && near(c.g, colour.g) && near(c.b, colour.b))
                ++n;
        }
    return n;
}

TEST_F(PlanImportGuiTest, ADwgDrawingLiesUnderTheDesignAndTakesTheTypedLength)
{
    HABIRO_REQUIRE_SAMPLE_DRAWINGS("2007_Line.dwg", "sample_2000.dwg");
    const std::filesystem::path drawing = std::filesystem::path(HABIRO_DWG_FIXTURES) / "sample_2000.dwg";
    Import(1, drawing, "DWG");
    State s = Read();
    EXPECT_TRUE(s.inScene);
    EXPECT_EQ(s.viewMode, 2);
    // Drawn in millimetres, 299 mm wide: 15 scene units of 20 mm.
    EXPECT_NEAR(s.width, 299.2f / 20, 0.05f);
    EXPECT_EQ(s.ruler, 1) << "a drawing is rescaled like a picture";
    EXPECT_EQ(ReadOnRenderThread<unsigned>([] {
                  auto* child = CDwgGraphHolder::Instance()->GetNode()->GetChildTransform();
                  auto* node = child->getNumChildren() ? dynamic_cast<DwgGeometry::CDwgDrawing*>(child->getChild(0)) : nullptr;
                  return node && node->builder ? unsigned(node->builder->circleGroup->getNumChildren()) : 99u;
              }),
              1u);
    // The plan view shows the drawing in its layer colours: the circle and the polyline of
    // layer "Tavolo 1" yellow (colour 2), the one line of its own colour 3 green.
    const Rgb yellow{255, 255, 0}, green{0, 255, 0};
    EXPECT_TRUE(WaitUntil([&] { return grab->Take() && PixelsOf(*grab, yellow) > 100 && PixelsOf(*grab, green) > 20; },
                          30s))
        << PixelsOf(*grab, yellow) << " yellow, " << PixelsOf(*grab, green) << " green";
    grab->Save("dwg-plan");

    // The ruler rests 50 units (1000 mm) long: typing 2000 mm doubles the drawing.
    ASSERT_TRUE(OnRenderThread([] { CInViewServices().ApplyPlanDimension(2000.0f); }));
    EXPECT_NEAR(Read().width, 2 * s.width, 1e-2f * s.width);
    EXPECT_EQ(Read().ruler, 0);

    // A refused drawing says why in the view and leaves the plan as it was.
    const float scaled = Read().width;
    Import(1, std::filesystem::path(HABIRO_DWG_FIXTURES) / "2007_Line.dwg", "dwg");
    EXPECT_TRUE(WaitUntil([&] {
        return Notice() == "不支持此版本的DWG文件（AC1021），请在绘图软件中另存为R2000、R2004或R2018版本后再导入。";
    }, 30s)) << Notice();
    EXPECT_EQ(Read().width, scaled);
    EXPECT_EQ(Read().ruler, 0);
    const osg::Vec2 ok = CentreOf("okbox", "button_ok");
    ASSERT_GT(ok.x(), 0);
    Click(ok.x(), ok.y());
    ASSERT_TRUE(WaitUntil([this] { return NoBox(); }, 30s));

    // Opening a design file clears the drawing.
    Import(1, drawing, "dwg");
    ASSERT_GT(Read().width, 0.0f);
    const std::string design = Platform::FromFsPath((folder.Path() / "d.habi").string());
    ASSERT_TRUE(frame->SaveDesignFile(design));
    frame->OpenDesignFile(1, design, "habi");
    EXPECT_TRUE(WaitUntil([] { return Read().ruler == 0 && Read().width == 0.0f; }));
}

// A new design (Ctrl+N, the save question answered 否) starts without the plan picture
// and the ruler of the design before.
TEST_F(PlanImportGuiTest, ANewDesignTakesThePlanPictureAway)
{
    WritePicture(folder.Path() / "plan.PNG", "png");
    Import(1, folder.Path() / "plan.PNG", "PNG");
    ASSERT_NEAR(Read().width, 200.0f, 1e-3f);
    ASSERT_TRUE(OnRenderThread([] {
        AddTestWall();
        g_designModified = true;
    }));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_N, Qt::ControlModifier, QString(QChar(14)));
    QCoreApplication::sendEvent(frame->View(), &press);
    ASSERT_TRUE(WaitUntil([&] { return BoxOpen<USERINTERFACE::NewHX_MB>(); }, 30s));
    const osg::Vec2 no = CentreOf("okbox", "button_cancel"); // 否(N)
    ASSERT_GT(no.x(), 0);
    Click(no.x(), no.y());
    EXPECT_TRUE(WaitUntil([] {
        return ReadOnRenderThread<unsigned>(
                   [] { return RENDERENGINE::CSceneGraph::Instance()->wallGroup->getNumChildren(); }) == 0u;
    }));
    EXPECT_TRUE(WaitUntil([] { return Read().ruler == 0 && Read().width == 0.0f; }))
        << "the picture went with the old design";
    // The new design's guide panel came up beside the view.
    EXPECT_TRUE(WaitUntil([&] { return frame->CurrentSidePanel() == 5; }));
    frame->HideSidePanel(5);
}

// The text node of an imported drawing that shows `text`, or null.
DwgGeometry::CTextGeode* FindText(osg::Node* root, const std::string& text)
{
    struct Find : osg::NodeVisitor {
        Find() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
        void apply(osg::Geode& geode) override
        {
            if (auto* t = dynamic_cast<DwgGeometry::CTextGeode*>(&geode); t && t->text == wanted && !found)
                found = t;
            traverse(geode);
        }
        std::string wanted;
        DwgGeometry::CTextGeode* found = nullptr;
    } find;
    find.wanted = text;
    root->accept(find);
    return find.found;
}

// A Chinese plan saved in the GBK code page, with its room name "房间", imported through
// the import command under a Chinese file name: the name is drawn in the program's font,
// in which its two characters are two different glyphs (a Latin font gives both the same
// placeholder box).
TEST_F(PlanImportGuiTest, ChineseTextsOfADrawingShowAsDrawn)
{
    HABIRO_REQUIRE_SAMPLE_DRAWINGS("sample_2000.dwg");
    std::vector<uint8_t> bytes = dwgedit::ReadBytes(std::string(HABIRO_DWG_FIXTURES) + "/sample_2000.dwg");
    dwg::Drawing plain;
    ASSERT_TRUE(plain.openBytes(bytes)) << plain.error();
    const uint64_t layer = plain.layers().front().handle;
    dwgedit::SetCodePage(bytes, 39);
    dwgedit::AddObjects(bytes, {[&](uint64_t h) { return dwgedit::TextEntity(h, layer, 0, "房间", 0, 0, 50); }});
    const std::filesystem::path path = folder.Path() / Platform::ToFsPath("户型图.dwg");
    dwgedit::WriteBytes(path.string(), bytes);

    Import(1, path, "dwg");
    struct Glyphs {
        bool found = false, drawn = false, differ = false;
        std::string font;
    };
    const Glyphs g = ReadOnRenderThread<Glyphs>([] {
        Glyphs g;
        DwgGeometry::CTextGeode* text = FindText(CDwgGraphHolder::Instance()->GetNode(), "房间");
        g.found = text != nullptr;
        if (!text || !text->getNumDrawables() || !text->drawable->getFont())
            return g;
        g.drawn = true;
        auto* font = const_cast<osgText::Font*>(text->drawable->getFont());
        g.font = font->getFileName();
        const osgText::FontResolution resolution(64, 64);
        const osgText::Glyph* a = font->getGlyph(resolution, 0x623F);
        const osgText::Glyph* b = font->getGlyph(resolution, 0x95F4);
        g.differ = a && b && a->data() && b->data() &&
                   (a->s() != b->s() || a->t() != b->t() ||
                    std::memcmp(a->data(), b->data(), a->getTotalSizeInBytes()) != 0);
        return g;
    });
    ASSERT_TRUE(g.found) << "the drawing under its Chinese name was read";
    EXPECT_TRUE(g.drawn) << "the text has a font: " << g.font;
    EXPECT_EQ(g.font, Platform::ToFsPath(Platform::ProgramFontFile()));
    EXPECT_TRUE(g.differ) << "the two characters are two glyphs";
}

// A drawing far from the origin, thousands of units wide: after the import the plan
// view shows all of it, and it fills most of the view.
TEST_F(PlanImportGuiTest, ThePlanViewFitsAnImportedDrawing)
{
    HABIRO_REQUIRE_SAMPLE_DRAWINGS("example_2004.dwg");
    Import(1, std::filesystem::path(HABIRO_DWG_FIXTURES) / "example_2004.dwg", "dwg");
    struct Fit {
        bool inside = false;
        double fill = 0;
    };
    auto read = [] {
        return ReadOnRenderThread<Fit>([] {
            Fit f;
            osg::ComputeBoundsVisitor bounds;
            CDwgGraphHolder::Instance()->GetNode()->accept(bounds);
            const osg::BoundingBox& box = bounds.getBoundingBox();
            osg::Camera* camera = RENDERENGINE::CSceneRenderer::Instance()->GetViewLink().GetView(0)->getCamera();
            if (!box.valid())
                return f;
            const osg::Matrixd toView = camera->getViewMatrix() * camera->getProjectionMatrix();
            double minX = HUGE_VAL, maxX = -HUGE_VAL, minY = HUGE_VAL, maxY = -HUGE_VAL;
            for (unsigned i = 0; i < 8; ++i) {
                const osg::Vec3d p = osg::Vec3d(box.corner(i)) * toView;
                minX = std::min(minX, p.x()), maxX = std::max(maxX, p.x());
                minY = std::min(minY, p.y()), maxY = std::max(maxY, p.y());
            }
            f.inside = minX >= -1.001 && maxX <= 1.001 && minY >= -1.001 && maxY <= 1.001;
            f.fill = std::max(maxX - minX, maxY - minY) / 2.0;
            return f;
        });
    };
    EXPECT_TRUE(WaitUntil([&] { return read().inside && read().fill > 0.8; }, 30s))
        << "inside " << read().inside << ", fills " << read().fill;
}

} // namespace

namespace {

// What a drawing's DXF twin says of its extent: $EXTMIN and $EXTMAX (x, y) and
// $INSUNITS (0 when it does not say).
struct TwinExtents {
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    int units = 0;
};

TwinExtents ReadTwinExtents(const std::filesystem::path& dxf)
{
    TwinExtents t;
    std::ifstream in(dxf, std::ios::binary);
    std::string code, value, variable;
    auto trim = [](std::string s) {
        while (!s.empty() && (s.back() == '\r' || s.back() == ' '))
            s.pop_back();
        return s.substr(std::min(s.size(), s.find_first_not_of(' ')));
    };
    while (std::getline(in, code) && std::getline(in, value)) {
        const int c = std::stoi(trim(code));
        value = trim(value);
        if (c == 9) {
            variable = value;
            continue;
        }
        if (c == 0 && value == "ENDSEC" && !variable.empty())
            break;
        if (variable == "$EXTMIN" && c == 10)
            t.minX = std::stod(value);
        if (variable == "$EXTMIN" && c == 20)
            t.minY = std::stod(value);
        if (variable == "$EXTMAX" && c == 10)
            t.maxX = std::stod(value);
        if (variable == "$EXTMAX" && c == 20)
            t.maxY = std::stod(value);
        if (variable == "$INSUNITS" && c == 70)
            t.units = std::stoi(value);
    }
    return t;
}

// A pixel of the drawing's own colours: strongly saturated, as the layer colours of
// these drawings are (the grid is grey, the view black).
bool DrawingPixel(const Rgb& c)
{
    const int high = std::max({c.r, c.g, c.b}), low = std::min({c.r, c.g, c.b});
    return high > 150 && high - low > 100;
}

} // namespace

// The example drawings of CAD programs (R13 to R2018), imported into an empty design:
// the plan view shows the extent their DXF twin gives, fitted, with the drawing's lines
// drawn across it, not one fragment of it.
TEST_F(PlanImportGuiTest, ExampleDrawingsComeInWholeAndFitted)
{
    HABIRO_REQUIRE_SAMPLE_DRAWINGS();
    for (const char* name : {"example_r13", "example_r14", "example_2004", "example_2018"}) {
        SCOPED_TRACE(name);
        const std::filesystem::path fixtures(HABIRO_DWG_FIXTURES);
        const TwinExtents twin = ReadTwinExtents(fixtures / (std::string(name) + ".dxf"));
        ASSERT_LT(twin.minX, twin.maxX);
        Import(1, fixtures / (std::string(name) + ".dwg"), "dwg");
        const double k = DwgGeometry::SceneUnitsPerDrawingUnit(twin.units);
        // The twin's extent in window pixels (origin bottom left) and in the view's
        // normalised coordinates.
        struct Seen {
            double minX = 0, maxX = 0, minY = 0, maxY = 0; // normalised
            int width = 0, height = 0;
        };
        auto seen = [&] {
            return ReadOnRenderThread<Seen>([&] {
                Seen s;
                osg::Camera* camera =
                    RENDERENGINE::CSceneRenderer::Instance()->GetViewLink().GetView(0)->getCamera();
                const osg::Matrixd toView = camera->getViewMatrix() * camera->getProjectionMatrix();
                s.minX = s.minY = HUGE_VAL, s.maxX = s.maxY = -HUGE_VAL;
                for (double x : {twin.minX, twin.maxX})
                    for (double y : {twin.minY, twin.maxY}) {
                        const osg::Vec3d p = osg::Vec3d(x * k, y * k, 10.0) * toView;
                        s.minX = std::min(s.minX, p.x()), s.maxX = std::max(s.maxX, p.x());
                        s.minY = std::min(s.minY, p.y()), s.maxY = std::max(s.maxY, p.y());
                    }
                s.width = int(camera->getViewport()->width()),
                s.height = int(camera->getViewport()->height());
                return s;
            });
        };
        Seen s = seen();
        EXPECT_TRUE(s.minX >= -1.001 && s.maxX <= 1.001 && s.minY >= -1.001 && s.maxY <= 1.001)
            << s.minX << " " << s.maxX << " " << s.minY << " " << s.maxY;
        EXPECT_GT(std::max(s.maxX - s.minX, s.maxY - s.minY) / 2.0, 0.8)
            << "the extent fills the view";

        // Drawn pixels over a 4 x 4 grid of the extent's rectangle, and how far they
        // reach across it.
        const int x0 = int((s.minX + 1) / 2 * s.width), x1 = int((s.maxX + 1) / 2 * s.width);
        const int y0 = int((s.minY + 1) / 2 * s.height), y1 = int((s.maxY + 1) / 2 * s.height);
        struct Cover {
            int cells = 0;
            double across = 0, up = 0;
        };
        auto cover = [&] {
            Cover c;
            bool cell[4][4] = {};
            int lowX = INT_MAX, highX = INT_MIN, lowY = INT_MAX, highY = INT_MIN;
            for (int y = std::max(0, y0); y < std::min(grab->Height(), y1); ++y)
                for (int x = std::max(0, x0); x < std::min(grab->Width(), x1); ++x)
                    if (DrawingPixel(grab->At(x, y))) {
                        cell[std::min(3, 4 * (y - y0) / std::max(1, y1 - y0))]
                            [std::min(3, 4 * (x - x0) / std::max(1, x1 - x0))] = true;
                        lowX = std::min(lowX, x), highX = std::max(highX, x);
                        lowY = std::min(lowY, y), highY = std::max(highY, y);
                    }
            for (auto& row : cell)
                for (bool b : row)
                    c.cells += b;
            if (highX >= lowX) {
                c.across = double(highX - lowX) / std::max(1, x1 - x0);
                c.up = double(highY - lowY) / std::max(1, y1 - y0);
            }
            return c;
        };
        Cover c;
        EXPECT_TRUE(WaitUntil(
            [&] {
                if (!grab->Take())
                    return false;
                c = cover();
                return c.cells >= 6 && c.across > 0.8 && c.up > 0.8;
            },
            60s))
            << c.cells << " cells of 16 drawn, across " << c.across << ", up " << c.up;
        grab->Save((std::string("dwg-") + name).c_str());
    }
}

// In a design with a wall 1000 units long, a drawing far larger (a CAD example of
// kilometres) and one far smaller (15 units) are imported: after each the wheel zooms
// the plan view both ways.
TEST_F(PlanImportGuiTest, TheWheelZoomsAfterADrawingMuchLargerOrSmallerThanTheWalls)
{
    HABIRO_REQUIRE_SAMPLE_DRAWINGS("example_2004.dwg", "sample_2000.dwg");
    ASSERT_TRUE(OnRenderThread([] {
        ObjInfo wall;
        wall.type = 2;
        wall.kind = 13;
        wall.name = "墙##";
        wall.position.set(500, 0, 65);
        ObjPartInfo face;
        face.centre.set(0, -5, 0);
        face.size.set(1000, 130);
        wall.parts = {face};
        ExecuteAddSceneObject(wall);
    }));
    auto width = [] {
        return ReadOnRenderThread<double>([] {
            double l, r, b, t, n, f;
            osg::Camera* camera =
                RENDERENGINE::CSceneRenderer::Instance()->GetViewLink().GetView(0)->getCamera();
            return camera->getProjectionMatrixAsOrtho(l, r, b, t, n, f) ? r - l : -1.0;
        });
    };
    auto wheel = [this](int delta) {
        const QPointF at(frame->View()->width() / 2.0, frame->View()->height() / 2.0);
        QWheelEvent event(at, frame->View()->mapToGlobal(at), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(frame->View(), &event);
    };
    for (const char* name : {"example_2004.dwg", "sample_2000.dwg"}) {
        SCOPED_TRACE(name);
        Import(1, std::filesystem::path(HABIRO_DWG_FIXTURES) / name, "dwg");
        const double fitted = width();
        ASSERT_GT(fitted, 0.0);
        wheel(120);
        EXPECT_TRUE(WaitUntil([&] { return width() < 0.95 * fitted; }, 30s))
            << "in: " << width() << " of " << fitted;
        const double in = width();
        wheel(-120);
        wheel(-120);
        EXPECT_TRUE(WaitUntil([&] { return width() > 1.1 * in; }, 30s))
            << "out: " << width() << " of " << in;
    }
}

// A drawing fitted into the plan view stays fitted when the frame is moved or resized
// (a window manager moves the frame as a dialog closes): the view keeps what it shows.
TEST_F(PlanImportGuiTest, AFittedDrawingStaysFittedWhenTheFrameMovesOrResizes)
{
    HABIRO_REQUIRE_SAMPLE_DRAWINGS("example_r13.dwg");
    Import(1, std::filesystem::path(HABIRO_DWG_FIXTURES) / "example_r13.dwg", "dwg");
    struct Ortho {
        double height = -1, centreX = 0, centreY = 0;
    };
    auto ortho = [] {
        return ReadOnRenderThread<Ortho>([] {
            Ortho o;
            double l, r, b, t, n, f;
            osg::Camera* camera =
                RENDERENGINE::CSceneRenderer::Instance()->GetViewLink().GetView(0)->getCamera();
            if (camera->getProjectionMatrixAsOrtho(l, r, b, t, n, f))
                o.height = t - b;
            const osg::Vec3d centre = osg::Vec3d(0, 0, 0) * osg::Matrixd::inverse(camera->getViewMatrix());
            o.centreX = centre.x(), o.centreY = centre.y();
            return o;
        });
    };
    const Ortho fitted = ortho();
    ASSERT_GT(fitted.height, 1000.0) << "the example drawing spans metres";
    const QRect geometry = frame->geometry();
    frame->move(geometry.topLeft() + QPoint(7, 5));
    frame->resize(geometry.size() - QSize(40, 30));
    // Both reach the render thread as layout commands; the view answers them in frames.
    ASSERT_TRUE(WaitUntil([&] { return frame->geometry().size() == geometry.size() - QSize(40, 30); }));
    ASSERT_TRUE(OnRenderThread([] {}));
    ASSERT_TRUE(OnRenderThread([] {}));
    const Ortho after = ortho();
    EXPECT_NEAR(after.height, fitted.height, 0.05 * fitted.height) << "the zoom stays";
    EXPECT_NEAR(after.centreX, fitted.centreX, 0.01 * fitted.height);
    EXPECT_NEAR(after.centreY, fitted.centreY, 0.01 * fitted.height);
    frame->setGeometry(geometry);
}
