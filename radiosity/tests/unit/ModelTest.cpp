// The library's walks over its scene graph and the light-mapped model over a triangle node.
#include <gtest/gtest.h>

#include <cmath>

#include "radiosity/scenegraph/LightMapedModel.h"
#include "radiosity/scenegraph/SGVisitors.h"
#include "radiosity/tests/unit/RadiosityTestSupport.h"

using namespace LumasolvSG;
using RadiosityTest::MakeTriangles;

namespace {

// Checks the visitors that derive normals, boxes and light-mapped models from a scene graph, and
// then the model's own access by index. The tests build triangle nodes from flat corner lists,
// send a visitor through the root with accept or construct a model directly, and compare
// coordinates to within 1e-5. Transforms above a node go into its normals, its box and its model's
// matrix, while its vertices stay in model space. Collected models are plain pointers that the
// caller has to delete.
void ExpectVec(const float* v, float x, float y, float z)
{
    EXPECT_NEAR(v[0], x, 1e-5f);
    EXPECT_NEAR(v[1], y, 1e-5f);
    EXPECT_NEAR(v[2], z, 1e-5f);
}

} // namespace

TEST(VertexNormalTest, FoldsKeepTheirEdgesFlatQuadsShareOneNormal)
{
    // A 90-degree fold along the y axis: one triangle in z = 0 (facing +z), one in
    // x = 0 (facing +x).
    ref_ptr<SGRenderable_Triangles> fold =
        MakeTriangles({0, 0, 0, 1, 0, 0, 0, 1, 0, /**/ 0, 0, 0, 0, 1, 0, 0, 0, 1});
    // A flat quad in z = 0, under a transform that turns it to face +y in the world (-90 degrees
    // about x).
    ref_ptr<SGRenderable_Triangles> quad =
        MakeTriangles({0, 0, 0, 1, 0, 0, 1, 1, 0, /**/ 1, 1, 0, 0, 1, 0, 0, 0, 0});
    // All its corners at one point.
    ref_ptr<SGRenderable_Triangles> point = MakeTriangles({2, 2, 2, 2, 2, 2, 2, 2, 2});
    ref_ptr<SGNode> root = new SGNode;
    ref_ptr<SGTransformNode> turn = new SGTransformNode;
    // Turning by -90 degrees about x takes the quad's +z normal to +y: y = -sin(-90) = 1 and z =
    // cos(-90) = 0.
    turn->matrix = SGMatrix::Rotation(-static_cast<float>(M_PI) / 2, 1, 0, 0);
    turn->addChild(quad.get());
    root->addChild(fold.get());
    root->addChild(turn.get());
    root->addChild(point.get());

    SGVertexNormalBulider builder;
    root->accept(builder);

    // The shared corners (0, 0, 0) and (0, 1, 0) keep each triangle's own normal.
    ExpectVec(fold->m_normals + 0, 0, 0, 1);
    // Three floats per vertex put vertex 3 at offset 9 and vertex 4 at 12. They repeat positions
    // of the first triangle, yet averaging across the fold would give (0.71, 0, 0.71) here.
    ExpectVec(fold->m_normals + 9, 1, 0, 0);
    ExpectVec(fold->m_normals + 12, 1, 0, 0);
    for (int v = 0; v < 6; ++v)
        ExpectVec(quad->m_normals + 3 * v, 0, 1, 0);
    // Vertices stay in model space.
    EXPECT_EQ(quad->m_vertices[7], 1.0f);
    // The edges have no length, so neither does their cross product. The normal stays zero instead
    // of becoming NaN through a division by zero.
    for (int v = 0; v < 3; ++v)
        ExpectVec(point->m_normals + 3 * v, 0, 0, 0);
}

TEST(VertexNormalTest, AdjacencyListsTheTrianglesAtEachPosition)
{
    ref_ptr<SGRenderable_Triangles> quad =
        MakeTriangles({0, 0, 0, 1, 0, 0, 1, 1, 0, /**/ 1, 1, 0, 0, 1, 0, 0, 0, 0});
    const auto adjacency = SGVertexNormalBulider::BuildAdjacency(*quad);
    // One entry for each of the six vertices, not for the four distinct positions.
    ASSERT_EQ(adjacency.size(), 6u);
    EXPECT_EQ(adjacency[0].triangles, (std::vector<int>{0, 1}));
    EXPECT_EQ(adjacency[5].triangles, (std::vector<int>{0, 1}));
    // Vertices 0 and 5 share a position and both name vertex 0, the first one there.
    EXPECT_EQ(adjacency[5].representative, 0);
    // Vertex 1 is a corner of the first triangle only, since no other vertex lies at (1, 0, 0).
    EXPECT_EQ(adjacency[1].triangles, (std::vector<int>{0}));
}

TEST(AABBBuilderTest, BoxesGrowBottomUpInWorldSpace)
{
    ref_ptr<SGNode> root = new SGNode;
    ref_ptr<SGTransformNode> move = new SGTransformNode;
    move->matrix = SGMatrix::Translation(10, 0, 0);
    ref_ptr<SGRenderable_Triangles> tri = MakeTriangles({0, 0, 0, 1, 0, 0, 0, 1, 0});
    move->addChild(tri.get());
    root->addChild(move.get());
    root->addChild(MakeTriangles({-1, -1, -1, 0, 0, 0, 0, 0, 0}));
    SGAABBBuilder builder;
    root->accept(builder);
    // The triangle's own box is already in world space: x starts at 10 although its vertices start
    // at 0.
    ExpectVec(tri->box.min, 10, 0, 0);
    ExpectVec(root->box.min, -1, -1, -1);
    // The union of both branches: the moved triangle reaches x = 11 and y = 1, the other brings
    // the minimum of -1 and the z of 0.
    ExpectVec(root->box.max, 11, 1, 0);
}

