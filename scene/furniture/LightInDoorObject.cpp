/*
 * Gives a furniture object its light by parsing the object's name once, during construction. The
 * base constructor has to run first, as it stores the name and the part record used here. Parsing,
 * conversion to radians and the choice of attenuation then follow in that order.
 */
#include "scene/furniture/LightInDoorObject.h"

#include <osg/Math>

#include "platform/CLocale.h"
#include "platform/Diagnostics.h"

namespace RENDERENGINE {

CLightInDoorObject::CLightInDoorObject(const ObjInfo& info) : CInDoorObject(info)
{
    // Empty when the base constructor returned early.
    if (!partRecords.empty())
        partRecords.front().reflection = 0;
    ReadLightParameters();
}

void CLightInDoorObject::ReadLightParameters()
{
    // The angles are held in degrees until the conversion below, whatever was read.
    const int read = Platform::ScanC(name.c_str(), "%f*%f*%f*%f*%f*%f*%d*%f*%f*%f*%f*%f*%f*%f",
                                     &color[0], &color[1], &color[2], &direction[0], &direction[1],
                                     &direction[2], &lightType, &range, &cutOffAngle, &innerAngle,
                                     &intensity, &position[0], &position[1], &position[2]);
    if (read < 14)
        Platform::Diag("sscanf 灯的参数转化失败！");
    // Also converts initial values the string did not replace: 60 degrees becomes about 1.047.
    cutOffAngle = osg::DegreesToRadians(cutOffAngle);
    innerAngle = osg::DegreesToRadians(innerAngle);
    switch (lightType) {
    case 0:
        // Brighter lamps fade less: intensity 8 gives 1.25, 20 gives 0.5.
        constantAttenuation = 10.0f / intensity;
        linearAttenuation = 0.0f;
        quadraticAttenuation = 0.0f;
        break;
    case 1:
        constantAttenuation = 0.5f;
        linearAttenuation = 0.04f;
        quadraticAttenuation = 0.0f;
        break;
    case 2:
        constantAttenuation = 0.0f;
        linearAttenuation = 0.0f;
        quadraticAttenuation = 0.0f;
        break;
    default: break; // no catalogue lamp has another type
    }
    lightOn = 1;
}

bool CLightInDoorObject::GetObjInfo(ObjInfo& info) const
{
    const bool result = CInDoorObject::GetObjInfo(info);
    // Must follow the base call, which writes type 0.
    info.type = 1;
    return result;
}

} // namespace RENDERENGINE
