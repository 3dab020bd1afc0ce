#pragma once
// The scene object of a lamp (catalogue kinds 3 floor lamp, 4 wall lamp, 5 ceiling
// lamp): a furniture object with a model, plus the light it emits.
//
// The light's parameters travel in the lamp's name, the light parameter string: fourteen
// values separated by "*" (colour r, g, b; direction x, y, z; kind 0 point, 1 spot,
// 2 directional; range; cut-off and inner angle in degrees; intensity; position x, y, z
// in the lamp's own coordinates). It comes with the catalogue item and is kept and saved
// unchanged; the constructor reads it into the fields below, which the light maps, the
// radiosity bridge and the ray-tracer export read.
//
// Render thread only; lamps sit under their transforms in the lamps group.
#include <osg/Vec3f>

#include "scene/furniture/InDoorObject.h"

namespace RENDERENGINE {

class CLightInDoorObject : public CInDoorObject {
public:
    // The furniture object of `info` (model or placeholder, part record, valid), its
    // part record's reflection 0, then the light read from the name. A name that is not
    // a complete parameter string writes "sscanf 灯的参数转化失败！"; the values read up to
    // the first bad one are kept and the rest keep their initial values (a white spot
    // light pointing down at the lamp's origin, range 100, cut-off 60 and inner 15
    // degrees, intensity 8).
    explicit CLightInDoorObject(const ObjInfo& info);

    // As the furniture object's, with type 1.
    bool GetObjInfo(ObjInfo& info) const override;
    int GetType() const override { return 1; }

    // A lamp that is off stays in the scene and in saved designs; only its light is
    // left out of the light maps and the ray-tracer export.
    void SetLightOn(bool on) { lightOn = on ? 1 : 0; }
    bool IsLightOn() const { return lightOn != 0; }

    // Fields, read by the light maps, the radiosity bridge and the export.
    osg::Vec3f color{1.0f, 1.0f, 1.0f};      // 0..1
    osg::Vec3f direction{0.0f, 0.0f, -1.0f}; // in the lamp's own coordinates
    int lightType = 1;                       // 0 point, 1 spot, 2 directional
    float range = 100.0f;                    // scene units
    // Radians once constructed (the string and these initial values are in degrees).
    float cutOffAngle = 60.0f;
    float innerAngle = 15.0f;
    float intensity = 8.0f;
    // From the light type: point 10 / intensity, 0, 0; spot 0.5, 0.04, 0; directional
    // 0, 0, 0. Another type keeps no attenuation (1, 0, 0).
    float constantAttenuation = 1.0f;
    float linearAttenuation = 0.0f;
    float quadraticAttenuation = 0.0f;
    float spotExponent = 1.0f;
    osg::Vec3f position{0.0f, 0.0f, 0.0f}; // in the lamp's own coordinates
    // Set by the light maps.
    int roomIndex = -1;
    osg::Vec3f worldPosition{0.0f, 0.0f, 0.0f};
    osg::Vec3f worldDirection{0.0f, 0.0f, 0.0f};
    unsigned char lightOn = 1;

protected:
    ~CLightInDoorObject() override = default;

private:
    void ReadLightParameters();
};

} // namespace RENDERENGINE