TEST(ModelCollectorTest, OneModelPerTriangleNodeWithItsWorldMatrix)
{
    ref_ptr<SGNode> root = new SGNode;
    ref_ptr<SGTransformNode> move = new SGTransformNode;
    move->matrix = SGMatrix::Translation(1, 2, 3);
    move->addChild(MakeTriangles({0, 0, 0, 1, 0, 0, 0, 1, 0}));
    root->addChild(move.get());
    root->addChild(MakeTriangles({0, 0, 0, 1, 0, 0, 0, 1, 0}));
    std::vector<LightMapedModel*> models;
    SGModelCollector collector(models, 1);
    root->accept(collector);
    ASSERT_EQ(models.size(), 2u);
    float world[3];
    models[0]->TransformToWorld(0, 0, 0, world);
    ExpectVec(world, 1, 2, 3);
    // The second node lies outside the transform. A collector that kept the matrix after leaving
    // the first branch would place it at (1, 2, 3) too.
    models[1]->TransformToWorld(0, 0, 0, world);
    ExpectVec(world, 0, 0, 0);
    for (auto* m : models)
        delete m;
}

TEST(LightMapedModelTest, TriangleAccessAndRanges)
{
    // 7 vertices: two whole triangles.
    ref_ptr<SGRenderable_Triangles> node =
        MakeTriangles({0, 0, 0, 1, 0, 0, 0, 1, 0, 5, 5, 5, 6, 5, 5, 5, 6, 5, 9, 9, 9});
    LightMapedModel_LumasolvSG model(node.get(), SGMatrix(), 1);
    EXPECT_EQ(model.GetTriangleCount(), 2);
    EXPECT_EQ(model.GetVertexCount(), 7);
    float corners[3][3];
    ASSERT_EQ(model.getTriangleVertex(1, corners), S_OK);
    ExpectVec(corners[2], 5, 6, 5);
    // Vertex 6 exists, but a third triangle would need vertices 6 to 8, so index 2 is refused.
    EXPECT_EQ(model.getTriangleVertex(2, corners), E_FAIL);
    EXPECT_EQ(model.getTriangleVertex(-1, corners), E_FAIL);
    float v[3];
    EXPECT_EQ(model.GetVertex(6, v), S_OK);
    EXPECT_EQ(model.GetVertex(7, v), E_FAIL);
    // No UV channel and no normals yet.
    float uv[2];
    EXPECT_EQ(model.GetLightmapUV(0, uv), E_FAIL);
    EXPECT_EQ(model.getVertexNormal(0, v), E_FAIL);

    ASSERT_EQ(model.AllocLightmapUVs(7), S_OK);
    ASSERT_EQ(model.SetTriangleLightmapUVs(1, 1, 2, 3, 4, 5, 6), S_OK);
    // A second allocation starts over with zeros. The values just set have sums of 3, 7 and 11, so
    // the zero sums below show that they are gone.
    ASSERT_EQ(model.AllocLightmapUVs(7), S_OK);
    EXPECT_NE(node->m_texcoords[1], nullptr);
    float uvs[3][2];
    ASSERT_EQ(model.GetTriangleLightmapUVs(1, uvs), S_OK);
    for (auto& p : uvs)
        EXPECT_EQ(p[0] + p[1], 0.0f);
    // The leftover seventh vertex belongs to no triangle but still has its own UV, as the channel
    // is sized by vertices.
    EXPECT_EQ(model.SetLightmapUV(6, 0.5f, 0.25f), S_OK);
    ASSERT_EQ(model.GetLightmapUV(6, uv), S_OK);
    EXPECT_EQ(uv[1], 0.25f);

    LightMapedModel_LumasolvSG empty(nullptr, SGMatrix(), 1);
    // Without a node the counts are -1, which sets this state apart from a node that has no
    // triangles.
    EXPECT_EQ(empty.GetTriangleCount(), -1);
    EXPECT_EQ(empty.GetVertexCount(), -1);
}

TEST(LightMapedModelTest, WorldTransforms)
{
    ref_ptr<SGRenderable_Triangles> node = MakeTriangles({0, 0, 0, 1, 0, 0, 0, 1, 0});
    // Products apply from left to right: (1, 0, 0) turns to (0, 1, 0) and then moves to (1, 3, 3).
    // Swapping the factors would move the point first and swing the offset round as well.
    const SGMatrix world =
        SGMatrix::Rotation(static_cast<float>(M_PI) / 2, 0, 0, 1) * SGMatrix::Translation(1, 2, 3);
    LightMapedModel_LumasolvSG model(node.get(), world, 0);
    float out[3];
    model.TransformToWorld(0, 0, 0, out);
    ExpectVec(out, 1, 2, 3);
    // Rotate first (x to y), then move.
    model.TransformToWorld(1, 0, 0, out);
    ExpectVec(out, 1, 3, 3);
    model.TransformToModel(1, 3, 3, out);
    ExpectVec(out, 1, 0, 0);
    // The rotation alone, without the move.
    model.RotateToWorld(1, 0, 0, out);
    ExpectVec(out, 0, 1, 0);

    // A projective matrix takes the general inverse.
    SGMatrix projective = SGMatrix::Translation(1, 0, 0);
    // With this entry w depends on x: the point (2, 0, 0) gets w = 2 * 0.5 + 1 = 2 and lands at x
    // = 3 / 2 = 1.5. An inverse that only undid a rotation and a move would not lead back to 2.
    projective.m[0][3] = 0.5f;
    LightMapedModel_LumasolvSG general(node.get(), projective, 0);
    general.TransformToWorld(2, 0, 0, out);
    float back[3];
    general.TransformToModel(out[0], out[1], out[2], back);
    ExpectVec(back, 2, 0, 0);
}
