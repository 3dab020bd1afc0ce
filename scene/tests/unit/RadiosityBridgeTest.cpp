// The radiosity bridge: loading the library by its entry's name, the call through the
// real library, the scene conversion, the light sources and the services.
#include <gtest/gtest.h>

#include <cxxabi.h>
#include <dlfcn.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <typeinfo>

#include <osg/CullFace>
#include <osg/Geode>
#include <osg/Material>
#include <osg/MatrixTransform>
#include <osg/Texture2D>
#include <osg/TexEnvCombine>
#include <osgDB/ReadFile>
#include <osgViewer/View>

#include "ModelCacheTestSupport.h"
#include "platform/AppDir.h"
#include "platform/Diagnostics.h"
#include "platform/tests/support/SampleDesigns.h"
#include "platform/DynamicLibrary.h"
#include "platform/ModalUi.h"
#include "platform/Text.h"
#include "platform/UserFolders.h"
#include "radiosity/interface/PlatformHost.h"
#include "scene/furniture/LightInDoorObject.h"
#include "scene/radiosity/Radiosity.h"
#include "scene/radiosity/RadiosityConversion.h"
#include "scene/radiosity/RadiosityServices.h"

#include "platform/GLSurface.h"
#include "scene/records/ComPara.h"
#include "scene/records/DesignState.h"
#include "scene/records/DesignString.h"
#include "scene/tests/unit/OffscreenQt.h"
#include "scene/tests/unit/OffscreenRenderer.h"
#include "scene/tests/unit/PostedRecords.h"
#include "scene/view/SceneGraph.h"
#include "scene/view/SceneRenderer.h"

using namespace RENDERENGINE;
using namespace Lumasolv_OSG;

namespace {

// The vector comes in by value so that a call can pass a braced list. The returned array has a
// reference count of zero and no owner, so hand it at once to an osg::ref_ptr or to a setter that
// keeps a reference. The same holds for the two functions below.
osg::Vec2Array* Vecs2(std::vector<osg::Vec2> v)
{
    return new osg::Vec2Array(v.begin(), v.end());
}
osg::Vec3Array* Vecs3(std::vector<osg::Vec3> v)
{
    return new osg::Vec3Array(v.begin(), v.end());
}
osg::Vec4Array* Vecs4(std::vector<osg::Vec4> v)
{
    return new osg::Vec4Array(v.begin(), v.end());
}

// Builds a geometry with one primitive set and keeps a reference to that set. With unit0 left
// empty no coordinate array is made at all, so a test can tell absent coordinates from zero ones.
osg::ref_ptr<osg::Geometry> Geometry(std::vector<osg::Vec3> vertices, osg::PrimitiveSet* set,
                                     std::vector<osg::Vec2> unit0 = {})
{
    osg::ref_ptr<osg::Geometry> g = new osg::Geometry;
    g->setVertexArray(new osg::Vec3Array(vertices.begin(), vertices.end()));
    if (!unit0.empty())
        g->setTexCoordArray(0, new osg::Vec2Array(unit0.begin(), unit0.end()),
                            osg::Array::BIND_PER_VERTEX);
    g->addPrimitiveSet(set);
    return g;
}

// A 100 x 100 floor quad at z = 0 facing up, in a geode under a group.
osg::ref_ptr<osg::Group> FloorGroup()
{
    // The corners run counter-clockwise seen from +z, in agreement with the upward normal set
    // below. Triangles cut from this quad therefore need no turning.
    auto floor = Geometry({{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}},
                          new osg::DrawArrays(GL_QUADS, 0, 4), {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    osg::ref_ptr<osg::Vec3Array> up = Vecs3({{0, 0, 1}});
    // One normal bound overall is the form in which the conversion compares a triangle's winding
    // with its normal. Geometries bound in another way only get a diagnostic line.
    floor->setNormalArray(up.get(), osg::Array::BIND_OVERALL);
    floor->setName("floor");
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(floor.get());
    osg::ref_ptr<osg::Group> group = new osg::Group;
    group->addChild(geode.get());
    return group;
}

// Copies the positions out, so the result stays valid when the geometry's array is replaced later.
// The cast is unchecked: the geometry must carry a Vec3Array.
std::vector<osg::Vec3> Vertices(const osg::Geometry& g)
{
    const auto* v = static_cast<const osg::Vec3Array*>(g.getVertexArray());
    return {v->begin(), v->end()};
}

// An absent unit gives a null array and so an empty list. Callers therefore check the size before
// they index into the result.
std::vector<osg::Vec2> Coords(const osg::Geometry& g, unsigned unit)
{
    const auto* c = dynamic_cast<const osg::Vec2Array*>(g.getTexCoordArray(unit));
    return c ? std::vector<osg::Vec2>(c->begin(), c->end()) : std::vector<osg::Vec2>{};
}

// The constructor does the work and there is no destructor, so the end of the scope takes nothing
// back. Declare it first in a test, ahead of the scene records and the calls into the library.
struct HostInstalled {
    HostInstalled() { Lumasolv::InstallPlatformHost(); }
};

} // namespace

// Loading --------------------------------------------------------------------------------

TEST(RadiosityLoadTest, TheEntryIsExportedUnderTheMangledSignature)
{
    int status = 0;
    // Given no buffer, the function allocates the result with malloc, which is why it goes back
    // through std::free below. Status 0 means that the name was a valid mangled one.
    char* demangled = abi::__cxa_demangle(kGenerateRadiosityEntry, nullptr, nullptr, &status);
    ASSERT_EQ(status, 0);
    EXPECT_STREQ(demangled, "generateradiosity(RadiosityLightMapGeneratorParam&, "
                            "std::vector<RadCallBack*, std::allocator<RadCallBack*> >&)");
    std::free(demangled);

    // The library lies in the program folder; the entry is found by exactly that name and
    // by no plain one.
    EXPECT_EQ(LumasolvModulePath(), Platform::AppDir() + "libLumasolv.so");
    // No answers are scripted here, because a successful load must not ask anything. The request
    // list is checked for being empty after the load.
    Platform::ScriptedModalAnswers answers;
    ASSERT_NE(LoadLumasolvEntry(LumasolvModulePath()), nullptr);
    EXPECT_TRUE(answers.Requests().empty());
    Platform::HMODULE module = Platform::LoadLibrary(LumasolvModulePath());
    EXPECT_EQ(Platform::GetProcAddress(module, "generateradiosity"), nullptr);
}

// The failure has to come before any work on the scene. One coordinate array and the quad mode
// left in place show that the floor was neither converted nor given light map coordinates, and the
// image stays without data.
TEST(RadiosityLoadTest, AMissingLibraryShowsItsBoxAndChangesNothing)
{
    Platform::ScriptedModalAnswers answers{{Platform::IDOK, "极速"}};
    Platform::DiagCapture diag;
    osg::ref_ptr<osg::Group> floors = FloorGroup();
    osg::ref_ptr<osg::Image> image = new osg::Image;
    const std::string missing = Platform::AppDir() + "nowhere/libLumasolv.so";
    osg::ref_ptr<osg::Group> occluders = new osg::Group;
    EXPECT_EQ(GenerateRadiosityLightMap(occluders.get(), floors.get(), 1, image.get(), nullptr,
                                        nullptr, missing),
              E_FAIL);
    // Copied once, so that the count, text and title are all read from the same list of boxes.
    const auto requests = answers.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].text, "libLumasolv.so没有找到");
    EXPECT_EQ(requests[0].title, "文件丢失");
    EXPECT_EQ(image->data(), nullptr);
    const auto* quad = floors->getChild(0)->asGeode()->getDrawable(0)->asGeometry();
    EXPECT_EQ(quad->getNumTexCoordArrays(), 1u);
    EXPECT_EQ(quad->getPrimitiveSet(0)->getMode(), static_cast<GLenum>(GL_QUADS));
}

