// The scene-tree writer: names in visit order, unions, a shared geode declared once,
// meshes with their vectors, faces of every primitive kind, NaN texture coordinates and
// the trailer, compared as whole texts.
#include "plans/raytracer/BasicTreeExport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <osg/Geode>
#include <osg/MatrixTransform>
#include <osg/PositionAttitudeTransform>

#include "platform/Text.h"
#include "web/tests/support/TempFolder.h"

using namespace OFFLINE_RENDER;

namespace {

// Runs one whole Open, WriteTree, Close cycle into a fresh folder and hands back the file's full
// text. A test can therefore compare everything written, down to blank lines, and the unique
// numbers start at 0 for every call.
std::string WriteOne(osg::Node* root)
{
    WebTest::TempFolder folder;
    const std::string path = Platform::FromFsPath((folder.Path() / "tree.model").string());
    {
        // The inner block ends the writer's life before the file is read, so the text compared is
        // what lies on disk after both Close and the destructor.
        BasicTreeExport writer;
        writer.Open(path.c_str());
        writer.WriteTree(root);
        writer.Close();
    }
    return WebTest::ReadFile(folder.Path() / "tree.model");
}

// The smallest mesh that fills every block of the output: three vertices, a normal and a texture
// coordinate for each, one face. Every call builds new arrays, so a test may resize or drop them
// without touching another test.
osg::ref_ptr<osg::Geometry> Triangle()
{
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    auto* vertices = new osg::Vec3Array;
    vertices->push_back({0, 0, 0});
    vertices->push_back({1, 0, 0});
    // Fractions such as 0.5 and 0.25 are exact in binary, so they print short and the expected
    // texts can be compared letter by letter.
    vertices->push_back({0, 1, 0.5f});
    geometry->setVertexArray(vertices);
    auto* normals = new osg::Vec3Array(3);
    for (auto& n : *normals)
        n.set(0, 0, 1);
    geometry->setNormalArray(normals, osg::Array::BIND_PER_VERTEX);
    // The arrays are reference counted: the geometry owns them once they are set, and nothing here
    // deletes them.
    auto* uv = new osg::Vec2Array;
    uv->push_back({0, 0});
    uv->push_back({0.25f, 1});
    // Only u is NaN, yet the expected text has <0, 0> for this vertex: one bad coordinate zeroes
    // the pair, and the valid 0.5 goes with it.
    uv->push_back({std::numeric_limits<float>::quiet_NaN(), 0.5f});
    geometry->setTexCoordArray(0, uv);
    geometry->addPrimitiveSet(new osg::DrawArrays(GL_TRIANGLES, 0, 3));
    return geometry;
}

// Numbers are given on the way down and declarations written on the way up. The geometry is the
// fourth node met, hence Geometry3, but stands first in the text, because a name must be declared
// before an object refers to it.
TEST(BasicTreeExportTest, ATreeIsWrittenAsUnionsAndMeshesWithASharedGeodeDeclaredOnce)
{
    osg::ref_ptr<osg::Group> root = new osg::Group;
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(Triangle());
    // OSG keeps the translation in the last row of the matrix. Twelve numbers are written, without
    // the fourth column, so 1,2,3 come last.
    osg::ref_ptr<osg::MatrixTransform> moved = new osg::MatrixTransform(osg::Matrix::translate(1, 2, 3));
    moved->addChild(geode);
    osg::ref_ptr<osg::MatrixTransform> still = new osg::MatrixTransform;
    // The second parent of the same geode. The second visit uses up no number, so this transform
    // is 4, and both unions refer to Geode2.
    still->addChild(geode);
    root->addChild(moved);
    root->addChild(still);
    // Left out, with everything below it.
    osg::ref_ptr<osg::PositionAttitudeTransform> other = new osg::PositionAttitudeTransform;
    other->addChild(new osg::Geode);
    root->addChild(other);

    // An exact comparison, so spacing counts as well: a geode's union opens with "#declare", the
    // other declarations with "# declare". The identity transform still gets its own union and
    // matrix line.
    EXPECT_EQ(WriteOne(root.get()),
              "# declare UniqueID_Geometry3 = object {\n"
              "mesh2 {\n"
              "vertex_vectors {\n"
              "  3,\n"
              "  <0, 0, 0>\n"
              "  <1, 0, 0>\n"
              "  <0, 1, 0.5>\n"
              "}\n"
              "normal_vectors {\n"
              "  3,\n"
              "  <0, 0, 1>\n"
              "  <0, 0, 1>\n"
              "  <0, 0, 1>\n"
              "}\n"
              "uv_vectors {\n"
              "  3,\n"
              "  <0, 0>\n"
              "  <0.25, 1>\n"
              "  <0, 0>\n"
              "}\n"
              "face_indices {\n"
              "  1,\n"
              "  <0, 1, 2>\n"
              "}\n"
              "}\n"
              "}\n"
              "#declare UniqueID_Geode2 = union {\n"
              "  object { UniqueID_Geometry3 }\n"
              "}\n"
              "# declare UniqueID_MatrixTransform1 = union {\n"
              "  object { UniqueID_Geode2 }\n"
              "  matrix < 1,0,0,0,1,0,0,0,1,1,2,3>\n"
              "}\n"
              "# declare UniqueID_MatrixTransform4 = union {\n"
              "  object { UniqueID_Geode2 }\n"
              "  matrix < 1,0,0,0,1,0,0,0,1,0,0,0>\n"
              "}\n"
              "# declare UniqueID_Group0 = union {\n"
              "  object { UniqueID_MatrixTransform1 }\n"
              "  object { UniqueID_MatrixTransform4 }\n"
              "}\n"
              "\n\n//the following contains the scene tree\n\n"
              "object {\n"
              "  UniqueID_Group0\n"
              "}\n");
}

// Here the geode is the root, so it takes number 0 and its geometry 1. Each case starts from the
// full triangle and takes something away.
TEST(BasicTreeExportTest, MeshesWithoutCoordinatesOrPerVertexNormalsOrFacesLeaveTheirBlocksOut)
{
    struct Case {
        const char* name;
        bool keepUv;
        osg::Array::Binding normals;
        int vertices; // of the three
        const char* expected;
    };
    const Case cases[] = {
        {"no texture coordinates, normals per primitive", false, osg::Array::BIND_PER_PRIMITIVE_SET, 3,
         "# declare UniqueID_Geometry1 = object {\nmesh2 {\nvertex_vectors {\n  3,\n  <0, 0, 0>\n"
         "  <1, 0, 0>\n  <0, 1, 0.5>\n}\nface_indices {\n  1,\n  <0, 1, 2>\n}\n}\n}\n"
         "#declare UniqueID_Geode0 = union {\n  object { UniqueID_Geometry1 }\n}\n"},
        {"two vertices: the mesh is left out", true, osg::Array::BIND_PER_VERTEX, 2,
         "#declare UniqueID_Geode0 = union {\n}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        osg::ref_ptr<osg::Geometry> geometry = Triangle();
        if (!c.keepUv)
            geometry->setTexCoordArray(0, nullptr);
        // Only the binding changes; the three normals stay in the array. Normals that do not
        // belong to single vertices cannot be listed beside them, so the whole block goes.
        geometry->getNormalArray()->setBinding(c.normals);
        // In the second case the draw call still asks for three vertices while two are left. The
        // mesh disappears, but the geode's union is written all the same, empty.
        static_cast<osg::Vec3Array*>(geometry->getVertexArray())->resize(c.vertices);
        osg::ref_ptr<osg::Geode> geode = new osg::Geode;
        geode->addDrawable(geometry);
        const std::string text = WriteOne(geode.get());
        // Everything from the two blank lines before the trailer is cut off, so the cases compare
        // declarations only.
        EXPECT_EQ(text.substr(0, text.find("\n\n//")), c.expected);
    }
}

TEST(BasicTreeExportTest, FacesOfListsStripsFansQuadsAndLengthRuns)
{
    using Faces = std::vector<unsigned>;
    struct Case {
        const char* name;
        GLenum mode;
        unsigned count;
        Faces expected;
    };
    const Case cases[] = {
        {"a strip of 5 gives 3, not alternated", GL_TRIANGLE_STRIP, 5, {0, 1, 2, 1, 2, 3, 2, 3, 4}},
        {"a list of 7 gives 2", GL_TRIANGLES, 7, {0, 1, 2, 3, 4, 5}},
        {"a quad list of 8 gives 4", GL_QUADS, 8, {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}},
        {"a fan of 4", GL_TRIANGLE_FAN, 4, {0, 1, 2, 0, 2, 3}},
        {"a polygon of 4", GL_POLYGON, 4, {0, 1, 2, 0, 2, 3}},
        {"2 indices give none", GL_TRIANGLES, 2, {}},
        {"lines give none", GL_LINES, 6, {}},
        {"quad strips give none", GL_QUAD_STRIP, 6, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Faces indices;
        // Indices equal to their positions let the expected faces be read straight as corner
        // numbers. For the list of 7, two triangles use 0 to 5 and the left-over index 6 is
        // dropped.
        for (unsigned i = 0; i < c.count; ++i)
            indices.push_back(i);
        Faces faces;
        // The result is the second argument and the input the third.
        BasicTreeExport::Triangulate(c.mode, faces, indices);
        EXPECT_EQ(faces, c.expected);
    }

    // Element lists and length runs, each run on its own, in one face block.
    osg::ref_ptr<osg::Geometry> geometry = Triangle();
    auto* more = static_cast<osg::Vec3Array*>(geometry->getVertexArray());
    // The element list reaches vertex 9, so ten are needed. The seven added ones all lie at the
    // origin, and their faces are still expected: faces without area are not filtered out.
    more->resize(10);
    // Coordinates and normals would still have three entries against ten vertices, so both are
    // removed.
    geometry->setTexCoordArray(0, nullptr);
    geometry->setNormalArray(nullptr);
    geometry->removePrimitiveSet(0);
    // Descending elements show that the stored indices are used and not their positions: the strip
    // 9, 8, 7, 6 gives <9, 8, 7> and <8, 7, 6>.
    auto* elements = new osg::DrawElementsUShort(GL_TRIANGLE_STRIP);
    for (unsigned short i : {9, 8, 7, 6})
        elements->push_back(i);
    geometry->addPrimitiveSet(elements);
    // The first run starts at vertex 2 and each next one where the last ended. Three vertices, 2
    // to 4, give one face; four, 5 to 8, give two around the new centre 5. With the strip's two
    // that makes the 5 in the block's head.
    auto* runs = new osg::DrawArrayLengths(GL_TRIANGLE_FAN, 2);
    runs->push_back(3);
    runs->push_back(4);
    geometry->addPrimitiveSet(runs);
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(geometry);
    const std::string text = WriteOne(geode.get());
    EXPECT_NE(text.find("face_indices {\n  5,\n  <9, 8, 7>\n  <8, 7, 6>\n  <2, 3, 4>\n"
                        "  <5, 6, 7>\n  <5, 7, 8>\n}\n"),
              std::string::npos)
        << text;
}

// The skipped transform takes no number, since the geode after it is 1. Unlike that transform, a
// geode with nothing to draw is still declared and referred to.
TEST(BasicTreeExportTest, AGroupOfUnknownClassesIsAnEmptyUnionAndAGeometryWithoutPrimitivesIsLeftOut)
{
    osg::ref_ptr<osg::Group> root = new osg::Group;
    root->addChild(new osg::PositionAttitudeTransform);
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(new osg::Geometry);
    root->addChild(geode);
    EXPECT_EQ(WriteOne(root.get()),
              "#declare UniqueID_Geode1 = union {\n}\n"
              "# declare UniqueID_Group0 = union {\n  object { UniqueID_Geode1 }\n}\n"
              "\n\n//the following contains the scene tree\n\nobject {\n  UniqueID_Group0\n}\n");
}

} // namespace
