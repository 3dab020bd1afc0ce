// The photo-level walk-through through the real command: the radiosity library's settings
// dialog comes up on the window thread while the command waits on the render thread,
// a run with small settings lays light maps onto a lit sample room, Cancel in the middle
// leaves the design as it was.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QSlider>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include <osg/ComputeBoundsVisitor>
#include <osg/Geometry>
#include <osg/MatrixTransform>
#include <osg/Texture2D>
#include <osgViewer/View>

#include "app/panels/DlgCalculateAll.h"
#include "app/tests/gui/FrameTestSupport.h"
#include "app/tests/gui/SampleRoomFixture.h"
#include "hud/links/FrameCommands.h"
#include "platform/WebBrowser.h"
#include "platform/tests/support/DialogDriver.h"
#include "scene/records/SceneUpdater.h"
#include "platform/Diagnostics.h"
#include "platform/Text.h"
#include "hud/boxes/DesignFile.h"
#include "scene/furniture/InDoorObject.h"
#include "scene/furniture/LightInDoorObject.h"
#include "scene/furniture/ModelCache.h"
#include "scene/radiosity/Radiosity.h"
#include "scene/records/DesignString.h"
#include "scene/view/SceneGraph.h"
#include "scene/view/FPSManipulator.h"
#include "tools/placement/PickSceneObject.h"
#include "tools/walls/WallCutter.h"
#include "scene/walls/Wall.h"
#include "scene/walls/WallSurface.h"
#include "scene/links/ShellLink.h"
#include <osg/Material>
#include "web/ServiceSettings.h"
#include "web/tests/support/ServiceProcess.h"
#include <json/json.h>

using namespace FrameTest;

namespace {

QWidget* RadiositySettingDialog()
{
    return TestSupport::VisibleTopLevel("CRadiositySetting");
}

template <typename T>
T* DialogControl(QWidget* dialog, int id)
{
    return dialog->findChild<T*>(QString::number(id));
}

// Runs the view menu's photo-level walk-through command on the render thread; `drive` runs
// inside the settings dialog's modal loop once it is open. True when the command has returned.
bool RunCommand(const std::function<void(QWidget*)>& drive)
{
    auto returned = std::make_shared<std::atomic<bool>>(false);
    if (!PostRenderTask([returned] {
            CMainFrame::Instance()->StartPhotoWalkThrough();
            *returned = true;
        }))
        return false;
    TestSupport::DialogDriver<> driver(RadiositySettingDialog, drive, 20ms);
    const bool done = WaitUntil([returned] { return returned->load(); }, 300s);
    EXPECT_TRUE(driver.Driven()) << "the settings dialog came up";
    return done;
}

// The settings dialog's fastest settings: 极速, light maps of 64 x 64.
void ChooseTheFastestSettings(QWidget* dialog)
{
    DialogControl<QAbstractButton>(dialog, 3010)->click(); // 极速
    QComboBox* size = DialogControl<QComboBox>(dialog, 1005);
    size->setCurrentIndex(size->findText(Platform::ToQString("64*64")));
}

// The same, then the button that starts the run.
void StartAtTheFastestSettings(QWidget* dialog)
{
    ChooseTheFastestSettings(dialog);
    DialogControl<QAbstractButton>(dialog, 1009)->click();
}

// Render thread: the mean brightness (r + g + b) of the light map over a drawable's
// triangles, read at their centres' light-map coordinates.
double MeanLightMapBrightness(const osg::Geometry& geometry, const osg::Image& map, unsigned unit)
{
    const auto* uv = dynamic_cast<const osg::Vec2Array*>(geometry.getTexCoordArray(unit));
    if (!uv || uv->size() < 3 || !map.data())
        return -1;
    double sum = 0;
    int count = 0;
    for (std::size_t i = 0; i + 2 < uv->size(); i += 3) {
        const osg::Vec2 centre = ((*uv)[i] + (*uv)[i + 1] + (*uv)[i + 2]) / 3.0f;
        const int s = std::clamp(int(centre.x() * map.s()), 0, map.s() - 1);
        const int t = std::clamp(int(centre.y() * map.t()), 0, map.t() - 1);
        const unsigned char* texel = map.data(s, t);
        sum += texel[0] + texel[1] + texel[2];
        ++count;
    }
    return count ? sum / count : -1;
}

osg::Vec3 FaceCentre(const osg::Geometry& geometry)
{
    const auto* vertices = dynamic_cast<const osg::Vec3Array*>(geometry.getVertexArray());
    osg::Vec3 sum;
    if (!vertices || vertices->empty())
        return sum;
    for (const osg::Vec3& v : *vertices)
        sum += v;
    return sum / float(vertices->size());
}

class PhotoWalkThroughGuiTest : public FrameFixture {
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        ASSERT_TRUE(LoadSampleDesign("modelroom", 1, [] { return Walls() > 1 && Floors() > 0; }));
        // A white point lamp whose light sits near the room's low-x wall, two thirds up.
        // The place comes from the walls' box: their bounding sphere reaches far beyond
        // it, above the ceiling. The light sits at the lamp's own offset from its origin.
        ASSERT_TRUE(OnRenderThread([this] {
            auto* graph = RENDERENGINE::CSceneGraph::Instance();
            osg::ComputeBoundsVisitor bounds;
            graph->wallGroup->accept(bounds);
            const osg::BoundingBox& walls = bounds.getBoundingBox();
            lamp.set(walls.xMin() + (walls.xMax() - walls.xMin()) * 0.12f, walls.center().y(),
                     walls.zMin() + (walls.zMax() - walls.zMin()) * 2.0f / 3.0f);
            ObjInfo info;
            info.type = 1;
            info.kind = 5;
            info.name = "1*1*1*0*0*-1*0*800*60*15*8*0*0*60";
            info.parts.resize(1);
            osg::ref_ptr<RENDERENGINE::CLightInDoorObject> light =
                new RENDERENGINE::CLightInDoorObject(info);
            osg::ref_ptr<osg::MatrixTransform> place =
                new osg::MatrixTransform(osg::Matrix::translate(lamp - light->position));
            place->addChild(light.get());
            graph->lightGroup->addChild(place.get());
        }));
        ASSERT_TRUE(grab->Take());
    }
    void TearDown() override
    {
        SetDesignString("");
        FrameFixture::TearDown();
    }
    static void SmallSettings(QWidget* dialog)
    {
        QComboBox* size = DialogControl<QComboBox>(dialog, 1005);
        size->setCurrentIndex(size->findText(Platform::ToQString("64*64")));
        DialogControl<QAbstractButton>(dialog, 3001)->click(); // single-face sampling
        QComboBox* face = DialogControl<QComboBox>(dialog, 1006);
        face->setCurrentIndex(face->findText("32"));
        DialogControl<QSlider>(dialog, 1002)->setValue(1);
        QComboBox* interval = DialogControl<QComboBox>(dialog, 1008);
        interval->setCurrentIndex(interval->findText("8"));
    }
    static std::string Hint()
    {
        Platform::CriticalSectionLock lock(HintLock);
        return HintText;
    }