TEST(RadiosityLoadTest, AModuleWithoutTheEntryShowsItsBox)
{
    // Any shared library without the entry: the interface library beside the program.
    Platform::ScriptedModalAnswers answers{{Platform::IDOK, "极速"}};
    Dl_info info{};
    // dladdr names the shared object that holds a given address, which gives the path of a
    // loadable module without writing it down here. It returns 0 on failure, hence the comparison
    // with 0.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&Lumasolv::SetHostServices), &info), 0);
    EXPECT_EQ(LoadLumasolvEntry(info.dli_fname), nullptr);
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_EQ(answers.Requests()[0].text, "获取接口失败");
    EXPECT_EQ(answers.Requests()[0].title, "generateradiosity");
}

namespace {
// A callback made by the program: the loaded library must recognise it by run-time type.
struct ProgramAlloc : AllocTextureImageCallBack_OSG {
    // Counts the call and leaves the allocation to the base class, so the buffer member is filled
    // just as it would be without the override.
    LumasolvSG::SGImage AllocTextureImage(int width, int height) override
    {
        ++calls;
        return AllocTextureImageCallBack_OSG::AllocTextureImage(width, height);
    }
    int calls = 0;
};
} // namespace

// Calls the entry directly instead of through GenerateRadiosityLightMap, so the test does the
// preparation itself: convert the floor to triangles, build the library's scene from it, fill the
// parameters, call. Two callbacks of the same type are passed to show that the later one in the
// list is used.
TEST(RadiosityLoadTest, TheLoadedLibraryTakesTheProgramsCallbacksByRunTimeType)
{
    HostInstalled host;
    const GenerateRadiosityFn entry = LoadLumasolvEntry(LumasolvModulePath());
    ASSERT_NE(entry, nullptr);
    CSGBulider builder;
    osg::ref_ptr<osg::Group> floors = FloorGroup();
    // The conversion has to run before Build, which copies the triangle lists it finds at that
    // moment. The quad's four vertices become six here.
    convert converter;
    floors->accept(converter);
    ProgramAlloc first, second;
    std::vector<RadCallBack*> callbacks{&first, &second};
    Platform::ScriptedModalAnswers answers{{Platform::IDOK, "极速"}};
    HRESULT status;
    {
        RadiosityLightMapGeneratorParam param;
        param.receivers = builder.Build(floors.get());
        param.lightmap_unit = 1;
        param.lightmap_size = 64;
        status = entry(param, callbacks);
        // Compares addresses and not contents: the result image lies in the buffer of the second
        // callback, with no copy in between. The check stands inside the block because param ends
        // with it.
        EXPECT_EQ(param.result_image.pixels, second.buffer);
    }
    EXPECT_EQ(status, S_OK);
    EXPECT_EQ(first.calls, 0);
    EXPECT_EQ(second.calls, 1);
    // One definition of the callbacks' run-time type for both sides: what the loaded
    // library sees is the program's own, from the interface library both link.
    Platform::HMODULE module = Platform::LoadLibrary(LumasolvModulePath());
    // The symbol is the type_info object of the class; 25 is the length of the class name in the
    // mangled form, as 11 is for RadCallBack. Equal addresses mean that a dynamic_cast inside the
    // library compares against the very object that the program uses.
    EXPECT_EQ(Platform::GetProcAddress(module, "_ZTI25AllocTextureImageCallBack"),
              static_cast<const void*>(&typeid(AllocTextureImageCallBack)));
    EXPECT_EQ(Platform::GetProcAddress(module, "_ZTI11RadCallBack"),
              static_cast<const void*>(&typeid(RadCallBack)));
}

// Runs the whole path from floor to light map once for each answer to the dialog. Every object is
// made anew in the loop, so the cancelled run cannot leave anything behind for the completed one.
TEST(RadiosityLoadTest, GenerateThroughTheLibraryCancelledAndCompleted)
{
    struct Case {
        const char* name;
        int answer;
        HRESULT status;
    };
    const Case cases[] = {{"cancel", Platform::IDCANCEL, E_FAIL}, {"start", Platform::IDOK, S_OK}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Platform::ScriptedModalAnswers answers{{c.answer, "极速"}};
        Platform::DiagCapture diag;
        osg::ref_ptr<osg::Group> floors = FloorGroup();
        convert converter;
        floors->accept(converter);
        osg::ref_ptr<osg::Image> image = new osg::Image;
        // A manager without an intersecter and without lights is enough, since the case checks the
        // size of the map and its coordinates, not its brightness.
        CLightSourceManager lights(nullptr);
        osg::ref_ptr<osg::Group> occluders = new osg::Group;
        ASSERT_EQ(GenerateRadiosityLightMap(occluders.get(), floors.get(), 1, image.get(), &lights,
                                            nullptr),
                  c.status);
        const auto* quad = floors->getChild(0)->asGeode()->getDrawable(0)->asGeometry();
        const auto lines = diag.Lines();
        // A cancelled run reports E_FAIL, leaves the image without data and writes no coordinates
        // to unit 1. The checks further down apply to a finished light map, so the loop goes on
        // from here.
        if (c.status != S_OK) {
            EXPECT_EQ(image->data(), nullptr);
            EXPECT_EQ(quad->getTexCoordArray(1), nullptr);
            EXPECT_NE(std::find(lines.begin(), lines.end(), "生成失败"), lines.end());
            continue;
        }
        // The dialog's default light map: 128 x 128 RGBA bytes.
        EXPECT_EQ(image->s(), 128);
        EXPECT_EQ(image->t(), 128);
        // 128 x 128 pixels of 4 bytes are 65536 bytes.
        EXPECT_EQ(image->getTotalSizeInBytes(), 65536u);
        // Unit 1 holds the light map coordinates. There are six because the floor quad was
        // converted to two triangles with three vertices of their own each.
        const auto uvs = Coords(*quad, 1);
        ASSERT_EQ(uvs.size(), 6u);
        for (const osg::Vec2& uv : uvs) {
            EXPECT_GE(uv.x(), 0.0f);
            EXPECT_LE(uv.x(), 1.0f);
            EXPECT_LE(uv.y(), 1.0f);
        }
        // The library's console reached the diagnostic sink.
        EXPECT_NE(std::find(lines.begin(), lines.end(), "pack开始"), lines.end());
    }
}

// Conversion ---------------------------------------------------------------------------

