#pragma once
// The models and pictures of the model cache as loaded: each file is read once and the
// loaded node or image is handed to everyone who asks for the same path while any of
// them still holds it (every piece of furniture of one catalogue id shows the drawables
// of one model, every face of one picture one image). Every 256 pieces of one model get
// drawables of their own that share the model's arrays and state: a drawable lists the
// objects showing it, and a short list is quick to leave. What nobody holds any more is
// freed, and read again when it is asked for next.
//
// A file is read again when it is no longer the file that was read (another file at the
// path, another size or time) and after Forget: the download hand-over forgets the path
// of the file that has just arrived, and an object that finds its file missing forgets
// it too, so a file that comes back is never answered from memory.
//
// Render thread, where the objects and faces that show the files live; the cache is
// locked, so a model may also be read on a thread that builds it before it enters the
// scene. The nodes and images are shared: callers must not change them.
#include <string>

#include <osg/Image>
#include <osg/Node>
#include <osg/ref_ptr>

namespace RENDERENGINE {

class CLoadedFileCache {
public:
    // The model at the GBK path, read as the scene graph's native binary format whatever
    // the extension, with linear filtering on its textures (CProcessingTextureVisitor);
    // null when it cannot be read. `exists` tells whether the file is there at all.
    static osg::ref_ptr<osg::Node> Model(const std::string& gbkPath, bool& exists);
    // The picture at the GBK path; null when it cannot be read.
    static osg::ref_ptr<osg::Image> Picture(const std::string& gbkPath, bool& exists);
    static osg::ref_ptr<osg::Image> Picture(const std::string& gbkPath);
    // The next request for the path reads the file again.
    static void Forget(const std::string& gbkPath);
};

} // namespace RENDERENGINE
