#pragma once
// Small helpers of the wall tool's plan geometry: points on the floor plane and vertex
// arrays. Any thread.
#include <initializer_list>
#include <osg/Array>
#include <osg/Vec3f>
#include <osg/ref_ptr>

namespace DWELLIX {

// The point dropped onto the floor plane (z = 0).
inline osg::Vec3f Flat(const osg::Vec3f& v)
{
    return osg::Vec3f(v.x(), v.y(), 0.0f);
}

// The distance of two points seen from above.
inline float DistanceXY(const osg::Vec3f& a, const osg::Vec3f& b)
{
    return Flat(b - a).length();
}

// A vertex array of the points, in order.
inline osg::ref_ptr<osg::Vec3Array> MakePoints(std::initializer_list<osg::Vec3f> points)
{
    osg::ref_ptr<osg::Vec3Array> array = new osg::Vec3Array;
    for (const osg::Vec3f& p : points)
        array->push_back(p);
    return array;
}

} // namespace DWELLIX
