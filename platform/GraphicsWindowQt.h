#pragma once
// The scene-graph graphics window of the 3D view: an osgViewer embedded window that
// draws into a CGLSurface and receives that window's mouse, keyboard, resize and close
// events in its event queue, translated to the scene-graph library's codes.
//
// Threads and ownership:
// - Window thread: constructs it with the surface (borrowed; the surface must outlive
//   the render thread's use of this window), translates the surface's Qt events (an
//   event filter on the surface) and may post into getEventQueue() at any time.
// - Render thread: everything the viewer calls (makeCurrent, swapBuffers, checkEvents,
//   releaseContext); the GL context lives there (CGLSurface).
// - Reference counted (osg::ref_ptr), held by the viewer's cameras and by whoever
//   created it.
//
// Events: every event is built whole and stamped with the queue's time before it is
// added, so the window thread never touches the queue's shared event state. Mouse
// positions are window pixels with the origin at the bottom left; buttons are 1 left, 2
// middle, 3 right (masks 1, 2, 4). Keys: Escape 65307, Return 65293, the arrows 65361 to
// 65364 (left, up, right, down), Delete 65535, F1.. 0xFFBE.., other keys their character
// code; with Ctrl held a letter arrives as the control character 1 (A) to 26 (Z).
// Resizes reach the viewer at its next frame on the render thread.
#include <QObject>
#include <atomic>
#include <osg/observer_ptr>
#include <osgViewer/GraphicsWindow>

namespace Platform {

class CGLSurface;

class CGraphicsWindowQt : public osgViewer::GraphicsWindowEmbedded {
public:
    // Window thread. Size from the surface's current size.
    explicit CGraphicsWindowQt(CGLSurface* surface);

    CGLSurface* Surface() const { return m_surface; }

    // Translation table, exposed for tests: the scene-graph key for a Qt key and
    // modifiers (0 when the key has no meaning for the view).
    static int TranslateKey(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text);
    static unsigned TranslateModifiers(Qt::KeyboardModifiers modifiers);

    // Render thread (the viewer calls these).
    bool valid() const override { return true; }
    bool makeCurrentImplementation() override;
    bool releaseContextImplementation() override;
    void swapBuffersImplementation() override;
    void closeImplementation() override;
    // Applies a size change the window thread saw since the last frame.
    bool checkEvents() override;

protected:
    ~CGraphicsWindowQt() override;

private:
    class EventFilter;
    bool TranslateEvent(QEvent* event); // window thread
    void AddEvent(osgGA::GUIEventAdapter* event);

    CGLSurface* m_surface;
    EventFilter* m_filter; // child of the surface: goes with it; it only holds us weakly
    // Written by the window thread, applied by the render thread.
    std::atomic<int> m_pendingWidth;
    std::atomic<int> m_pendingHeight;
    // Window thread only: what the events carry besides their own values.
    unsigned m_modifiers = 0;
    unsigned m_buttons = 0;
    float m_lastX = 0, m_lastY = 0;
};

} // namespace Platform
