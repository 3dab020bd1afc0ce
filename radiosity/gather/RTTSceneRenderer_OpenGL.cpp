// GLEW before any other GL header; X11's macros stay inside this file.
#include <GL/glew.h>
#include <GL/glx.h>

#include "radiosity/gather/RTTSceneRenderer_OpenGL.h"

#include "radiosity/interface/Host.h"

namespace LumasolvSG {

struct RTTSceneRenderer_OpenGL::Surface {
    Display* display = nullptr;
    GLXFBConfig config = nullptr;
    GLXPbuffer pbuffer = 0;
    GLXContext context = nullptr;
    GLuint framebuffer = 0;
    GLuint colour = 0;
    GLuint depth = 0;
};

struct RTTSceneRenderer_OpenGL::SavedContext {
    Display* display = nullptr;
    GLXDrawable draw = 0;
    GLXDrawable read = 0;
    GLXContext context = nullptr;
};

namespace {

// X errors while the surface is made (a refused pbuffer) are answered here instead of
// ending the process.
int g_surfaceXErrors = 0;
int CountXError(Display*, XErrorEvent*)
{
    ++g_surfaceXErrors;
    return 0;
}

} // namespace

RTTSceneRenderer_OpenGL::RTTSceneRenderer_OpenGL(int resolution, bool exact, int* windowX,
                                                 int* windowY, bool ownContext,
                                                 const float background[4], void* lock,
                                                 bool showWindow)
    : RTTSceneRenderer(resolution, exact, background, lock, showWindow), m_ownContext(ownContext),
      m_saved(new SavedContext)
{
    if (!m_ownContext)
        return;
    int x = 0, y = 0;
    CreateHiddenWindow(windowX ? windowX : &x, windowY ? windowY : &y);
    if (CreateOpenGLContext() != S_OK) {
        Lumasolv::Print("CreateOpenGLContext失败\n");
        return;
    }
    ContextScope scope(*this);
    if (!glXGetCurrentContext() || glXGetCurrentContext() != m_surface->context) {
        Lumasolv::Print("CreateOpenGLContext失败\n");
        return;
    }
    glewExperimental = GL_TRUE;
    glewInit();
    glGetError(); // GLEW's probing may leave an error behind
    if (glewIsSupported("GL_ARB_color_buffer_float"))
        glClampColorARB(GL_CLAMP_VERTEX_COLOR_ARB, GL_FALSE);
    // The views are drawn into a frame buffer of their own, never into a window.
    if (!glGenFramebuffers || !glGenRenderbuffers) {
        Lumasolv::Print("CreateOpenGLContext失败\n");
        return;
    }
    glGenFramebuffers(1, &m_surface->framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, m_surface->framebuffer);
    glGenRenderbuffers(1, &m_surface->colour);
    glBindRenderbuffer(GL_RENDERBUFFER, m_surface->colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, m_resolution, m_resolution);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                              m_surface->colour);
    glGenRenderbuffers(1, &m_surface->depth);
    glBindRenderbuffer(GL_RENDERBUFFER, m_surface->depth);
    // The near plane lies a millionth of the far one away: as many depth bits as we get.
    for (GLenum format : {GLenum(GL_DEPTH_COMPONENT32), GLenum(GL_DEPTH_COMPONENT24)}) {
        glGetError();
        glRenderbufferStorage(GL_RENDERBUFFER, format, m_resolution, m_resolution);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                  m_surface->depth);
        if (glGetError() == GL_NO_ERROR &&
            glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
            break;
    }
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        Lumasolv::Print("CreateOpenGLContext失败\n");
        glDeleteFramebuffers(1, &m_surface->framebuffer);
        m_surface->framebuffer = 0;
        return;
    }
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    // Texture rows of any width, read-back rows of RGBA.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
}

RTTSceneRenderer_OpenGL::~RTTSceneRenderer_OpenGL()
{
    if (m_surface) {
        if (m_surface->context) {
            if (m_surface->framebuffer) {
                ContextScope scope(*this);
                glDeleteFramebuffers(1, &m_surface->framebuffer);
                glDeleteRenderbuffers(1, &m_surface->colour);
                glDeleteRenderbuffers(1, &m_surface->depth);
            }
            glXDestroyContext(m_surface->display, m_surface->context);
        }
        if (m_surface->pbuffer)
            glXDestroyPbuffer(m_surface->display, m_surface->pbuffer);
        if (m_surface->display)
            XCloseDisplay(m_surface->display);
        delete m_surface;
    }
    delete m_saved;
}

