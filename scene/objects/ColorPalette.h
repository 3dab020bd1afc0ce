#pragma once
// The fixed colours of drawables, labels and plan symbols, asked of one place.
//
// The main frame makes the palette in its constructor and destroys it in its
// destructor (window thread); Instance() finds it in between. The getters are static
// and may be called from any thread, with or without the instance: the colours are
// constants, so drawables built before the frame exists (and in tests) get the same
// colours.
#include <osg/Vec4>

#include "platform/Singleton.h"

class CColorPalette : public Platform::Singleton<CColorPalette> {
public:
    CColorPalette() = default;

    static osg::Vec4 GetWhite() { return osg::Vec4(1.0f, 1.0f, 1.0f, 1.0f); }
    static osg::Vec4 GetBlack() { return osg::Vec4(0.0f, 0.0f, 0.0f, 1.0f); }
    static osg::Vec4 GetRed() { return osg::Vec4(1.0f, 0.0f, 0.0f, 1.0f); }
    static osg::Vec4 GetGreen() { return osg::Vec4(0.0f, 1.0f, 0.0f, 1.0f); }
    static osg::Vec4 GetBlue() { return osg::Vec4(0.0f, 0.0f, 1.0f, 1.0f); }
    static osg::Vec4 GetCyan() { return osg::Vec4(0.0f, 1.0f, 1.0f, 1.0f); }
    static osg::Vec4 GetOrange() { return osg::Vec4(1.0f, 0.3f, 0.0f, 1.0f); }
    static osg::Vec4 GetGray()
    {
        return osg::Vec4(128.0f / 255.0f, 128.0f / 255.0f, 128.0f / 255.0f, 1.0f);
    }
    static osg::Vec4 GetDarkGray()
    {
        return osg::Vec4(64.0f / 255.0f, 64.0f / 255.0f, 64.0f / 255.0f, 1.0f);
    }
};