    osg::Vec3 lamp;
};

} // namespace

TEST_F(PhotoWalkThroughGuiTest, ARunLightsTheRoomAndEscapeLeavesIt)
{
    const std::string welcome = Hint();
    ASSERT_TRUE(RunCommand([](QWidget* dialog) {
        SmallSettings(dialog);
        DialogControl<QAbstractButton>(dialog, 1009)->click();
    }));
    EXPECT_TRUE(GetLightMapFlag());
    EXPECT_EQ(Hint(), "您处于相片级漫游状态，只能漫游，按ESC键退出");

    struct Faces {
        int withMaps = 0, receivers = 0;
        double nearWall = -1, farWall = -1;
        bool liveShown = true;
    };
    const osg::Vec3 lampAt = lamp;
    const Faces faces = ReadOnRenderThread<Faces>([lampAt] {
        Faces f;
        osgViewer::View* view = RENDERENGINE::CSceneRenderer::Instance()->GetViewLink().GetView(0);
        osg::Group* root = view->getSceneData() ? view->getSceneData()->asGroup() : nullptr;
        f.liveShown = !root || root->getNumChildren() == 0;
        osg::Group* receivers = root ? root->getChild(0)->asGroup() : nullptr;
        if (!receivers || !receivers->getStateSet())
            return f;
        auto* texture = dynamic_cast<osg::Texture2D*>(
            receivers->getStateSet()->getTextureAttribute(1, osg::StateAttribute::TEXTURE));
        if (!texture || !texture->getImage())
            return f;
        const osg::Image& map = *texture->getImage();
        // Every receiver face and, among the walls' faces (horizontal normals), the one
        // nearest the lamp and the one farthest from it.
        struct Collect : osg::NodeVisitor {
            Collect() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
            void apply(osg::Geode& geode) override
            {
                for (unsigned i = 0; i < geode.getNumDrawables(); ++i)
                    if (auto* g = geode.getDrawable(i)->asGeometry())
                        found.push_back(g);
            }
            std::vector<osg::Geometry*> found;
        } collect;
        receivers->accept(collect);
        float nearest = 1e30f, farthest = -1;
        for (osg::Geometry* g : collect.found) {
            ++f.receivers;
            const double brightness = MeanLightMapBrightness(*g, map, 1);
            if (brightness >= 0)
                ++f.withMaps;
            const auto* normals = dynamic_cast<const osg::Vec3Array*>(g->getNormalArray());
            if (!normals || normals->empty() || std::abs((*normals)[0].z()) > 0.5f)
                continue;
            const float distance = (FaceCentre(*g) - lampAt).length();
            if (distance < nearest) {
                nearest = distance;
                f.nearWall = brightness;
            }
            if (distance > farthest) {
                farthest = distance;
                f.farWall = brightness;
            }
        }
        return f;
    });
    EXPECT_FALSE(faces.liveShown);
    EXPECT_GT(faces.receivers, 1);
    EXPECT_EQ(faces.withMaps, faces.receivers) << "every face has its light-map coordinates";
    ASSERT_GE(faces.nearWall, 0);
    ASSERT_GE(faces.farWall, 0);
    // The light itself comes from the library's direct light and gathering.
    EXPECT_GT(faces.nearWall, faces.farWall) << "the wall near the lamp is brighter";

    // The view goes on drawing the light-mapped scene.
    ASSERT_TRUE(grab->Take());
    grab->Save("photo-walk-through");
    EXPECT_TRUE(grab->Take());

    // Escape leaves it: the live scene again, no hint.
    Press(Qt::Key_Escape);
    EXPECT_TRUE(WaitUntil([] { return !GetLightMapFlag(); }, 30s));
    EXPECT_TRUE(WaitUntil([&] { return Hint() == welcome; }, 30s)) << "the hint of the live design";
}