TEST(RadiosityConversionTest, PrimitivesBecomeTriangleLists)
{
    // An empty order marks a set that the conversion must refuse, and its lines are then the full
    // expected diagnostics. An empty lines list stands for the usual line of a converted geometry.
    struct Case {
        const char* name;
        osg::ref_ptr<osg::PrimitiveSet> set;
        std::vector<unsigned> order;    // source vertices of the triangles, in order
        std::vector<std::string> lines; // none given: converted
    };
    // Converted geometries without one overall normal are not turned, and say so.
    const std::vector<std::string> converted{"其他的binding方式"};
    // The set takes a copy of the indices, so the temporary list may go. The case's ref_ptr then
    // owns the set.
    auto elements = [](GLenum mode, std::vector<GLushort> indices) {
        return new osg::DrawElementsUShort(mode, indices.begin(), indices.end());
    };
    // The order column gives the expected expansion. In a strip every second triangle has its
    // winding reversed, so its last two indices are swapped: 0 1 2 3 4 gives 0 1 2, then 1 3 2
    // instead of 1 2 3, then 2 3 4. The triangle array starts at vertex 1, which checks that the
    // first index is honoured.
    const Case cases[] = {
        {"quads", new osg::DrawArrays(GL_QUADS, 0, 4), {0, 1, 2, 2, 3, 0}, {}},
        {"triangle arrays", new osg::DrawArrays(GL_TRIANGLES, 1, 3), {1, 2, 3}, {}},
        {"strip of five",
         elements(GL_TRIANGLE_STRIP, {0, 1, 2, 3, 4}),
         {0, 1, 2, 1, 3, 2, 2, 3, 4},
         {}},
        {"fan", elements(GL_TRIANGLE_FAN, {0, 1, 2, 3}), {0, 1, 2, 0, 2, 3}, {}},
        {"triangle elements", elements(GL_TRIANGLES, {4, 3, 2}), {4, 3, 2}, {}},
        {"lines only",
         new osg::DrawArrays(GL_LINES, 0, 4),
         {},
         {"drawarray LINE_LOOP,LINES ,POINTS未处理 cancel", "ProcessDrawarray 失败",
          "未处理的geometry"}},
        {"strip arrays",
         new osg::DrawArrays(GL_TRIANGLE_STRIP, 0, 4),
         {},
         {"drawarray TRIANGLE_STRIP 未处理 cancel", "ProcessDrawarray 失败", "未处理的geometry"}},
        {"quad elements",
         elements(GL_QUADS, {0, 1, 2, 3}),
         {},
         {"drawelements quad 未处理 cancel", "ProcessDrawelement 失败", "未处理的geometry"}},
    };
    const std::vector<osg::Vec3> source = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 2, 0}};
    // The x value is a tenth of the vertex number, so a coordinate in the result tells which
    // source vertex it came from.
    const std::vector<osg::Vec2> coords = {{0, 0}, {0.1f, 0}, {0.2f, 0}, {0.3f, 0}, {0.4f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Platform::DiagCapture diag;
        auto g = Geometry(source, c.set.get(), coords);
        // Unit 1 has coordinates for the first two vertices only.
        g->setTexCoordArray(1, Vecs2({{5, 5}, {6, 6}}), osg::Array::BIND_PER_VERTEX);
        ConvertGeometry(*g);
        EXPECT_EQ(diag.Lines(), c.lines.empty() ? converted : c.lines);
        if (c.order.empty()) {
            EXPECT_EQ(Vertices(*g), source) << "left as it was";
            // The set must be the same object, not an equal one. The case table holds its own
            // reference, so the pointer stays valid for the comparison.
            EXPECT_EQ(g->getPrimitiveSet(0), c.set.get());
            continue;
        }
        ASSERT_EQ(g->getNumPrimitiveSets(), 1u);
        const auto* arrays = dynamic_cast<const osg::DrawArrays*>(g->getPrimitiveSet(0));
        ASSERT_NE(arrays, nullptr);
        EXPECT_EQ(arrays->getMode(), static_cast<GLenum>(GL_TRIANGLES));
        // The expanded list draws each vertex once in sequence, so the count is the number of
        // listed indices: 6 for the quad, 9 for the strip of five.
        EXPECT_EQ(arrays->getCount(), static_cast<GLsizei>(c.order.size()));
        std::vector<osg::Vec3> expected;
        std::vector<osg::Vec2> expectedCoords, expectedUnit1;
        for (unsigned i : c.order) {
            expected.push_back(source[i]);
            expectedCoords.push_back(coords[i]);
            // Source vertices 0 and 1 have (5, 5) and (6, 6) in unit 1. A corner taken from a
            // later vertex gets (0, 0), so the short array still ends up as long as the vertex
            // array.
            expectedUnit1.push_back(i < 2 ? osg::Vec2(5.0f + i, 5.0f + i) : osg::Vec2());
        }
        EXPECT_EQ(Vertices(*g), expected);
        EXPECT_EQ(Coords(*g, 0), expectedCoords);
        EXPECT_EQ(Coords(*g, 1), expectedUnit1);
    }
}

