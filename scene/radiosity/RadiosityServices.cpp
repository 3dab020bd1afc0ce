/*
 * Serves the radiosity library's callbacks: it allocates the result image, computes the light that
 * a lamp sends to a surface point, tests segments for blockers and writes images to disk. Each
 * light's ComputeIllumination fills the caller's four floats and returns the same pointer, with
 * all zeros meaning unlit. The lights take the ray service as an optional argument, so a null
 * intersecter gives light without shadows. Point and spot lights share the distance falloff and
 * test the segment to the lamp, while the directional light has no falloff and tests a ray.
 */
#include "scene/radiosity/RadiosityServices.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <osg/Image>
#include <osgDB/WriteFile>
#include <osgUtil/IntersectionVisitor>
#include <osgUtil/LineSegmentIntersector>

#include "platform/Text.h"
#include "platform/UserFolders.h"

namespace Lumasolv_OSG {

AllocTextureImageCallBack_OSG::~AllocTextureImageCallBack_OSG()
{
    // Images handed out by AllocTextureImage point into this buffer, so their pixels end with the
    // callback.
    delete[] buffer;
}

LumasolvSG::SGImage AllocTextureImageCallBack_OSG::AllocTextureImage(int width, int height)
{
    LumasolvSG::SGImage image;
    // A second call replaces the first buffer, which nobody reads any more.
    delete[] buffer;
    // Cleared before allocating, so that a failed allocation leaves null and the destructor
    // doesn't free the old buffer twice.
    buffer = nullptr;
    if (image.allocate(width, height, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 0) == S_OK)
        buffer = image.pixels;
    return image;
}

// The transmission is set to full before any test and stays so even when the segment is blocked;
// only the return value reports a blocker.
bool CSceneIntersecter_OSG::Intersect(LumasolvVec3 from, LumasolvVec3 to, float* transmission)
{
    if (transmission)
        for (int i = 0; i < 4; ++i)
            transmission[i] = 1.0f;
    if (!m_blockers)
        return false;
    const osg::Vec3d start(from.x, from.y, from.z), end(to.x, to.y, to.z);
    osg::ref_ptr<osgUtil::LineSegmentIntersector> segment =
        new osgUtil::LineSegmentIntersector(start, end);
    osgUtil::IntersectionVisitor visitor(segment.get());
    m_blockers->accept(visitor);
    if (!segment->containsIntersections())
        return false;
    const osg::Vec3d hit = segment->getFirstIntersection().getWorldIntersectPoint();
    // The sign tells whether the hit lies before `to`: from 0 to 10 with a hit at 4 gives 10 * 6 =
    // 60, blocked. A hit exactly at `to` gives 0 and also counts as blocked.
    return (end - start) * (end - hit) >= 0.0;
}

bool CSceneIntersecter_OSG::IntersectRay(LumasolvVec3 from, LumasolvVec3 direction,
                                         float* transmission)
{
    // The length multiplies `direction`, so it is a true distance only for a unit vector: a radius
    // of 5 reaches 50 units. Without blockers it is 0, and Intersect still fills the transmission.
    const float length = m_blockers ? 10.0f * m_blockers->getBound().radius() : 0.0f;
    const LumasolvVec3 to{from.x + direction.x * length, from.y + direction.y * length,
                          from.z + direction.z * length};
    return Intersect(from, to, transmission);
}

bool CSceneIntersecter_OSG::IntersectAlternate(LumasolvVec3, LumasolvVec3, float* transmission)
{
    if (transmission)
        for (int i = 0; i < 4; ++i)
            transmission[i] = 1.0f;
    return false;
}

int ImageWriter_OSG::s_unnamedWrites = 0;

int ImageWriter_OSG::WriteImage(const LumasolvSG::SGImage& record, const char* path)
{
    if (!record.pixels || record.width <= 0 || record.height <= 0)
        return 0;
    osg::ref_ptr<osg::Image> image = new osg::Image;
    // Packing 1 leaves no padding between rows, which the single copy of width * height * 4 bytes
    // relies on.
    image->allocateImage(record.width, record.height, 1, GL_RGBA, GL_UNSIGNED_BYTE, 1);
    const std::size_t bytes = static_cast<std::size_t>(record.width) * record.height * 4;
    std::memcpy(image->data(), record.pixels,
                std::min<std::size_t>(bytes, static_cast<std::size_t>(record.ByteSize())));
    // Never into the program folder: relative names go to the user's cache folder.
    std::string target;
    if (path && *path) {
        target = path;
        if (target.front() != '/')
            target = Platform::UserCacheDir() + target;
    } else {
        target = Platform::UserCacheDir() + "outimage" + std::to_string(s_unnamedWrites) + ".bmp";
        // Counts attempts, whether or not the file gets written.
        ++s_unnamedWrites;
    }
    osgDB::writeImageFile(*image, Platform::ToFsPath(target));
    return 0;
}

} // namespace Lumasolv_OSG