TEST_F(PhotoWalkThroughGuiTest, CancelDuringARunLeavesTheDesignWithoutLightMaps)
{
    osg::Node* live = ReadOnRenderThread<osg::Node*>([] {
        return RENDERENGINE::CSceneRenderer::Instance()->GetViewLink().GetView(0)->getSceneData();
    });
    const std::string welcome = Hint();
    Platform::DiagCapture diag;
    ASSERT_TRUE(RunCommand([](QWidget* dialog) {
        SmallSettings(dialog);
        DialogControl<QAbstractButton>(dialog, 1009)->click();
        // While the run is on: its end reaches the window thread only after this.
        DialogControl<QAbstractButton>(dialog, 2)->click();
    }));
    EXPECT_FALSE(GetLightMapFlag());
    EXPECT_EQ(Hint(), welcome);
    const auto lines = diag.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "生成失败"), lines.end())
        << "the bridge reports the cancelled computation";
    struct Design {
        osg::Node* shown = nullptr;
        bool floorsWithMap = false;
    };
    const Design design = ReadOnRenderThread<Design>([] {
        Design d;
        d.shown = RENDERENGINE::CSceneRenderer::Instance()->GetViewLink().GetView(0)->getSceneData();
        auto* floors = RENDERENGINE::CSceneGraph::Instance()->floorGroup.get();
        d.floorsWithMap = floors->getStateSet() &&
                          floors->getStateSet()->getTextureAttribute(1, osg::StateAttribute::TEXTURE);
        return d;
    });
    EXPECT_EQ(design.shown, live) << "the live design is shown again";
    EXPECT_FALSE(design.floorsWithMap);
    EXPECT_TRUE(grab->Take()) << "the view still draws";
}

// The same command on a sample room of the service, furnished with the catalogue's own
// models as they are downloaded, judged by the frame the user sees.
namespace {

class SampleRoomPhotoWalkThroughGuiTest : public SampleRoomFixture {};

} // namespace

// The price list the service makes from the design's quantities totals what the price box
// shows: every priced face (paint, ceilings, floors) and every piece is on the list.
TEST_F(SampleRoomPhotoWalkThroughGuiTest, ThePriceListTotalsWhatThePriceBoxShows)
{
    LoadFurnishedSampleRoom();
    const float box = ReadOnRenderThread<float>([] { return g_totalPrice; });
    ASSERT_GT(box, 0);
    auto ran = std::make_shared<bool>(false);
    ASSERT_TRUE(OnRenderThread([ran] { *ran = USERINTERFACE::RunFrameCommand("ShowCostList"); }));
    ASSERT_TRUE(*ran);
    CDlgCalculateAll* prices = CDlgCalculateAll::Instance();
    ASSERT_TRUE(prices);
    std::string total;
    ASSERT_TRUE(WaitUntil(
        [&] {
            total = Script(prices->Browser(),
                           "(function(){var e=document.getElementById('grand_total');return e?e.textContent:'';})()");
            return !total.empty();
        },
        60s));
    // "¥19033.60": the digits after the sign.
    const std::size_t digits = total.find_first_of("0123456789");
    ASSERT_NE(digits, std::string::npos) << total;
    EXPECT_NEAR(std::stod(total.substr(digits)), box, 0.05) << "list " << total << ", box " << box;
}

TEST_F(SampleRoomPhotoWalkThroughGuiTest, TheFurnishedRoomIsLitByItsLightMapsInTheView)
{
    LoadFurnishedSampleRoom();
    const Furnished furnished = ReadFurnished();
    ASSERT_TRUE(RunCommand(StartAtTheFastestSettings));
    ASSERT_TRUE(GetLightMapFlag());
    ASSERT_TRUE(grab->Take());
    grab->Save("photo-walk-through-sample-room");

    // The first room: 0..250 x 0..250 units between wall centres, its ceiling lamp over
    // (125, 125) above the table; the camera looks down into both rooms.
    const std::vector<osg::Vec3> points = ToWindow({
        {70, 150, 0},   // the floor beside the table, near the lamp
        {25, 235, 0},   // the same floor in its far corner
        {125, 245, 90}, // the back wall high up near the lamp
        {20, 245, 15},  // the same wall low in its corner
    });
    int lit = 0, pixels = 0;
    for (int y = 0; y < grab->Height(); y += 4)
        for (int x = 0; x < grab->Width(); x += 4) {
            const Rgb c = grab->At(x, y);
            ++pixels;
            lit += (c.r + c.g + c.b) / 3 > 40;
        }
    EXPECT_GT(lit, pixels / 3) << "not a black view";
    const double floorNear = Brightness(points[0]), floorFar = Brightness(points[1]);
    const double wallNear = Brightness(points[2]), wallFar = Brightness(points[3]);
    EXPECT_GT(floorNear, 50) << "the floor is drawn where the camera looks";
    EXPECT_GT(wallNear, 50) << "the wall is drawn where the camera looks";
    EXPECT_GT(floorNear, floorFar + 10) << "the floor is brighter under its lamp";
    EXPECT_GT(wallNear, wallFar + 10) << "the wall is brighter near the lamp";
    // Every piece of furniture shows, not black.
    ASSERT_FALSE(furnished.furniture.empty());
    std::vector<osg::Vec3> centres;
    for (const osg::BoundingBox& box : furnished.furniture)
        centres.push_back(osg::Vec3(box.center().x(), box.center().y(), box.zMax()));
    const std::vector<osg::Vec3> onScreen = ToWindow(centres);
    for (std::size_t i = 0; i < onScreen.size(); ++i) {
        const osg::Vec3& p = onScreen[i];
        if (p.x() < 0 || p.y() < 0 || p.x() >= grab->Width() || p.y() >= grab->Height())
            continue;
        EXPECT_GT(Brightness(p), 25) << "furniture " << i << " at " << p.x() << ", " << p.y();
    }

    // Escape leaves it with the camera where it was: the same points show the live floor.
    Press(Qt::Key_Escape);
    ASSERT_TRUE(WaitUntil([] { return !GetLightMapFlag(); }, 30s));
    ASSERT_TRUE(grab->Take());
    EXPECT_EQ(ToWindow({{70, 150, 0}})[0], points[0]) << "the camera has not moved";
    EXPECT_GT(Brightness(points[0]), 60);
}

