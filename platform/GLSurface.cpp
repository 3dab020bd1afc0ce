#include "platform/GLSurface.h"

#include <QGuiApplication>
#include <QSurfaceFormat>
#include <QThread>
#include <cassert>
#include <memory>

#include "platform/Diagnostics.h"
#include "platform/MessageQueue.h"

namespace Platform {

namespace {

// Every call but the first MakeCurrent must come from the thread that created the
// context; Qt only warns about a foreign thread, and the GL state would be undefined.
bool OnContextThread(const QOpenGLContext* context)
{
    return context == nullptr || context->thread() == QThread::currentThread();
}

} // namespace

CGLSurface::CGLSurface(QWindow* parent) : QWindow(parent)
{
    setSurfaceType(QSurface::OpenGLSurface);
    // 2.1 is the lowest version the scene needs; with the compatibility profile the
    // drivers hand out their newest context that still has the fixed-function pipeline.
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(2, 1);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(8);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    // Set before the native window exists, so its visual matches the context's config.
    setFormat(format);
}

CGLSurface::~CGLSurface()
{
    // The context belongs to the render thread and cannot be deleted here; still having
    // one means the render thread has not ended yet: wait for it, serving this thread's
    // queue, since the render thread may be sending to the window thread meanwhile.
    while (m_context.load() != nullptr) {
        if (ServingWait([this] { return m_context.load() == nullptr; }, 1000))
            break;
        Diag("CGLSurface::~CGLSurface() 等待渲染线程释放OpenGL上下文");
    }
}

bool CGLSurface::MakeCurrent()
{
    // The window thread creates the native window when it shows the surface, which the
    // render thread's start is ordered after.
    if (handle() == nullptr) {
        m_lastError = "the window has no native surface yet; show it before rendering";
        return false;
    }
    if (m_context == nullptr) {
        if (!QOpenGLContext::supportsThreadedOpenGL()) {
            m_lastError = "the Qt platform '" + QGuiApplication::platformName().toStdString() +
                          "' cannot use OpenGL outside the GUI thread";
            return false;
        }
        // Created here so that the render thread is the context's thread.
        auto context = std::make_unique<QOpenGLContext>();
        context->setFormat(requestedFormat());
        if (!context->create()) {
            m_lastError = "cannot create an OpenGL context with the requested format";
            return false;
        }
        m_context = context.release();
    }
    assert(OnContextThread(m_context));
    if (!m_context.load()->makeCurrent(this)) {
        m_lastError = "cannot make the OpenGL context current on the window";
        return false;
    }
    m_lastError.clear();
    return true;
}

void CGLSurface::SwapBuffers()
{
    assert(m_context != nullptr && OnContextThread(m_context));
    m_context.load()->swapBuffers(this);
}

void CGLSurface::DoneCurrent()
{
    assert(OnContextThread(m_context));
    if (QOpenGLContext* context = m_context.load())
        context->doneCurrent();
}

void CGLSurface::ReleaseContext()
{
    assert(OnContextThread(m_context));
    QOpenGLContext* context = m_context.load();
    if (context == nullptr)
        return;
    if (QOpenGLContext::currentContext() == context)
        context->doneCurrent();
    // Null before the delete: the window thread's wait then cannot see a dangling one.
    m_context = nullptr;
    delete context;
}

} // namespace Platform
