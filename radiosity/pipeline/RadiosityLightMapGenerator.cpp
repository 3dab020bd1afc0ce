#include "radiosity/pipeline/RadiosityLightMapGenerator.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "radiosity/gather/LightMapInterpolutor.h"
#include "radiosity/gather/RTTSceneRenderer_LumasolvSG_Opengl.h"
#include "radiosity/interface/Host.h"
#include "radiosity/scenegraph/LightMapedModel.h"
#include "radiosity/scenegraph/SGVisitors.h"
#include "radiosity/unwrap/LightMapInfo.h"
#include "radiosity/unwrap/UVPacker.h"

using namespace LumasolvSG;

std::atomic<unsigned char> g_abort{0};

namespace {
// The scale of the lamps' direct light, against the passes' scale below: a room lit by its
// lamps comes out neither dark nor washed out, and the floor under a lamp stands out from
// the floor away from it.
constexpr float kLampFactor = 30.0f;
// The scale of every gathering pass.
constexpr float kBounceFactor = 5.0f;

void DeleteRenderer(RTTSceneRenderer_LumasolvSG_Opengl*& renderer)
{
    delete renderer;
    renderer = nullptr;
}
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
    DeleteRenderer(m_renderer);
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

RTTSceneRenderer_LumasolvSG_Opengl* RadiosityLightMapGenerator::CreateRenderer(float r, float g,
                                                                            float b, float a)
{
    RadiosityLightMapGeneratorParam& param = *m_param;
    ref_ptr<SGNode> root = new SGNode;
    CopyName(root->name, "UNNAMEDROOT");
    root->addChild(param.receivers);
    root->addChild(param.occluders);
    root->addChild(param.extra_root);
    ref_ptr<SGMaterial> black = new SGMaterial;
    black->color[0] = black->color[1] = black->color[2] = 0;
    black->color[3] = 1;
    black->flags = kAttributeOverride;
    for (SGNode* blocker : {param.occluders.get(), param.extra_root.get()})
        if (blocker)
            blocker->getOrCreateStateSet()->attributes[0] = black.get();
    const float background[4] = {r, g, b, a};
    // The renderer copies the whole root; the temporary root goes at the end of this scope.
    return new RTTSceneRenderer_LumasolvSG_Opengl(root.get(), param.hemicube_resolution,
                                                  param.exact_hemicube, &param.window_x,
                                                  &param.window_y, background, nullptr,
                                                  param.show_sampling_window, true);
}

namespace {

// The tone step of a solution: into the result image, the pixels on no surface filled
// (from their covered neighbours, else with `fill`).
void ToneStep(const LightMapInfo& solution, float exposure, SGImage& image, const float fill[4])
{
    solution.ToImage(exposure, image);
    solution.FillImage(image, fill);
}

} // namespace

HRESULT RadiosityLightMapGenerator::generate_one_iterate_mult_thread(int passes)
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
    // Any step that sees the Cancel fails the run before its result reaches the image or
    // the receivers: the image keeps the last completed step.
    const auto cancelled = [this] {
        if (!g_abort.load())
            return false;
        Lumasolv::Print("计算已取消\n");
        DeleteRenderer(m_renderer);
        ReleaseModels();
        Status("计算已取消");
        return true;
    };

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
    if (cancelled())
        return E_FAIL;

    Status("计算局部光照...");
    if (param.light_manager)
        param.light_manager->GenerateDirectLightMap(
            gridA, std::max(1, param.interpolation_interval / 2), 0.95f);
    if (cancelled())
        return E_FAIL;
    Status("计算局部光照...完成");
    for (int r = 0; r < gridA.height; ++r)
        for (int c = 0; c < gridA.width; ++c) {
            PerPixelData& texel = gridA.ppdata[r][c];
            if (texel.state != PerPixelData::kEmpty)
                for (int i = 0; i < 3; ++i)
                    texel.color[i] *= kLampFactor;
        }
    const float noFill[4] = {0, 0, 0, 0};
    ToneStep(gridA, param.exposure, result, noFill);
    ApplyLightMap(result);

    LightMapInfo gridB;
    gridB.CopyFrom(gridA);
    LightMapInfo* solution = &gridB;
    for (int pass = 0; pass < passes; ++pass) {
        char text[64];
        std::snprintf(text, sizeof text, "正在计算全局光照, pass : %d ", pass);
        Status(text);
        if (param.progress)
            param.progress->SetFraction(static_cast<float>(pass) / static_cast<float>(passes));
        if (cancelled())
            return E_FAIL;
        gridB.ClearColour();
        gridB.ResetStates();
        // Every pass scales what its views gather by one bounce factor: the light the
        // surfaces give back (their colour times the light map so far) counts the same in
        // each, whatever the outdoor light. Only the outdoor light carries the dialog's
        // intensity: the first pass's views show it as their background, its colour times
        // the intensity squared over that factor, so that it is gathered at its colour
        // times the intensity squared.
        m_passFactor = kBounceFactor;
        if (pass == 0) {
            const float k = param.sky_intensity * param.sky_intensity / m_passFactor;
            m_renderer = CreateRenderer(param.sky_color[0] * k, param.sky_color[1] * k,
                                        param.sky_color[2] * k, param.sky_color[3] * k);
        } else {
            m_renderer = CreateRenderer(0, 0, 0, 1);
        }
        HRESULT hr;
        {
            RadiosityGenerator gatherer(gridB, m_passFactor, param.interpolation_interval,
                                        param.interpolation_threshold, m_renderer, param.progress);
            hr = gatherer.generate();
        }
        if (cancelled())
            return E_FAIL;
        if (hr != S_OK) {
            Lumasolv::Print(
                "COSGRadiosityGenerator::generate_one_iterate_mult_thread():rg.generate失败");
            DeleteRenderer(m_renderer);
            ReleaseModels();
            return hr;
        }
        // Pass 0 adds the first gathering to the direct light in grid A; every later pass
        // gathers from the image of the previous solution into grid B and adds A again.
        if (pass == 0) {
            gridA += gridB;
            solution = &gridA;
        } else {
            gridB += gridA;
            solution = &gridB;
        }
        float fill[4];
        solution->AverageExposed(param.exposure, fill);
        ToneStep(*solution, param.exposure, result, fill);
        ApplyLightMap(result);
        DeleteRenderer(m_renderer);
    }

    // The final image is the last solution (with no pass, the copy of the direct light).
    LightMapInfo& last = *solution;
    float ambient[4];
    last.AverageExposed(param.exposure, ambient);
    if (passes <= 1)
        last.AddConstant(ambient);
    last.SetChannelA(1.0f);
    ToneStep(last, param.exposure, result, ambient);
    ReleaseModels();
    Status("计算成功完成.");
    return S_OK;
}
