// What a user sees of a furnished sample room of the service, reached through the menu's
// entries on the real frame: the three views and the inset, the ray-traced still, the
// three drawings and the plan import of a picture and of a drawing. Each picture is
// judged by what its pixels show: not one flat colour, walls and floors where the camera
// looks, furniture in its colours rather than black, a lit face brighter than the same
// face with the lighting switched to dim.
#include <QImage>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <tuple>

#include <osg/Image>
#include <osg/MatrixTransform>
#include <osgDB/WriteFile>

#include "app/tests/gui/SampleRoomFixture.h"
#include "platform/ModalUi.h"
#include "scene/view/FPSManipulator.h"
#include "plans/drawings/ExportDrawing.h"
#include "platform/CLocale.h"
#include "plans/quantities/QuantityList.h"
#include "scene/rooms/Floor.h"
#include "scene/rooms/FloorSurface.h"
#include "web/tests/support/TempFolder.h"
#include "platform/tests/support/SampleDrawings.h"

namespace {

using namespace FrameTest;

// Menu table slots of the entries these cases use.
enum MenuSlot {
    kImportPlan = 9,
    kExportRenderPicture = 10,
    kToggleLights = 27,
    kDesignView = 32,
    kWalkView = 33,
    kPlanView = 34,
    kFloorDrawing = 46,
    kPlaneDrawing = 47,
    kLightDrawing = 48,
};

double PictureBrightness(const QColor& c)
{
    return (c.red() + c.green() + c.blue()) / 3.0;
}

class SampleRoomViewsGuiTest : public SampleRoomFixture {
protected:
    // Reaches the view of menu entry `slot` and waits for a frame of it.
    void ShowView(int slot, int mode)
    {
        ASSERT_TRUE(RunMenuEntry(slot));
        ASSERT_TRUE(WaitUntil([mode] { return ViewMode() == mode; }, 30s));
        ASSERT_TRUE(grab->Take());
    }
    std::string PathOf(const char* name) const
    {
        return Platform::FromFsPath((folder.Path() / name).string());
    }
    WebTest::TempFolder folder;
};

// The design view, the walk-through and the plan view of the view menu each show the
// room's walls or floors and its furniture where the camera looks; the menu's lighting
// switch, set to dim, darkens every part seen.
TEST_F(SampleRoomViewsGuiTest, EachViewOfTheMenuShowsTheFurnishedRoom)
{
    LoadFurnishedSampleRoom();
    struct Case {
        const char* name;
        int slot, mode;
        std::vector<Part> parts; // the parts that must show
        int stepsBack;           // presses of S before the look
        bool dims;               // the lighting switch's dim lights show darker
    };
    const Case cases[] = {
        {"design view", kDesignView, 0, {Part::Wall, Part::Floor, Part::Furniture}, 0, true},
        // The walk-through starts in the middle of the walls' box looking along +x, here
        // half a metre before the wall between the rooms: the user steps back into the
        // living room first.
        {"walk-through", kWalkView, 1, {Part::Wall, Part::Floor, Part::Furniture}, 15, false},
        // From above the walls are thin lines: the floors and the furniture fill the view.
        {"plan view", kPlanView, 2, {Part::Floor, Part::Furniture}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShowView(c.slot, c.mode);
        for (int i = 0; i < c.stepsBack; ++i)
            Press(Qt::Key_S, "s");
        ASSERT_TRUE(grab->Take());
        const osg::Vec4 eye = ReadOnRenderThread<osg::Vec4>([] {
            auto* walk = dynamic_cast<FPSManipulator*>(RENDERENGINE::CSceneRenderer::Instance()
                                                           ->GetViewLink()
                                                           .GetMainManipulator()
                                                           ->getMatrixManipulatorWithIndex(1));
            return walk ? osg::Vec4(walk->GetEyePosition(), walk->GetHeading()) : osg::Vec4();
        });
        SCOPED_TRACE(testing::Message() << "the walk-through's eye at " << eye.x() << ", "
                                        << eye.y() << ", " << eye.z() << ", heading " << eye.w());
        grab->Save((std::string("sample-room-") + c.name).c_str());
        EXPECT_GT(FrameColours(), 50u) << "not one flat colour";
        const std::vector<Seen> seen = SeenParts(0, 6, 48);
        const std::vector<Look> lit =
            LookOfParts(seen, [this](int x, int y) { return FrameBrightness(x, y); });
        for (Part part : c.parts) {
            SCOPED_TRACE(PartName(part));
            const Look& look = lit[int(part)];
            EXPECT_GT(look.pixels, 15) << "where the camera looks";
            EXPECT_GT(look.meanBrightness, part == Part::Furniture ? 30 : 50);
            EXPECT_LT(look.dark, look.pixels / 5) << "not black";
        }

        if (!c.dims)
            continue;
        ASSERT_TRUE(RunMenuEntry(kToggleLights));
        ASSERT_TRUE(grab->Take());
        grab->Save((std::string("sample-room-dim-") + c.name).c_str());
        const std::vector<Look> dim =
            LookOfParts(seen, [this](int x, int y) { return FrameBrightness(x, y); });
        ASSERT_TRUE(RunMenuEntry(kToggleLights));
        for (Part part : c.parts)
            EXPECT_GT(lit[int(part)].meanBrightness, dim[int(part)].meanBrightness + 8)
                << PartName(part) << " lit against dim";
    }
}

// Beside the design view and the walk-through the inset shows the room from above: its
// floors fill it, in their colours.
TEST_F(SampleRoomViewsGuiTest, TheInsetShowsTheRoomFromAbove)
{
    LoadFurnishedSampleRoom();
    for (const auto& [slot, mode] : {std::pair{kDesignView, 0}, std::pair{kWalkView, 1}}) {
        SCOPED_TRACE(mode);
        ShowView(slot, mode);
        ASSERT_TRUE(ReadOnRenderThread<bool>([] {
            return RENDERENGINE::CSceneRenderer::Instance()->GetViewLink().IsAuxViewShown();
        }));
        // The inset's viewport in window pixels, origin bottom left.
        const osg::Vec4 inset = ReadOnRenderThread<osg::Vec4>([] {
            const osg::Viewport* v = RENDERENGINE::CSceneRenderer::Instance()
                                         ->GetViewLink()
                                         .GetView(1)
                                         ->getCamera()
                                         ->getViewport();
            return osg::Vec4(v->x(), v->y(), v->width(), v->height());
        });
        const std::vector<Seen> seen = SeenParts(1, 3, 0);
        const std::vector<Look> looks =
            LookOfParts(seen, [this](int x, int y) { return FrameBrightness(x, y); });
        const Look& floors = looks[int(Part::Floor)];
        EXPECT_GT(floors.pixels, 30) << "inset at " << inset.x() << ", " << inset.y() << ", "
                                     << inset.z() << " x " << inset.w();
        EXPECT_GT(floors.meanBrightness, 100);
        EXPECT_LT(floors.dark, floors.pixels / 5);
        // The furniture seen from above is lit too (the floors carry their light maps; the
        // pieces have only the inset's light).
        const Look& furniture = looks[int(Part::Furniture)];
        EXPECT_GT(furniture.pixels, 10);
        EXPECT_GT(furniture.meanBrightness, 40) << "furniture in the inset";
        // The inset's own pixels are not one colour either.
        const std::size_t colours = ColourCount(int(inset.z()), int(inset.w()), [&](int x, int y) {
            const Rgb p = grab->At(int(inset.x()) + x, int(inset.y()) + y);
            return qRgb(p.r, p.g, p.b);
        });
        EXPECT_GT(colours, 10u);
    }
}

// The file menu's 导出效果图 in the design view: the ray-traced still shows what the view
// shows, the walls and floors lit and the furniture in its colours.
TEST_F(SampleRoomViewsGuiTest, TheRayTracedStillShowsTheFurnishedRoom)
{
    LoadFurnishedSampleRoom();
    ShowView(kDesignView, 0);
    const std::vector<Seen> seen = SeenParts(0, 6, 48);
    const int viewWidth = grab->Width(), viewHeight = grab->Height();
    Platform::ScriptedModalAnswers answers({{Platform::IDOK, PathOf("still.png")}});
    ASSERT_TRUE(RunMenuEntry(kExportRenderPicture));
    ASSERT_TRUE(WaitUntil(
        [&] {
            return frame->m_Rendering == 0 && std::filesystem::exists(folder.Path() / "still.png");
        },
        600s));
    ASSERT_EQ(answers.Requests().size(), 1u);
    const QImage still(QString::fromStdString((folder.Path() / "still.png").string()));
    ASSERT_FALSE(still.isNull());
    if (const char* shots = std::getenv("HABIRO_TEST_SHOTS"))
        still.save(QString::fromStdString(std::string(shots) + "/sample-room-still.png"));
    EXPECT_GT(
        ColourCount(still.width(), still.height(), [&](int x, int y) { return still.pixel(x, y); }),
        50u)
        << "not one flat colour";
    // The still has the view's shape: a window pixel falls on the same place of the scene.
    const double sx = double(still.width()) / viewWidth, sy = double(still.height()) / viewHeight;
    const std::vector<Look> looks = LookOfParts(seen, [&](int x, int y) {
        const int px = std::clamp(int(x * sx), 0, still.width() - 1);
        const int py = std::clamp(int((viewHeight - 1 - y) * sy), 0, still.height() - 1);
        return PictureBrightness(still.pixelColor(px, py));
    });
    for (Part part : {Part::Wall, Part::Floor, Part::Furniture}) {
        SCOPED_TRACE(PartName(part));
        const Look& look = looks[int(part)];
        ASSERT_GT(look.pixels, 15);
        EXPECT_GT(look.meanBrightness, part == Part::Furniture ? 30 : 50);
        EXPECT_LT(look.dark, look.pixels / 5) << "not black";
    }
}

// Where the top of each piece of furniture shows in the main view: the window pixel
// (origin bottom left) of the middle of its highest face seen from the eye, found by the
// ray through the projected middle of its box's top; the same place in the still (whose
// camera sees one unit of height at a unit's distance, the ray tracer's own field of
// view, where the view has its own); the piece's catalogue id.
struct TopSeen {
    int id;
    int x, y;
    int stillX, stillY;
};

// Render thread: the pieces whose top the eye sees at the middle of their box's top.
std::vector<TopSeen> FurnitureTopsSeen()
{
    std::vector<TopSeen> tops;
    osgViewer::View* view = RENDERENGINE::CSceneRenderer::Instance()->GetViewLink().GetView(0);
    osg::Camera* camera = view->getCamera();
    const osg::Matrix toWindow = camera->getViewMatrix() * camera->getProjectionMatrix() *
                                 camera->getViewport()->computeWindowMatrix();
    double fovy = 0, aspect = 0, zNear = 0, zFar = 0;
    camera->getProjectionMatrixAsPerspective(fovy, aspect, zNear, zFar);
    const double zoom = std::tan(osg::DegreesToRadians(fovy / 2)) / 0.5;
    const osg::Viewport* viewport = camera->getViewport();
    const osg::Vec2d middle(viewport->x() + viewport->width() / 2,
                            viewport->y() + viewport->height() / 2);
    auto* graph = RENDERENGINE::CSceneGraph::Instance();
    for (unsigned i = 0; i < graph->furnitureGroup->getNumChildren(); ++i) {
        auto* transform = dynamic_cast<osg::MatrixTransform*>(graph->furnitureGroup->getChild(i));
        auto* piece = transform && transform->getNumChildren()
                          ? dynamic_cast<RENDERENGINE::CInDoorObject*>(transform->getChild(0))
                          : nullptr;
        if (!piece || piece->partRecords.empty())
            continue;
        osg::ComputeBoundsVisitor bounds;
        transform->accept(bounds);
        const osg::BoundingBox& box = bounds.getBoundingBox();
        const osg::Vec3 at = osg::Vec3(box.center().x(), box.center().y(), box.zMax()) * toWindow;
        osgUtil::LineSegmentIntersector::Intersections hits;
        if (!view->computeIntersections(camera, osgUtil::Intersector::WINDOW, at.x(), at.y(), hits))
            continue;
        auto hit = hits.begin();
        while (hit != hits.end() && DWELLIX::IsCeilingHit(*hit))
            ++hit;
        if (hit == hits.end() ||
            std::find(hit->nodePath.begin(), hit->nodePath.end(), piece) == hit->nodePath.end() ||
            hit->getWorldIntersectNormal().z() < 0.9)
            continue;
        const osg::Vec2d still = middle + (osg::Vec2d(at.x(), at.y()) - middle) * zoom;
        tops.push_back({piece->partRecords[0].materialId, int(at.x()), int(at.y()),
                        int(still.x()), int(still.y())});
    }
    return tops;
}

// The mean colour of the 5 x 5 pixels around (x, y) of a picture.
Rgb MeanAround(int x, int y, const std::function<Rgb(int, int)>& at)
{
    int r = 0, g = 0, b = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const Rgb c = at(x + dx, y + dy);
            r += c.r;
            g += c.g;
            b += c.b;
        }
    return {r / 25, g / 25, b / 25};
}

// The ray-traced still of the design view shows the tops of the furniture in about the
// colours the design view gives them: the tea table's glass top over its dark walnut is
// dark grey in both, the bed and the sofa in their own colours.
TEST_F(SampleRoomViewsGuiTest, TheStillShowsTheFurnitureInItsDesignViewColours)
{
    LoadFurnishedSampleRoom();
    ShowView(kDesignView, 0);
    ASSERT_TRUE(grab->Take());
    grab->Save("sample-room-design-view");
    const std::vector<TopSeen> tops = ReadOnRenderThread<std::vector<TopSeen>>(FurnitureTopsSeen);
    const int viewWidth = grab->Width(), viewHeight = grab->Height();
    std::map<int, Rgb> design;
    for (const TopSeen& top : tops)
        design[top.id] = MeanAround(top.x, top.y, [this](int x, int y) { return grab->At(x, y); });
    Platform::ScriptedModalAnswers answers({{Platform::IDOK, PathOf("still.png")}});
    ASSERT_TRUE(RunMenuEntry(kExportRenderPicture));
    ASSERT_TRUE(WaitUntil(
        [&] {
            return frame->m_Rendering == 0 && std::filesystem::exists(folder.Path() / "still.png");
        },
        600s));
    const QImage still(QString::fromStdString((folder.Path() / "still.png").string()));
    ASSERT_EQ(still.size(), QSize(viewWidth, viewHeight));
    if (const char* shots = std::getenv("HABIRO_TEST_SHOTS"))
        still.save(QString::fromStdString(std::string(shots) + "/sample-room-furniture-still.png"));
    auto stillAt = [&](int x, int y) {
        const QColor c = still.pixelColor(std::clamp(x, 0, viewWidth - 1),
                                          std::clamp(viewHeight - 1 - y, 0, viewHeight - 1));
        return Rgb{c.red(), c.green(), c.blue()};
    };
    struct Case {
        const char* name;
        int id; // in the service's catalogue
    };
    const Case cases[] = {{"tea table", 1005}, {"double bed", 1001}, {"sofa", 1002}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto top = std::find_if(tops.begin(), tops.end(),
                                      [&](const TopSeen& t) { return t.id == c.id; });
        ASSERT_NE(top, tops.end()) << "the design view shows its top";
        const Rgb seen = MeanAround(top->stillX, top->stillY, stillAt), shown = design[c.id];
        for (const auto& [channel, a, b] : {std::tuple{"red", seen.r, shown.r},
                                            std::tuple{"green", seen.g, shown.g},
                                            std::tuple{"blue", seen.b, shown.b}})
            EXPECT_NEAR(a, b, 0.25 * b + 20)
                << channel << ": the still " << seen.r << " " << seen.g << " " << seen.b
                << ", the design view " << shown.r << " " << shown.g << " " << shown.b;
    }
}

// The three drawings of the drawing menu on the furnished room: each page draws the
// floors in their colours; the furniture plan draws every piece of furniture from above
// over them: inside each piece's outline the page differs from the floor plan's.
TEST_F(SampleRoomViewsGuiTest, TheThreeDrawingsShowTheFurnishedRoom)
{
    LoadFurnishedSampleRoom();
    ShowView(kDesignView, 0);
    struct Placed {
        EXPORTER::DrawingPage page;
        std::vector<osg::Vec4> furniture; // outlines on the page: x0, y0, x1, y1
        std::vector<osg::Vec2> floors;    // centres on the page
    };
    const Placed placed = ReadOnRenderThread<Placed>([] {
        Placed p;
        auto* graph = RENDERENGINE::CSceneGraph::Instance();
        EXPORTER::ComputeDrawingPage(*graph, p.page);
        // Doors, windows and kind 11 stay off the furniture plan.
        const Furnished furnished = FurnishedNow();
        for (std::size_t i = 0; i < furnished.furniture.size(); ++i)
            if (furnished.kinds[i] != 1 && furnished.kinds[i] != 2 && furnished.kinds[i] != 11) {
                const osg::Vec2 a = p.page.ToPage(furnished.furniture[i]._min);
                const osg::Vec2 b = p.page.ToPage(furnished.furniture[i]._max);
                p.furniture.push_back(osg::Vec4(std::min(a.x(), b.x()), std::min(a.y(), b.y()),
                                                std::max(a.x(), b.x()), std::max(a.y(), b.y())));
            }
        for (unsigned i = 0; i < graph->floorGroup->getNumChildren(); ++i) {
            osg::ComputeBoundsVisitor bounds;
            graph->floorGroup->getChild(i)->accept(bounds);
            p.floors.push_back(p.page.ToPage(bounds.getBoundingBox().center()));
        }
        return p;
    });
    ASSERT_GT(placed.page.layout.pageWidth, 0);
    ASSERT_FALSE(placed.furniture.empty());
    ASSERT_FALSE(placed.floors.empty());
    struct Case {
        const char* name;
        int slot;
        const char* file;
        bool furniture;
    };
    const Case cases[] = {
        {"floor drawing", kFloorDrawing, "floor.png", false},
        {"plane drawing", kPlaneDrawing, "plane.png", true},
        {"light drawing", kLightDrawing, "light.png", false},
    };
    QImage floorPlan; // the first page: floors without furniture
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Platform::ScriptedModalAnswers answers({{Platform::IDOK, PathOf(c.file)}});
        ASSERT_TRUE(RunMenuEntry(c.slot));
        const QString path = QString::fromStdString((folder.Path() / c.file).string());
        QImage page;
        // The deadline only stops a hang: a page is drawn from the whole scene, which has
        // no promised speed (docs/testing.md).
        ASSERT_TRUE(WaitUntil(
            [&] {
                page = QImage(path);
                return page.width() == placed.page.layout.pageWidth &&
                       page.height() == placed.page.layout.pageHeight;
            },
            120s));
        // The in-view notice of the saved page goes with a click on its button.
        const osg::Vec2 ok = CentreOf("okbox", "button_ok");
        if (ok.x() > 0)
            Click(ok.x(), ok.y());
        ASSERT_TRUE(WaitUntil([this] { return NoBox(); }, 30s));
        if (const char* shots = std::getenv("HABIRO_TEST_SHOTS"))
            page.save(QString::fromStdString(std::string(shots) + "/sample-room-" + c.file));
        EXPECT_GT(ColourCount(page.width(), page.height(),
                              [&](int x, int y) { return page.pixel(x, y); }),
                  10u)
            << "not one flat colour";
        // A drawn place: neither the white paper nor a black line, over a 7 x 7 square.
        auto drawn = [&](const osg::Vec2& at) {
            int n = 0;
            for (int dy = -3; dy <= 3; ++dy)
                for (int dx = -3; dx <= 3; ++dx) {
                    const QColor colour =
                        page.pixelColor(std::clamp(int(at.x()) + dx, 0, page.width() - 1),
                                        std::clamp(int(at.y()) + dy, 0, page.height() - 1));
                    const double b = PictureBrightness(colour);
                    n += b > 25 && b < 245;
                }
            return n > 35;
        };
        int floorsDrawn = 0;
        for (const osg::Vec2& at : placed.floors)
            floorsDrawn += drawn(at);
        EXPECT_GT(floorsDrawn, 0) << "the floors are drawn";
        if (floorPlan.isNull())
            floorPlan = page;
        if (!c.furniture)
            continue;
        // Over the inner part of each outline (its edges may hold size lines and texts)
        // most places show the piece, not the floor under it.
        for (std::size_t i = 0; i < placed.furniture.size(); ++i) {
            const osg::Vec4& box = placed.furniture[i];
            const float w = box.z() - box.x(), h = box.w() - box.y();
            int places = 0, differing = 0;
            for (float fy = 0.25f; fy <= 0.76f; fy += 0.05f)
                for (float fx = 0.25f; fx <= 0.76f; fx += 0.05f) {
                    const int x = std::clamp(int(box.x() + fx * w), 0, page.width() - 1);
                    const int y = std::clamp(int(box.y() + fy * h), 0, page.height() - 1);
                    const QColor a = page.pixelColor(x, y), b = floorPlan.pixelColor(x, y);
                    ++places;
                    differing += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                                     std::abs(a.blue() - b.blue()) >
                                 60;
                }
            EXPECT_GT(differing, places / 2) << "furniture " << i << " in " << box.x() << ", "
                                             << box.y() << " .. " << box.z() << ", " << box.w();
        }
    }
}

