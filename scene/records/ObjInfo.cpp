#include "scene/records/ObjInfo.h"

#include <cmath>
#include <limits>

#include <osg/Matrixd>

#include "platform/CLocale.h"
#include "platform/Diagnostics.h"

namespace {

// The token writes prices as integers, their fraction cut off toward zero. A price
// beyond the int range (or not a number) would make the plain conversion undefined;
// it is held at the nearest int (0 for NaN) instead.
int TruncateToInt(float value)
{
    if (std::isnan(value))
        return 0;
    const double cut = std::trunc(static_cast<double>(value));
    if (cut >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (cut <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(cut);
}

// An angle in radians as degrees in [0, 360).
float DegreesIn360(double radians)
{
    double degrees = std::fmod(radians * 180.0 / std::acos(-1.0), 360.0);
    if (degrees < 0.0)
        degrees += 360.0;
    // atan2 answers -0 for an unturned axis (-r(1,0) of the identity is -0); "%.2f" would
    // write that as "-0.00" in every token.
    degrees += 0.0;
    float result = static_cast<float>(degrees);
    if (result >= 360.0f) // a tiny negative angle rounds up to 360 in float
        result = 0.0f;
    return result;
}

} // namespace

void ObjInfo::CopyFrom(const ObjInfo& other)
{
    if (this == &other)
        return;
    id = other.id;
    type = other.type;
    kind = other.kind;
    name = other.name;
    scale = other.scale;
    position = other.position;
    rotation = other.rotation;
    parts = other.parts;
}

std::string MakeRecordName(std::string_view name)
{
    std::string result(name);
    for (char& c : result) {
        if (c == ';' || c == '&' || c == ':')
            c = '_';
    }
    return result;
}

void ObjInfoToString(const ObjInfo& info, std::string& out)
{
    // The name goes in as bytes, not through "%s", so nothing after an embedded NUL is
    // lost and no byte of it is read as a format.
    out = MakeRecordName(info.name);
    out +=
        Platform::FormatC("&%d %d %.2f %.2f %.2f %.2f %.2f %.2f %.2f %.2f;", info.type, info.kind,
                          info.position.x(), info.position.y(), info.position.z(), info.rotation[0],
                          info.rotation[1], info.scale.x(), info.scale.y(), info.scale.z());
    for (const ObjPartInfo& part : info.parts) {
        out += Platform::FormatC("%.2f %.2f %.2f %.2f %.2f %d %d %d %d;", part.centre.x(),
                                 part.centre.y(), part.centre.z(), part.size[0], part.size[1],
                                 part.materialId, part.reflection, TruncateToInt(part.unitPrice),
                                 part.code);
    }
}

void ObjInfoFromString(const std::string& token, ObjInfo& info)
{
    const std::size_t headerEnd = token.find(';');
    if (headerEnd == std::string::npos)
        return;

    const std::string header = token.substr(0, headerEnd);
    const std::size_t amp = header.find('&');
    std::string numbers;
    if (amp == std::string::npos) {
        info.name.clear();
        numbers = header;
    } else {
        info.name = MakeRecordName(std::string_view(header).substr(0, amp));
        numbers = header.substr(amp + 1);
    }

    int type = info.type;
    int kind = info.kind;
    float position[3] = {info.position.x(), info.position.y(), info.position.z()};
    float rotation[2] = {info.rotation[0], info.rotation[1]};
    float scale[3] = {1.0f, 1.0f, 1.0f};
    const int read = Platform::ScanC(numbers.c_str(), "%d %d %f %f %f %f %f %f %f %f", &type, &kind,
                                     &position[0], &position[1], &position[2], &rotation[0],
                                     &rotation[1], &scale[0], &scale[1], &scale[2]);
    if (read >= 1)
        info.type = type;
    if (read >= 2)
        info.kind = kind;
    if (read >= 7) {
        info.position.set(position[0], position[1], position[2]);
        info.rotation.set(rotation[0], rotation[1]);
    }
    // Unread scale values are still 1.
    info.scale.set(scale[0], scale[1], scale[2]);

    info.parts.clear();
    const std::string partsText = token.substr(headerEnd + 1);
    std::size_t pos = 0;
    while (pos < partsText.size()) {
        ObjPartInfo part;
        int price = 0;
        const int values =
            Platform::ScanC(partsText.c_str() + pos, "%f %f %f %f %f %d %d %d %d;", &part.centre[0],
                            &part.centre[1], &part.centre[2], &part.size[0], &part.size[1],
                            &part.materialId, &part.reflection, &price, &part.code);
        if (values < 9) {
            Platform::Diag("解析失败objParts");
            return;
        }
        part.unitPrice = static_cast<float>(price);
        info.parts.push_back(part);
        const std::size_t next = partsText.find(';', pos);
        if (next == std::string::npos)
            break;
        pos = next + 1;
    }
}

void ComposeObjectMatrix(osg::Matrixf& out, const osg::Vec3f& position, const osg::Vec3f& scale,
                         const osg::Vec2f& rotation)
{
    const double toRadians = std::acos(-1.0) / 180.0;
    const float aboutZ = static_cast<float>(rotation[0] * toRadians);
    const float aboutY = static_cast<float>(rotation[1] * toRadians);
    out.makeIdentity();
    out = out * osg::Matrixf::rotate(aboutY, osg::Vec3f(0.0f, 1.0f, 0.0f)) *
          osg::Matrixf::rotate(aboutZ, osg::Vec3f(0.0f, 0.0f, 1.0f)) * osg::Matrixf::scale(scale) *
          osg::Matrixf::translate(position);
}

void DecomposeObjectMatrix(const osg::Matrixf& matrix, osg::Vec3f& position, osg::Vec3f& scale,
                           osg::Vec2f& rotation)
{
    position = matrix.getTrans();

    osg::Matrixd r; // the rotation: the upper 3 x 3 with the scale divided out
    for (int column = 0; column < 3; ++column) {
        const osg::Vec3d axis(matrix(0, column), matrix(1, column), matrix(2, column));
        const double length = axis.length();
        scale[column] = static_cast<float>(length);
        const double divisor = length > 0.0 ? length : 1.0;
        for (int row = 0; row < 3; ++row)
            r(row, column) = matrix(row, column) / divisor;
    }

    // Row 1 of RotY(b) x RotZ(a) is row 1 of RotZ(a): (-sin a, cos a, 0).
    const double aboutZ = std::atan2(-r(1, 0), r(1, 1));
    rotation[0] = DegreesIn360(aboutZ);

    // What is left after undoing the Z turn is RotY(b), whose row 2 is (sin b, 0, cos b).
    const osg::Matrixd y = r * osg::Matrixd::rotate(-aboutZ, osg::Vec3d(0.0, 0.0, 1.0));
    rotation[1] = DegreesIn360(std::atan2(y(2, 0), y(2, 2)));
}
