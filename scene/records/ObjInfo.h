#pragma once
// The scene-object record: one scene object described outside the scene graph (type,
// index in its group, kind, name string, placement, material parts), its text form
// (the object token) and the conversion between a placement matrix and the record's
// position, rotation and scale.
//
// Records are plain values: any thread may make, copy and read its own records; copies
// share nothing. The token is stored in design files and sent to the web service and
// to co-design partners, so its bytes must stay exactly as written here.
//
// Names and the token: the token cannot carry ';' (it ends the header) or '&' (the first
// '&' ends the name) inside a name, and the design string that joins tokens cannot carry
// ':'. Rule: those three bytes never stay in a name; each one is replaced by '_' when a
// name enters a scene object (CSceneObject::SetNameString), when a record's name is
// written into a token (ObjInfoToString) and when a token is read (ObjInfoFromString).
// So a record whose name came straight from the user keeps all its fields and parts
// across its token. In GBK these bytes are never part of a two-byte character (trail
// bytes are 0x40 and above), so the replacement never splits a character.
#include <string>
#include <string_view>
#include <vector>

#include <osg/Matrixf>
#include <osg/Vec2f>
#include <osg/Vec3f>

// One material part of a record: a face or strip of a wall or floor, or the model of a
// furniture object or lamp. All zero after construction.
struct ObjPartInfo {
    ObjPartInfo() = default;

    osg::Vec3f centre{0.0f, 0.0f, 0.0f}; // in the object's local space, scene units
    osg::Vec2f size{0.0f, 0.0f};         // width, height, scene units
    int materialId = 0;                  // catalogue id of the texture or model; 0 none
    int reflection = 0;                  // catalogue reflection value of the material
    float unitPrice = 0.0f; // per item (furniture, lamps), per m2 (faces), per m (strips)
    // 0..7: texture materialId turned by code x 45 degrees; 8, 9: nothing applied;
    // 10 and above: plain colour code - 10 as 0x00BBGGRR (red in the low byte).
    int code = 0;
};

struct ObjInfo {
    ObjInfo() = default;
    ObjInfo(const ObjInfo&) = default;
    ObjInfo& operator=(const ObjInfo&) = default;
    // Moved, not copied, when a list of records grows.
    ObjInfo(ObjInfo&&) noexcept = default;
    ObjInfo& operator=(ObjInfo&&) noexcept = default;

    // Assignment: every field, the part list replaced by copies of the other's parts.
    void CopyFrom(const ObjInfo& other);

    int type = -1; // 0 furniture, 1 lamp, 2 wall, 3 floor: the group that holds it
    int id = -1;   // index of the object's transform in its group; -1 none (append)
    int kind = 0;  // kind code: 0..11 catalogue item types, 12, 13 walls, 14 floor
    // Type-specific GBK text: furniture name, lamp parameter string, wall name string,
    // floor name string. Holds no ';', '&' or ':' (see the rule above).
    std::string name;
    osg::Vec3f position{0.0f, 0.0f, 0.0f}; // translation, scene units
    osg::Vec2f rotation{0.0f, 0.0f};       // degrees: [0] about Z, [1] about Y
    osg::Vec3f scale{1.0f, 1.0f, 1.0f};
    std::vector<ObjPartInfo> parts;
};

// The name as records store it: each ';', '&' and ':' replaced by '_', every other
// byte kept.
std::string MakeRecordName(std::string_view name);

// Writes the record's object token into `out`, replacing its content:
//   name '&' "%d %d %.2f %.2f %.2f %.2f %.2f %.2f %.2f %.2f;" (type, kind, position,
//   rotation, scale), then per part "%.2f %.2f %.2f %.2f %.2f %d %d %d %d;" (centre,
//   size, materialId, reflection, unitPrice cut toward zero, code).
// Numbers in the C locale; the name is written through MakeRecordName. `id` is not
// part of the token.
void ObjInfoToString(const ObjInfo& info, std::string& out);

// Reads an object token into `info` (outside input). A text without ';' leaves the
// record untouched. The header sets name, then type and kind as far as they can be
// read; position and rotation only when all five of their numbers are there (they keep
// their previous values otherwise); scale values that are missing become 1. The part
// list is replaced by the parts read; a malformed part writes "解析失败objParts" to the
// diagnostic output and ends the list (the parts before it and the header stay). `id`
// is left as it was.
void ObjInfoFromString(const std::string& token, ObjInfo& info);

// Placement matrix of the scene graph (row vectors, p' = p x M): a model point is
// turned about +Y by rotation[1], then about +Z by rotation[0] (degrees, right-handed),
// then scaled along the world axes by `scale`, then moved by `position`.
void ComposeObjectMatrix(osg::Matrixf& out, const osg::Vec3f& position, const osg::Vec3f& scale,
                         const osg::Vec2f& rotation);

// The inverse of ComposeObjectMatrix: position from the translation row, scale from the
// lengths of the columns of the upper 3 x 3, rotation[0] and rotation[1] in degrees in
// [0, 360). A column of length 0 (a zero scale) is left undivided, so the angles stay
// finite numbers.
void DecomposeObjectMatrix(const osg::Matrixf& matrix, osg::Vec3f& position, osg::Vec3f& scale,
                           osg::Vec2f& rotation);
