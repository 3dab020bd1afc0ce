#pragma once
// Reads the 3D window's pixels once, at the start of the main camera's drawing, and
// writes them scaled to a target size; then tells the shell the file is ready (as the
// design screenshot) and takes itself out of the camera's initial-draw slot. The
// scene-graph library has a window capture callback of its own; this is the program's,
// under a name of its own. Only the plain read-back without pixel buffer objects is used.
//
// Render thread: installed by the plan-view export, run inside the viewer's draw. The
// camera holds the only reference; removing itself releases it after the read.
#include <map>
#include <mutex>
#include <string>

#include <osg/Camera>
#include <osg/GraphicsContext>
#include <osg/Image>

namespace EXPORTER {

class CWindowCaptureCallback : public osg::Camera::DrawCallback {
public:
    enum Mode { READ_PIXELS = 0 };
    enum FramePosition { START_FRAME = 0, END_FRAME = 1 };

    // Per graphics context: the read-back format and the picture read.
    struct ContextData : public osg::Referenced {
        ContextData(osg::GraphicsContext* context, GLenum readBuffer, const std::string& fileName);
        void Read();
        osg::GraphicsContext* graphicsContext;
        GLenum readBuffer;
        std::string fileName;
        GLenum pixelFormat;
        GLenum type = GL_UNSIGNED_BYTE;
        int width = 0, height = 0;
        osg::ref_ptr<osg::Image> image = new osg::Image;
    };

    // `fileName` (GBK) empty: read only, write and tell nothing.
    CWindowCaptureCallback(Mode mode, FramePosition position, GLenum readBuffer,
                           std::string fileName, float targetWidth, float targetHeight);
    void operator()(osg::RenderInfo& renderInfo) const override;

private:
    ContextData* DataOf(osg::GraphicsContext* context) const;

    Mode m_mode;
    FramePosition m_position;
    GLenum m_readBuffer;
    mutable std::mutex m_mutex; // guards the map
    mutable std::map<osg::GraphicsContext*, osg::ref_ptr<ContextData>> m_contextData;
    std::string m_fileName;
    float m_targetWidth, m_targetHeight;
};

} // namespace EXPORTER
