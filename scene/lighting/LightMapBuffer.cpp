/*
 * Computes the light map of one face on the CPU. Generate gathers the lamps of the room, walks the
 * lumel grid once for each of the quad's two triangles, maps lumel centres from texture space back
 * to world positions and sums the lamps' light there. The state it writes steers the two passes
 * that follow: the blur changes covered lumels, the fill uncovered ones. Resize must set the grid
 * size before Generate runs, and ToRGB reads the colours it leaves.
 */
#include "scene/lighting/LightMapBuffer.h"

#include <algorithm>
#include <cmath>

#include <osg/MatrixTransform>
#include <osg/Vec2f>

#include "platform/Diagnostics.h"
#include "scene/furniture/LightInDoorObject.h"

namespace RENDERENGINE {
namespace {

// Which side of the edge a -> b the point p lies on (twice the signed area).
float Side(const osg::Vec2f& a, const osg::Vec2f& b, const osg::Vec2f& p)
{
    // Positive when p is left of a -> b, negative when right: a (0, 0), b (0, 1), p (1, 1) gives
    // -1.
    return (b.x() - a.x()) * (p.y() - a.y()) - (b.y() - a.y()) * (p.x() - a.x());
}

// Inside the triangle, or on or within 0.0001 outside an edge: each side value is pushed
// towards the side of the edge's opposite vertex before its sign is compared.
bool InTriangle(const osg::Vec2f t[3], const osg::Vec2f& p)
{
    constexpr float kSlack = 0.0001f;
    for (int i = 0; i < 3; ++i) {
        const osg::Vec2f& a = t[i];
        const osg::Vec2f& b = t[(i + 1) % 3];
        // Taking the sign from the opposite vertex lets the test accept corners in either winding.
        const float opposite = Side(a, b, t[(i + 2) % 3]);
        const float side = Side(a, b, p) + (opposite > 0.0f ? kSlack : -kSlack);
        if (opposite > 0.0f ? side < 0.0f : side > 0.0f)
            return false;
    }
    return true;
}

// The affine map from a triangle's texture-space corners to its corners in the plane the
// triangle is projected onto.
struct AffineMap {
    osg::Vec2f origin; // texture corner 0
    osg::Vec2f image;  // its 2D point
    float m00 = 0, m01 = 0, m10 = 0, m11 = 0;

