/*
 * A read runs inside the draw call: the callback keeps itself alive, selects the read buffer,
 * fetches or makes the record for the current graphics context, and has that record copy the
 * window's pixels into its image. Scaling and writing then work on a separate copy, and the shell
 * link is told the outcome. Pixel format and file name are fixed when a record is made, while the
 * size is taken afresh at each read.
 */
#include "plans/capture/WindowCapture.h"

#include "plans/capture/RenderNodeToImage.h"

#include <osg/Notify>
#include <osgDB/WriteFile>

#include "platform/Diagnostics.h"
#include "platform/Text.h"
#include "plans/links/PlansShellLink.h"

namespace EXPORTER {

CWindowCaptureCallback::ContextData::ContextData(osg::GraphicsContext* context, GLenum buffer,
                                                 const std::string& name)
    : graphicsContext(context), readBuffer(buffer), fileName(name)
{
    // Without a context or its traits the format falls back to GL_RGB and the size stays 0 x 0,
    // which makes Read() do nothing.
    const osg::GraphicsContext::Traits* traits = context ? context->getTraits() : nullptr;
    pixelFormat = traits && traits->alpha ? GL_RGBA : GL_RGB;
    if (traits) {
        width = traits->width;
        height = traits->height;
    }
    OSG_INFO << (pixelFormat == GL_RGBA ? "ScreenCaptureHandler: Selected GL_RGBA read back format"
                                        : "ScreenCaptureHandler: Selected GL_RGB read back format")
             << std::endl;
    OSG_INFO << "ScreenCaptureHandler: Reading window using glReadPixels, without PixelBufferObject."
             << std::endl;
}

void CWindowCaptureCallback::ContextData::Read()
{
    // The window may have been resized since the record was made, so its current size replaces the
    // stored one.
    if (const osg::GraphicsContext::Traits* traits = graphicsContext ? graphicsContext->getTraits() : nullptr) {
        width = traits->width;
        height = traits->height;
    }
    // Leaving here keeps the image without data on a first read; the caller tests data() before it
    // writes.
    if (width < 1 || height < 1)
        return;
    image->readPixels(0, 0, width, height, pixelFormat, type);
}

CWindowCaptureCallback::CWindowCaptureCallback(Mode mode, FramePosition position, GLenum readBuffer,
                                               std::string fileName, float targetWidth,
                                               float targetHeight)
    : m_mode(mode), m_position(position), m_readBuffer(readBuffer), m_fileName(std::move(fileName)),
      m_targetWidth(targetWidth), m_targetHeight(targetHeight)
{
}

CWindowCaptureCallback::ContextData* CWindowCaptureCallback::DataOf(osg::GraphicsContext* context) const
{
    // The lock covers lookup and insertion only. The returned pointer stays valid afterwards
    // because the map holds a reference and no entry is erased here.
    std::lock_guard<std::mutex> lock(m_mutex);
    osg::ref_ptr<ContextData>& data = m_contextData[context];
    if (!data)
        data = new ContextData(context, m_readBuffer, m_fileName);
    return data.get();
}

void CWindowCaptureCallback::operator()(osg::RenderInfo& renderInfo) const
{
    // Taking itself out of the camera releases this object, which the library still reads
    // after the call: it stays alive until a later draw.
    RetireDrawCallback(this);
    glReadBuffer(m_readBuffer);
    osg::GraphicsContext* context = renderInfo.getState() ? renderInfo.getState()->getGraphicsContext() : nullptr;
    ContextData* data = DataOf(context);
    data->Read();
    if (!m_fileName.empty() && data->image->data()) {
        // scaleImage changes the picture in place, so a deep copy keeps the record's image at
        // window size.
        osg::ref_ptr<osg::Image> picture = new osg::Image(*data->image, osg::CopyOp::DEEP_COPY_ALL);
        // Fractions are cut off, so a target side below 1 leaves the picture at window size.
        const int w = static_cast<int>(m_targetWidth), h = static_cast<int>(m_targetHeight);
        if (w > 0 && h > 0 && (w != picture->s() || h != picture->t()))
            picture->scaleImage(w, h, picture->r());
        const bool written = osgDB::writeImageFile(*picture, Platform::ToFsPath(m_fileName));
        if (!written)
            Platform::Diag("CWindowCaptureCallback() 无法写入图片：" + m_fileName);
        // A failed write is still reported, with an empty name in place of the path.
        PlansShellLink().OnDesignScreenshotReady(written ? m_fileName : std::string());
    }
    // The slot is cleared only while it still holds this callback, so another one installed there
    // stays.
    if (osg::Camera* camera = renderInfo.getCurrentCamera())
        if (camera->getInitialDrawCallback() == this)
            camera->setInitialDrawCallback(nullptr);
}

} // namespace EXPORTER
