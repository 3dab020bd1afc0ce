#pragma once
// The native window the 3D view draws into, and the GL context the render thread
// draws with.
//
// Threads and ownership:
// - Window thread: constructs the surface, shows it (or embeds it into a frame with
//   QWidget::createWindowContainer, which then owns it as a child) and destroys it.
// - Render thread: MakeCurrent, SwapBuffers, DoneCurrent, ReleaseContext, Context,
//   LastError. The render thread owns the QOpenGLContext: it is created on the first
//   MakeCurrent (so its thread affinity is the render thread, as Qt requires for
//   makeCurrent) and deleted by ReleaseContext, which the render thread calls before it
//   ends.
// - Order: show the window before the render thread's first MakeCurrent (the native
//   window must exist); the render thread must be joined before the window is destroyed,
//   because the context draws into the window's native surface. Destroying the surface
//   with its context still alive is a broken contract and asserts.
#include <QOpenGLContext>
#include <QWindow>
#include <atomic>
#include <string>

namespace Platform {

class CGLSurface : public QWindow {
public:
    // Window thread. Requests a compatibility-profile context (the scene uses the
    // fixed-function pipeline) with a 24-bit depth buffer, an 8-bit stencil buffer and
    // double buffering.
    explicit CGLSurface(QWindow* parent = nullptr);
    // Window thread, normally after the render thread has called ReleaseContext and
    // ended. Should the window go first (a close slower than its caller expected), it
    // waits, serving its queue, until the render thread has released the context: the
    // context cannot be deleted from here, and closing never aborts.
    ~CGLSurface() override;

    CGLSurface(const CGLSurface&) = delete;
    CGLSurface& operator=(const CGLSurface&) = delete;

    // Render thread. On the first call creates the context on the calling thread with
    // the window's requested format, then makes it current on this window. False when
    // the window has no native surface yet, the platform cannot render outside the GUI
    // thread, or the context cannot be created or made current; LastError says which.
    // After a failed creation the next call tries again.
    bool MakeCurrent();
    // Render thread, context current: presents the back buffer.
    void SwapBuffers();
    // Render thread: the context stops being current on this thread.
    void DoneCurrent();
    // Render thread, before it ends: releases and deletes the context. Anything that
    // still holds GL objects (the OSG viewer) must have been destroyed with the context
    // current before this call.
    void ReleaseContext();

    // Render thread. Null before the first successful MakeCurrent and after
    // ReleaseContext. Borrowed: the surface owns it.
    QOpenGLContext* Context() const { return m_context.load(); }
    // Render thread: why the last MakeCurrent failed (ASCII text).
    const std::string& LastError() const { return m_lastError; }

private:
    // Written and read by the render thread; the window thread reads it in the
    // destructor.
    std::atomic<QOpenGLContext*> m_context{nullptr};
    std::string m_lastError;
};

} // namespace Platform
