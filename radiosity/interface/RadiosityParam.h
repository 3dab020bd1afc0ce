#pragma once
// The parameter and result record of the library's entry, the callbacks handed to it and
// the progress interface. The program and the library compile this one definition; the
// callback classes are recognised by run-time type across the boundary, so their type
// information lives once, in the shared interface library.
//
// Thread: the one that calls the entry. The record holds counted references to the three
// scene roots and releases them when it goes; it owns nothing else.
#include <string>
#include <vector>

#include "radiosity/interface/LightSources.h"
#include "radiosity/interface/SceneGraph.h"
#include "radiosity/interface/Status.h"

class updateprocessfunctor {
public:
    virtual ~updateprocessfunctor();
    virtual void Step(int n) = 0;
    virtual void SetFraction(float f) = 0;
    virtual void SetText(std::string text) = 0;
    virtual void SetValue(int v) = 0;
};

class ImageWriter {
public:
    virtual ~ImageWriter();
    // Writes the image to `path`, or to a numbered name of the writer's when null.
    virtual int WriteImage(const LumasolvSG::SGImage& image, const char* path) = 0;
};

struct RadCallBack {
    virtual ~RadCallBack();
};

struct AllocTextureImageCallBack : RadCallBack {
    ~AllocTextureImageCallBack() override;
    // A buffer of width x height pixels that stays valid until the caller has read the
    // result.
    virtual LumasolvSG::SGImage AllocTextureImage(int width, int height) = 0;
};

struct RadiosityLightMapGeneratorParam {
    RadiosityLightMapGeneratorParam();
    // Releases the roots: extra, occluders, receivers.
    virtual ~RadiosityLightMapGeneratorParam();
    RadiosityLightMapGeneratorParam(const RadiosityLightMapGeneratorParam&) = delete;
    RadiosityLightMapGeneratorParam& operator=(const RadiosityLightMapGeneratorParam&) = delete;

    int hemicube_resolution = 32;
    int interpolation_interval = 4;
    float interpolation_threshold = 0.3f;
    CLightSourceManager* light_manager = nullptr;
    float sky_intensity = 1.0f;
    updateprocessfunctor* progress = nullptr;
    float sky_color[4] = {1, 1, 1, 1};
    bool exact_hemicube = true;
    int reserved_int = 0;
    float ambient_color[4] = {1, 1, 1, 1};
    ImageWriter* image_writer = nullptr;
    bool show_sampling_window = false;
    float exposure = 0.1f;
    float scene_size = 10.0f;
    LumasolvSG::SGImage result_image;
    bool reserved_flag = false;
    int lightmap_size = 128;
    int window_x = 0;
    int window_y = 0;
    LumasolvSG::ref_ptr<LumasolvSG::SGNode> receivers;
    LumasolvSG::ref_ptr<LumasolvSG::SGNode> occluders;
    LumasolvSG::ref_ptr<LumasolvSG::SGNode> extra_root;
    int lightmap_unit; // always set by the caller
};

// The library's one export, looked up by its mangled name (kGenerateRadiosityEntry).
using GenerateRadiosityFn = HRESULT (*)(RadiosityLightMapGeneratorParam&,
                                        std::vector<RadCallBack*>&);
constexpr const char* kGenerateRadiosityEntry =
    "_Z17generateradiosityR31RadiosityLightMapGeneratorParamRSt6vectorIP11RadCallBackSaIS3_EE";
// The library's file in the program folder.
constexpr const char* kLumasolvModuleName = "libLumasolv.so";