void RTTSceneRenderer_OpenGL::AdvanceWindowPlace(int& x, int& y, int faceSize, int desktopWidth,
                                                 int desktopHeight)
{
    if (x + faceSize < desktopWidth) {
        x += faceSize;
        return;
    }
    x = 0;
    y = y + faceSize < desktopHeight ? y + faceSize : 0;
}

HRESULT RTTSceneRenderer_OpenGL::CreateHiddenWindow(int* x, int* y)
{
    // The renderer's own connection: its surface and context are released with it,
    // whatever the caller does with its display.
    m_surface = new Surface;
    m_surface->display = XOpenDisplay(nullptr);
    m_windowX = *x;
    m_windowY = *y;
    int desktopWidth = 0, desktopHeight = 0;
    if (m_surface->display) {
        const int screen = DefaultScreen(m_surface->display);
        desktopWidth = DisplayWidth(m_surface->display, screen);
        desktopHeight = DisplayHeight(m_surface->display, screen);
    }
    AdvanceWindowPlace(*x, *y, m_resolution, desktopWidth, desktopHeight);
    return m_surface->display ? S_OK : E_FAIL;
}

HRESULT RTTSceneRenderer_OpenGL::CreateOpenGLContext()
{
    if (!m_surface || !m_surface->display)
        return E_FAIL;
    Display* display = m_surface->display;
    const int attributes[] = {GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT,
                              GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8,
                              GLX_ALPHA_SIZE, 8, GLX_DEPTH_SIZE, 24, None};
    int count = 0;
    GLXFBConfig* configs =
        glXChooseFBConfig(display, DefaultScreen(display), attributes, &count);
    if (!configs || count == 0) {
        if (configs)
            XFree(configs);
        Lumasolv::Print("OpenGL ChoosePixelFormat失败\n");
        return E_FAIL;
    }
    m_surface->config = configs[0];
    XFree(configs);

    g_surfaceXErrors = 0;
    XErrorHandler previous = XSetErrorHandler(CountXError);
    const int pbufferAttributes[] = {GLX_PBUFFER_WIDTH, m_resolution, GLX_PBUFFER_HEIGHT,
                                     m_resolution, None};
    m_surface->pbuffer = glXCreatePbuffer(display, m_surface->config, pbufferAttributes);
    XSync(display, False);
    if (g_surfaceXErrors || !m_surface->pbuffer) {
        XSetErrorHandler(previous);
        m_surface->pbuffer = 0;
        Lumasolv::Print("OpenGL SetPixelFormat失败\n");
        return E_FAIL;
    }
    // A palette is never needed for an RGBA surface of 8 bits a component.
    m_surface->context =
        glXCreateNewContext(display, m_surface->config, GLX_RGBA_TYPE, nullptr, True);
    XSync(display, False);
    XSetErrorHandler(previous);
    if (!m_surface->context || g_surfaceXErrors) {
        m_surface->context = nullptr;
        return E_FAIL;
    }
    // Vertical synchronisation is never in the way: the pbuffer is not swapped.
    return S_OK;
}

bool RTTSceneRenderer_OpenGL::HasContext() const
{
    if (!m_ownContext)
        return true;
    return m_surface && m_surface->context && m_surface->framebuffer;
}

bool RTTSceneRenderer_OpenGL::MakeOwnCurrent() const
{
    m_saved->display = glXGetCurrentDisplay();
    m_saved->context = glXGetCurrentContext();
    m_saved->draw = glXGetCurrentDrawable();
    m_saved->read = glXGetCurrentReadDrawable();
    if (!m_surface || !m_surface->context)
        return false;
    if (!glXMakeContextCurrent(m_surface->display, m_surface->pbuffer, m_surface->pbuffer,
                               m_surface->context))
        return false;
    if (m_surface->framebuffer)
        glBindFramebuffer(GL_FRAMEBUFFER, m_surface->framebuffer);
    return true;
}

void RTTSceneRenderer_OpenGL::RestoreCaller() const
{
    if (m_saved->context && m_saved->display) {
        glXMakeContextCurrent(m_saved->display, m_saved->draw, m_saved->read, m_saved->context);
    } else if (m_surface && m_surface->display) {
        glXMakeContextCurrent(m_surface->display, None, None, nullptr);
    }
}

RTTSceneRenderer_OpenGL::ContextScope::ContextScope(const RTTSceneRenderer_OpenGL& renderer)
    : m_renderer(renderer)
{
    if (!m_renderer.m_ownContext || m_renderer.m_scopeDepth++ > 0)
        return;
    m_switched = m_renderer.MakeOwnCurrent();
}

RTTSceneRenderer_OpenGL::ContextScope::~ContextScope()
{
    if (!m_renderer.m_ownContext)
        return;
    if (--m_renderer.m_scopeDepth == 0)
        m_renderer.RestoreCaller();
}

} // namespace LumasolvSG
