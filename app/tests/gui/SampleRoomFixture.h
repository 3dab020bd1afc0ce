#pragma once
// The real frame with a sample room of the local web service, furnished with the
// catalogue's own models as the frame downloads them, and what a user sees of it: which
// part of the design each pixel of a view shows (wall, floor, furniture, lamp) and how
// bright those pixels are in a grabbed frame or a written picture.
#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <osg/ComputeBoundsVisitor>
#include <osg/Geode>
#include <osg/Texture2D>
#include <osgUtil/LineSegmentIntersector>
#include <osgViewer/View>

#include "app/tests/gui/FrameTestSupport.h"
#include "hud/boxes/DesignFile.h"
#include "hud/links/FrameCommands.h"
#include "hud/manager/MenuCommandTable.h"
#include "platform/Text.h"
#include "scene/furniture/InDoorObject.h"
#include "scene/furniture/ModelCache.h"
#include "scene/view/SceneGraph.h"
#include "tools/placement/PickSceneObject.h"
#include "web/ServiceSettings.h"
#include "web/tests/support/ServiceProcess.h"

namespace FrameTest {

inline std::set<std::filesystem::path> CacheFiles()
{
    std::set<std::filesystem::path> files;
    std::error_code error;
    const std::filesystem::path folder =
        Platform::ToFsPath(RENDERENGINE::ModelCacheFolder() + "modelfiles");
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error))
        if (it->is_regular_file(error))
            files.insert(it->path());
    return files;
}

// The furniture (its world boxes) and lamp objects, and how many of them still show
// the download picture (their placeholder).
struct Furnished {
    std::vector<osg::BoundingBox> furniture;
    std::vector<int> kinds; // of each piece of furniture
    int objects = 0, waiting = 0;
};

// Render thread.
inline Furnished FurnishedNow()
{
    struct Walk : osg::NodeVisitor {
        Walk() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
        void apply(osg::Geode& geode) override
        {
            auto* object = dynamic_cast<RENDERENGINE::CInDoorObject*>(&geode);
            if (!object)
                return;
            ++found.objects;
            bool placeholder = false;
            for (unsigned i = 0; i < geode.getNumDrawables(); ++i) {
                const osg::StateSet* state = geode.getDrawable(i)->getStateSet();
                const auto* texture =
                    state ? dynamic_cast<const osg::Texture2D*>(
                                state->getTextureAttribute(0, osg::StateAttribute::TEXTURE))
                          : nullptr;
                const osg::Image* image = texture ? texture->getImage() : nullptr;
                placeholder = placeholder || (image && image->getFileName().find("download.png") !=
                                                           std::string::npos);
            }
            found.waiting += placeholder;
            if (!furniture)
                return;
            osg::ComputeBoundsVisitor bounds;
            geode.accept(bounds);
            osg::BoundingBox box;
            const osg::Matrix world = osg::computeLocalToWorld(getNodePath());
            for (int c = 0; c < 8; ++c)
                box.expandBy(bounds.getBoundingBox().corner(c) * world);
            found.furniture.push_back(box);
            found.kinds.push_back(object->GetKind());
        }
        Furnished found;
        bool furniture = true;
    } walk;
    auto* graph = RENDERENGINE::CSceneGraph::Instance();
    graph->furnitureGroup->accept(walk);
    walk.furniture = false;
    graph->lightGroup->accept(walk);
    return walk.found;
}

inline Furnished ReadFurnished()
{
    return ReadOnRenderThread<Furnished>(FurnishedNow);
}

// Render thread: where world points fall in the main view's window (origin bottom left).
inline std::vector<osg::Vec3> ToWindow(const std::vector<osg::Vec3>& points)
{
    return ReadOnRenderThread<std::vector<osg::Vec3>>([points] {
        const osg::Matrix toWindow = MainViewToWindow();
        std::vector<osg::Vec3> out;
        for (const osg::Vec3& p : points)
            out.push_back(p * toWindow);
        return out;
    });
}

// The design part a pixel shows.
enum class Part { None, Wall, Floor, Furniture, Lamp };
inline const char* PartName(Part part)
{
    static const char* const names[] = {"nothing", "wall", "floor", "furniture", "lamp"};
    return names[int(part)];
}

// A window pixel (origin bottom left) and the part nearest the eye there.
struct Seen {
    int x, y;
    Part part;
};