// The edges (0, 1, 0) and (1, 0, 0) have the cross product (0, 0, -1), opposite to the overall
// normal (0, 0, 1). The triangle is turned by exchanging its first and third corners, and the
// texture coordinates must make the same exchange or the picture would be mirrored on it.
TEST(RadiosityConversionTest, ClockwiseTrianglesAreTurnedWithTheirCoordinates)
{
    // Wound clockwise seen from +z, whose normal the geometry carries overall.
    auto g = Geometry({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, new osg::DrawArrays(GL_TRIANGLES, 0, 3),
                      {{0, 0}, {0, 1}, {1, 0}});
    g->setNormalArray(Vecs3({{0, 0, 1}}), osg::Array::BIND_OVERALL);
    g->setColorArray(Vecs4({{1, 0, 0, 1}}), osg::Array::BIND_OVERALL);
    ConvertGeometry(*g);
    EXPECT_EQ(Vertices(*g), (std::vector<osg::Vec3>{{1, 0, 0}, {0, 1, 0}, {0, 0, 0}}));
    EXPECT_EQ(Coords(*g, 0), (std::vector<osg::Vec2>{{1, 0}, {0, 1}, {0, 0}}));
    // The single overall colour is not spread over the vertices; its array is left empty.
    EXPECT_EQ(static_cast<const osg::Vec4Array*>(g->getColorArray())->size(), 0u);

    // Without one overall normal nothing is turned.
    Platform::DiagCapture diag;
    // The same clockwise triangle, now with a normal for each vertex. The first vertex staying at
    // the origin shows that no corners were exchanged.
    auto perVertex =
        Geometry({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, new osg::DrawArrays(GL_TRIANGLES, 0, 3));
    perVertex->setNormalArray(Vecs3({{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}),
                              osg::Array::BIND_PER_VERTEX);
    ConvertGeometry(*perVertex);
    EXPECT_EQ(Vertices(*perVertex)[0], osg::Vec3(0, 0, 0));
    EXPECT_EQ(diag.Lines(), std::vector<std::string>{"其他的binding方式"});
}

namespace {

// A catalogue model as the catalogue makes it: an OBJ box with one normal per face,
// read by the scene graph's own OBJ reader, which indexes its triangles.
osg::ref_ptr<osg::Node> CatalogueBox()
{
    const std::filesystem::path folder =
        std::filesystem::path(Platform::ToFsPath(Platform::UserCacheDir())) / "radiosity-box";
    std::filesystem::create_directories(folder);
    {
        // Both streams live in this inner block, so they are flushed and closed before the reader
        // opens the files.
        std::ofstream mtl(folder / "box.mtl");
        mtl << "newmtl wood\nKa 0.2 0.1 0.05\nKd 0.6 0.4 0.2\nKs 0.05 0.05 0.05\n";
        std::ofstream obj(folder / "box.obj");
        obj << "mtllib box.mtl\nusemtl wood\n";
        // Six faces of a 40 x 20 x 30 box, each four corners counter-clockwise seen from
        // outside and its own normal.
        const struct {
            // The normal comes first, then the corners. For the first face the edges (0, 20, 0)
            // and (40, 20, 0) give a cross product along -z, the same way as its normal.
            float n[3];
            float c[4][3];
        } faces[] = {
            {{0, 0, -1}, {{0, 0, 0}, {0, 20, 0}, {40, 20, 0}, {40, 0, 0}}},
            {{0, 0, 1}, {{0, 0, 30}, {40, 0, 30}, {40, 20, 30}, {0, 20, 30}}},
            {{0, -1, 0}, {{0, 0, 0}, {40, 0, 0}, {40, 0, 30}, {0, 0, 30}}},
            {{0, 1, 0}, {{0, 20, 0}, {0, 20, 30}, {40, 20, 30}, {40, 20, 0}}},
            {{-1, 0, 0}, {{0, 0, 0}, {0, 0, 30}, {0, 20, 30}, {0, 20, 0}}},
            {{1, 0, 0}, {{40, 0, 0}, {40, 20, 0}, {40, 20, 30}, {40, 0, 30}}},
        };
        // OBJ numbers count from 1 and run through the whole file, so the corners already written
        // have to be added. The second face (f = 1, corner = 4) becomes "f 5//2 6//2 7//2 8//2";
        // the empty field between the slashes means no texture coordinate.
        int corner = 0;
        for (int f = 0; f < 6; ++f) {
            for (const auto& c : faces[f].c)
                obj << "v " << c[0] << ' ' << c[1] << ' ' << c[2] << '\n';
            obj << "vn " << faces[f].n[0] << ' ' << faces[f].n[1] << ' ' << faces[f].n[2] << '\n';
            obj << "f";
            for (int k = 1; k <= 4; ++k)
                obj << ' ' << corner + k << "//" << f + 1;
            obj << '\n';
            corner += 4;
        }
    }
    // The model is complete in memory after this call, so the folder can be removed right away. A
    // failed read gives a null pointer, which the caller has to check.
    osg::ref_ptr<osg::Node> model = osgDB::readRefNodeFile((folder / "box.obj").string());
    std::filesystem::remove_all(folder);
    return model;
}

// Collects geometries as plain pointers, which are good only while the visited tree is alive. All
// children are traversed, so hidden branches count too, and drawables of other kinds are passed
// over.
struct Geometries : osg::NodeVisitor {
    Geometries() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
    void apply(osg::Geode& geode) override
    {
        for (unsigned i = 0; i < geode.getNumDrawables(); ++i)
            if (osg::Geometry* g = geode.getDrawable(i)->asGeometry())
                found.push_back(g);
    }
    std::vector<osg::Geometry*> found;
};

} // namespace

TEST(RadiosityConversionTest, ACatalogueModelKeepsOneNormalPerVertexFacingOut)
{
    osg::ref_ptr<osg::Node> box = CatalogueBox();
    ASSERT_TRUE(box.valid());
    Geometries geometries;
    box->accept(geometries);
    ASSERT_FALSE(geometries.found.empty());
    int triangles = 0;
    for (osg::Geometry* g : geometries.found) {
        // A precondition of the test, not a result: if the reader delivered another binding, the
        // checks below would not exercise the expansion of normals.
        ASSERT_EQ(g->getNormalBinding(), osg::Geometry::BIND_PER_VERTEX);
        ConvertGeometry(*g);
        const auto* vertices = static_cast<const osg::Vec3Array*>(g->getVertexArray());
        const auto* normals = dynamic_cast<const osg::Vec3Array*>(g->getNormalArray());
        ASSERT_NE(normals, nullptr);
        ASSERT_EQ(normals->size(), vertices->size()) << "one normal per converted vertex";
        for (unsigned unit = 0; unit < g->getNumTexCoordArrays(); ++unit) {
            // A unit below the highest one in use may have no array, so each is tested for null
            // first.
            if (const osg::Array* coords = g->getTexCoordArray(unit)) {
                EXPECT_EQ(coords->getNumElements(), vertices->size());
            }
        }
        const osg::Array* colours = g->getColorArray();
        // An overall colour keeps its own length; an array bound per vertex has to grow with the
        // vertices.
        if (colours && colours->getBinding() == osg::Array::BIND_PER_VERTEX) {
            EXPECT_EQ(colours->getNumElements(), vertices->size());
        }
        // Each corner keeps its own face's normal: the normal of the triangle it is in.
        for (std::size_t i = 0; i + 2 < vertices->size(); i += 3) {
            // On osg vectors ^ is the cross product and * the dot product. With both vectors of
            // unit length, a value above 0.99 allows a deviation of about 8 degrees, far less than
            // the 90 degrees between neighbouring faces of the box.
            osg::Vec3 face = ((*vertices)[i + 1] - (*vertices)[i]) ^ ((*vertices)[i + 2] - (*vertices)[i]);
            face.normalize();
            for (std::size_t k = i; k < i + 3; ++k)
                EXPECT_GT((*normals)[k] * face, 0.99f) << "corner " << k;
            ++triangles;
        }
    }
    // Six faces of two triangles each. The count also catches geometries that were left out or
    // emptied, for which the loop above would have checked nothing.
    EXPECT_EQ(triangles, 12);
}

TEST(RadiosityConversionTest, EveryPerVertexArrayFollowsTheVertices)
{
    // Indexed triangles with byte colours and a vertex attribute per vertex, the first
    // triangle wound clockwise around the overall normal.
    const GLushort indices[] = {0, 1, 2, 2, 3, 1};
    auto g = Geometry({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}},
                      new osg::DrawElementsUShort(GL_TRIANGLES, 6, indices));
    g->setNormalArray(Vecs3({{0, 0, 1}}), osg::Array::BIND_OVERALL);
    osg::ref_ptr<osg::Vec4ubArray> colours = new osg::Vec4ubArray;
    // The colour value equals the vertex number, so the red byte of a converted corner names its
    // source vertex.
    for (unsigned char i = 0; i < 4; ++i)
        colours->push_back(osg::Vec4ub(i, i, i, 255));
    g->setColorArray(colours.get(), osg::Array::BIND_PER_VERTEX);
    osg::ref_ptr<osg::FloatArray> weights = new osg::FloatArray;
    for (float w : {10.0f, 11.0f, 12.0f}) // one short: the fourth vertex has none
        weights->push_back(w);
    g->setVertexAttribArray(6, weights.get(), osg::Array::BIND_PER_VERTEX);
    ConvertGeometry(*g);

    ASSERT_EQ(Vertices(*g).size(), 6u);
    // The casts check that the arrays keep their element types: bytes stay bytes and single floats
    // stay single floats, with no change to a common type.
    const auto* byteColours = dynamic_cast<const osg::Vec4ubArray*>(g->getColorArray());
    const auto* attribute = dynamic_cast<const osg::FloatArray*>(g->getVertexAttribArray(6));
    ASSERT_NE(byteColours, nullptr);
    ASSERT_NE(attribute, nullptr);
    ASSERT_EQ(byteColours->size(), 6u);
    ASSERT_EQ(attribute->size(), 6u);
    // Vertex order after the turn of the first triangle: 2, 1, 0, then 2, 3, 1 as wound
    // anticlockwise already.
    const std::vector<unsigned> order{2, 1, 0, 2, 3, 1};
    for (std::size_t k = 0; k < order.size(); ++k) {
        SCOPED_TRACE(k);
        const osg::Vec3 source[] = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}};
        EXPECT_EQ(Vertices(*g)[k], source[order[k]]);
        EXPECT_EQ((*byteColours)[k].r(), order[k]);
        // Vertices 0 to 2 carry 10, 11 and 12. Vertex 3 lies beyond the end of the short array and
        // must come out as 0 instead of reading past it.
        EXPECT_EQ((*attribute)[k], order[k] < 3 ? 10.0f + order[k] : 0.0f);
    }
}