// Each room's area reads the same wherever the user meets it: in its label in the plan
// view, in its label on the floor plan, and as its floor on the price list, whose floor
// total is the sum of them. The rooms' outlines run along the walls' middle lines, as the
// room tool finds them, so these are the areas between the middle lines.
TEST_F(SampleRoomViewsGuiTest, EachRoomsAreaReadsTheSameInThePlanViewTheFloorPlanAndThePriceList)
{
    frame->LoadSampleRoom(1);
    ASSERT_TRUE(WaitUntil([] { return Walls() > 1 && Floors() > 1; }, 60s));
    ShowView(kPlanView, 2);
    struct Areas {
        std::vector<std::string> planView, floorPlan; // UTF-8
        std::vector<float> listed;                    // each room's floor, m2
        float total = 0;
        std::string list;
    };
    const Areas areas = ReadOnRenderThread<Areas>([] {
        Areas a;
        auto* graph = RENDERENGINE::CSceneGraph::Instance();
        const osg::Geode* labels = graph->planAidGroup->getChild(2)->asGeode();
        for (unsigned i = 0; labels && i < labels->getNumDrawables(); ++i) {
            const auto* text = dynamic_cast<const osgText::Text*>(labels->getDrawable(i));
            if (text)
                a.planView.push_back(text->getText().createUTF8EncodedString());
        }
        EXPORTER::DrawingPage page;
        if (EXPORTER::ComputeDrawingPage(*graph, page))
            for (const EXPORTER::RoomLabel& label : EXPORTER::CollectRoomLabels(*graph, page))
                a.floorPlan.push_back(Platform::ToUtf8(label.text));
        CQuantityList list;
        list.Compute();
        list.Format(a.list);
        a.list = Platform::ToUtf8(a.list);
        a.total = list.FloorArea();
        for (unsigned i = 0; i < graph->floorGroup->getNumChildren(); ++i) {
            const auto* transform = graph->floorGroup->getChild(i)->asGroup();
            const auto* floor = transform && transform->getNumChildren() > 0
                                    ? dynamic_cast<const RENDERENGINE::CFloor*>(transform->getChild(0))
                                    : nullptr;
            float area = 0;
            if (floor && floor->GetFloorSurface())
                floor->GetFloorSurface()->GetAreaInSquareMeters(area);
            a.listed.push_back(area);
        }
        list.FreeItems();
        return a;
    });
    ASSERT_GE(areas.planView.size(), 2u);
    ASSERT_EQ(areas.floorPlan.size(), areas.planView.size());
    ASSERT_EQ(areas.listed.size(), areas.planView.size());
    float sum = 0;
    for (std::size_t i = 0; i < areas.planView.size(); ++i) {
        SCOPED_TRACE(areas.planView[i]);
        // "客厅\n(25.0平米)" in the plan view, "客厅：25.0平米" on the floor plan.
        const std::string& view = areas.planView[i];
        const std::string squareMetres = Platform::ToUtf8("平米");
        const std::size_t open = view.find('('), unit = view.find(squareMetres);
        ASSERT_TRUE(open != std::string::npos && unit != std::string::npos);
        const std::string figure = view.substr(open + 1, unit - open - 1);
        const std::string name = view.substr(0, view.find('\n'));
        EXPECT_EQ(areas.floorPlan[i], name + Platform::ToUtf8("：") + figure + squareMetres);
        EXPECT_EQ(Platform::FormatC("%.1f", areas.listed[i]), figure);
        // The price list carries the room's floor with its area to the hundredth.
        EXPECT_NE(areas.list.find(Platform::FormatC("|%.2f|", areas.listed[i]) + squareMetres + "|" +
                                  name + "&"),
                  std::string::npos)
            << areas.list;
        sum += areas.listed[i];
    }
    EXPECT_NE(areas.list.find(Platform::ToUtf8(
                  Platform::FormatC("items=1|1|%.2f|平米|地板总面积&", areas.total))),
              std::string::npos)
        << areas.list;
    EXPECT_NEAR(areas.total, sum, 0.01f);
}

