#include "scene/view/GridLine.h"

#include <cmath>
#include <osg/LineWidth>
#include <vector>

#include "scene/objects/AuxDrawable.h"

namespace RENDERENGINE {
namespace {

// The line positions of one axis: 0, -step, ... down to -extent, then step, 2 step, ...
// up to extent. With `skip` > 0 a position whose integer part is a multiple of `skip`
// is left out (the major lines already stand there).
std::vector<float> Positions(float extent, float step, float skip)
{
    std::vector<float> positions;
    auto keep = [skip](float p) { return skip <= 0.0f || std::fmod(std::trunc(p), skip) != 0.0f; };
    // Counted steps, so no rounding creeps into the far positions.
    const int count = static_cast<int>(std::floor(extent / step + 0.5f));
    for (int i = 0; i <= count; ++i)
        if (keep(-i * step))
            positions.push_back(-i * step + 0.0f); // + 0.0f: no -0 at the origin
    for (int i = 1; i <= count; ++i)
        if (keep(i * step))
            positions.push_back(i * step);
    return positions;
}

osg::ref_ptr<CAuxDrawable> MakeLines(float halfX, float halfY, float stepX, float stepY, float skip,
                                     const osg::Vec4& color, float width)
{
    osg::ref_ptr<osg::Vec3Array> points = new osg::Vec3Array;
    for (float y : Positions(halfY, stepY, skip)) { // parallel to X
        points->push_back(osg::Vec3(-halfX, y, 0.0f));
        points->push_back(osg::Vec3(halfX, y, 0.0f));
    }
    for (float x : Positions(halfX, stepX, skip)) { // parallel to Y
        points->push_back(osg::Vec3(x, -halfY, 0.0f));
        points->push_back(osg::Vec3(x, halfY, 0.0f));
    }
    osg::ref_ptr<CAuxDrawable> lines = new CAuxDrawable(GL_LINES, points.get());
    lines->SetColor(color);
    lines->getOrCreateStateSet()->setAttributeAndModes(new osg::LineWidth(width),
                                                       osg::StateAttribute::ON);
    return lines;
}

} // namespace

CGridLine::CGridLine()
{
    m_majorLines = MakeLines(m_halfExtentX, m_halfExtentY, m_majorSpacingX, m_majorSpacingY, 0.0f,
                             osg::Vec4(64 / 255.0f, 64 / 255.0f, 64 / 255.0f, 1.0f), 1.0f);
    m_minorLines = MakeLines(m_halfExtentX, m_halfExtentY, m_minorSpacing, m_minorSpacing,
                             m_majorSpacingX, osg::Vec4(0.0f, 0.0f, 0.0f, 1.0f), 0.5f);
    addDrawable(m_majorLines.get());
    addDrawable(m_minorLines.get());
}

} // namespace RENDERENGINE