// A face named "0" becomes a main surface when the floor lies in front of it along its normal.
// Other faces are gathered into one occluder geometry. Both results are in world coordinates,
// since neither sits under the wall's transform any more.
TEST(RadiosityConversionTest, WallFacesSplitByTheFloorInFrontOfThem)
{
    osg::ref_ptr<osg::Group> floors = FloorGroup();
    // Two plain faces ("0") of a wall at x = 50 under a move of (0, 0, 10): one facing into
    // the room (+x over the floor), one facing out at x = 100 (no floor beyond), and an
    // auxiliary face.
    auto inside =
        Geometry({{50, 10, 0}, {50, 20, 0}, {50, 20, 10}}, new osg::DrawArrays(GL_TRIANGLES, 0, 3));
    inside->setNormalArray(Vecs3({{1, 0, 0}}), osg::Array::BIND_OVERALL);
    inside->setName("0");
    auto outside = Geometry({{100, 10, 0}, {100, 20, 10}, {100, 20, 0}},
                            new osg::DrawArrays(GL_TRIANGLES, 0, 3));
    outside->setNormalArray(Vecs3({{1, 0, 0}}), osg::Array::BIND_OVERALL);
    outside->setName("0");
    auto top = Geometry({{50, 10, 20}, {55, 10, 20}, {55, 20, 20}},
                        new osg::DrawArrays(GL_TRIANGLES, 0, 3));
    top->setName("1");
    osg::ref_ptr<osg::Geode> wall = new osg::Geode;
    for (auto* g : {inside.get(), outside.get(), top.get()})
        wall->addDrawable(g);
    osg::ref_ptr<osg::MatrixTransform> place =
        new osg::MatrixTransform(osg::Matrix::translate(0, 0, 10));
    place->addChild(wall.get());
    osg::ref_ptr<osg::Group> walls = new osg::Group;
    walls->addChild(place.get());

    splitToMainSurfaceAndOccluder split(walls.get(), floors.get());
    // The results are read only after run(). They are left in the members mainSurfaces and
    // occluders.
    split.run();
    ASSERT_EQ(split.mainSurfaces->getNumDrawables(), 1u);
    // The face is moved, not copied: the same object now hangs in mainSurfaces, and the wall's
    // geode keeps the other two.
    EXPECT_EQ(split.mainSurfaces->getDrawable(0), inside.get());
    EXPECT_EQ(Vertices(*inside)[2], osg::Vec3(50, 20, 20)) << "moved into world space";
    EXPECT_EQ(wall->getNumDrawables(), 2u);
    const auto occluder = Vertices(*split.occluders);
    // Three vertices of the outer face followed by three of the auxiliary one, in the order of the
    // geode. Each is raised by 10, so the auxiliary face's first corner (50, 10, 20) arrives as
    // (50, 10, 30).
    ASSERT_EQ(occluder.size(), 6u);
    EXPECT_EQ(occluder[0], osg::Vec3(100, 10, 10));
    EXPECT_EQ(occluder[3], osg::Vec3(50, 10, 30));
    EXPECT_EQ(split.occluders->getPrimitiveSet(0)->getNumIndices(), 6u);
}

TEST(RadiosityConversionTest, AWallFaceIsSortedByItsNormalInTheWorld)
{
    // A wall in its own frame (x along it, y across), its sides at y = +5 and -5, turned
    // half round and moved so that its +y side lies on the floor's edge y = 100, facing
    // into the room (world -y), and its -y side at y = 110 outside.
    osg::ref_ptr<osg::Group> floors = FloorGroup();
    // Builds one long side at the given y with its normal along +y or -y. The name "0" makes it a
    // candidate for a main surface.
    auto side = [](float y, float ny) {
        auto g = Geometry({{-40, y, -10}, {40, y, -10}, {40, y, 10}},
                          new osg::DrawArrays(GL_TRIANGLES, 0, 3));
        g->setNormalArray(Vecs3({{0, ny, 0}}), osg::Array::BIND_OVERALL);
        g->setName("0");
        return g;
    };
    auto inner = side(5, 1), outer = side(-5, -1);
    osg::ref_ptr<osg::Geode> wall = new osg::Geode;
    wall->addDrawable(inner.get());
    wall->addDrawable(outer.get());
    // osg multiplies row vectors, so the left matrix acts first: turn, then move. A point at y = 5
    // goes to -5 and then to 100, and the normal +y becomes -y. Sorting by the untransformed
    // normal would look beyond the floor's edge and take this side for an outer one.
    osg::ref_ptr<osg::MatrixTransform> place = new osg::MatrixTransform(
        osg::Matrix::rotate(osg::PI, osg::Z_AXIS) * osg::Matrix::translate(50, 105, 10));
    place->addChild(wall.get());
    osg::ref_ptr<osg::Group> walls = new osg::Group;
    walls->addChild(place.get());

    splitToMainSurfaceAndOccluder split(walls.get(), floors.get());
    split.run();
    ASSERT_EQ(split.mainSurfaces->getNumDrawables(), 1u);
    EXPECT_EQ(split.mainSurfaces->getDrawable(0), inner.get()) << "the side facing the room";
    // The half turn leaves small rounding errors in float coordinates, hence the tolerance.
    EXPECT_NEAR(Vertices(*inner)[0].y(), 100.0f, 1e-4f);
    EXPECT_EQ(Vertices(*split.occluders).size(), 3u) << "the outer side blocks light";
}