// The furniture plan of the furnished room: each red size text stands beside its size
// line, clear of every line the page draws (no black pixel in the box its font gives it,
// nor a pixel round it), and the red inside the pieces' outlines is those texts.
TEST_F(SampleRoomViewsGuiTest, TheFurniturePlansSizeTextsStandClearOfTheDrawnLines)
{
    LoadFurnishedSampleRoom();
    ShowView(kDesignView, 0);
    struct Planned {
        EXPORTER::PageLayout layout;
        std::vector<EXPORTER::PlacedSizeText> texts;
        std::vector<osg::Vec4> pieces; // outline bounds: x0, y0, x1, y1
    };
    const Planned planned = ReadOnRenderThread<Planned>([] {
        Planned p;
        auto* graph = RENDERENGINE::CSceneGraph::Instance();
        EXPORTER::DrawingPage page;
        if (!EXPORTER::ComputeDrawingPage(*graph, page))
            return p;
        p.layout = page.layout;
        osg::ref_ptr<osg::Vec4Array> outlines = new osg::Vec4Array;
        osg::ref_ptr<osg::Vec2Array> corners = new osg::Vec2Array;
        EXPORTER::CollectRoomOutlines(*graph, page, *outlines, *corners);
        const EXPORTER::DimensionChains chains =
            EXPORTER::CollectDimensionChains(*corners, page.layout.cx, page.layout.cy);
        const EXPORTER::FurnitureMarks marks = EXPORTER::CollectFurnitureMarks(*graph, page);
        QImage sheet = Platform::MakePage(page.layout.pageWidth, page.layout.pageHeight);
        Platform::CDC dc(sheet);
        EXPORTER::PageFonts fonts(dc);
        p.texts = EXPORTER::PlaceSizeTexts(
            dc, fonts, marks,
            {outlines.get(), marks.outlines.get(), marks.sizeLines.get(), chains.extensions.get(),
             chains.dimensions.get(), chains.ticks.get()});
        for (std::size_t i = 0; i + 3 < marks.outlines->size(); i += 4) {
            osg::BoundingBox bounds;
            for (std::size_t j = i; j < i + 4; ++j) {
                const osg::Vec4& side = (*marks.outlines)[j];
                bounds.expandBy(side.x(), side.y(), 0);
                bounds.expandBy(side.z(), side.w(), 0);
            }
            p.pieces.push_back({bounds.xMin(), bounds.yMin(), bounds.xMax(), bounds.yMax()});
        }
        return p;
    });
    ASSERT_GT(planned.layout.pageWidth, 0);
    // The tea table, the sofa and the wardrobe have one size line each, the bed two.
    ASSERT_EQ(planned.texts.size(), 5u);
    Platform::ScriptedModalAnswers answers({{Platform::IDOK, PathOf("plane.png")}});
    ASSERT_TRUE(RunMenuEntry(kPlaneDrawing));
    const QString path = QString::fromStdString((folder.Path() / "plane.png").string());
    QImage page;
    ASSERT_TRUE(WaitUntil(
        [&] {
            page = QImage(path);
            return page.width() == planned.layout.pageWidth &&
                   page.height() == planned.layout.pageHeight;
        },
        120s));
    if (const char* shots = std::getenv("HABIRO_TEST_SHOTS"))
        page.save(QString::fromStdString(std::string(shots) + "/sample-room-size-texts.png"));
    // Whether page pixel (x, y) lies in a text's box grown by `margin`.
    auto inBox = [](const EXPORTER::SizeTextBox& box, int x, int y, float margin) {
        const osg::Vec2 p = osg::Vec2(x + 0.5f, y + 0.5f) - box.corner;
        const float s = p * box.along, t = p * box.down;
        return s >= -margin && s <= box.width + margin && t >= -margin && t <= box.height + margin;
    };
    auto is = [&](int x, int y, QRgb colour) {
        return x >= 0 && y >= 0 && x < page.width() && y < page.height() &&
               page.pixel(x, y) == colour;
    };
    const QRgb black = qRgb(0, 0, 0), red = qRgb(255, 0, 0);
    for (const EXPORTER::PlacedSizeText& placed : planned.texts) {
        SCOPED_TRACE(testing::Message() << "size text " << placed.text.value << " at "
                                        << placed.text.x << ", " << placed.text.y);
        const EXPORTER::SizeTextBox& box = placed.box;
        const int reach = int(box.width + box.height) + 2;
        int lines = 0, texts = 0;
        for (int y = placed.text.y - reach; y <= placed.text.y + reach; ++y)
            for (int x = placed.text.x - reach; x <= placed.text.x + reach; ++x)
                if (inBox(box, x, y, 1.0f)) {
                    lines += is(x, y, black);
                    texts += is(x, y, red);
                }
        EXPECT_EQ(lines, 0) << "drawn line pixels in the text's box";
        EXPECT_GT(texts, 20) << "the text is drawn in its box";
    }
    for (const osg::Vec4& piece : planned.pieces) {
        int stray = 0;
        for (int y = int(piece.y()) + 3; y < int(piece.w()) - 2; ++y)
            for (int x = int(piece.x()) + 3; x < int(piece.z()) - 2; ++x)
                if (is(x, y, red))
                    stray += std::none_of(planned.texts.begin(), planned.texts.end(),
                                          [&](const EXPORTER::PlacedSizeText& placed) {
                                              return inBox(placed.box, x, y, 1.0f);
                                          });
        EXPECT_EQ(stray, 0) << "red outside the texts' boxes in the piece at " << piece.x()
                            << ", " << piece.y();
    }
}

