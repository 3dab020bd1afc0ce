#pragma once
// The placeholder a furniture object or lamp shows while its model is being
// downloaded: a 30 x 30 x 30 cube (600 mm) standing on z = 0, centred on the object's
// origin in x and y, each face covered once by the download picture.
//
// Render thread. The object that shows it takes over its faces (the drawable merger), so
// the box itself is only held (osg::ref_ptr) while it is being attached.
#include <osg/Geode>

namespace RENDERENGINE {

class CDefaultBox : public osg::Geode {
public:
    // Six CSurface faces: top, bottom, -x, +x, -y, +y. Without a readable download
    // picture (AppDir() + "Data/download.png") the faces stay white.
    CDefaultBox();

protected:
    ~CDefaultBox() override = default;
};

} // namespace RENDERENGINE
