#pragma once
// Pixels read back from the screen, and compared with the colours a test drew.
#include <array>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <osg/GL>
#include <osg/Vec4>

namespace TestSupport {

struct Rgb {
    int r, g, b;
};

// A colour as the 8-bit pixel it should become.
inline Rgb ToBytes(const osg::Vec4& colour)
{
    const auto byte = [](float c) { return static_cast<int>(std::lround(c * 255.0f)); };
    return {byte(colour.r()), byte(colour.g()), byte(colour.b())};
}

// GL thread, its context current: the back buffer's pixel at window (x, y), origin bottom
// left.
inline Rgb BackBufferPixel(int x, int y)
{
    std::array<GLubyte, 4> rgba{};
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return {rgba[0], rgba[1], rgba[2]};
}

// Within 2/255 per channel: the software rasteriser may round a little differently.
inline testing::AssertionResult Near(const Rgb& actual, const Rgb& expected)
{
    constexpr int kTolerance = 2;
    if (std::abs(actual.r - expected.r) <= kTolerance &&
        std::abs(actual.g - expected.g) <= kTolerance &&
        std::abs(actual.b - expected.b) <= kTolerance)
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "got (" << actual.r << ", " << actual.g << ", " << actual.b << "), expected ("
           << expected.r << ", " << expected.g << ", " << expected.b << ") within " << kTolerance
           << "/255";
}

} // namespace TestSupport