namespace {

// The pieces and faces of the design the main view shows, each side of each piece apart:
// the key of a window pixel (origin bottom left) names the design part, which object or
// face of it, and the main axis of the surface's world normal there.
struct SideSeen {
    int x, y;
    std::string key;
};

// Render thread: the sides the main view shows on a grid of `step` pixels, `margin` pixels
// off the edges (where the in-view interface lies). A pixel whose 3 x 3 neighbours (a step
// apart) show another side is left out, so an edge never decides a check.
std::vector<SideSeen> SidesSeen(int step, int margin)
{
    return ReadOnRenderThread<std::vector<SideSeen>>([step, margin] {
        std::vector<SideSeen> out;
        osgViewer::View* view = RENDERENGINE::CSceneRenderer::Instance()->GetViewLink().GetView(0);
        const osg::Viewport* viewport = view->getCamera()->getViewport();
        auto* graph = RENDERENGINE::CSceneGraph::Instance();
        const std::pair<osg::Group*, const char*> groups[] = {
            {graph->wallGroup.get(), "wall"},
            {graph->floorGroup.get(), "floor"},
            {graph->furnitureGroup.get(), "furniture"},
            {graph->lightGroup.get(), "lamp"}};
        const int x0 = int(viewport->x()) + margin, y0 = int(viewport->y()) + margin;
        const int columns = std::max(0, (int(viewport->width()) - 2 * margin) / step);
        const int rows = std::max(0, (int(viewport->height()) - 2 * margin) / step);
        std::vector<std::string> grid(std::size_t(columns) * rows);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                osgUtil::LineSegmentIntersector::Intersections hits;
                if (!view->computeIntersections(view->getCamera(), osgUtil::Intersector::WINDOW,
                                                x0 + c * step, y0 + r * step, hits))
                    continue;
                auto hit = hits.begin();
                // Ceilings are drawn only from below; the eye looks through them.
                while (hit != hits.end() && DWELLIX::IsCeilingHit(*hit))
                    ++hit;
                if (hit == hits.end())
                    continue;
                std::string key;
                for (std::size_t n = 0; n + 1 < hit->nodePath.size() && key.empty(); ++n)
                    for (const auto& [group, part] : groups)
                        if (hit->nodePath[n] == group) {
                            // Furniture and lamps by their object; walls and floors by face.
                            const bool object = group == graph->furnitureGroup.get() ||
                                                group == graph->lightGroup.get();
                            std::ostringstream name;
                            name << part << ' '
                                 << (object ? group->getChildIndex(hit->nodePath[n + 1])
                                            : reinterpret_cast<std::uintptr_t>(
                                                  hit->drawable.get()));
                            key = name.str();
                        }
                if (key.empty())
                    continue;
                const osg::Vec3 normal = hit->getWorldIntersectNormal();
                int axis = 0;
                for (int k = 1; k < 3; ++k)
                    if (std::abs(normal[k]) > std::abs(normal[axis]))
                        axis = k;
                key += std::string(normal[axis] < 0 ? " -" : " +") + "xyz"[axis];
                grid[std::size_t(r) * columns + c] = key;
            }
        for (int r = 1; r + 1 < rows; ++r)
            for (int c = 1; c + 1 < columns; ++c) {
                const std::string& key = grid[std::size_t(r) * columns + c];
                bool inside = !key.empty();
                for (int dr = -1; dr <= 1 && inside; ++dr)
                    for (int dc = -1; dc <= 1 && inside; ++dc)
                        inside = grid[std::size_t(r + dr) * columns + c + dc] == key;
                if (inside)
                    out.push_back({x0 + c * step, y0 + r * step, key});
            }
        return out;
    });
}

// The mean brightness of each side in the grabbed frame, over the pixels it was seen at.
std::map<std::string, std::pair<double, int>> SideBrightness(const std::vector<SideSeen>& sides,
                                                             const FrameGrab& frame)
{
    std::map<std::string, std::pair<double, int>> out;
    for (const SideSeen& side : sides) {
        const Rgb c = frame.At(side.x, side.y);
        auto& [sum, count] = out[side.key];
        sum += (c.r + c.g + c.b) / 3.0;
        ++count;
    }
    for (auto& [key, value] : out)
        value.first /= value.second;
    return out;
}

// Render thread: the walk-through camera at an eye, heading and pitch (degrees).
void WalkTo(const osg::Vec3d& eye, double heading, double pitch)
{
    auto* fps = dynamic_cast<FPSManipulator*>(RENDERENGINE::CSceneRenderer::Instance()
                                                  ->GetViewLink()
                                                  .GetMainManipulator()
                                                  ->getCurrentMatrixManipulator());
    if (!fps)
        return;
    fps->SetEyePosition(eye);
    fps->SetHeading(heading);
    fps->SetPitch(pitch);
}

// Where the walk-through camera stands and looks (degrees).
struct Pose {
    const char* name;
    osg::Vec3d eye;
    double heading, pitch;
};

