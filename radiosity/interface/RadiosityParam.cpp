/*
 * Defining the callback destructors out of line anchors their type information in this unit; the
 * record's destructor drops its scene references in a fixed order.
 */
#include "radiosity/interface/RadiosityParam.h"

updateprocessfunctor::~updateprocessfunctor() = default;
ImageWriter::~ImageWriter() = default;
RadCallBack::~RadCallBack() = default;
AllocTextureImageCallBack::~AllocTextureImageCallBack() = default;

RadiosityLightMapGeneratorParam::RadiosityLightMapGeneratorParam() : lightmap_unit(0)
{
}

RadiosityLightMapGeneratorParam::~RadiosityLightMapGeneratorParam()
{
    extra_root = nullptr;
    occluders = nullptr;
    receivers = nullptr;
}
