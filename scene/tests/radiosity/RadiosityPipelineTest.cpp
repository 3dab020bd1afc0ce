// A sample room of the web service through the whole CPU path of the photo-level
// walk-through: the bridge converts copies of its floors and walls into the library's
// scene, the library packs the light-map charts and finds each texel's surface point, a
// test pattern painted from those points becomes the light map, and the bridge lays it
// onto the faces: every face shows the texels of its own place.
#include <gtest/gtest.h>

#include <osg/MatrixTransform>
#include <osg/TexEnvCombine>
#include <osg/Texture2D>
#include <osgUtil/Optimizer>

#include "radiosity/interface/PlatformHost.h"
#include "radiosity/scenegraph/LightMapedModel.h"
#include "radiosity/scenegraph/SGVisitors.h"
#include "radiosity/unwrap/LightMapInfo.h"
#include "radiosity/unwrap/UVPacker.h"
#include "platform/tests/support/SampleDesigns.h"
#include "scene/radiosity/Radiosity.h"
#include "scene/radiosity/RadiosityConversion.h"
#include "scene/records/ComPara.h"
#include "scene/records/DesignString.h"
#include "scene/tests/unit/ModelCacheTestSupport.h"
#include "scene/tests/unit/OffscreenQt.h"
#include "scene/tests/unit/PostedRecords.h"
#include "scene/view/SceneGraph.h"

using namespace RENDERENGINE;
using namespace LumasolvSG;

namespace {

class RadiosityPipelineTest : public testing::Test {
protected:
    void SetUp() override
    {
        SceneTest::EnsureOffscreenQt();
        ModelCacheTest::EnsureDownloadPicture();
        Lumasolv::InstallPlatformHost();
        InitRenderEngine();
        SetPostCommandHook([this](osg::ref_ptr<CComPara> record) {
            posted.push_back(record);
            return true;
        });
    }
    void TearDown() override
    {
        SetPostCommandHook(nullptr);
        ReleaseRenderEngine();
        SetDesignString("");
    }
    bool Load(const std::string& stored)
    {
        return SceneTest::LoadWithPostedRecords(stored, posted);
    }

    ModelCacheTest::FakeDownloads downloads;
    std::vector<osg::ref_ptr<CComPara>> posted;
};

} // namespace