// Render thread: the parts view `index` (0: the main view, 1: the inset) shows on a grid
// of `step` pixels over its viewport. The pixel is judged by the nearest surface along
// its ray; a pixel whose 3 x 3 neighbours (a step apart) show other parts is left out,
// so an edge never decides a check. The in-view interface lies over the main view's
// edges: `margin` pixels of each edge are left out.
inline std::vector<Seen> SeenParts(int index, int step, int margin)
{
    return ReadOnRenderThread<std::vector<Seen>>([index, step, margin] {
        std::vector<Seen> out;
        osgViewer::View* view =
            RENDERENGINE::CSceneRenderer::Instance()->GetViewLink().GetView(index);
        const osg::Viewport* viewport = view ? view->getCamera()->getViewport() : nullptr;
        if (!viewport || view->getCamera()->getCullMask() == 0)
            return out;
        auto* graph = RENDERENGINE::CSceneGraph::Instance();
        const std::pair<osg::Node*, Part> groups[] = {
            {graph->wallGroup.get(), Part::Wall},
            {graph->floorGroup.get(), Part::Floor},
            {graph->furnitureGroup.get(), Part::Furniture},
            {graph->lightGroup.get(), Part::Lamp}};
        const bool walk =
            index == 0 && RENDERENGINE::CSceneRenderer::Instance()->GetViewMode() == 1;
        const int x0 = int(viewport->x()) + margin, y0 = int(viewport->y()) + margin;
        const int columns = std::max(0, (int(viewport->width()) - 2 * margin) / step);
        const int rows = std::max(0, (int(viewport->height()) - 2 * margin) / step);
        std::vector<Part> grid(std::size_t(columns) * rows, Part::None);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                osgUtil::LineSegmentIntersector::Intersections hits;
                // Ceilings are drawn only from below: outside the walk-through the eye
                // looks through them, as the program's picking does.
                if (!view->computeIntersections(view->getCamera(), osgUtil::Intersector::WINDOW,
                                                x0 + c * step, y0 + r * step, hits))
                    continue;
                auto hit = hits.begin();
                while (hit != hits.end() && !walk && DWELLIX::IsCeilingHit(*hit))
                    ++hit;
                if (hit == hits.end())
                    continue;
                for (const osg::Node* node : hit->nodePath)
                    for (const auto& [group, part] : groups)
                        if (node == group)
                            grid[std::size_t(r) * columns + c] = part;
            }
        for (int r = 1; r + 1 < rows; ++r)
            for (int c = 1; c + 1 < columns; ++c) {
                const Part part = grid[std::size_t(r) * columns + c];
                bool inside = part != Part::None;
                for (int dr = -1; dr <= 1 && inside; ++dr)
                    for (int dc = -1; dc <= 1 && inside; ++dc)
                        inside = grid[std::size_t(r + dr) * columns + c + dc] == part;
                if (inside)
                    out.push_back({x0 + c * step, y0 + r * step, part});
            }
        return out;
    });
}

// How the pixels of one part look in a picture.
struct Look {
    int pixels = 0;
    double meanBrightness = 0; // (r + g + b) / 3
    int dark = 0;              // pixels under 12
};

// The looks of each part in a picture, by `brightness(x, y)` at the window pixels seen.
inline std::vector<Look> LookOfParts(const std::vector<Seen>& seen,
                                     const std::function<double(int, int)>& brightness)
{
    std::vector<Look> looks(5);
    for (const Seen& s : seen) {
        const double b = brightness(s.x, s.y);
        Look& look = looks[int(s.part)];
        ++look.pixels;
        look.meanBrightness += b;
        look.dark += b < 12;
    }
    for (Look& look : looks)
        if (look.pixels)
            look.meanBrightness /= look.pixels;
    return looks;
}

// The number of distinct colours over a grid of a picture: 1 is one flat colour.
inline std::size_t ColourCount(int width, int height, const std::function<QRgb(int, int)>& at)
{
    std::set<QRgb> colours;
    for (int y = 0; y < height; y += 3)
        for (int x = 0; x < width; x += 3)
            colours.insert(at(x, y));
    return colours.size();
}