// Follows one floor through the builder: the tree is converted, dressed with state, copied by
// Build and checked node by node. At the end coordinates placed in the copy are written back to
// the source geometry, which needs the same builder that made the copy.
TEST(RadiosityConversionTest, TheBuilderCopiesTreesStateAndWritesCoordinatesBack)
{
    HostInstalled host;
    osg::ref_ptr<osg::Group> floors = FloorGroup();
    convert converter;
    floors->accept(converter);
    auto* geode = floors->getChild(0)->asGeode();
    geode->setName("客厅地面");
    auto* quad = geode->getDrawable(0)->asGeometry();
    osg::StateSet* state = quad->getOrCreateStateSet();
    osg::ref_ptr<osg::Image> picture = new osg::Image;
    picture->allocateImage(2, 2, 1, GL_RGB, GL_UNSIGNED_BYTE);
    // A marked first byte, looked for again in the copied image to show that the pixels were
    // carried over and not only the size.
    picture->data()[0] = 42;
    picture->setFileName("floor.png");
    state->setTextureAttribute(0, new osg::Texture2D(picture.get()));
    osg::ref_ptr<osg::Image> grey = new osg::Image;
    grey->allocateImage(2, 2, 1, GL_LUMINANCE, GL_UNSIGNED_BYTE);
    state->setTextureAttribute(2, new osg::Texture2D(grey.get()));
    osg::ref_ptr<osg::Material> material = new osg::Material;
    material->setDiffuse(osg::Material::FRONT, osg::Vec4(0.5f, 0.25f, 1, 1));
    state->setAttribute(material.get());
    osg::ref_ptr<osg::MatrixTransform> move =
        new osg::MatrixTransform(osg::Matrix::translate(1, 2, 3));
    move->addChild(floors.get());
    // A geometry placed directly under a group, without a geode. The temporary ref_ptr lives until
    // the end of the statement, by which time addChild has taken its own reference.
    move->addChild(Geometry({{0, 0, 0}}, new osg::DrawArrays(GL_POINTS, 0, 1)).get());

    Platform::ScriptedModalAnswers answers{{Platform::IDOK, "极速"}};
    Platform::DiagCapture diag;
    CSGBulider builder;
    LumasolvSG::ref_ptr<LumasolvSG::SGNode> root = builder.Build(move.get());
    ASSERT_TRUE(root);
    auto* transform = dynamic_cast<LumasolvSG::SGTransformNode*>(root.get());
    ASSERT_NE(transform, nullptr);
    // The translation stands in the fourth row of the matrix, as in osg, so m[3][1] is the y part
    // of (1, 2, 3).
    EXPECT_EQ(transform->matrix.m[3][1], 2.0f);
    // The loose point geometry is a node without triangles: a plain node.
    ASSERT_EQ(root->children.size(), 2u);
    LumasolvSG::SGNode* group = root->children[0].get();
    ASSERT_EQ(group->children.size(), 1u);
    LumasolvSG::SGNode* geodeCopy = group->children[0].get();
    EXPECT_STREQ(geodeCopy->name, "客厅地面");
    ASSERT_EQ(geodeCopy->children.size(), 1u);
    auto* tri = dynamic_cast<LumasolvSG::SGRenderable_Triangles*>(geodeCopy->children[0].get());
    ASSERT_NE(tri, nullptr);
    EXPECT_EQ(tri->m_numvertexes, 6);
    EXPECT_STREQ(tri->name, "floor");
    ASSERT_NE(tri->m_texcoords[0], nullptr);
    // The floor has coordinates in unit 0 alone. A unit without a source array stays null in the
    // copy.
    EXPECT_EQ(tri->m_texcoords[1], nullptr);
    ASSERT_TRUE(tri->stateset);
    auto* texture = dynamic_cast<LumasolvSG::SGTextureImage*>(tri->stateset->textures[0].get());
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(texture->name, "floor.png");
    EXPECT_EQ(texture->image.pixels[0], 42);
    // The texture was set on the source without an override flag, yet the copy carries one.
    EXPECT_EQ(texture->flags, LumasolvSG::kAttributeOverride);
    // The luminance picture is refused by the image record and left out.
    EXPECT_EQ(tri->stateset->textures[2].get(), nullptr);
    // Exactly one box: the RGB picture passes without a question, and the luminance picture asks
    // once.
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_EQ(answers.Requests()[0].text, "暂不支持此图象格式");
    auto* colour = dynamic_cast<LumasolvSG::SGMaterial*>(tri->stateset->attributes[0].get());
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->color[1], 0.25f);

    // Two floats for each of the six vertices. Only the first pair differs from zero, which is
    // enough to recognise the array when it comes back.
    tri->m_texcoords[1] = new float[12]{0.5f, 0.25f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Writes unit 1 of each copied triangle list to the geometry it was built from. The quad had
    // no such unit before, so the array has to be created on the way.
    builder.ApplyTexCoords(1);
    const auto back = Coords(*quad, 1);
    ASSERT_EQ(back.size(), 6u);
    EXPECT_EQ(back[0], osg::Vec2(0.5f, 0.25f));
}

// Light sources and services ---------------------------------------------------------------

