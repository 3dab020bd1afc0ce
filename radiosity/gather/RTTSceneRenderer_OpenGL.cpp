// GLEW before any other GL header; X11's macros stay inside this file.
#include <GL/glew.h>
#include <GL/glx.h>

#include "radiosity/gather/RTTSceneRenderer_OpenGL.h"

#include <string>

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
    // The shown sampling window, when asked for.
    Window window = 0;
    Colormap colormap = 0;
    GLXWindow glxWindow = 0;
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

using SwapIntervalExt = void (*)(Display*, GLXDrawable, int);
using SwapIntervalMesa = int (*)(unsigned);

bool HasGlxExtension(Display* display, const char* name)
{
    const char* extensions = glXQueryExtensionsString(display, DefaultScreen(display));
    if (!extensions)
        return false;
    const std::string list = std::string(" ") + extensions + " ";
    return list.find(std::string(" ") + name + " ") != std::string::npos;
}

// Switches vertical synchronisation off for the shown window (every view would wait for a
// display refresh otherwise); the user is told when the driver keeps it on. The context
// must be current on the window.
void SwitchOffVerticalSync(Display* display, GLXDrawable drawable)
{
    bool off = false;
    if (HasGlxExtension(display, "GLX_EXT_swap_control")) {
        auto set = reinterpret_cast<SwapIntervalExt>(
            glXGetProcAddress(reinterpret_cast<const GLubyte*>("glXSwapIntervalEXT")));
        set(display, drawable, 0);
        unsigned interval = 1;
        glXQueryDrawable(display, drawable, GLX_SWAP_INTERVAL_EXT, &interval);
        off = interval == 0;
    } else if (HasGlxExtension(display, "GLX_MESA_swap_control")) {
        auto set = reinterpret_cast<SwapIntervalMesa>(
            glXGetProcAddress(reinterpret_cast<const GLubyte*>("glXSwapIntervalMESA")));
        off = set(0) == 0;
    }
    if (!off)
        Lumasolv::HostMessageBox("无法关闭垂直同步,请从显示卡驱动面板关闭,否则将大幅减慢性能", "警告");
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
    // Floating-point colour first: the outdoor light of the first pass is the background
    // colour times the light's intensity, far above 1, and a byte buffer would clear it to
    // white, losing that factor (an afternoon through a window gathered next to nothing).
    for (GLenum format : {GLenum(GL_RGBA32F), GLenum(GL_RGBA8)}) {
        glGetError();
        glRenderbufferStorage(GL_RENDERBUFFER, format, m_resolution, m_resolution);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  m_surface->colour);
        m_floatColour = format == GL_RGBA32F;
        if (glGetError() == GL_NO_ERROR &&
            glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT &&
            glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_UNSUPPORTED)
            break;
    }
    if (m_floatColour && glewIsSupported("GL_ARB_color_buffer_float"))
        glClampColorARB(GL_CLAMP_READ_COLOR_ARB, GL_FALSE);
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
    if (m_surface->glxWindow) {
        glXMakeContextCurrent(m_surface->display, m_surface->glxWindow, m_surface->glxWindow,
                              m_surface->context);
        SwitchOffVerticalSync(m_surface->display, m_surface->glxWindow);
        glXMakeContextCurrent(m_surface->display, m_surface->pbuffer, m_surface->pbuffer,
                              m_surface->context);
    }
    // Texture rows of any width, read-back rows of RGBA.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
}

RTTSceneRenderer_OpenGL::~RTTSceneRenderer_OpenGL()
{
    if (m_surface) {
        if (m_surface->glxWindow)
            glXDestroyWindow(m_surface->display, m_surface->glxWindow);
        if (m_surface->window)
            XDestroyWindow(m_surface->display, m_surface->window);
        if (m_surface->colormap)
            XFreeColormap(m_surface->display, m_surface->colormap);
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
    // A shown sampling window needs a configuration that draws into windows too.
    const int drawables = m_showWindow ? GLX_PBUFFER_BIT | GLX_WINDOW_BIT : GLX_PBUFFER_BIT;
    const int attributes[] = {GLX_DRAWABLE_TYPE, drawables, GLX_RENDER_TYPE, GLX_RGBA_BIT,
                              GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8,
                              GLX_ALPHA_SIZE, 8, GLX_DEPTH_SIZE, 24,
                              GLX_DOUBLEBUFFER, m_showWindow ? True : int(GLX_DONT_CARE), None};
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
    if (!m_surface->context || g_surfaceXErrors) {
        XSetErrorHandler(previous);
        m_surface->context = nullptr;
        return E_FAIL;
    }
    if (m_showWindow) {
        // An undecorated window above the others at the renderer's place, as a tool
        // window would be; it takes no input.
        if (XVisualInfo* visual = glXGetVisualFromFBConfig(display, m_surface->config)) {
            const Window root = RootWindow(display, visual->screen);
            XSetWindowAttributes set{};
            m_surface->colormap = XCreateColormap(display, root, visual->visual, AllocNone);
            set.colormap = m_surface->colormap;
            set.override_redirect = True;
            set.border_pixel = 0;
            m_surface->window =
                XCreateWindow(display, root, m_windowX, m_windowY, m_resolution, m_resolution, 0,
                              visual->depth, InputOutput, visual->visual,
                              CWColormap | CWOverrideRedirect | CWBorderPixel, &set);
            XStoreName(display, m_surface->window, "RTTSceneRenderer_OpenGL");
            XMapRaised(display, m_surface->window);
            m_surface->glxWindow = glXCreateWindow(display, m_surface->config, m_surface->window, nullptr);
            XFree(visual);
            XSync(display, False);
            if (g_surfaceXErrors)
                m_surface->glxWindow = 0;
        }
    }
    XSetErrorHandler(previous);
    // Without a shown window nothing is ever swapped: vertical synchronisation cannot be
    // in the way.
    return S_OK;
}

unsigned long RTTSceneRenderer_OpenGL::SamplingWindow() const
{
    return m_surface ? m_surface->window : 0;
}

void RTTSceneRenderer_OpenGL::PresentView() const
{
    if (!m_surface || !m_surface->glxWindow || !m_surface->framebuffer)
        return;
    Display* display = m_surface->display;
    glXMakeContextCurrent(display, m_surface->glxWindow, m_surface->pbuffer, m_surface->context);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_surface->framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDrawBuffer(GL_BACK);
    glBlitFramebuffer(0, 0, m_resolution, m_resolution, 0, 0, m_resolution, m_resolution,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glXSwapBuffers(display, m_surface->glxWindow);
    // Back to the pbuffer and the frame buffer for the next view.
    glXMakeContextCurrent(display, m_surface->pbuffer, m_surface->pbuffer, m_surface->context);
    glBindFramebuffer(GL_FRAMEBUFFER, m_surface->framebuffer);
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
    // When the renderer's context cannot be made current, the caller's stays current and
    // is made current again at the end all the same.
    m_renderer.MakeOwnCurrent();
}

RTTSceneRenderer_OpenGL::ContextScope::~ContextScope()
{
    if (!m_renderer.m_ownContext)
        return;
    if (--m_renderer.m_scopeDepth == 0)
        m_renderer.RestoreCaller();
}

} // namespace LumasolvSG