namespace {

float Dot(const float a[3], LumasolvVec3 b)
{
    return a[0] * b.x + a[1] * b.y + a[2] * b.z;
}

// min(1, 1 / (c + l d + q d^2)) x (r - d) / r
float Attenuation(float d, float range, float c, float l, float q)
{
    const float denominator = c + l * d + q * d * d;
    // The cap keeps near points from exceeding full strength and avoids dividing by zero when all
    // factors are 0. With c = 1, l = 0, q = 0.25, d = 2 and range 10: 1 / 2 * 8 / 10 = 0.4.
    const float capped = denominator > 1.0f ? 1.0f / denominator : 1.0f;
    return capped * (range - d) / range;
}

float* Zero(float* color)
{
    for (int i = 0; i < 4; ++i)
        color[i] = 0.0f;
    return color;
}

} // namespace

LightSource_Point::LightSource_Point(LumasolvVec3 p, const float c[4], float r, float kc, float kl,
                                     float kq)
    : position{p.x, p.y, p.z}, color{c[0], c[1], c[2], c[3]}, range(r), constant(kc), linear(kl),
      quadratic(kq)
{
}

float* LightSource_Point::ComputeIllumination(float* out, LumasolvVec3 P, LumasolvVec3 N,
                                              CSceneIntersecter* intersecter)
{
    float L[3] = {position[0] - P.x, position[1] - P.y, position[2] - P.z};
    const float d = std::sqrt(L[0] * L[0] + L[1] * L[1] + L[2] * L[2]);
    // Rejecting d = 0 protects the division below; the range test keeps the falloff from going
    // negative.
    if (!(range > d) || d <= 0.0f)
        return Zero(out);
    for (float& x : L)
        x /= d;
    // The normal only decides the side here; the angle doesn't scale the light.
    if (Dot(L, N) < 0.0f)
        return Zero(out);
    const float a = Attenuation(d, range, constant, linear, quadratic);
    for (int i = 0; i < 4; ++i)
        out[i] = color[i] * a;
    float transmission[4];
    if (intersecter &&
        intersecter->Intersect(P, {position[0], position[1], position[2]}, transmission))
        return Zero(out);
    return out;
}

LightSource_Spot::LightSource_Spot(LumasolvVec3 p, LumasolvVec3 dir, const float c[4], float r,
                                   float cut, float in, float e, float kc, float kl, float kq)
    : position{p.x, p.y, p.z}, direction{dir.x, dir.y, dir.z}, color{c[0], c[1], c[2], c[3]},
      range(r), cutoff(cut), inner(in), exponent(e), constant(kc), linear(kl), quadratic(kq)
{
}

float* LightSource_Spot::ComputeIllumination(float* out, LumasolvVec3 P, LumasolvVec3 N,
                                             CSceneIntersecter* intersecter)
{
    // V runs from the lamp to the point, opposite to L in the point light, hence the negated dot
    // product below.
    float V[3] = {P.x - position[0], P.y - position[1], P.z - position[2]};
    const float d = std::sqrt(V[0] * V[0] + V[1] * V[1] + V[2] * V[2]);
    if (!(range > d) || d <= 0.0f)
        return Zero(out);
    for (float& x : V)
        x /= d;
    const float s = V[0] * direction[0] + V[1] * direction[1] + V[2] * direction[2];
    // Halved because s measures the angle from the cone's axis, while the stored angles span the
    // full cone.
    const float cosCut = std::cos(cutoff / 2), cosInner = std::cos(inner / 2);
    if (!(-Dot(V, N) > 0.0f && s > cosCut))
        return Zero(out);
    const float a = Attenuation(d, range, constant, linear, quadratic);
    // t is 0 at the outer edge and 1 at the inner one. With cosCut 0.5, cosInner 1, s 0.75 and
    // exponent 2, t is 0.5 and k is 0.25. Inside the inner cone t exceeds 1, and the cap holds k
    // at 1 for positive exponents.
    const float t = (s - cosCut) / (cosInner - cosCut);
    const float k = std::min(1.0f, std::fabs(std::pow(t, exponent)));
    for (int i = 0; i < 4; ++i)
        out[i] = color[i] * a * k;
    float transmission[4];
    if (intersecter &&
        intersecter->Intersect(P, {position[0], position[1], position[2]}, transmission))
        return Zero(out);
    return out;
}

LightSource_Directional::LightSource_Directional(LumasolvVec3 dir, const float c[4])
    : direction{dir.x, dir.y, dir.z}, color{c[0], c[1], c[2], c[3]}
{
}

float* LightSource_Directional::ComputeIllumination(float* out, LumasolvVec3 P, LumasolvVec3 N,
                                                    CSceneIntersecter* intersecter)
{
    float transmission[4];
    if (intersecter &&
        intersecter->IntersectRay(P, {direction[0], direction[1], direction[2]}, transmission))
        return Zero(out);
    // With unit vectors this is the cosine of the angle of incidence, so light arriving 60 degrees
    // off the normal counts half.
    const float x = Dot(direction, N);
    if (!(x > 0.0f))
        return Zero(out);
    for (int i = 0; i < 4; ++i)
        out[i] = color[i] * x;
    return out;
}
