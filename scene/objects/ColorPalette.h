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
    // The in-view interface: text of boxes, inputs, buttons and menus; titles and
    // buttons at rest; message texts, table labels and hovered buttons; numeric inputs;
    // the cursor of an inactive input.
    static osg::Vec4 GetInterfaceTextColor()
    {
        return osg::Vec4(17.0f / 255.0f, 33.0f / 255.0f, 74.0f / 255.0f, 1.0f);
    }
    static osg::Vec4 GetPanelWhite() { return osg::Vec4(1.0f, 1.0f, 1.0f, 0.85f); }
    static osg::Vec4 GetHalfWhite() { return osg::Vec4(1.0f, 1.0f, 1.0f, 0.5f); }
    static osg::Vec4 GetInputWhite() { return osg::Vec4(1.0f, 1.0f, 1.0f, 0.6f); }
    static osg::Vec4 GetClearWhite() { return osg::Vec4(1.0f, 1.0f, 1.0f, 0.0f); }
};