class SampleRoomFixture : public FrameFixture {
protected:
    void SetUp() override
    {
        // The catalogue's own content, as the service makes it on its first start.
        const std::string generate = "python3 '" + std::string(HABIRO_SOURCE_DIR) +
                                     "/service/content/make_catalogue.py' --out '" +
                                     service.ContentDir().string() + "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(generate.c_str()), 0) << generate;
        service.SetDesigns(TestSupport::SampleDesignsText());
        ASSERT_TRUE(service.Start());
        WebTest::UseService(service);
        cacheBefore = CacheFiles();
        BeforeFrame();
        if (HasFatalFailure())
            return;
        FrameFixture::SetUp();
    }
    // What a case needs of the service before the frame starts.
    virtual void BeforeFrame() {}
    void TearDown() override
    {
        FrameFixture::TearDown();
        WebTest::UseNoService();
        // The models this case downloaded: other cases expect their own cache.
        std::error_code error;
        for (const std::filesystem::path& file : CacheFiles())
            if (!cacheBefore.count(file))
                std::filesystem::remove(file, error);
        std::filesystem::remove(Platform::ToFsPath(USERINTERFACE::AutosaveFilePath()), error);
    }
    // The last `count` lines of the service's log that do not hold `noise`.
    std::string ServiceLinesWithout(const std::string& noise, int count) const
    {
        std::istringstream all(service.LogTail(100000));
        std::vector<std::string> kept;
        for (std::string line; std::getline(all, line);)
            if (line.find(noise) == std::string::npos)
                kept.push_back(line);
        std::string tail;
        for (std::size_t i = kept.size() > std::size_t(count) ? kept.size() - count : 0; i < kept.size(); ++i)
            tail += kept[i] + "\n";
        return tail;
    }
    // The sample room from the service, as its page's 打开 loads it, with every model
    // downloaded and shown.
    void LoadFurnishedSampleRoom()
    {
        frame->LoadSampleRoom(1);
        Furnished last;
        bool built = false;
        ASSERT_TRUE(WaitUntil(
            [&] {
                last = ReadFurnished();
                built = ReadOnRenderThread<bool>([] {
                    auto* graph = RENDERENGINE::CSceneGraph::Instance();
                    return graph->wallGroup->getNumChildren() > 1 &&
                           graph->floorGroup->getNumChildren() > 1;
                });
                return last.objects >= 5 && last.waiting == 0 && built;
            },
            // The deadline only stops a hang: each model is downloaded, unpacked and
            // converted, which has no promised speed (docs/testing.md).
            240s))
            << last.objects << " pieces of furniture, " << last.waiting
            << " waiting for their models, walls and floors " << (built ? "built" : "not built")
            << "; the service's last lines (the catalogue's pictures left out):\n"
            << ServiceLinesWithout("/picture", 30);
    }
    // Runs the command of the menu entry at table slot `slot` on the render thread, as a
    // click on the entry does.
    static bool RunMenuEntry(int slot)
    {
        const char* command = USERINTERFACE::MenuCommandAt(slot).command;
        auto ran = std::make_shared<bool>(false);
        return command &&
               OnRenderThread([command, ran] { *ran = USERINTERFACE::RunFrameCommand(command); }) &&
               *ran;
    }
    // Mean brightness (r + g + b) / 3 of the frame over a 9 x 9 square.
    double Brightness(const osg::Vec3& at) const
    {
        double sum = 0;
        int n = 0;
        for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -4; dx <= 4; ++dx) {
                const int x = int(at.x()) + dx, y = int(at.y()) + dy;
                if (x < 0 || y < 0 || x >= grab->Width() || y >= grab->Height())
                    continue;
                const Rgb c = grab->At(x, y);
                sum += (c.r + c.g + c.b) / 3.0;
                ++n;
            }
        return n ? sum / n : 0;
    }
    // The grabbed frame's brightness at a window pixel.
    double FrameBrightness(int x, int y) const
    {
        const Rgb c = grab->At(x, y);
        return (c.r + c.g + c.b) / 3.0;
    }
    std::size_t FrameColours() const
    {
        return ColourCount(grab->Width(), grab->Height(), [this](int x, int y) {
            const Rgb c = grab->At(x, y);
            return qRgb(c.r, c.g, c.b);
        });
    }

    WebTest::ServiceProcess service;
    std::set<std::filesystem::path> cacheBefore;
};

} // namespace FrameTest
