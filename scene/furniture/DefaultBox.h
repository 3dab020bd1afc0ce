#pragma once
// The placeholder a furniture object or lamp shows while its model is being
// downloaded: a 30 x 30 x 30 cube (600 mm) standing on z = 0, centred on the object's
// origin in x and y, each face covered once by the download picture.
//
// Render thread. The object that shows it takes over its faces (the drawable merger), so
// the box itself is only held (osg::ref_ptr) while it is being attached. The objects that
// wait share boxes, as the pieces of one model share its drawables: a design of thousands
// of pieces whose models are still to come builds a box for every 256 of them.
#include <osg/Geode>
#include <osg/ref_ptr>

namespace RENDERENGINE {

class CDefaultBox : public osg::Geode {
public:
    // Six CSurface faces: top, bottom, -x, +x, -y, +y. Without a readable download
    // picture (AppDir() + "Data/download.png") the faces stay white.
    CDefaultBox();
    // The box to show: the one handed out last, or a new one after 256 objects (a face
    // lists the objects showing it, and a short list is quick to leave). Locked, like the
    // loaded files, for an object built on another thread.
    static osg::ref_ptr<CDefaultBox> Shared();

protected:
    ~CDefaultBox() override = default;
};

} // namespace RENDERENGINE
