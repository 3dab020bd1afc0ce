#pragma once
// A hemicube renderer with a GL context of its own: a GLX context on a hidden pbuffer of
// the X display, drawing into a frame-buffer object of face size x face size (RGBA bytes
// with a depth buffer). Nothing appears on the desktop unless the sampling window is asked
// for: then a small undecorated window of face size at the renderer's place shows each
// view as it is read back (a debugging aid). The place that the caller's record tracks is
// advanced for every renderer, so the windows of successive passes tile the screen.
//
// Every operation remembers the calling thread's current context and drawable, makes its
// own current and makes the remembered ones current again at its end (nested operations
// switch once), so the program's main view goes on drawing with its own context.
//
// Thread: the entry's (the program's render thread). The renderer owns its display
// connection, pbuffer, context and frame buffer.
#include "radiosity/gather/RTTSceneRenderer.h"

namespace LumasolvSG {

class RTTSceneRenderer_OpenGL : public RTTSceneRenderer {
public:
    // With `ownContext` the renderer opens its hidden surface at (*windowX, *windowY),
    // advances the place and creates its context there; without it every context step
    // does nothing and the caller's context is used.
    RTTSceneRenderer_OpenGL(int resolution, bool exact, int* windowX, int* windowY,
                            bool ownContext, const float background[4], void* lock,
                            bool showWindow);
    ~RTTSceneRenderer_OpenGL() override;

    // True when the renderer has a context to draw into (its own, or the caller's when it
    // has none of its own).
    bool HasContext() const;

    // The next sampling window's place: to the right while the face still fits into the
    // desktop's width, else the start of the next row (or the top again).
    static void AdvanceWindowPlace(int& x, int& y, int faceSize, int desktopWidth,
                                   int desktopHeight);

    // The place this renderer's window was given.
    int WindowX() const { return m_windowX; }
    int WindowY() const { return m_windowY; }
    // The X window of the shown sampling window, 0 without one.
    unsigned long SamplingWindow() const;

    // Makes the renderer's context current for its lifetime and the caller's current
    // again afterwards; an inner scope of an outer one changes nothing.
    class ContextScope {
    public:
        explicit ContextScope(const RTTSceneRenderer_OpenGL& renderer);
        ~ContextScope();
        ContextScope(const ContextScope&) = delete;
        ContextScope& operator=(const ContextScope&) = delete;

    private:
        const RTTSceneRenderer_OpenGL& m_renderer;
    };

protected:
    HRESULT CreateHiddenWindow(int* x, int* y);
    HRESULT CreateOpenGLContext();
    // With a shown sampling window: copies the frame buffer's view into it and swaps.
    // Runs inside an operation's context scope.
    void PresentView() const;

    bool m_ownContext;
    // The views are drawn into floating-point colour (where the driver has it), so that a
    // background brighter than white, the outdoor light times its intensity, is read
    // back as it is instead of cut to 1.
    bool m_floatColour = false;
    struct Surface;
    Surface* m_surface = nullptr; // display, pbuffer, context and frame buffer
    struct SavedContext;
    SavedContext* m_saved = nullptr; // the caller's, during an operation
    void* m_palette = nullptr;       // never set on this platform
    mutable int m_scopeDepth = 0;
    int m_windowX = 0;
    int m_windowY = 0;

private:
    bool MakeOwnCurrent() const;
    void RestoreCaller() const;
};

} // namespace LumasolvSG