    AffineMap(const osg::Vec2f t[3], const osg::Vec2f q[3]) : origin(t[0]), image(q[0])
    {
        const osg::Vec2f e1 = t[1] - t[0], e2 = t[2] - t[0];
        const osg::Vec2f f1 = q[1] - q[0], f2 = q[2] - q[0];
        // Both texture triangles that Generate passes give -1 here; three corners on one line
        // would give 0 and leave no inverse.
        const float det = e1.x() * e2.y() - e1.y() * e2.x();
        // [f1 f2] x inverse([e1 e2])
        const float i00 = e2.y() / det, i01 = -e2.x() / det;
        const float i10 = -e1.y() / det, i11 = e1.x() / det;
        m00 = f1.x() * i00 + f2.x() * i10;
        m01 = f1.x() * i01 + f2.x() * i11;
        m10 = f1.y() * i00 + f2.y() * i10;
        m11 = f1.y() * i01 + f2.y() * i11;
    }
    osg::Vec2f operator()(const osg::Vec2f& p) const
    {
        const osg::Vec2f d = p - origin;
        return image + osg::Vec2f(m00 * d.x() + m01 * d.y(), m10 * d.x() + m11 * d.y());
    }
};

// A channel clamped to [low, 1]; a value that is not a number becomes `low`.
float Clamp(float value, float low)
{
    // The comparison order matters: NaN fails value > low and so turns into low. Should low exceed
    // 1, the upper bound wins.
    value = value > low ? value : low;
    return value < 1.0f ? value : 1.0f;
}

} // namespace

void CLightMapBuffer::Resize(int width, int height)
{
    // One negative side empties both, so the stored sizes and the array length still agree.
    if (width < 0 || height < 0)
        width = height = 0;
    if (width != m_width || height != m_height) {
        m_lumels = std::vector<Lumel>(static_cast<std::size_t>(width) * height);
        m_width = width;
        m_height = height;
    }
    for (Lumel& lumel : m_lumels)
        lumel = Lumel();
}

bool CLightMapBuffer::Generate(const osg::Vec3f& normal, int room, const osg::Vec3f quad[4],
                               const osg::Group* lamps, const osg::Vec3f& ambient)
{
    // The loop below skips lumels whose state is not 0, so results of an earlier face would
    // otherwise stay in the buffer.
    for (Lumel& lumel : m_lumels)
        lumel = Lumel();

    // The lamps that light this room, gathered once for the whole face.
    std::vector<const CLightInDoorObject*> lit;
    // Without lamps or with room -1 the list stays empty, and covered lumels end up with the
    // ambient colour and state 1.
    if (lamps && room != -1) {
        for (unsigned i = 0; i < lamps->getNumChildren(); ++i) {
            const auto* transform = dynamic_cast<const osg::MatrixTransform*>(lamps->getChild(i));
            const auto* lamp = transform && transform->getNumChildren() > 0
                                   ? dynamic_cast<const CLightInDoorObject*>(transform->getChild(0))
                                   : nullptr;
            if (lamp && lamp->roomIndex != -1 && lamp->roomIndex == room && lamp->IsLightOn())
                lit.push_back(lamp);
        }
    }

    const osg::Vec3f ax(std::fabs(normal.x()), std::fabs(normal.y()), std::fabs(normal.z()));
    // The coordinate dropped by the projection; ties of the largest drop z.
    const int dropped = ax.x() > ax.y() && ax.x() > ax.z()   ? 0
                        : ax.y() > ax.x() && ax.y() > ax.z() ? 1
                                                             : 2;
    // The two kept axes in ascending order: dropping x keeps (y, z), dropping y keeps (x, z),
    // dropping z keeps (x, y).
    const int u = dropped == 0 ? 1 : 0;
    const int v = dropped == 2 ? 1 : 2;

    struct Triangle {
        osg::Vec3f corner[3];
        osg::Vec2f texture[3];
    };
    // Both triangles share the diagonal from quad[0] to quad[2]. The two lists run in step, so
    // quad[3] belongs to texture corner (0, 1).
    const Triangle triangles[2] = {
        {{quad[0], quad[3], quad[2]}, {{0, 0}, {0, 1}, {1, 1}}},
        {{quad[0], quad[2], quad[1]}, {{0, 0}, {1, 1}, {1, 0}}},
    };
    for (const Triangle& triangle : triangles) {
        const float d = -(normal * triangle.corner[0]);
        osg::Vec2f flat[3];
        for (int i = 0; i < 3; ++i)
            flat[i].set(triangle.corner[i][u], triangle.corner[i][v]);
        const AffineMap toPlane(triangle.texture, flat);

        for (int y = 0; y < m_height; ++y) {
            for (int x = 0; x < m_width; ++x) {
                Lumel& lumel = At(x, y);
                // A centre on the shared diagonal passes InTriangle for both triangles; the first
                // one keeps it and its lamps are not summed twice.
                if (lumel.state != 0)
                    continue;
                // The half step samples the middle of the lumel: at width 32, column 0 lies at
                // 1/64 and column 31 at 63/64.
                const osg::Vec2f centre((x + 0.5f) / m_width, (y + 0.5f) / m_height);
                if (!InTriangle(triangle.texture, centre))
                    continue;
                const osg::Vec2f p = toPlane(centre);
                osg::Vec3f position;
                position[u] = p.x();
                position[v] = p.y();
                // Solves the plane equation normal * position + d = 0 for the dropped coordinate.
                // With normal (0, 0, 1) and a corner at z = 3, d is -3 and z comes out as 3.
                position[dropped] = -(d + normal[u] * p.x() + normal[v] * p.y()) / normal[dropped];

                osg::Vec3f sum;
                for (const CLightInDoorObject* lamp : lit)
                    sum += ComputeLampLight(position, normal, *lamp);
                lumel.position = position;
                lumel.normal = normal;
                // Decided before ambient is added, since ambient alone would otherwise mark a
                // lumel as lit.
                lumel.state = sum.x() > 0.0f || sum.y() > 0.0f || sum.z() > 0.0f ? 2 : 1;
                sum += ambient;
                lumel.colour.set(Clamp(sum.x(), ambient.x()), Clamp(sum.y(), ambient.y()),
                                 Clamp(sum.z(), ambient.z()));
            }
        }
    }

    // The blur runs before the fill, so uncovered lumels are filled from colours that are already
    // blurred.
    if (!BlurLightMap()) {
        Platform::Diag("BlurLightMap fails!");
        return false;
    }
    if (!SetIllegalLumels()) {
        Platform::Diag("SetIllegalLumels fails!");
        return false;
    }
    return true;
}

osg::Vec3f CLightMapBuffer::ComputeLampLight(const osg::Vec3f& point, const osg::Vec3f& normal,
                                             const CLightInDoorObject& lamp)
{
    const osg::Vec3f none(0.0f, 0.0f, 0.0f);
    if (lamp.lightType == 2) {
        // The product of two osg vectors is their dot product. Neither the lamp's position nor its
        // range counts for this kind.
        const float facing = -lamp.direction * normal;
        return facing > 0.0f ? lamp.color * facing : none;
    }
    if (lamp.lightType != 0 && lamp.lightType != 1)
        return none;

    const osg::Vec3f toLamp = lamp.worldPosition - point;
    const float distance = toLamp.length();
    // At the lamp's own position the zero vector avoids a division by 0 and still passes the
    // facing test below.
    const osg::Vec3f l = distance > 0.0f ? toLamp / distance : none;
    // The negated comparison also rejects a NaN distance. The angle to the normal only decides
    // whether light arrives here; it does not scale the amount.
    if (!(lamp.range > distance) || l * normal < 0.0f)
        return none;
    // With range 10, distance 5 and attenuations 1, 0, 0 the factor is 1 * 5 / 10 = 0.5.
    float factor = 1.0f /
                   (lamp.constantAttenuation + lamp.linearAttenuation * distance +
                    lamp.quadraticAttenuation * distance * distance) *
                   (lamp.range - distance) / lamp.range;
    if (lamp.lightType == 1) {
        // -l points from the lamp to the lumel, so s is the cosine of the angle off the cone's
        // axis when worldDirection has unit length.
        const float s = -l * lamp.worldDirection;
        const float outer = std::cos(lamp.cutOffAngle);
        if (!(s > outer))
            return none;
        // Not clamped: inside the inner cone the falloff exceeds 1 and only the lumel's
        // final clamp bounds it.
        const float t = (s - outer) / (std::cos(lamp.innerAngle) - outer);
        // With cosines 0.5 outer and 0.9 inner, s = 0.7 gives t = 0.5, which an exponent of 2
        // turns into 0.25; s = 1 gives t = 1.25.
        factor *= std::pow(t, lamp.spotExponent);
    }
    return lamp.color * factor;
}

bool CLightMapBuffer::BlurLightMap()
{
    struct Tap {
        int dx, dy;
        float weight;
    };
    // The weights add up to 1 (4 x 0.05 + 0.4 + 4 x 0.1), so an evenly lit area keeps its
    // brightness.
    static constexpr Tap kKernel[9] = {
        {-1, -1, 0.05f}, {-1, 1, 0.05f}, {1, -1, 0.05f}, {1, 1, 0.05f}, {0, 0, 0.4f},
        {0, 1, 0.1f},    {0, -1, 0.1f},  {1, 0, 0.1f},   {-1, 0, 0.1f},
    };
    for (int y = 0; y < m_height; ++y) {
        for (int x = 0; x < m_width; ++x) {
            Lumel& lumel = At(x, y);
            if (lumel.state != 1 && lumel.state != 2)
                continue;
            osg::Vec3f sum;
            for (const Tap& tap : kKernel) {
                // A tap beyond the edge reads the nearest edge lumel instead, so the full weight
                // is used there too.
                const int sx = std::min(std::max(x + tap.dx, 0), m_width - 1);
                const int sy = std::min(std::max(y + tap.dy, 0), m_height - 1);
                sum += At(sx, sy).colour * tap.weight;
            }
            lumel.colour = sum;
        }
    }
    return true;
}

bool CLightMapBuffer::SetIllegalLumels()
{
    static constexpr int kNeighbours[8][2] = {{0, 1},   {0, -1}, {1, 0}, {-1, 0},
                                              {-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
    for (int y = 0; y < m_height; ++y) {
        for (int x = 0; x < m_width; ++x) {
            Lumel& lumel = At(x, y);
            if (lumel.state != 0)
                continue;
            osg::Vec3f sum;
            int count = 0;
            for (const auto& offset : kNeighbours) {
                const int nx = x + offset[0], ny = y + offset[1];
                // Positions outside the grid are left out rather than clamped, so a corner lumel
                // has at most three neighbours to average.
                if (nx < 0 || ny < 0 || nx >= m_width || ny >= m_height)
                    continue;
                const Lumel& neighbour = At(nx, ny);
                if (neighbour.state == 1 || neighbour.state == 2) {
                    sum += neighbour.colour;
                    ++count;
                }
            }
            // Because the state stays 0, a filled lumel is no source for later ones and the scan
            // order does not affect the result. With no covered neighbour the colour is left
            // alone.
            if (count > 0)
                lumel.colour = sum / static_cast<float>(count);
        }
    }
    return true;
}

void CLightMapBuffer::ToRGB(unsigned char* rgb) const
{
    // The caller provides the whole array, 3072 bytes for a 32 x 32 map. Channels must lie in 0..1
    // to fit a byte; 0.5 becomes 127.
    for (const Lumel& lumel : m_lumels)
        for (int c = 0; c < 3; ++c)
            *rgb++ = static_cast<unsigned char>(lumel.colour[c] * 255.0f);
}

} // namespace RENDERENGINE