// In the walk-through, each pose's sides as the design view shows them, then the photo-level
// walk-through started with `settings` in its dialog: from the same poses every side of a
// piece or lamp keeps at least 70 % of its design-view brightness (both are lit by the
// design's own lights; a see-through part shows the darker light-mapped floor behind it)
// and every side of a wall or floor face, drawn in its own colour times its light map, at
// least `mappedShare` of it.
void ExpectSidesLitAsInTheDesignView(FrameGrab& grab, const std::vector<Pose>& poses,
                                     const std::function<void(QWidget*)>& settings,
                                     double mappedShare)
{
    ASSERT_TRUE(OnRenderThread([] { USERINTERFACE::RunFrameCommand("ShowWalkView"); }));
    std::vector<std::vector<SideSeen>> sides;
    std::vector<std::map<std::string, std::pair<double, int>>> design;
    for (const Pose& pose : poses) {
        ASSERT_TRUE(OnRenderThread([&pose] { WalkTo(pose.eye, pose.heading, pose.pitch); }));
        ASSERT_TRUE(grab.Take());
        grab.Save((std::string("design-") + pose.name).c_str());
        sides.push_back(SidesSeen(6, 40));
        design.push_back(SideBrightness(sides.back(), grab));
    }
    ASSERT_TRUE(RunCommand([&settings](QWidget* dialog) {
        settings(dialog);
        DialogControl<QAbstractButton>(dialog, 1009)->click();
    }));
    ASSERT_TRUE(GetLightMapFlag());
    for (std::size_t i = 0; i < poses.size(); ++i) {
        const Pose& pose = poses[i];
        ASSERT_TRUE(OnRenderThread([&pose] { WalkTo(pose.eye, pose.heading, pose.pitch); }));
        ASSERT_TRUE(grab.Take());
        grab.Save((std::string("photo-") + pose.name).c_str());
        const auto photo = SideBrightness(sides[i], grab);
        for (const auto& [key, seen] : design[i]) {
            if (seen.second < 10)
                continue;
            const bool mapped = key.rfind("wall", 0) == 0 || key.rfind("floor", 0) == 0;
            EXPECT_GE(photo.at(key).first, (mapped ? mappedShare : 0.7) * seen.first)
                << pose.name << ": " << key << " (" << seen.second << " pixels), "
                << seen.first << " in the design view";
        }
    }
}

} // namespace

// Walking through the light-mapped room, each side of each piece, lamp, wall and floor
// face the eye sees is lit about as in the design view from the same place: the floors
// and walls without the design view's lamp light added on are darker, never black.
TEST_F(SampleRoomPhotoWalkThroughGuiTest, EverySideOfEveryPieceIsLitAsInTheDesignView)
{
    LoadFurnishedSampleRoom();
    // The first room (0..250 x 0..250, 130 high): its sofa along the low-y wall, the
    // table before it, the ceiling lamp over (125, 125).
    ExpectSidesLitAsInTheDesignView(
        *grab, {{"sofa", {125, 200, 80}, -90, -30}, {"lamp", {125, 40, 50}, 90, 35}},
        ChooseTheFastestSettings,
        0.35);
}

// A flat without lamps is lit by the afternoon's outdoor light through its glazed window,
// at the dialog's settings as it opens (午后 among them).
TEST_F(SampleRoomPhotoWalkThroughGuiTest, AFlatWithoutLampsIsLitByTheAfternoonThroughItsWindow)
{
    // 单间户型: one room of 300 x 250 between wall centres, 130 high, no lamp.
    frame->LoadFloorPlan(2);
    ASSERT_TRUE(WaitUntil([] { return Walls() > 1 && Floors() > 0; }, 60s));
    // A window 1.6 m wide and 1.4 m high through the low-y wall, glazed with the
    // catalogue's glass (a see-through material, as the windows' models have).
    ASSERT_TRUE(ReadOnRenderThread<bool>([] {
        auto* graph = RENDERENGINE::CSceneGraph::Instance();
        if (graph->lightGroup->getNumChildren() != 0)
            return false;
        bool cut = false;
        for (unsigned i = 0; i < graph->wallGroup->getNumChildren() && !cut; ++i) {
            osg::Group* holder = graph->wallGroup->getChild(i)->asGroup();
            auto* wall = holder && holder->getNumChildren() > 0
                             ? dynamic_cast<RENDERENGINE::CWall*>(holder->getChild(0))
                             : nullptr;
            cut = wall && CWallCutter::CutRectangleByWorldPoints(wall, {110, -5, 45}, {190, -5, 115},
                                                                 graph->wallGroup.get());
        }
        osg::ref_ptr<osg::Geometry> pane =
            osg::createTexturedQuadGeometry({110, 0, 45}, {80, 0, 0}, {0, 0, 70});
        osg::ref_ptr<osg::Material> glass = new osg::Material;
        glass->setDiffuse(osg::Material::FRONT_AND_BACK, osg::Vec4(0.70f, 0.85f, 0.92f, 0.35f));
        osg::StateSet* state = pane->getOrCreateStateSet();
        state->setAttributeAndModes(glass.get());
        state->setMode(GL_BLEND, osg::StateAttribute::ON);
        state->setRenderingHint(osg::StateSet::TRANSPARENT_BIN);
        osg::ref_ptr<osg::Geode> window = new osg::Geode;
        window->addDrawable(pane.get());
        osg::ref_ptr<osg::MatrixTransform> place = new osg::MatrixTransform;
        place->addChild(window.get());
        graph->furnitureGroup->addChild(place.get());
        return cut;
    }));
    // Towards the window and away from it. The window's own wall sees no sky: it has only
    // the light the room gives back.
    ExpectSidesLitAsInTheDesignView(
        *grab, {{"towards the window", {150, 200, 75}, -90, -10}, {"away", {150, 20, 75}, 90, -10}},
        [](QWidget* dialog) {
            EXPECT_TRUE(DialogControl<QAbstractButton>(dialog, 3022)->isChecked()) << "午后";
        },
        0.25);
}

