#pragma once
// The CPU light map of one face: a grid of lumels over the face's quad, lit by the lamps
// of the face's room without occlusion, blurred once, its uncovered lumels filled from
// their covered neighbours, and turned into RGB bytes for a texture.
//
// Render thread (it reads the lamps of the scene graph's lamp group). A plain value: the
// light-map manager keeps one and reuses it for every face.
#include <cstddef>
#include <vector>

#include <osg/Group>
#include <osg/Vec3f>

namespace RENDERENGINE {

class CLightInDoorObject;

struct Lumel {
    osg::Vec3f position; // world position of the lumel's centre
    osg::Vec3f normal;
    osg::Vec3f colour; // linear RGB, 0..1 once finished
    osg::Vec3f spare;
    // 0 no triangle of the face covers the lumel, 1 covered but unlit, 2 covered and lit
    // by at least one lamp.
    int state = 0;
};

class CLightMapBuffer {
public:
    // Every light map of the editing view has this size.
    static constexpr int kSize = 32;

    // Makes the buffer width x height lumels (a different size frees the old array) and
    // zeroes every lumel.
    void Resize(int width, int height);
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    // The lumel at column x, row y; both inside the buffer.
    Lumel& At(int x, int y) { return m_lumels[static_cast<std::size_t>(x + y * m_width)]; }
    const Lumel& At(int x, int y) const
    {
        return m_lumels[static_cast<std::size_t>(x + y * m_width)];
    }

    // Lights the quad `quad` (world corners c0, c1, c2, c3; texture corners (0, 0),
    // (1, 0), (1, 1), (0, 1)) facing `normal` in room `room`: every lamp of `lamps` (its
    // children are transforms whose first child is a lamp) that stands in that room and
    // is on adds its light to each covered lumel, `ambient` is added, each channel is
    // clamped to [ambient, 1]; then the blur and the fill of the uncovered lumels. False
    // (with "BlurLightMap fails!" or "SetIllegalLumels fails!") when one of them fails.
    bool Generate(const osg::Vec3f& normal, int room, const osg::Vec3f quad[4],
                  const osg::Group* lamps, const osg::Vec3f& ambient);
    // The light of `lamp` at `point` on a face facing `normal`: the lamp's colour scaled
    // by its kind's factor (point: distance attenuation fading to 0 at the range; spot: the
    // same times the cone's falloff; directional: the cosine to its stored direction),
    // zero where it does not reach.
    static osg::Vec3f ComputeLampLight(const osg::Vec3f& point, const osg::Vec3f& normal,
                                       const CLightInDoorObject& lamp);
    // In place, row by row: every covered lumel becomes the weighted mean of its 3 x 3
    // neighbourhood (edges clamped); lumels earlier in that order are read blurred.
    bool BlurLightMap();
    // Every uncovered lumel takes the mean colour of its covered neighbours, when it has
    // any; its state stays 0.
    bool SetIllegalLumels();
    // width x height x 3 bytes, row-major: each channel x 255, truncated.
    void ToRGB(unsigned char* rgb) const;

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<Lumel> m_lumels;
};

} // namespace RENDERENGINE