TEST(RadiosityLightsTest, PointLightTable)
{
    const float white[4] = {1, 1, 1, 1};
    struct Case {
        const char* name;
        float distance;
        float c, l, q;
        LumasolvVec3 normal;
        float expected;
    };
    // The expected value is min(1, 1 / (c + l d + q d²)) x (range - d) / range, times the cosine
    // at the surface, which is not allowed below 0. For the attenuated case at d = 50: 1 / (1 +
    // 0.02 x 50) = 0.5, times (100 - 50) / 100 = 0.5, gives 0.25. With c = 0.1 the first factor
    // would be 10 and is held at 1.
    const Case cases[] = {
        {"at the range", 100, 1, 0, 0, {0, 0, 1}, 0.0f},
        {"just inside", 99.9f, 1, 0, 0, {0, 0, 1}, 0.001f},
        {"attenuated", 50, 1, 0.02f, 0, {0, 0, 1}, 0.5f * 0.5f},
        {"capped at 1", 50, 0.1f, 0, 0, {0, 0, 1}, 0.5f},
        {"facing away", 50, 1, 0, 0, {0, 0, -1}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The light stands straight above the receiving point at the origin, so the cosine is 1 or
        // -1 and the distance is exactly the height.
        LightSource_Point light({0, 0, c.distance}, white, 100, c.c, c.l, c.q);
        float out[4];
        light.ComputeIllumination(out, {0, 0, 0}, c.normal, nullptr);
        EXPECT_NEAR(out[0], c.expected, 1e-4f);
        // The fourth component is lit like the colours and is not fixed at 1.
        EXPECT_NEAR(out[3], c.expected, 1e-4f);
    }
}

TEST(RadiosityLightsTest, SpotAndDirectionalLights)
{
    const float white[4] = {1, 1, 1, 1};
    const float pi = static_cast<float>(M_PI);
    // A spot 50 above, pointing down, full cone 90 degrees, inner 30.
    LightSource_Spot spot({0, 0, 50}, {0, 0, -1}, white, 100, pi / 2, pi / 6, 1, 1, 0, 0);
    float out[4];
    spot.ComputeIllumination(out, {0, 0, 0}, {0, 0, 1}, nullptr);
    EXPECT_NEAR(out[0], 0.5f, 1e-4f) << "inside the inner cone: capped at 1 x (r - d) / r";
    // The angle from the axis is atan(60 / 50), about 50 degrees, outside the half cone of 45. The
    // next point, at 20, lies at about 22 degrees, between the inner half angle of 15 and the
    // outer one, so it gets some light but less than the centre.
    spot.ComputeIllumination(out, {60, 0, 0}, {0, 0, 1}, nullptr);
    EXPECT_EQ(out[0], 0.0f) << "outside the cone";
    spot.ComputeIllumination(out, {20, 0, 0}, {0, 0, 1}, nullptr);
    EXPECT_GT(out[0], 0.0f);
    EXPECT_LT(out[0], 0.5f);

    LightSource_Directional sun({0, 0, 1}, white);
    // The direction points towards the light, so its dot product with the surface normal is 0.8.
    // The downward normal below gives -1, which counts as no light.
    sun.ComputeIllumination(out, {0, 0, 0}, {0, 0.6f, 0.8f}, nullptr);
    EXPECT_NEAR(out[0], 0.8f, 1e-5f);
    sun.ComputeIllumination(out, {0, 0, 0}, {0, 0, -1}, nullptr);
    EXPECT_EQ(out[0], 0.0f);
}

TEST(RadiosityLightsTest, TheIntersecterBlocksWhatLiesBetween)
{
    // The floor quad as a blocker between z = -10 and z = 10.
    osg::ref_ptr<osg::Group> blockers = FloorGroup();
    CSceneIntersecter_OSG intersecter(blockers.get());
    float t[4] = {0, 0, 0, 0};
    // The path from z = -10 to z = 10 crosses the floor at z = 0, and the first component of t is
    // then set to 1. The next two paths miss: one ends before reaching the floor, the other passes
    // beside it at x = 150.
    EXPECT_TRUE(intersecter.Intersect({50, 50, -10}, {50, 50, 10}, t));
    EXPECT_EQ(t[0], 1.0f);
    EXPECT_FALSE(intersecter.Intersect({50, 50, 5}, {50, 50, 10}, t));
    EXPECT_FALSE(intersecter.Intersect({150, 50, -10}, {150, 50, 10}, t));
    // A ray has a direction but no end point, so it finds the floor from z = 5 downwards.
    EXPECT_TRUE(intersecter.IntersectRay({50, 50, 5}, {0, 0, -1}, t));
    // This function answers false even for the path that Intersect reported as blocked above.
    EXPECT_FALSE(intersecter.IntersectAlternate({50, 50, -10}, {50, 50, 10}, t));

    const float white[4] = {1, 1, 1, 1};
    LightSource_Point below({50, 50, -50}, white, 100, 1, 0, 0);
    float out[4];
    // The surface faces the light at a distance of 60, within the range of 100, and would receive
    // 0.4 if nothing lay between. The zero is therefore due to the floor.
    below.ComputeIllumination(out, {50, 50, 10}, {0, 0, -1}, &intersecter);
    EXPECT_EQ(out[0], 0.0f);
    CLightSourceManager manager(&intersecter);
    LightSource_Point above({50, 50, 60}, white, 100, 1, 0, 0);
    manager.AddLightSource(&above);
    manager.AddLightSource(&below);
    // A null light is ignored and not stored, so the list holds two entries afterwards.
    manager.AddLightSource(nullptr);
    EXPECT_EQ(manager.lights.size(), 2u);
    float sum[4];
    // The normal has length 3 on purpose. A sum of 0.5, which is (100 - 50) / 100 from the upper
    // light, shows that the length does not scale the result. The lower light adds nothing, as it
    // is behind the surface and blocked by the floor.
    manager.CalculateLight(sum, {50, 50, 10}, {0, 0, 3});
    EXPECT_NEAR(sum[0], 0.5f, 1e-4f);
}

namespace {
const int kRadiosityLampModel = ModelCacheTest::TestId(60);
}

// The lamp's parameters are one string separated by asterisks: three colour values, three for its
// own direction, then the kind (0 point, 1 spot, 2 directional), the range and the half angle in
// degrees. The position and direction of the light source are taken from the object's place in the
// world instead of from that string.
TEST(RadiosityLightsTest, LampsShineAlongTheirWorldDirection)
{
    ModelCacheTest::EnsureDownloadPicture();
    ModelCacheTest::FakeDownloads downloads;
    ModelCacheTest::ScopedCacheFiles files;
    // The model goes in before a lamp is built, because the lamp's single part refers to it by
    // this id.
    files.AddModel(kRadiosityLampModel, *ModelCacheTest::BoxModel({-5, -5, 0}, {5, 5, 10}));
    auto lamp = [&](const char* parameters) {
        ObjInfo info;
        info.kind = 5;
        info.name = parameters;
        ObjPartInfo part;
        part.materialId = kRadiosityLampModel;
        info.parts.push_back(part);
        osg::ref_ptr<CLightInDoorObject> object = new CLightInDoorObject(info);
        // Placed in the world turned: its own direction (0, 0, -1) points along +x there.
        object->worldPosition.set(10, 20, 30);
        object->worldDirection.set(1, 0, 0);
        // A lamp that is switched off still yields a light source, as the cases below show.
        object->lightOn = 0;
        return object;
    };
    auto spotLamp = lamp("1*0.5*0*0*0*-1*1*200*60*15*4*0*0*20");
    auto spot = MakeLampLightSource(*spotLamp);
    auto* s = dynamic_cast<LightSource_Spot*>(spot.get());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->direction[0], 1.0f);
    EXPECT_EQ(s->position[2], 30.0f);
    // The string gives the half angle of 60 degrees while the light source takes the full cone, so
    // the expected value is 120 degrees in radians.
    EXPECT_NEAR(s->cutoff, 2 * 60 * M_PI / 180, 1e-5);
    EXPECT_EQ(s->color[1], 0.5f);
    EXPECT_EQ(s->color[3], 1.0f);

    auto sunLamp = lamp("1*1*1*0*0*-1*2*200*60*15*4*0*0*20");
    auto sun = MakeLampLightSource(*sunLamp);
    auto* d = dynamic_cast<LightSource_Directional*>(sun.get());
    ASSERT_NE(d, nullptr);
    // Towards the light: against the way it shines, not the lamp's position.
    EXPECT_EQ(d->direction[0], -1.0f);
    EXPECT_EQ(d->direction[2], 0.0f);

    auto pointLamp = lamp("1*1*1*0*0*-1*0*200*60*15*4*0*0*20");
    auto point = MakeLampLightSource(*pointLamp);
    auto* p = dynamic_cast<LightSource_Point*>(point.get());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->range, 200.0f);
    // The eleventh field is 4, and the constant attenuation is 10 divided by it: 2.5.
    EXPECT_NEAR(p->constant, 10.0f / 4, 1e-5f);
    // A kind of 7 matches no light source, and the answer is null; callers have to check for it.
    EXPECT_EQ(MakeLampLightSource(*lamp("1*1*1*0*0*-1*7*200*60*15*4*0*0*20")), nullptr);
}