TEST_F(SampleRoomPhotoWalkThroughGuiTest, ACancelRightAfterTheStartWhileAnEstimateRunsStopsIt)
{
    LoadFurnishedSampleRoom();
    std::chrono::steady_clock::time_point cancelled;
    const auto begun = std::chrono::steady_clock::now();
    ASSERT_TRUE(RunCommand([&](QWidget* dialog) {
        DialogControl<QAbstractButton>(dialog, 3019)->click(); // 估计, measured on the render thread
        DialogControl<QAbstractButton>(dialog, 1009)->click();
        DialogControl<QAbstractButton>(dialog, 2)->click();
        cancelled = std::chrono::steady_clock::now();
    }));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - cancelled).count();
    std::cout << "the command returned " << seconds << " s after the Cancel ("
              << std::chrono::duration<double>(cancelled - begun).count()
              << " s to open the dialog)\n";
    EXPECT_FALSE(GetLightMapFlag());
    // Far below a run's length (tens of seconds at these settings): the run never began.
    EXPECT_LT(seconds, 10.0);
    EXPECT_TRUE(ReadOnRenderThread<bool>([] {
        osg::StateSet* floors = RENDERENGINE::CSceneGraph::Instance()->floorGroup->getStateSet();
        return !floors || !floors->getTextureAttribute(1, osg::StateAttribute::TEXTURE);
    }));
}

namespace {

constexpr int kStripedPaper = 2102;                         // 条纹墙纸: upright blue stripes on white
constexpr int kLightGrey = 206 | (208 << 8) | (210 << 16); // 浅灰

// Render thread: wall `index` of the design and its place in the world (sample room 1:
// 0 south, 1 east, 2 north, 3 west, 4 the partition).
RENDERENGINE::CWall* WallNumber(unsigned index, osg::Matrix* world = nullptr)
{
    osg::Group* walls = RENDERENGINE::CSceneGraph::Instance()->wallGroup.get();
    auto* holder = index < walls->getNumChildren()
                       ? dynamic_cast<osg::MatrixTransform*>(walls->getChild(index))
                       : nullptr;
    if (world && holder)
        *world = holder->getMatrix();
    return holder && holder->getNumChildren() > 0
               ? dynamic_cast<RENDERENGINE::CWall*>(holder->getChild(0))
               : nullptr;
}

// Render thread: the plain pieces of the side of wall `index` that faces world point
// `inside`: the face a drop there dresses, whatever its cuts.
std::vector<RENDERENGINE::CWallSurface*> PiecesFacing(unsigned index, const osg::Vec3& inside)
{
    osg::Matrix world;
    RENDERENGINE::CWall* wall = WallNumber(index, &world);
    std::vector<RENDERENGINE::CWallSurface*> pieces[2];
    float distance[2] = {1e30f, 1e30f};
    if (!wall)
        return {};
    for (const auto& entry : wall->faceMap) {
        if (entry.face->kind != 0)
            continue;
        const int side = entry.face->FirstVertex().y() > 0;
        pieces[side].push_back(entry.face);
        const osg::Vec3 centre = entry.face->getBoundingBox().center() * world;
        distance[side] = std::min(distance[side], (centre - inside).length());
    }
    return pieces[distance[1] < distance[0] ? 1 : 0];
}

// The window-pixel keys of SidesSeen that belong to `faces` of the live design.
std::set<std::string> KeysOf(const std::vector<const osg::Drawable*>& faces)
{
    std::set<std::string> keys;
    for (const osg::Drawable* face : faces) {
        std::ostringstream key;
        key << "wall " << reinterpret_cast<std::uintptr_t>(face) << ' ';
        keys.insert(key.str());
    }
    return keys;
}

bool KeyIn(const std::string& key, const std::set<std::string>& prefixes)
{
    for (const std::string& prefix : prefixes)
        if (key.rfind(prefix, 0) == 0)
            return true;
    return false;
}

// A pixel of the striped paper on a stripe: blue over red, as the stripes are (150, 176,
// 200) and the ground (236, 232, 222), whatever light multiplies both.
bool OnStripe(const Rgb& c)
{
    return int(c.b) > int(c.r) + 8;
}

} // namespace

