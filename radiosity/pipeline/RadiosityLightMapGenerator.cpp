#include "radiosity/pipeline/RadiosityLightMapGenerator.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "radiosity/interface/Host.h"
#include "radiosity/scenegraph/LightMapedModel.h"
#include "radiosity/scenegraph/SGVisitors.h"
#include "radiosity/unwrap/LightMapInfo.h"
#include "radiosity/unwrap/UVPacker.h"

using namespace LumasolvSG;

unsigned char g_abort = 0;

namespace {
constexpr int kIdOk = 1;
double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
} // namespace

RadiosityLightMapGenerator::RadiosityLightMapGenerator(RadiosityLightMapGeneratorParam& param)
    : m_param(&param)
{
    if (param.receivers) {
        SGVertexNormalBulider normals;
        param.receivers->accept(normals);
    }
}

RadiosityLightMapGenerator::~RadiosityLightMapGenerator()
{
    ReleaseModels();
}

void RadiosityLightMapGenerator::ReleaseModels()
{
    for (LightMapedModel* model : m_models)
        delete model;
    m_models.clear();
}

void RadiosityLightMapGenerator::Status(const char* text)
{
    if (m_param->progress)
        m_param->progress->SetText(text);
}

void RadiosityLightMapGenerator::SetCallBacks(std::vector<RadCallBack*> callbacks)
{
    for (RadCallBack* callback : callbacks)
        if (auto* alloc = dynamic_cast<AllocTextureImageCallBack*>(callback))
            m_alloc = alloc;
}

void RadiosityLightMapGenerator::CollectModels()
{
    if (!m_param->receivers)
        return;
    SGModelCollector collector(m_models, m_param->lightmap_unit);
    m_param->receivers->accept(collector);
}

void RadiosityLightMapGenerator::ApplyLightMap(const SGImage& image)
{
    if (!m_param->receivers)
        return;
    const int unit = m_param->lightmap_unit;
    if (unit < 0 || unit >= kTextureUnits)
        return;
    SGStateSet* state = m_param->receivers->getOrCreateStateSet();
    ref_ptr<SGTextureImage> texture = new SGTextureImage;
    if (texture->AllocateImage(image.width, image.height, image.internal_format, image.format,
                               image.type, image.border) != S_OK)
        return;
    if (image.pixels && texture->image.ByteSize() > 0)
        std::memcpy(texture->image.pixels, image.pixels,
                    static_cast<std::size_t>(texture->image.ByteSize()));
    texture->flags = kAttributeOverride;
    state->textures[unit] = texture.get();
}

HRESULT RadiosityLightMapGenerator::generate_one_iterate_mult_thread(int)
{
    RadiosityLightMapGeneratorParam& param = *m_param;
    SGImage& result = param.result_image;
    if (m_alloc)
        result = m_alloc->AllocTextureImage(param.lightmap_size, param.lightmap_size);
    LightMapInfo gridA;
    gridA.Allocate(param.lightmap_size, param.lightmap_size);
    if (!result.pixels) {
        Lumasolv::Print("输出光照图为空\n");
        ReleaseModels();
        return E_FAIL;
    }
    Lumasolv::Print("开始更新并收集模型信息\n");
    Status("开始更新并收集模型信息...");
    const auto collectStart = std::chrono::steady_clock::now();
    // The texel grid is the light map's size; the image may be smaller (a caller's
    // buffer), never addressed beyond the grid.
    const int width = std::min(result.width, gridA.width);
    const int height = std::min(result.height, gridA.height);
    for (LightMapedModel* model : m_models)
        model->buildPerPixelData(width, height, gridA.ppdata, 0.0f, 1.0f);
    Lumasolv::Printf("完成 ,耗时:%f s\n", SecondsSince(collectStart));
    Status("开始更新并收集模型信息...完成");

    // Direct light is added here once the light sources are computed.
    for (int r = 0; r < gridA.height; ++r)
        for (int c = 0; c < gridA.width; ++c) {
            PerPixelData& texel = gridA.ppdata[r][c];
            if (texel.state != PerPixelData::kEmpty)
                for (int i = 0; i < 3; ++i)
                    texel.color[i] *= 20.0f;
        }
    const float noFill[4] = {0, 0, 0, 0};
    gridA.ToImage(param.exposure, result);
    gridA.FillImage(result, noFill);
    ApplyLightMap(result);

    LightMapInfo gridB;
    gridB.CopyFrom(gridA);
    // The gathering passes render the scene lit by the solution so far on the GPU; they
    // come with the hemicube renderer.

    float ambient[4];
    gridB.AverageExposed(param.exposure, ambient);
    gridB.AddConstant(ambient);
    gridB.SetChannelA(1.0f);
    gridB.ToImage(param.exposure, result);
    gridB.FillImage(result, ambient);
    ReleaseModels();
    Status("计算成功完成.");
    return S_OK;
}
