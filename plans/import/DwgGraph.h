#pragma once
// The floor-plan background: the one scene node that carries an imported plan picture,
// a textured rectangle lying flat at z = 0 and centred on the origin, one picture pixel
// 0.2 scene units wide. It also keeps the font file for drawing texts and offers the
// picture's width and a rescale to a given width, with which the scale ruler gives the
// picture its real size.
//
// Render thread once it is in the scene (the shell adds it under the object root at the
// first import). The shell's background holder owns the node (osg::ref_ptr); the node
// holds its child transform, under which everything it shows hangs.
#include <string>

#include <osg/MatrixTransform>
#include <osg/ref_ptr>

#include "platform/Singleton.h"

namespace DwgGeometry {

class CDwgDrawing;

class CDwgGraph : public osg::MatrixTransform, public Platform::Singleton<CDwgGraph> {
public:
    using Platform::Singleton<CDwgGraph>::Instance;

    CDwgGraph();

    // GBK path of the drawing texts' font.
    void SetFontFile(const std::string& path) { fontPath = path; }
    const std::string& GetFontFile() const { return fontPath; }
    // The picture at `path` (GBK) as the image rectangle under the child transform;
    // nothing when it cannot be read.
    void LoadBackgroundImage(const std::string& path);
    // A drawing node with the DWG drawing at `path` (GBK), under the child transform.
    // The toolkit must have been started (InitDwgToolkit); a drawing that cannot be read
    // gives an empty node.
    CDwgDrawing* ImportDwg(const std::string& path);
    // The image rectangle's width now; 0 when the background holds no picture.
    float GetBackgroundWidth() const;
    // The image rectangle rebuilt `width` wide, keeping its proportions; nothing when
    // the background holds no picture or the width is not positive.
    void ScaleBackgroundToWidth(float width);
    // Removes everything the background shows.
    void Clear() { childTransform->removeChildren(0, childTransform->getNumChildren()); }
    osg::MatrixTransform* GetChildTransform() const { return childTransform.get(); }

protected:
    ~CDwgGraph() override = default;

private:
    osg::ref_ptr<osg::MatrixTransform> childTransform;
    std::string fontPath;
};

} // namespace DwgGeometry