// A striped paper on the long wall with a window in the other room and on a whole wall,
// and light grey on a wall with a cut-out opening: walking through the light-mapped room,
// every pixel of the paper lies on a stripe where the design view shows one (the stripes
// keep their direction and period whatever the cuts of the face), and the sides of the
// opening show their own look times the light map, as bright as the wall beside them,
// not the dark grey of the walls' unlit parts.
TEST_F(SampleRoomPhotoWalkThroughGuiTest, CutWallsShowTheirPaperAndTheSidesOfTheirOpenings)
{
    LoadFurnishedSampleRoom();
    struct Dressed {
        std::vector<const osg::Drawable*> cutWall, wholeWall, greyWall, openingSides;
    };
    const Dressed dressed = ReadOnRenderThread<Dressed>([] {
        Dressed d;
        // A window of 60 x 70 in the bedroom's part of the north wall, as placing a window
        // cuts it, and a cut-out of 60 x 60 through the living room's west wall, as 挖空
        // cuts it.
        if (!CWallCutter::CutRectangleByWorldPoints(WallNumber(2), {330, 250, 40},
                                                    {390, 250, 110}) ||
            !CWallCutter::CutRectangleByWorldPoints(WallNumber(3), {0, 150, 40}, {0, 210, 100}))
            return d;
        const osg::Vec3 livingRoom(125, 125, 65);
        const auto dress = [](unsigned wall, const osg::Vec3& inside, const ObjPartInfo& part,
                              std::vector<const osg::Drawable*>& out) {
            for (RENDERENGINE::CWallSurface* piece : PiecesFacing(wall, inside)) {
                WallNumber(wall)->ModifySurface(piece, &part);
                out.push_back(piece);
            }
        };
        ObjPartInfo paper;
        paper.materialId = kStripedPaper;
        ObjPartInfo grey;
        grey.code = kLightGrey + 10;
        dress(2, livingRoom, paper, d.cutWall);
        dress(0, livingRoom, paper, d.wholeWall);
        dress(3, livingRoom, grey, d.greyWall);
        // The sides of the cut-out, through both halves of the wall, dressed like it.
        RENDERENGINE::CWall* west = WallNumber(3);
        for (const auto& entry : west->faceMap)
            if (entry.face->kind == 2)
                for (const auto& side : entry.face->borders) {
                    west->ModifySurface(side.get(), &grey);
                    d.openingSides.push_back(side.get());
                }
        // The light maps of the design view follow the cuts, as after the tools' cuts.
        RENDERENGINE::ShellLink().NotifySceneChanged(3);
        return d;
    });
    ASSERT_FALSE(dressed.cutWall.empty());
    ASSERT_EQ(dressed.wholeWall.size(), 1u);
    ASSERT_EQ(dressed.openingSides.size(), 8u);
    // The paper arrives from the service.
    ASSERT_TRUE(WaitUntil(
        [&] {
            return ReadOnRenderThread<bool>([&] {
                for (const auto* faces : {&dressed.cutWall, &dressed.wholeWall})
                    for (const osg::Drawable* face : *faces) {
                        auto* texture = static_cast<const RENDERENGINE::CWallSurface*>(face)->GetTexture();
                        if (!texture || !texture->getImage() ||
                            texture->getImage()->getFileName().find(
                                std::to_string(kStripedPaper) + ".png") == std::string::npos)
                            return false;
                    }
                return true;
            });
        },
        60s));

    struct View {
        Pose pose;
        std::set<std::string> paper, sides, wall;
    };
    const View views[] = {
        {{"the wall with a window in the other room", {125, 60, 65}, 90, 0}, KeysOf(dressed.cutWall), {}, {}},
        {{"a whole wall", {125, 200, 65}, -90, 0}, KeysOf(dressed.wholeWall), {}, {}},
        {{"the cut-out", {120, 180, 70}, 180, -5}, {}, KeysOf(dressed.openingSides), KeysOf(dressed.greyWall)},
    };
    ASSERT_TRUE(OnRenderThread([] { USERINTERFACE::RunFrameCommand("ShowWalkView"); }));
    std::vector<std::vector<SideSeen>> seen;
    std::vector<std::vector<Rgb>> design; // at the pixels seen
    for (const View& view : views) {
        ASSERT_TRUE(OnRenderThread([&view] { WalkTo(view.pose.eye, view.pose.heading, view.pose.pitch); }));
        ASSERT_TRUE(grab->Take());
        grab->Save((std::string("design-") + view.pose.name).c_str());
        seen.push_back(SidesSeen(4, 40));
        design.emplace_back();
        for (const SideSeen& pixel : seen.back())
            design.back().push_back(grab->At(pixel.x, pixel.y));
    }
    ASSERT_TRUE(RunCommand(StartAtTheFastestSettings));
    ASSERT_TRUE(GetLightMapFlag());
    for (std::size_t i = 0; i < std::size(views); ++i) {
        const View& view = views[i];
        SCOPED_TRACE(view.pose.name);
        ASSERT_TRUE(OnRenderThread([&view] { WalkTo(view.pose.eye, view.pose.heading, view.pose.pitch); }));
        ASSERT_TRUE(grab->Take());
        grab->Save((std::string("photo-") + view.pose.name).c_str());
        int paper = 0, compared = 0, agree = 0, stripes = 0;
        double sides = 0, wall = 0;
        int sidePixels = 0, wallPixels = 0;
        for (std::size_t k = 0; k < seen[i].size(); ++k) {
            const SideSeen& pixel = seen[i][k];
            const Rgb before = design[i][k], after = grab->At(pixel.x, pixel.y);
            if (KeyIn(pixel.key, view.paper)) {
                ++paper;
                stripes += OnStripe(after);
                // Where the design view's lamps wash the paper out to white it shows no
                // stripe to compare with.
                if (before.r < 250 || before.b < 250) {
                    ++compared;
                    agree += OnStripe(before) == OnStripe(after);
                }
            } else if (KeyIn(pixel.key, view.sides)) {
                ++sidePixels;
                sides += (after.r + after.g + after.b) / 3.0;
            } else if (KeyIn(pixel.key, view.wall)) {
                ++wallPixels;
                wall += (after.r + after.g + after.b) / 3.0;
            }
        }
        if (!view.paper.empty()) {
            ASSERT_GT(compared, 1000) << "the paper is in view";
            // A quarter of the paper is stripe.
            EXPECT_NEAR(double(stripes) / paper, 0.25, 0.06);
            EXPECT_GT(agree, 0.95 * compared) << "pixels on a stripe where the design view has one";
        }
        if (!view.wall.empty()) {
            // Across a cut of the grey wall the light goes on as it does within a piece:
            // samples two and three steps apart, on two pieces and on one.
            std::map<std::pair<int, int>, std::pair<const std::string*, double>> wallAt;
            for (const SideSeen& pixel : seen[i])
                if (KeyIn(pixel.key, view.wall)) {
                    const Rgb c = grab->At(pixel.x, pixel.y);
                    wallAt[{pixel.x, pixel.y}] = {&pixel.key, (c.r + c.g + c.b) / 3.0};
                }
            double across = 0, within = 0;
            int acrossPairs = 0, withinPairs = 0;
            for (const auto& [at, sample] : wallAt)
                for (const auto& [dx, dy] : {std::pair{8, 0}, {12, 0}, {0, 8}, {0, 12}}) {
                    const auto other = wallAt.find({at.first + dx, at.second + dy});
                    if (other == wallAt.end())
                        continue;
                    const double step = std::abs(other->second.second - sample.second);
                    if (*other->second.first == *sample.first) {
                        within += step;
                        ++withinPairs;
                    } else {
                        across += step;
                        ++acrossPairs;
                    }
                }
            ASSERT_GT(acrossPairs, 20) << "the cuts are in view";
            ASSERT_GT(withinPairs, 1000);
            EXPECT_LT(across / acrossPairs, within / withinPairs + 3)
                << "no step in the light along the cuts";
        }
        if (!view.sides.empty()) {
            ASSERT_GT(sidePixels, 50) << "the sides of the opening are in view";
            ASSERT_GT(wallPixels, 1000) << "the wall beside it is in view";
            EXPECT_GT(sides / sidePixels, 0.9 * wall / wallPixels)
                << "the sides of the opening, against the wall beside them";
        }
    }
}