TEST(RadiosityServicesTest, UnnamedImagesAreNumberedInTheUsersFolder)
{
    LumasolvSG::SGImage record;
    AllocTextureImageCallBack_OSG alloc;
    record = alloc.AllocTextureImage(128, 128);
    EXPECT_EQ(record.ByteSize(), 65536);
    // The record points into the callback's buffer, so the callback has to live for as long as the
    // pixels are read.
    EXPECT_EQ(record.pixels, alloc.buffer);
    ImageWriter_OSG writer;
    // The counter is static and shared by all writers in the process. Without the reset the file
    // names would depend on which tests ran before.
    ImageWriter_OSG::s_unnamedWrites = 0;
    // File names are appended directly, so the returned path has to end with a separator.
    const std::string folder = Platform::UserCacheDir();
    // Files left by an earlier run would satisfy the existence checks below, so they are removed
    // first.
    for (const char* name : {"outimage0.bmp", "outimage1.bmp"})
        std::filesystem::remove(Platform::ToFsPath(folder + name));
    // A null name asks for a numbered one: the first call takes number 0, the second number 1. The
    // return value 0 means success.
    EXPECT_EQ(writer.WriteImage(record, nullptr), 0);
    EXPECT_EQ(writer.WriteImage(record, nullptr), 0);
    EXPECT_EQ(ImageWriter_OSG::s_unnamedWrites, 2);
    EXPECT_TRUE(std::filesystem::exists(Platform::ToFsPath(folder + "outimage0.bmp")));
    EXPECT_TRUE(std::filesystem::exists(Platform::ToFsPath(folder + "outimage1.bmp")));
    EXPECT_FALSE(std::filesystem::exists(Platform::ToFsPath(Platform::AppDir() + "outimage0.bmp")));
}

// The photo-level walk-through over a sample room in a live view ------------------------

namespace {

// Brings up an offscreen renderer with a loaded sample design and notes the scene that the view
// shows. The order matters: the renderer starts before the load, whose posted records are run from
// the list, and the view's scene is read only afterwards.
class RadiosityWalkThroughTest : public testing::Test {
protected:
    void SetUp() override
    {
        ModelCacheTest::EnsureDownloadPicture();
        offscreen.Start(posted);
        // The flag is global state. Clearing it here and again in TearDown keeps one test's light
        // map mode out of the next.
        SetLightMapFlag(false);
        const std::string design = TestSupport::FirstSampleDesign();
        ASSERT_FALSE(design.empty());
        SceneTest::LoadWithPostedRecords(design, posted);
        view = offscreen.renderer->GetViewLink().GetView(0);
        live = view->getSceneData();
    }
    void TearDown() override
    {
        SetLightMapFlag(false);
        // The hook goes before the rest is taken down, while the posted list still exists. The
        // radiosity object is released next, ahead of the renderer whose view it works on.
        SetPostCommandHook(nullptr);
        radiosity.reset();
        offscreen.Stop();
        SetDesignString("");
    }

    ModelCacheTest::FakeDownloads downloads;
    SceneTest::OffscreenRenderer offscreen;
    std::vector<osg::ref_ptr<CComPara>> posted;
    osgViewer::View* view = nullptr;
    // Kept only to compare addresses after a toggle; the fixture holds no reference to the node.
    osg::Node* live = nullptr;
    std::unique_ptr<CRadiosity> radiosity;
};

} // namespace

TEST_F(RadiosityWalkThroughTest, ACancelledRunGivesTheLiveSceneBack)
{
    // With no scene to begin with, the comparison after the toggle could pass with null on both
    // sides.
    ASSERT_NE(live, nullptr);
    radiosity = std::make_unique<CRadiosity>();
    Platform::ScriptedModalAnswers answers{{Platform::IDCANCEL, {}}};
    Platform::DiagCapture diag;
    // The toggle returns when the run is over, so the flag, the view and the copies can be checked
    // directly after it.
    radiosity->ToggleLightMaps();
    EXPECT_FALSE(GetLightMapFlag());
    EXPECT_EQ(view->getSceneData(), live);
    // The group for the floor copies still exists after a cancelled run but has been emptied.
    EXPECT_EQ(radiosity->FloorsCopy()->getNumChildren(), 0u);
    const auto lines = diag.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "生成失败"), lines.end());
}

TEST_F(RadiosityWalkThroughTest, ARunShowsTheLightMappedCopiesAndASecondToggleTheLiveScene)
{
    radiosity = std::make_unique<CRadiosity>();
    Platform::ScriptedModalAnswers answers{{Platform::IDOK, "极速"}};
    radiosity->ToggleLightMaps();
    ASSERT_TRUE(GetLightMapFlag());
    osg::Node* shown = view->getSceneData();
    ASSERT_NE(shown, nullptr);
    // The view must show a different root. The live scene is set aside, not altered, which is why
    // the second toggle can bring back the same node.
    ASSERT_NE(shown, live);
    osg::Group* root = shown->asGroup();
    ASSERT_NE(root, nullptr);
    // Receivers first, then the furniture, walls and lamps copies.
    osg::Group* receivers = root->getChild(0)->asGroup();
    ASSERT_NE(receivers, nullptr);
    EXPECT_EQ(receivers->getChild(0), radiosity->FloorsCopy());
    EXPECT_EQ(root->getChild(1), radiosity->FurnitureCopy());
    EXPECT_EQ(root->getChild(2), radiosity->WallsCopy());
    EXPECT_EQ(root->getChild(3), radiosity->LampsCopy());
    // Unit 1 matches the coordinates that the run wrote. The texture sits on the receivers' group,
    // so the floors below it inherit it while the furniture, walls and lamps, which are siblings,
    // do not.
    auto* map = dynamic_cast<osg::Texture2D*>(
        receivers->getStateSet()->getTextureAttribute(1, osg::StateAttribute::TEXTURE));
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->getImage()->s(), 128);
    auto* cull = dynamic_cast<osg::CullFace*>(
        radiosity->FloorsCopy()->getStateSet()->getAttribute(osg::StateAttribute::CULLFACE));
    ASSERT_NE(cull, nullptr);
    EXPECT_EQ(cull->getMode(), osg::CullFace::BACK);
    // Culling is off for the walls, so both sides are drawn. The override flag is needed because a
    // state set further down the tree could otherwise turn it on again.
    EXPECT_EQ(radiosity->WallsCopy()->getStateSet()->getMode(GL_CULL_FACE),
              osg::StateAttribute::OFF | osg::StateAttribute::OVERRIDE);
    auto* grey = dynamic_cast<osg::Material*>(
        radiosity->WallsCopy()->getStateSet()->getAttribute(osg::StateAttribute::MATERIAL));
    ASSERT_NE(grey, nullptr);
    EXPECT_FLOAT_EQ(grey->getDiffuse(osg::Material::FRONT).x(), 0.3f);

    // The second toggle asks nothing new: it clears the flag, puts the same live node back and
    // empties the copies. The groups themselves stay, so their child counts can still be read.
    radiosity->ToggleLightMaps();
    EXPECT_FALSE(GetLightMapFlag());
    EXPECT_EQ(view->getSceneData(), live);
    EXPECT_EQ(radiosity->FloorsCopy()->getNumChildren(), 0u);
    EXPECT_EQ(radiosity->WallsCopy()->getNumChildren(), 0u);
}
