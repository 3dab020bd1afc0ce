// The ray-tracer scene writer: the fixed blocks, the camera, the default lights and
// the lamps of each kind, the texture block's three forms with image-map names from the
// material id and the file name, and the alpha softening of the written maps.
#include "plans/raytracer/ExportScene.h"

#include <QImage>
#include <gtest/gtest.h>

#include <osg/Geometry>
#include <osg/Material>
#include <osg/MatrixTransform>
#include <osg/TexGen>
#include <osg/TexMat>
#include <osg/Texture2D>
#include <osgDB/ReadFile>

#include "platform/Text.h"
#include "plans/raytracer/OfflineRender.h"
#include "scene/furniture/InDoorObject.h"
#include "scene/furniture/LightInDoorObject.h"
#include "scene/rooms/Floor.h"
#include "scene/rooms/FloorSurface.h"
#include "scene/view/SceneGraph.h"
#include "web/tests/support/TempFolder.h"

using namespace OFFLINE_RENDER;

namespace {

class PartObject : public RENDERENGINE::CSceneObject {
public:
    bool GetObjInfo(ObjInfo&) const override { return false; }
    int GetType() const override { return 0; }
    void UpdateLabels() override {}
};

// Opens the texture block to the test.
class TextureWriter : public CExportScene {
public:
    using CExportScene::WriteTexture;
    void SetFolder(const std::string& folder) { m_folder = folder; }
};

class ExportSceneTest : public testing::Test {
protected:
    void SetUp() override { RENDERENGINE::InitRenderEngine(); }
    void TearDown() override { RENDERENGINE::ReleaseRenderEngine(); }
    std::string PathOf(const char* name) const
    {
        return Platform::FromFsPath((folder.Path() / name).string());
    }
    WebTest::TempFolder folder;
};

TEST_F(ExportSceneTest, AnEmptyDesignHasTheFixedBlocksTheCameraTheDefaultLightsAndFourEmptyUnions)
{
    OfflineRenderCamera camera;
    camera.SetLocation({0, -500, 100});
    camera.SetLookAt({0, 0, 50});
    camera.SetUp({0, 0, 1});
    camera.SetRight(-4.0f / 3.0f);
    CExportScene scene;
    scene.SetCamera(&camera);
    scene.AddDefaultLights({1, 2, 3}, {0.8f, 0.8f, 0.8f});
    scene.Export(PathOf("empty.model"));
    std::string trees;
    for (int i = 0; i < 4; ++i) {
        const std::string name = "UniqueID_Group" + std::to_string(i);
        trees += "# declare " + name + " = union {\n}\n"
                 "\n\n//the following contains the scene tree\n\n"
                 "object {\n  " + name + "\n}\n";
    }
    EXPECT_EQ(WebTest::ReadFile(folder.Path() / "empty.model"),
              "global_settings {\n"
              "  ambient_light rgb <0.9, 0.9, 1.0>\n"
              "  assumed_gamma 2.5\n"
              "}\n"
              "camera {\n"
              "  location <0, -500, 100>\n"
              "  look_at <0, 0, 50>\n"
              "  sky <0, 0, 1>\n"
              "  up 1*y\n"
              "  right -1.33333*x\n"
              "}\n"
              "light_source {\n"
              "  < 1, 2, 3>\n"
              "  rgb <0.8, 0.8, 0.8>\n"
              "  shadowless\n"
              "}\n"
              "light_source {\n"
              "  < 1, 2, 3>\n"
              "  rgb <0.3, 0.3, 0.3>\n"
              "  parallel\n"
              "  point_at <1,2, 4>\n"
              "  shadowless\n"
              "}\n"
              "light_source {\n"
              "  < 1, 2, 3>\n"
              "  rgb <0.28, 0.28, 0.28>\n"
              "  parallel\n"
              "  point_at <1,2, 2>\n"
              "  shadowless\n"
              "}\n"
              // From either side of the view, as the design view's head-light rig.
              "light_source {\n"
              "  < -10000, 0, 50>\n"
              "  rgb <0.4, 0.4, 0.4>\n"
              "  parallel\n"
              "  point_at <0,0, 50>\n"
              "  shadowless\n"
              "}\n"
              "light_source {\n"
              "  < 10000, 0, 50>\n"
              "  rgb <0.4, 0.4, 0.4>\n"
              "  parallel\n"
              "  point_at <0,0, 50>\n"
              "  shadowless\n"
              "}\n"
              // From above and below the view.
              "light_source {\n"
              "  < 0, 995.037, 10000.4>\n"
              "  rgb <0.32, 0.32, 0.32>\n"
              "  parallel\n"
              "  point_at <0,0, 50>\n"
              "  shadowless\n"
              "}\n"
              "light_source {\n"
              "  < 0, -995.037, -9900.37>\n"
              "  rgb <0.32, 0.32, 0.32>\n"
              "  parallel\n"
              "  point_at <0,0, 50>\n"
              "  shadowless\n"
              "}\n"
              "background {\n"
              "  color rgb <0.2, 0.2, 0.2>\n"
              "}\n" +
                  trees);
}

TEST_F(ExportSceneTest, LampsThatAreOnGiveLightsByTheirKind)
{
    struct Lamp {
        const char* parameters;
        bool on;
    };
    // colour; direction; kind; range; cut-off and inner angle; intensity; position
    const Lamp lamps[] = {
        {"0.2*0.4*0.6*0*0*-1*1*100*60*15*8*0*0*5", true},  // spot: its colour is not used
        {"1*1*1*0*1*0*2*100*60*15*8*0*0*0", true},         // directional
        {"1*0*0*0*0*-1*0*100*60*15*8*0*0*0", true},        // point
        {"1*0*0*0*0*-1*0*100*60*15*8*0*0*0", false},       // switched off
        {"1*0*0*0*0*-1*7*100*60*15*8*0*0*0", true},        // no such kind
    };
    RENDERENGINE::CSceneGraph* graph = RENDERENGINE::CSceneGraph::Instance();
    for (const Lamp& l : lamps) {
        ObjInfo info;
        info.kind = 5;
        info.name = l.parameters;
        info.parts.resize(1);
        osg::ref_ptr<RENDERENGINE::CLightInDoorObject> lamp = new RENDERENGINE::CLightInDoorObject(info);
        lamp->SetLightOn(l.on);
        osg::ref_ptr<osg::MatrixTransform> place = new osg::MatrixTransform(osg::Matrix::translate(10, 20, 30));
        place->addChild(lamp);
        graph->lightGroup->addChild(place);
    }
    CExportScene scene;
    scene.Export(PathOf("lamps.model"));
    const std::string text = WebTest::ReadFile(folder.Path() / "lamps.model");
    const std::string expected = "global_settings {\n"
                                 "  ambient_light rgb <0.9, 0.9, 1.0>\n"
                                 "  assumed_gamma 2.5\n"
                                 "}\n"
                                 "light_source {\n"
                                 "  < 10, 20, 35>\n"
                                 "  rgb <0.5, 0.5, 0.4>\n"
                                 "  spotlight\n"
                                 "  point_at <10,20, 34>\n"
                                 "  radius 15\n"
                                 "  falloff 60\n"
                                 "}\n"
                                 "light_source {\n"
                                 "  < 10, 20, 30>\n"
                                 "  rgb <0.2, 0.2, 0.2>\n"
                                 "  parallel\n"
                                 "  point_at <10,21, 30>\n"
                                 "}\n"
                                 "light_source {\n"
                                 "  < 10, 20, 30>\n"
                                 "  rgb <0.2, 0.2, 0.16>\n"
                                 "}\n"
                                 "background {\n";
    EXPECT_EQ(text.substr(0, expected.size()), expected) << "no camera without a record";
    EXPECT_EQ(scene.Lights().size(), 3u);
}

// Without a 3D view in another mode, the design view's rule holds: the ceiling is left
// out; the floor face reflects 0.1 whatever its part says.
TEST_F(ExportSceneTest, ARoomIsWrittenWithoutItsCeilingAndWithTheFloorsFixedReflection)
{
    ObjInfo info;
    info.type = 3;
    info.kind = 14;
    info.name = "客厅#0.000000@0.000000@100.000000@0.000000@100.000000@80.000000@0.000000@80.000000@";
    info.parts.resize(5);
    info.parts[0].centre.set(50, 40, 0);
    osg::ref_ptr<RENDERENGINE::CFloor> floor = new RENDERENGINE::CFloor(&info);
    floor->partRecords[0].reflection = 100;
    osg::ref_ptr<osg::MatrixTransform> place = new osg::MatrixTransform;
    place->addChild(floor);
    RENDERENGINE::CSceneGraph::Instance()->floorGroup->addChild(place);
    CExportScene scene;
    scene.Export(PathOf("room.model"));
    EXPECT_FALSE(scene.NameOf(floor->GetFloorSurface()).empty());
    EXPECT_TRUE(scene.NameOf(floor->GetRoofSurface()).empty());
    const std::string text = WebTest::ReadFile(folder.Path() / "room.model");
    EXPECT_NE(text.find("    reflection 0.1\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("reflection 0.5"), std::string::npos);
}

struct TextureCase {
    const char* name;
    std::vector<int> partIds;
    int reflection; // of part 0
    const char* textureFile; // null: no texture
    bool texGen;
    bool texMat;
    const char* expected;
    const char* imageFile; // the map written beside the scene, or null
};

osg::ref_ptr<osg::Image> SmallPicture(const char* fileName)
{
    osg::ref_ptr<osg::Image> image = new osg::Image;
    image->allocateImage(2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE);
    unsigned char* p = image->data();
    const unsigned char pixels[] = {10, 20, 30, 255, 40, 50, 60, 101};
    std::copy(pixels, pixels + 8, p);
    image->setFileName(fileName);
    return image;
}

TEST_F(ExportSceneTest, TheTextureBlockTakesItsFormFromTextureTexGenAndMaterial)
{
    const TextureCase cases[] = {
        {"a Chinese name in a backslash folder", {7}, 0, "D:\\tex\\地板.jpg", false, false,
         "texture {\n  pigment {\n    uv_mapping\n    image_map { png \"7___.png\" }\n"
         "      matrix < 1,0,0,0,1,0,0,0,1,0,0,0>\n  }\n  finish {\n"
         "    ambient rgb< 0.05, 0.1, 0.15>\n    diffuse 0.7\n  }\n}\n",
         "7___.png"},
        {"forward slashes, a texture matrix and a reflection", {7}, 40, "/tex/oak.bmp", false, true,
         "texture {\n  pigment {\n    uv_mapping\n    image_map { png \"7_oak.png\" }\n"
         "      matrix < 2,0,0,0,2,0,0,0,2,0.5,0,0>\n  }\n  finish {\n"
         "    ambient rgb< 0.05, 0.1, 0.15>\n    diffuse 0.7\n    reflection 0.2\n  }\n}\n",
         "7_oak.png"},
        {"no dot; several parts give id 0", {7, 8}, 0, "granite", false, false,
         "texture {\n  pigment {\n    uv_mapping\n    image_map { png \"0_granite.png\" }\n"
         "      matrix < 1,0,0,0,1,0,0,0,1,0,0,0>\n  }\n  finish {\n"
         "    ambient rgb< 0.05, 0.1, 0.15>\n    diffuse 0.7\n  }\n}\n",
         "0_granite.png"},
        {"a TexGen makes it metallic", {7}, 0, "oak.bmp", true, false,
         "texture {\n  pigment { rgb<0.8, 0.6, 0.4> }\n  finish { ambient<0.1, 0.2, 0.3>\n"
         "    brilliance 6\n    metallic\n    specular 0.8\n    roughness 1/120\n"
         "    reflection 0.05\n  }\n}\n",
         nullptr},
        {"no texture: the plain colour is the diffuse colour, lit in full", {7}, 20, nullptr,
         false, false,
         "texture {\n  pigment {\n    color rgb< 0.8, 0.6, 0.4>\n  }\n  finish {\n"
         "    ambient rgb< 0.25, 0.25, 0.25>\n    diffuse 1\n    reflection 0.1\n  }\n}\n",
         nullptr},
    };
    for (const TextureCase& c : cases) {
        SCOPED_TRACE(c.name);
        WebTest::TempFolder maps;
        osg::ref_ptr<PartObject> object = new PartObject;
        for (int id : c.partIds) {
            RENDERENGINE::CSceneObjectPart part;
            part.materialId = id;
            part.reflection = c.reflection;
            object->partRecords.push_back(part);
        }
        osg::ref_ptr<osg::Geometry> mesh = new osg::Geometry;
        object->addDrawable(mesh);
        osg::ref_ptr<osg::StateSet> state = new osg::StateSet;
        auto* material = new osg::Material;
        material->setAmbient(osg::Material::FRONT, {0.2f, 0.4f, 0.6f, 1});
        material->setDiffuse(osg::Material::FRONT, {0.8f, 0.6f, 0.4f, 1});
        state->setAttribute(material);
        if (c.textureFile)
            state->setTextureAttribute(1, new osg::Texture2D(SmallPicture(c.textureFile)));
        if (c.texGen)
            state->setTextureAttribute(2, new osg::TexGen);
        if (c.texMat)
            state->setTextureAttribute(
                0, new osg::TexMat(osg::Matrix::scale(2, 2, 2) * osg::Matrix::translate(0.5, 0, 0)));
        TextureWriter writer;
        writer.SetFolder(Platform::FromFsPath(maps.Path().string()) + "/");
        const std::string path = Platform::FromFsPath((maps.Path() / "t.model").string());
        writer.Open(path.c_str());
        writer.WriteTexture(mesh.get(), state.get());
        writer.Close();
        EXPECT_EQ(WebTest::ReadFile(maps.Path() / "t.model"), c.expected);
        if (!c.imageFile) {
            EXPECT_EQ(WebTest::FileNames(maps.Path()).size(), 1u) << "no image map";
            continue;
        }
        osg::ref_ptr<osg::Image> map = osgDB::readImageFile((maps.Path() / c.imageFile).string());
        ASSERT_TRUE(map);
        ASSERT_EQ(map->s(), 2);
        EXPECT_EQ(map->data(0, 0)[3], 255) << "opaque stays";
        EXPECT_EQ(map->data(1, 0)[3], 50) << "half as opaque";
        EXPECT_EQ(map->data(1, 0)[0], 40) << "colours stay";
    }
}

// A plain-coloured mesh of a piece of furniture takes half the diffuse share, also where
// the model as it was read (and another piece showing the same model) holds the mesh
// before the piece does; the same mesh in any other object takes the full share.
TEST_F(ExportSceneTest, APiecesPlainColourTakesHalfTheDiffuseShare)
{
    struct Case {
        const char* name;
        bool piece;       // held by a piece of furniture
        bool heldBefore;  // by the model as read, before the piece
        const char* diffuse;
    };
    const Case cases[] = {
        {"a piece's own mesh", true, false, "    diffuse 0.5\n"},
        {"a piece's mesh of a shared model", true, true, "    diffuse 0.5\n"},
        {"another object's mesh", false, false, "    diffuse 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        osg::ref_ptr<osg::Geometry> mesh = new osg::Geometry;
        osg::ref_ptr<osg::Geode> model = new osg::Geode;
        if (c.heldBefore)
            model->addDrawable(mesh);
        osg::ref_ptr<osg::Geode> holder;
        if (c.piece)
            holder = new RENDERENGINE::CInDoorObject;
        else
            holder = new PartObject;
        holder->addDrawable(mesh);
        osg::ref_ptr<osg::StateSet> state = new osg::StateSet;
        auto* material = new osg::Material;
        material->setAmbient(osg::Material::FRONT, {0.1f, 0.1f, 0.1f, 1});
        material->setDiffuse(osg::Material::FRONT, {0.3f, 0.3f, 0.3f, 1});
        state->setAttribute(material);
        TextureWriter writer;
        writer.Open(PathOf("t.model").c_str());
        writer.WriteTexture(mesh.get(), state.get());
        writer.Close();
        const std::string text = WebTest::ReadFile(folder.Path() / "t.model");
        EXPECT_NE(text.find("    color rgb< 0.3, 0.3, 0.3>\n"), std::string::npos) << text;
        EXPECT_NE(text.find(c.diffuse), std::string::npos) << text;
    }
}

// A flat square facing -y, from (x0, z0) to (x1, z1) at depth y, with its material.
osg::ref_ptr<PartObject> FlatPanel(float x0, float x1, float z0, float z1, float y,
                                   const osg::Vec4& ambient, const osg::Vec4& diffuse)
{
    osg::ref_ptr<osg::Geometry> mesh = new osg::Geometry;
    auto* vertices = new osg::Vec3Array;
    vertices->push_back({x0, y, z0});
    vertices->push_back({x1, y, z0});
    vertices->push_back({x1, y, z1});
    vertices->push_back({x0, y, z1});
    mesh->setVertexArray(vertices);
    auto* normals = new osg::Vec3Array(4);
    std::fill(normals->begin(), normals->end(), osg::Vec3(0, -1, 0));
    mesh->setNormalArray(normals, osg::Array::BIND_PER_VERTEX);
    mesh->addPrimitiveSet(new osg::DrawArrays(GL_QUADS, 0, 4));
    auto* material = new osg::Material;
    material->setAmbient(osg::Material::FRONT_AND_BACK, ambient);
    material->setDiffuse(osg::Material::FRONT_AND_BACK, diffuse);
    mesh->getOrCreateStateSet()->setAttribute(material);
    osg::ref_ptr<PartObject> object = new PartObject;
    object->partRecords.resize(1);
    object->addDrawable(mesh);
    return object;
}

// Mean red of the rows [top, bottom) and the middle fifth of the columns.
double MeanRed(const QImage& picture, int top, int bottom)
{
    double sum = 0;
    int count = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = picture.width() * 2 / 5; x < picture.width() * 3 / 5; ++x, ++count)
            sum += qRed(picture.pixel(x, y));
    return count ? sum / count : 0.0;
}

// The ray-traced still of a wall painted in oak above a piece of furniture in oak, its
// material made as the catalogue's models are (ambient a third of the diffuse colour).
// The design view shows both in about the same colour, and so must the still: the
// furniture not near black, the wall not darkened by its own colour either.
TEST_F(ExportSceneTest, FurnitureIsAboutAsBrightAsAWallOfItsColourAsInTheDesignView)
{
    RENDERENGINE::CSceneGraph* graph = RENDERENGINE::CSceneGraph::Instance();
    const osg::Vec4 oak(0.74f, 0.55f, 0.34f, 1);
    const osg::Vec4 oakAmbient(oak.r() * 0.35f, oak.g() * 0.35f, oak.b() * 0.35f, 1);
    // A wall surface's material has the one colour as ambient and diffuse colour.
    graph->wallGroup->addChild(FlatPanel(-150, 150, 105, 200, 0, oak, oak));
    graph->furnitureGroup->addChild(FlatPanel(-150, 150, 0, 95, -10, oakAmbient, oak));
    // The render command's camera and light: the eye 500 units in front, the light 80
    // behind it.
    OfflineRenderCamera camera;
    camera.SetLocation({0, -500, 100});
    camera.SetLookAt({0, 0, 100});
    camera.SetUp({0, 0, 1});
    CExportScene scene;
    scene.SetCamera(&camera);
    scene.AddDefaultLights({0, -580, 100}, {0.8f, 0.8f, 0.8f});
    scene.Export(PathOf("panels.model"));
    ASSERT_EQ(RenderSceneFile(Platform::FromFsPath(folder.Path().string()), "+Ipanels.model",
                              "+Opanels.png", "+W160", "+H120"),
              0);
    const QImage picture(QString::fromStdString((folder.Path() / "panels.png").string()));
    ASSERT_EQ(picture.size(), QSize(160, 120));
    // The middle row is z 100; 120 rows span 500 units, so the wall's z 125 to 175 lies
    // in the rows 42 to 54, the furniture's 25 to 75 in 66 to 78.
    const double wall = MeanRed(picture, 42, 54), furniture = MeanRed(picture, 66, 78);
    // Lit head-on, the oak's red would be 0.74 of full white in the design view.
    EXPECT_GT(wall, 150.0) << "the wall in its own colour";
    EXPECT_LT(wall, 250.0) << "not overexposed";
    EXPECT_NEAR(furniture / wall, 1.0, 0.15) << furniture << " against " << wall;
}

// A flat panel of four corners with one normal and its material.
osg::ref_ptr<PartObject> Panel(const std::vector<osg::Vec3>& corners, const osg::Vec3& normal,
                               const osg::Vec4& ambient, const osg::Vec4& diffuse)
{
    osg::ref_ptr<osg::Geometry> mesh = new osg::Geometry;
    mesh->setVertexArray(new osg::Vec3Array(corners.begin(), corners.end()));
    auto* normals = new osg::Vec3Array(corners.size());
    std::fill(normals->begin(), normals->end(), normal);
    mesh->setNormalArray(normals, osg::Array::BIND_PER_VERTEX);
    mesh->addPrimitiveSet(new osg::DrawArrays(GL_QUADS, 0, GLsizei(corners.size())));
    auto* material = new osg::Material;
    material->setAmbient(osg::Material::FRONT_AND_BACK, ambient);
    material->setDiffuse(osg::Material::FRONT_AND_BACK, diffuse);
    mesh->getOrCreateStateSet()->setAttribute(material);
    osg::ref_ptr<PartObject> object = new PartObject;
    object->partRecords.resize(1);
    object->addDrawable(mesh);
    return object;
}

// The still of the design view's home look (from -y, above the walls), lit as the render
// command lights it, 160 x 120 pixels.
QImage RenderFromTheFront(const WebTest::TempFolder& folder, const char* name)
{
    OfflineRenderCamera camera;
    camera.SetLocation({0, -500, 300});
    camera.SetLookAt({0, 0, 100});
    camera.SetUp({0, 0, 1});
    CExportScene scene;
    scene.SetCamera(&camera);
    osg::Vec3 back = camera.location - camera.lookAt;
    back.normalize();
    scene.AddDefaultLights(camera.location + back * 80.0f, {0.8f, 0.8f, 0.8f});
    const std::string model = std::string(name) + ".model", picture = std::string(name) + ".png";
    scene.Export(Platform::FromFsPath((folder.Path() / model).string()));
    if (RenderSceneFile(Platform::FromFsPath(folder.Path().string()), ("+I" + model).c_str(),
                        ("+O" + picture).c_str(), "+W160", "+H120") != 0)
        return {};
    return QImage(QString::fromStdString((folder.Path() / picture).string()));
}

// Mean of the pixels whose red stands above their blue by 40 (the panels' oak; the
// background is grey): red, and how many.
std::pair<double, int> OakRed(const QImage& picture)
{
    double sum = 0;
    int n = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb p = picture.pixel(x, y);
            if (qRed(p) - qBlue(p) > 40)
                sum += qRed(p), ++n;
        }
    return {n ? sum / n : 0.0, n};
}

// A partition seen along its length from the front of the design, as the sample room's
// is: the design view lights its faces from the side with half its head light, and the
// still does so too, so such a face is not near black beside a face turned to the eye.
TEST_F(ExportSceneTest, AFaceSeenEdgewiseIsLitAsTheDesignViewLightsIt)
{
    RENDERENGINE::CSceneGraph* graph = RENDERENGINE::CSceneGraph::Instance();
    const osg::Vec4 oak(0.74f, 0.55f, 0.34f, 1);
    graph->wallGroup->addChild(
        Panel({{-150, 0, 0}, {150, 0, 0}, {150, 0, 200}, {-150, 0, 200}}, {0, -1, 0}, oak, oak));
    const auto front = OakRed(RenderFromTheFront(folder, "front"));
    graph->wallGroup->removeChildren(0, graph->wallGroup->getNumChildren());
    // The face at x = 50 turned to -x, towards the eye's side of it.
    graph->wallGroup->addChild(Panel({{50, -150, 0}, {50, 150, 0}, {50, 150, 200}, {50, -150, 200}},
                                     {-1, 0, 0}, oak, oak));
    const auto side = OakRed(RenderFromTheFront(folder, "side"));
    ASSERT_GT(front.second, 100);
    ASSERT_GT(side.second, 20);
    // The design view gives the side face about 0.6 of the front face's light.
    EXPECT_GT(side.first / front.first, 0.45) << side.first << " against " << front.first;
    EXPECT_LT(side.first, front.first);
}

// A glass top (the catalogue's glass: pale blue, opacity 0.35) over dark walnut shows as
// the design view blends them: 0.35 of the lit glass over 0.65 of the lit walnut, not the
// glass's own pale colour.
TEST_F(ExportSceneTest, GlassLetsTheFaceBehindItShowThrough)
{
    RENDERENGINE::CSceneGraph* graph = RENDERENGINE::CSceneGraph::Instance();
    const osg::Vec4 walnut(0.34f, 0.25f, 0.18f, 1), glass(0.70f, 0.85f, 0.92f, 0.35f);
    const osg::Vec4 opaqueGlass(glass.r(), glass.g(), glass.b(), 1);
    auto behind = [&] {
        return Panel({{-150, 20, 0}, {150, 20, 0}, {150, 20, 200}, {-150, 20, 200}}, {0, -1, 0},
                     walnut, walnut);
    };
    auto top = [&](const osg::Vec4& colour) {
        return Panel({{-100, 0, 50}, {100, 0, 50}, {100, 0, 150}, {-100, 0, 150}}, {0, -1, 0},
                     colour, colour);
    };
    auto render = [&](const char* name, std::vector<osg::ref_ptr<PartObject>> panels) {
        graph->furnitureGroup->removeChildren(0, graph->furnitureGroup->getNumChildren());
        for (auto& panel : panels)
            graph->furnitureGroup->addChild(panel.get());
        const QImage picture = RenderFromTheFront(folder, name);
        return picture.size() == QSize(160, 120) ? picture.pixel(80, 60) : qRgb(-1, -1, -1);
    };
    const QRgb wood = render("walnut", {behind()}), pale = render("pale", {top(opaqueGlass)});
    const QRgb both = render("glass", {behind(), top(glass)});
    const int expected[3] = {int(0.35 * qRed(pale) + 0.65 * qRed(wood)),
                             int(0.35 * qGreen(pale) + 0.65 * qGreen(wood)),
                             int(0.35 * qBlue(pale) + 0.65 * qBlue(wood))};
    const int seen[3] = {qRed(both), qGreen(both), qBlue(both)};
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(seen[c], expected[c], 30)
            << "channel " << c << " of " << seen[0] << " " << seen[1] << " " << seen[2]
            << ", the glass alone " << qRed(pale) << " " << qGreen(pale) << " " << qBlue(pale);
}

// The image_map file a written texture block names.
std::string ImageMapIn(const std::string& block)
{
    const std::string open = "image_map { png \"";
    const std::size_t at = block.find(open);
    if (at == std::string::npos)
        return {};
    const std::size_t from = at + open.size();
    return block.substr(from, block.find('"', from) - from);
}

// Two pictures on one material whose names come out alike once made plain each keep a
// file of their own with their own pixels; one picture met twice keeps its one file.
TEST_F(ExportSceneTest, EachPictureOfAMaterialHasAnImageMapOfItsOwn)
{
    struct Case {
        const char* name;
        std::string first, second;
        bool samePicture;
        const char* firstFile;
        const char* secondFile;
    };
    const Case cases[] = {
        {"a blank and a dot", "/tex/oak 1.jpg", "/tex/oak.1.jpg", false, "7_oak_1.png",
         "7_oak_1-2.png"},
        {"one name in two folders", "D:\\a\\oak.jpg", "/b/oak.jpg", false, "7_oak.png",
         "7_oak-2.png"},
        {"two Chinese names", "橡木.jpg", "地板.jpg", false, "7___.png", "7___-2.png"},
        {"the same picture on two meshes", "/tex/oak.jpg", "/tex/oak.jpg", true, "7_oak.png",
         "7_oak.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WebTest::TempFolder maps;
        osg::ref_ptr<PartObject> object = new PartObject;
        RENDERENGINE::CSceneObjectPart part;
        part.materialId = 7;
        object->partRecords.push_back(part);
        osg::ref_ptr<osg::Image> pictures[2] = {SmallPicture(c.first.c_str()),
                                                SmallPicture(c.second.c_str())};
        if (!c.samePicture)
            pictures[1]->data()[0] = 200; // the second one's own first pixel
        TextureWriter writer;
        writer.SetFolder(Platform::FromFsPath(maps.Path().string()) + "/");
        std::string blocks[2];
        for (int i = 0; i < 2; ++i) {
            osg::ref_ptr<osg::Geometry> mesh = new osg::Geometry;
            object->addDrawable(mesh);
            osg::ref_ptr<osg::StateSet> state = new osg::StateSet;
            state->setTextureAttribute(0, new osg::Texture2D(pictures[i].get()));
            const std::string path =
                Platform::FromFsPath((maps.Path() / ("t" + std::to_string(i) + ".model")).string());
            writer.Open(path.c_str());
            writer.WriteTexture(mesh.get(), state.get());
            writer.Close();
            blocks[i] = WebTest::ReadFile(maps.Path() / ("t" + std::to_string(i) + ".model"));
        }
        EXPECT_EQ(ImageMapIn(blocks[0]), c.firstFile);
        EXPECT_EQ(ImageMapIn(blocks[1]), c.secondFile);
        for (int i = 0; i < 2; ++i) {
            const char* file = i == 0 ? c.firstFile : c.secondFile;
            osg::ref_ptr<osg::Image> map = osgDB::readImageFile((maps.Path() / file).string());
            ASSERT_TRUE(map) << file;
            EXPECT_EQ(map->data(0, 0)[0], pictures[i]->data()[0]) << file << " holds its picture";
        }
    }
}

TEST(ExportSceneNamesTest, ChineseNamesAndUnsafeCharactersBecomePlainImageMapNames)
{
    struct Case {
        const char* name;
        std::string file;
        const char* expected;
    };
    const Case cases[] = {
        {"Chinese", "C:\\t\\橡木.png", "3___.png"},
        {"a full-width symbol is not Chinese", std::string("a\xA3\xA8") + ".png", "3_a__.png"},
        {"a full-width blank is not Chinese", std::string("\xA1\xA1x") + ".png", "3___x.png"},
        {"a lone high last byte is not Chinese", std::string("x\xB0") + ".png", "3_x_.png"},
        {"quotes and blanks", "a \"b\".jpg", "3_a__b_.png"},
        {"inner dots", "a.b.jpg", "3_a_b.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CExportScene::ImageMapName(3, c.file), c.expected);
    }
}

TEST(ExportSceneNamesTest, SoftenAlphaHalvesPartlyTransparentAlphaOfTheFormatsWithAlpha)
{
    struct Case {
        const char* name;
        GLenum format;
        unsigned char values[4];
        unsigned char expected[4];
    };
    const Case cases[] = {
        {"RGBA", GL_RGBA, {9, 9, 9, 201}, {9, 9, 9, 100}},
        {"BGRA opaque", GL_BGRA, {9, 9, 9, 255}, {9, 9, 9, 255}},
        {"luminance alpha", GL_LUMINANCE_ALPHA, {9, 7, 9, 255}, {9, 3, 9, 255}},
        {"alpha", GL_ALPHA, {8, 7, 255, 0}, {4, 3, 255, 0}},
        {"RGB has no alpha", GL_RGB, {8, 8, 8, 8}, {8, 8, 8, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        osg::ref_ptr<osg::Image> image = new osg::Image;
        const int components = osg::Image::computeNumComponents(c.format);
        const int pixels = 4 / components, bytes = pixels * components;
        image->allocateImage(pixels, 1, 1, c.format, GL_UNSIGNED_BYTE);
        std::copy(c.values, c.values + bytes, image->data());
        CExportScene::SoftenAlpha(image.get());
        EXPECT_EQ(std::vector<unsigned char>(image->data(), image->data() + bytes),
                  std::vector<unsigned char>(c.expected, c.expected + bytes));
    }
    osg::ref_ptr<osg::Image> floats = new osg::Image;
    floats->allocateImage(1, 1, 1, GL_RGBA, GL_FLOAT);
    float* f = reinterpret_cast<float*>(floats->data());
    f[3] = 0.5f;
    CExportScene::SoftenAlpha(floats.get());
    EXPECT_FLOAT_EQ(f[3], 0.25f);
}

} // namespace
