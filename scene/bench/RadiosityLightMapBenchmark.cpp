// The light maps of a sample room on the GPU (llvmpipe under Xvfb here): a room of
// 16 x 12 x 8 with a table and a cabinet, lit by two of the program's point lamps whose
// shadows are tested against the furniture through the program's intersecter. The run
// takes the library's steps in the pipeline's order (direct light, then the gathering
// passes with their tone steps), so that each share can be timed: direct light, gathering
// (the hemicube renderings of the exactly computed texels, and each pass's renderer) and
// interpolation (the sparse sampling's refinement and bookkeeping). Arguments: the preset
// (0 the dialog's default, 1 the fastest, "极速") and the map size.
#include <benchmark/benchmark.h>

#include <chrono>

#include <osg/Geode>
#include <osg/Geometry>

#include "radiosity/gather/LightMapInterpolutor.h"
#include "radiosity/gather/RTTSceneRenderer_LumasolvSG_Opengl.h"
#include "radiosity/interface/Host.h"
#include "radiosity/pipeline/RadiosityLightMapGenerator.h"
#include "radiosity/scenegraph/LightMapedModel.h"
#include "radiosity/unwrap/UVPacker.h"
#include "scene/radiosity/RadiosityServices.h"

namespace {

using namespace LumasolvSG;
using LightMapClock = std::chrono::steady_clock;

// The steady clock never runs backwards, so the differences taken around each step cannot come out
// negative.
double LightMapSeconds(LightMapClock::time_point start)
{
    return std::chrono::duration<double>(LightMapClock::now() - start).count();
}

// The triangles of an axis-aligned box, wound outwards (inwards for a room).
std::vector<float> BoxTriangles(const float lo[3], const float hi[3], bool inwards)
{
    // Corners 0 to 3 run round the bottom and 4 to 7 stand above them in the same order; the face
    // table below relies on this numbering.
    const float p[8][3] = {{lo[0], lo[1], lo[2]}, {hi[0], lo[1], lo[2]}, {hi[0], hi[1], lo[2]},
                           {lo[0], hi[1], lo[2]}, {lo[0], lo[1], hi[2]}, {hi[0], lo[1], hi[2]},
                           {hi[0], hi[1], hi[2]}, {lo[0], hi[1], hi[2]}};
    // Faces come as bottom, top, low y, high y, high x, low x, each anticlockwise seen from
    // outside. SampleRoom slices the result and picks its colours by this order, so the two must
    // change together.
    const int out[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                           {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 4, 7, 3}};
    std::vector<float> corners;
    for (const auto& f : out) {
        // Each quad is split along its diagonal 0-2 into two triangles, so a box yields 6 * 6 = 36
        // corners, or 108 floats.
        const int order[6] = {0, 1, 2, 2, 3, 0};
        for (int k = 0; k < 6; ++k) {
            // For a room the quad is walked backwards from the same first corner: the top face 4,
            // 5, 6, 7 comes out as 4, 7, 6 and 6, 5, 4, facing down into the room. The % 4 turns 4
            // - 0 back into index 0.
            const int v = f[inwards ? (4 - order[k]) % 4 : order[k]];
            corners.insert(corners.end(), p[v], p[v] + 3);
        }
    }
    return corners;
}

// Three floats make a vertex and three vertices a triangle, with no index list: the 18 floats of
// one room face give 6 vertices. The node gets an array of its own, so `corners` may be a
// temporary.
SGRenderable_Triangles* TrianglesNode(const std::vector<float>& corners, float r, float g, float b)
{
    auto* node = new SGRenderable_Triangles;
    node->m_numvertexes = static_cast<int>(corners.size() / 3);
    node->m_vertices = new float[corners.size()];
    std::copy(corners.begin(), corners.end(), node->m_vertices);
    auto* material = new SGMaterial;
    material->color[0] = r, material->color[1] = g, material->color[2] = b;
    node->getOrCreateStateSet()->attributes[0] = material;
    return node;
}

// Builds the OSG form of the corners, for the intersecter's shadow tests. The geode is returned
// with no reference held on it, so the caller must put it into a group or ref_ptr, as SampleRoom
// does with addChild.
osg::Geode* BlockerGeode(const std::vector<float>& corners)
{
    osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
    for (std::size_t i = 0; i + 2 < corners.size(); i += 3)
        vertices->push_back({corners[i], corners[i + 1], corners[i + 2]});
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    geometry->setVertexArray(vertices.get());
    geometry->addPrimitiveSet(new osg::DrawArrays(GL_TRIANGLES, 0, static_cast<int>(vertices->size())));
    auto* geode = new osg::Geode;
    geode->addDrawable(geometry.get());
    return geode;
}

// The room: floor, ceiling and walls receive; table and cabinet block and cast shadows.
struct SampleRoom {
    // The initialisers depend on the order in which the members are declared: blockers must exist
    // before the intersecter takes its pointer, and the intersecter before the lights take theirs.
    // The group is still empty at that point; the furniture joins it at the end of this
    // constructor.
    SampleRoom()
        : intersecter(blockers.get()), lights(&intersecter)
    {
        const float white[4] = {1, 0.95f, 0.85f, 1};
        for (LumasolvVec3 at : {LumasolvVec3{5, 6, 7}, LumasolvVec3{12, 6, 7}}) {
            lamps.push_back(std::make_unique<LightSource_Point>(at, white, 60.0f, 1.0f, 0.0f, 0.02f));
            // The manager gets a bare pointer while `lamps` keeps ownership. Growing the vector
            // moves only the unique_ptrs, so the addresses already handed over stay valid.
            lights.AddLightSource(lamps.back().get());
        }
        const float lo[3] = {0, 0, 0}, hi[3] = {16, 12, 8};
        const std::vector<float> room = BoxTriangles(lo, hi, true);
        // One node a face, as the bridge hands over floors and wall faces.
        const float colours[6][3] = {{0.7f, 0.55f, 0.4f}, {0.9f, 0.9f, 0.9f}, {0.85f, 0.8f, 0.7f},
                                     {0.85f, 0.8f, 0.7f}, {0.8f, 0.85f, 0.8f}, {0.8f, 0.85f, 0.8f}};
        receivers = new SGNode;
        for (int face = 0; face < 6; ++face) {
            // Face 1, the ceiling, takes floats 18 to 35.
            std::vector<float> six(room.begin() + face * 18, room.begin() + face * 18 + 18);
            receivers->addChild(TrianglesNode(six, colours[face][0], colours[face][1], colours[face][2]));
        }
        occluders = new SGNode;
        const float tableLo[3] = {6, 4, 2.5f}, tableHi[3] = {10, 8, 3};
        const float cabinetLo[3] = {13, 0.2f, 0}, cabinetHi[3] = {15.5f, 2, 5};
        for (const auto& [blo, bhi] : {std::pair{tableLo, tableHi}, std::pair{cabinetLo, cabinetHi}}) {
            // Each box goes in twice from the same corners, as an occluder node for the generator
            // and as OSG geometry for the shadow tests. If the two differed, direct and gathered
            // light would see different furniture.
            const std::vector<float> box = BoxTriangles(blo, bhi, false);
            occluders->addChild(TrianglesNode(box, 0.5f, 0.3f, 0.2f));
            blockers->addChild(BlockerGeode(box));
        }
    }