namespace {
// The photo walk's light map at world point `at` on a level face of its receivers (the
// first child of the view's scene), as (r + g + b) / 3 between the four nearest texels;
// -1 where no such face lies.
double FloorLightMapAt(const osg::Vec3& at)
{
    return ReadOnRenderThread<double>([at] {
        osgViewer::View* view = RENDERENGINE::CSceneRenderer::Instance()->GetViewLink().GetView(0);
        osg::Group* root = view->getSceneData() ? view->getSceneData()->asGroup() : nullptr;
        osg::Group* receivers = root && root->getNumChildren() ? root->getChild(0)->asGroup() : nullptr;
        if (!receivers || !receivers->getStateSet()) return -1.0;
        auto* texture = dynamic_cast<osg::Texture2D*>(receivers->getStateSet()->getTextureAttribute(1, osg::StateAttribute::TEXTURE));
        const osg::Image* map = texture ? texture->getImage() : nullptr;
        if (!map) return -1.0;
        struct Collect : osg::NodeVisitor {
            Collect() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
            void apply(osg::Geode& geode) override {
                for (unsigned i = 0; i < geode.getNumDrawables(); ++i)
                    if (auto* g = geode.getDrawable(i)->asGeometry()) found.push_back(g);
            }
            std::vector<osg::Geometry*> found;
        } collect;
        receivers->accept(collect);
        for (osg::Geometry* g : collect.found) {
            auto* v = dynamic_cast<osg::Vec3Array*>(g->getVertexArray());
            auto* uv = dynamic_cast<osg::Vec2Array*>(g->getTexCoordArray(1));
            if (!v || !uv || uv->size() < v->size()) continue;
            for (std::size_t i = 0; i + 2 < v->size(); i += 3) {
                const osg::Vec3 a = (*v)[i], b = (*v)[i + 1], c = (*v)[i + 2];
                if (std::abs(a.z() - at.z()) > 1 || std::abs(b.z() - at.z()) > 1 || std::abs(c.z() - at.z()) > 1) continue;
                const float det = (b.x() - a.x()) * (c.y() - a.y()) - (c.x() - a.x()) * (b.y() - a.y());
                if (std::abs(det) < 1e-6f) continue;
                const float l1 = ((at.x() - a.x()) * (c.y() - a.y()) - (c.x() - a.x()) * (at.y() - a.y())) / det;
                const float l2 = ((b.x() - a.x()) * (at.y() - a.y()) - (at.x() - a.x()) * (b.y() - a.y())) / det;
                if (l1 < 0 || l2 < 0 || l1 + l2 > 1) continue;
                const osg::Vec2 t = (*uv)[i] * (1 - l1 - l2) + (*uv)[i + 1] * l1 + (*uv)[i + 2] * l2;
                const float s = t.x() * map->s() - 0.5f, r = t.y() * map->t() - 0.5f;
                const int s0 = std::clamp(int(std::floor(s)), 0, map->s() - 1), r0 = std::clamp(int(std::floor(r)), 0, map->t() - 1);
                const int s1 = std::min(s0 + 1, map->s() - 1), r1 = std::min(r0 + 1, map->t() - 1);
                const float fs = std::clamp(s - s0, 0.f, 1.f), fr = std::clamp(r - r0, 0.f, 1.f);
                auto at2 = [&](int x, int y) { const unsigned char* p = map->data(x, y); return (p[0] + p[1] + p[2]) / 3.0; };
                return (at2(s0, r0) * (1 - fs) + at2(s1, r0) * fs) * (1 - fr) + (at2(s0, r1) * (1 - fs) + at2(s1, r1) * fs) * fr;
            }
        }
        return -1.0;
    });
}
} // namespace

// Walking through the furnished room, the floor beside the table under the living room's
// ceiling lamp is lit clearly brighter than the room's far corner, as under a real lamp,
// and the room is neither black nor white.
TEST_F(SampleRoomPhotoWalkThroughGuiTest, TheFloorUnderACeilingLampIsBrighterThanTheFarCorner)
{
    LoadFurnishedSampleRoom();
    ASSERT_TRUE(RunCommand(StartAtTheFastestSettings));
    ASSERT_TRUE(GetLightMapFlag());
    // The lamp hangs over (125, 125) above the table (95..155 x 95..125); the far corner
    // from it and from the floor lamp at (30, 30) is (0, 250).
    double underLamp = 0;
    for (float x : {105.0f, 125.0f, 145.0f}) {
        const double at = FloorLightMapAt({x, 145, 0.1f});
        ASSERT_GE(at, 0) << x;
        underLamp += at / 3;
    }
    const double corner = FloorLightMapAt({25, 225, 0.1f});
    ASSERT_GE(corner, 0);
    EXPECT_GT(underLamp, 1.7 * corner) << "corner " << corner;
    EXPECT_GT(corner, 25) << "the far corner is not black";
    EXPECT_LT(underLamp, 240) << "the floor under the lamp is not white";
}