// A rewritten picture lying in the scene under the furnished room.
void WritePlanPicture(const std::filesystem::path& path)
{
    osg::ref_ptr<osg::Image> image = new osg::Image;
    image->allocateImage(1200, 900, 1, GL_RGB, GL_UNSIGNED_BYTE);
    for (unsigned char* p = image->data(); p < image->data() + image->getTotalSizeInBytes();
         p += 3) {
        p[0] = 230;
        p[1] = 20;
        p[2] = 210;
    }
    ASSERT_TRUE(osgDB::writeImageFile(*image, path.string()));
}

int MagentaPixels(const FrameGrab& grab)
{
    int n = 0;
    for (int y = 0; y < grab.Height(); y += 2)
        for (int x = 0; x < grab.Width(); x += 2) {
            const Rgb c = grab.At(x, y);
            n += c.r > 150 && c.b > 130 && c.g < 90;
        }
    return n;
}

// The file menu's 导入户型图: a drawing shows its lines in their layer colours in the plan
// view of a new design; with the furnished room open a picture lies under the design (it
// shows around the room, the floors stay over it).
TEST_F(SampleRoomViewsGuiTest, AnImportedPlanShowsInThePlanView)
{
    HABIRO_REQUIRE_SAMPLE_DRAWINGS("sample_2000.dwg");
    const std::filesystem::path drawing =
        std::filesystem::path(HABIRO_DWG_FIXTURES) / "sample_2000.dwg";
    {
        Platform::ScriptedModalAnswers answers(
            {{Platform::IDOK, Platform::FromFsPath(drawing.string())}});
        ASSERT_TRUE(RunMenuEntry(kImportPlan));
        // Layer "Tavolo 1" is yellow (colour 2): the drawing's circle and polyline.
        auto yellow = [this] {
            int n = 0;
            for (int y = 0; y < grab->Height(); ++y)
                for (int x = 0; x < grab->Width(); ++x) {
                    const Rgb c = grab->At(x, y);
                    n += c.r > 200 && c.g > 200 && c.b < 60;
                }
            return n;
        };
        EXPECT_TRUE(
            WaitUntil([&] { return ViewMode() == 2 && grab->Take() && yellow() > 100; }, 30s))
            << yellow() << " yellow pixels";
        ASSERT_EQ(answers.Requests().size(), 1u);
    }
    grab->Save("plan-drawing");

    LoadFurnishedSampleRoom();
    ShowView(kDesignView, 0);
    ASSERT_EQ(MagentaPixels(*grab), 0);
    const std::filesystem::path picture = folder.Path() / "plan.png";
    WritePlanPicture(picture);
    {
        Platform::ScriptedModalAnswers answers(
            {{Platform::IDOK, Platform::FromFsPath(picture.string())}});
        ASSERT_TRUE(RunMenuEntry(kImportPlan));
        ASSERT_TRUE(WaitUntil(
            [&] { return ViewMode() == 2 && grab->Take() && MagentaPixels(*grab) > 2000; }, 30s))
            << MagentaPixels(*grab) << " pixels of the picture";
        ASSERT_EQ(answers.Requests().size(), 1u);
    }
    grab->Save("sample-room-plan-picture");
    const std::vector<Look> looks =
        LookOfParts(SeenParts(0, 6, 48), [this](int x, int y) { return FrameBrightness(x, y); });
    const Look& floors = looks[int(Part::Floor)];
    EXPECT_GT(floors.pixels, 15) << "the floors over the picture";
    EXPECT_GT(floors.meanBrightness, 50);
    EXPECT_LT(floors.dark, floors.pixels / 5);
}

} // namespace