    osg::ref_ptr<osg::Group> blockers = new osg::Group;
    Lumasolv_OSG::CSceneIntersecter_OSG intersecter;
    CLightSourceManager lights;
    std::vector<std::unique_ptr<LightSource_Point>> lamps;
    ref_ptr<SGNode> receivers;
    ref_ptr<SGNode> occluders;
};

// Times the hemicube gathering of every exactly computed texel.
class TimedGatherer : public RadiosityGenerator {
public:
    using RadiosityGenerator::RadiosityGenerator;
    // Passes the call through unchanged and adds its duration and count to the totals. These grow
    // over the object's whole life, so the benchmark makes a new gatherer for each pass.
    HRESULT compute_pixel_accurate(int row, int column) override
    {
        const auto start = LightMapClock::now();
        const HRESULT hr = RadiosityGenerator::compute_pixel_accurate(row, column);
        seconds += LightMapSeconds(start);
        ++texels;
        return hr;
    }
    double seconds = 0;
    long texels = 0;
};

struct Preset {
    int faceSize, passes;
    bool exact;
};

void BM_LightMapOfASampleRoom(benchmark::State& state)
{
    Lumasolv::HostServices quiet;
    quiet.print = [](std::string_view) {};
    Lumasolv::SetHostServices(quiet);
    // The dialog's settings after opening (粗糙 with 午后) and its fastest preset (极速).
    const Preset preset = state.range(0) == 0 ? Preset{64, 4, true} : Preset{32, 2, false};
    const int size = static_cast<int>(state.range(1));
    // Each iteration overwrites or resets these, so the counters at the end describe the last
    // iteration and not a sum.
    double direct = 0, gathering = 0, interpolation = 0, total = 0;
    long texels = 0;
    for (auto _ : state) {
        SampleRoom room;
        RadiosityLightMapGeneratorParam param;
        param.receivers = room.receivers;
        param.occluders = room.occluders;
        param.extra_root = new SGNode;
        param.light_manager = &room.lights;
        param.lightmap_size = size;
        param.lightmap_unit = 1;
        param.hemicube_resolution = preset.faceSize;
        param.exact_hemicube = preset.exact;
        param.interpolation_interval = 4;
        param.interpolation_threshold = 0.2f;
        param.sky_intensity = 40 * 0.6f;
        param.exposure = 0.1f;
        param.scene_size = 10;
        SGImage image;
        image.allocate(size, size, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 0);
        param.result_image = image;
        RadiosityLightMapGenerator generator(param);
        generator.CollectModels();
        const float extent[3] = {20, 20, 20};
        {
            CUVPacker packer(generator.GetModels(), size, extent, 0, 4, 1, 0.5f, 0.7853982f);
            if (packer.Pack() != S_OK) {
                state.SkipWithError("packing failed");
                return;
            }
        }
        // Building the room and packing are over before this clock starts. The total does cover
        // the texel data, the tone steps and applying the pictures, which no share counts, so the
        // three percentages add up to less than 100.
        const auto runStart = LightMapClock::now();
        LightMapInfo gridA;
        gridA.Allocate(size, size);
        for (LightMapedModel* model : generator.GetModels())
            model->buildPerPixelData(size, size, gridA.ppdata, 0.0f, 1.0f);
        auto start = LightMapClock::now();
        // The interval of 4 is halved to 2 here; the max matters for an interval of 1, which would
        // halve to 0.
        room.lights.GenerateDirectLightMap(gridA, std::max(1, param.interpolation_interval / 2),
                                           0.95f);
        direct = LightMapSeconds(start);
        // The scaling comes after the direct time is taken, so it falls outside that share. Empty
        // texels are left alone.
        for (int r = 0; r < size; ++r)
            for (int c = 0; c < size; ++c)
                if (gridA.ppdata[r][c].state != PerPixelData::kEmpty)
                    for (int i = 0; i < 3; ++i)
                        gridA.ppdata[r][c].color[i] *= 30.0f;
        const float none[4] = {0, 0, 0, 0};
        gridA.ToImage(param.exposure, image);
        gridA.FillImage(image, none);
        generator.ApplyLightMap(image);
        LightMapInfo gridB;
        // The second grid starts as a copy to take over the texel data; each pass then clears its
        // colours and states before gathering into it.
        gridB.CopyFrom(gridA);
        gathering = interpolation = 0;
        texels = 0;
        for (int pass = 0; pass < preset.passes; ++pass) {
            gridB.ClearColour();
            gridB.ResetStates();
            start = LightMapClock::now();
            // As the pipeline does: every pass gathers at the scale 5, the first one's
            // background the outdoor light's intensity squared over it.
            const float k = pass == 0 ? param.sky_intensity * param.sky_intensity / 5.0f : 0.0f;
            // With the sky at 40 * 0.6 = 24, the first pass gets 24 * 24 / 5 = 115.2 for all four
            // values. Later passes get zero colour, so the outdoor background enters only once,
            // through gridA.
            std::unique_ptr<RTTSceneRenderer_LumasolvSG_Opengl> renderer(
                pass == 0 ? generator.CreateRenderer(k, k, k, k)
                          : generator.CreateRenderer(0, 0, 0, 1));
            gathering += LightMapSeconds(start);
            TimedGatherer gatherer(gridB, 5.0f,
                                   param.interpolation_interval, param.interpolation_threshold,
                                   renderer.get(), nullptr);
            start = LightMapClock::now();
            if (gatherer.generate() != S_OK) {
                state.SkipWithError("gathering failed");
                return;
            }
            // The gatherer's own time is taken out of the pass: if generate() ran 10 s and 9 s of
            // it went into exact texels, 1 s counts as interpolation.
            const double pass_seconds = LightMapSeconds(start);
            gathering += gatherer.seconds;
            interpolation += pass_seconds - gatherer.seconds;
            texels += gatherer.texels;
            // After the first pass gridA holds the direct light plus the first gathering and does
            // not change again. Each later pass adds that to its own gathering in gridB, so after
            // 4 passes the solution is gridA plus the fourth gathering, not the sum of all four.
            LightMapInfo& solution = pass == 0 ? gridA : gridB;
            if (pass == 0)
                gridA += gridB;
            else
                gridB += gridA;
            float fill[4];
            // The fill colour is now the solution's own average, taken at the same exposure as the
            // picture, where the direct step used zeros.
            solution.AverageExposed(param.exposure, fill);
            solution.ToImage(param.exposure, image);
            solution.FillImage(image, fill);
            // The models must carry this picture before the next pass creates its renderer, or
            // that pass would not build on this solution.
            generator.ApplyLightMap(image);
        }
        total = LightMapSeconds(runStart);
        delete[] image.pixels;
        param.result_image = SGImage();
    }
    state.counters["seconds"] = total;
    state.counters["direct_%"] = 100 * direct / total;
    state.counters["gathering_%"] = 100 * gathering / total;
    state.counters["interpolation_%"] = 100 * interpolation / total;
    // Counted over all passes, so a texel computed exactly in each of 4 passes adds 4.
    state.counters["gathered_texels"] = static_cast<double>(texels);
    Lumasolv::SetHostServices(Lumasolv::HostServices{});
}

} // namespace

BENCHMARK(BM_LightMapOfASampleRoom)
    ->ArgNames({"preset", "size"})
    ->Args({0, 128})
    ->Args({0, 256})
    ->Args({1, 128})
    ->Args({1, 256})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