TEST_F(RadiosityPipelineTest, ASampleRoomGetsItsLightMapBackOntoItsFaces)
{
    const std::string design = TestSupport::FirstSampleDesign();
    ASSERT_FALSE(design.empty());
    ASSERT_TRUE(Load(design));
    CSceneGraph* graph = CSceneGraph::Instance();
    ASSERT_GT(graph->floorGroup->getNumChildren(), 0u);

    // The bridge's preparation of the receivers, on copies.
    osg::ref_ptr<osg::Group> floors =
        static_cast<osg::Group*>(graph->floorGroup->clone(osg::CopyOp::DEEP_COPY_ALL));
    osg::ref_ptr<osg::Group> walls =
        static_cast<osg::Group*>(graph->wallGroup->clone(osg::CopyOp::DEEP_COPY_ALL));
    osgUtil::Optimizer optimizer;
    optimizer.optimize(floors.get());
    optimizer.optimize(walls.get());
    for (osg::Group* copy : {floors.get(), walls.get()}) {
        Lumasolv_OSG::convert converter;
        copy->accept(converter);
    }
    Lumasolv_OSG::splitToMainSurfaceAndOccluder split(walls.get(), floors.get());
    split.run();
    EXPECT_GT(split.mainSurfaces->getNumDrawables(), 0u) << "inner wall faces receive";
    osg::ref_ptr<osg::Group> receivers = new osg::Group;
    receivers->addChild(floors.get());
    receivers->addChild(split.mainSurfaces.get());

    // Into the library's scene; charts, packing and texels there.
    Lumasolv_OSG::CSGBulider builder;
    ref_ptr<SGNode> root = builder.Build(receivers.get());
    ASSERT_TRUE(root);
    SGVertexNormalBulider normals;
    root->accept(normals);
    std::vector<LightMapedModel*> models;
    SGModelCollector collector(models, 1);
    root->accept(collector);
    ASSERT_FALSE(models.empty());
    constexpr int kSize = 128;
    const float extent[3] = {40, 40, 40};
    CUVPacker packer(models, kSize, extent, 0, 4, 1, 0.5f, 0.7853982f);
    ASSERT_EQ(packer.Pack(), S_OK);
    LightMapInfo map;
    map.Allocate(kSize, kSize);
    for (LightMapedModel* model : models)
        ASSERT_EQ(model->buildPerPixelData(kSize, kSize, map.ppdata, 0, 0), S_OK);

    // The pattern: each covered texel's colour is its surface point, scaled into bytes over
    // the receivers' box; uncovered texels stay transparent black.
    const osg::BoundingSphere bound = receivers->getBound();
    const osg::Vec3 low = bound.center() - osg::Vec3(1, 1, 1) * bound.radius();
    const float span = 2 * bound.radius();
    auto encode = [&](const osg::Vec3& p, int k) {
        return std::clamp((p[k] - low[k]) / span * 255.0f, 0.0f, 255.0f);
    };
    osg::ref_ptr<osg::Image> image = new osg::Image;
    image->allocateImage(kSize, kSize, 1, GL_RGBA, GL_UNSIGNED_BYTE, 1);
    std::fill(image->data(), image->data() + image->getTotalSizeInBytes(), 0);
    int covered = 0;
    for (int r = 0; r < kSize; ++r)
        for (int c = 0; c < kSize; ++c) {
            const PerPixelData& texel = map.ppdata[r][c];
            if (texel.state == PerPixelData::kEmpty)
                continue;
            ++covered;
            unsigned char* pixel = image->data(c, r);
            const osg::Vec3 p(texel.position[0], texel.position[1], texel.position[2]);
            for (int k = 0; k < 3; ++k)
                pixel[k] = static_cast<unsigned char>(encode(p, k) + 0.5f);
            pixel[3] = 255;
        }
    EXPECT_GT(covered, kSize * kSize / 5) << "the charts fill a good part of the map";
    EXPECT_EQ(image->data(0, 0)[3], 0) << "the reserved corner holds no chart";

    builder.ApplyTexCoords(1);
    ApplyRadiosityLightMap(receivers.get(), image.get(), 1);
    for (LightMapedModel* model : models)
        delete model;

    // The bridge's state: the map at unit 1, each face's colour times the map.
    osg::StateSet* state = receivers->getStateSet();
    ASSERT_NE(state, nullptr);
    auto* texture =
        dynamic_cast<osg::Texture2D*>(state->getTextureAttribute(1, osg::StateAttribute::TEXTURE));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getImage(), image.get());
    const auto on = osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE;
    for (unsigned unit : {0u, 1u}) {
        auto* combine = dynamic_cast<osg::TexEnvCombine*>(
            state->getTextureAttribute(unit, osg::StateAttribute::TEXENV));
        ASSERT_NE(combine, nullptr) << unit;
        EXPECT_EQ(combine->getCombine_RGB(), static_cast<GLint>(osg::TexEnvCombine::MODULATE));
        EXPECT_EQ(combine->getSource0_RGB(), static_cast<GLint>(osg::TexEnvCombine::TEXTURE));
        EXPECT_EQ(combine->getSource1_RGB(), static_cast<GLint>(osg::TexEnvCombine::PREVIOUS));
        EXPECT_TRUE(state->getTextureAttributePair(unit, osg::StateAttribute::TEXENV)->second &
                    osg::StateAttribute::OVERRIDE);
    }
    EXPECT_EQ(state->getTextureMode(1, GL_TEXTURE_2D) & on, on);

    // Every face: the texel under the middle of each of its triangles shows that middle's
    // place, within about two texels of world size.
    const float texelWorld = 1.0f / (kSize * packer.m_current_uv_scale * 0.5f);
    const float tolerance = 2 * texelWorld / span * 255.0f + 2.0f;
    int checked = 0;
    for (const auto& [geometry, renderable] : builder.Renderables()) {
        const auto* uvs = dynamic_cast<const osg::Vec2Array*>(geometry->getTexCoordArray(1));
        const auto* vertices = dynamic_cast<const osg::Vec3Array*>(geometry->getVertexArray());
        ASSERT_NE(uvs, nullptr) << geometry->getName();
        ASSERT_EQ(uvs->size(), vertices->size());
        const osg::Matrix world =
            geometry->getParentalNodePaths().empty()
                ? osg::Matrix()
                : osg::computeLocalToWorld(geometry->getParentalNodePaths()[0]);
        for (unsigned t = 0; t + 2 < vertices->size(); t += 3) {
            const osg::Vec2 a = (*uvs)[t], b = (*uvs)[t + 1], c = (*uvs)[t + 2];
            // Triangles of a few texels: the texel under the middle is the triangle's own.
            const osg::Vec2 e1 = b - a, e2 = c - a;
            const float texels =
                0.5f * std::fabs(e1.x() * e2.y() - e1.y() * e2.x()) * kSize * kSize;
            if (texels < 8)
                continue;
            const osg::Vec2 middle = (a + b + c) / 3.0f;
            const unsigned char* pixel = image->data(static_cast<int>(middle.x() * kSize),
                                                     static_cast<int>(middle.y() * kSize));
            ASSERT_EQ(pixel[3], 255) << "a face shows an uncovered texel";
            const osg::Vec3 place =
                ((*vertices)[t] + (*vertices)[t + 1] + (*vertices)[t + 2]) / 3.0f * world;
            for (int k = 0; k < 3; ++k)
                ASSERT_NEAR(pixel[k], encode(place, k), tolerance)
                    << geometry->getName() << " triangle " << t / 3 << " axis " << k;
            ++checked;
        }
    }
    EXPECT_GT(checked, 10);
}
