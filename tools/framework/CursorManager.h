#pragma once
// The mouse cursors of the 3D view: loaded once from the program's Data folder and shown
// on request. Requesters (the tools and in-view widgets on the render thread, the
// frame's commands) send WM_APP_SET_CURSOR with one of the handles to the host window;
// the host's window procedure passes it to SetCursor on the window thread.
//
// Threads: made, destroyed and SetCursor on the window thread (QCursor lives there);
// Get, GetCurrent, GetPrevious and HostWindow from any thread (the slots other than the
// current and previous one never change after construction). Owned by the main frame
// (one member); Instance() while it lives.
#include <QCursor>
#include <array>
#include <atomic>
#include <optional>
#include <string>

#include "platform/Singleton.h"
#include "platform/WinTypes.h"

class QWindow;

// A cursor handle: names one cursor of the cursor set, or none (a file that could not
// be read). Travels as the wParam of WM_APP_SET_CURSOR.
using HCURSOR = const QCursor*;

class CCursorManager : public Platform::Singleton<CCursorManager> {
public:
    enum { kSlotCount = 14 };

    // Loads the cursor files from AppDir() + "Data/" (hand, DrawWall, DrawFloor, CutWall,
    // MakeHole, Copy, hand_pressed, then the arrow into slots 5 and 8, then the four
    // resize cursors). `host` is the window that receives WM_APP_SET_CURSOR, `view` the
    // window whose cursor follows (borrowed; it outlives the cursor set).
    CCursorManager(HWND host, QWindow* view);
    ~CCursorManager();

    // Window thread: shows `cursor` on the view unless it is the current one already; from
    // the third change on, the replaced cursor becomes the previous one. A handle that is
    // none of the set's own is refused (a diagnostic line, nothing changes).
    void SetCursor(HCURSOR cursor);

    // The handle of slot `slot` (0 to 13; 7 the current, 8 the previous cursor); null for
    // an empty slot or another index.
    HCURSOR Get(int slot) const;
    HCURSOR GetCurrent() const { return m_current; }
    HCURSOR GetPrevious() const { return m_previous; }
    HWND HostWindow() const { return m_host; }
    // The cursor changes made since the process started (window thread).
    static int ChangeCount();

    // Reads one cursor file (a Windows .cur: its first image and hot spot). Nothing when
    // the file is missing or not a readable cursor.
    static std::optional<QCursor> LoadCursorFile(const std::string& path);

private:
    HWND m_host = nullptr;
    QWindow* m_view = nullptr;
    std::array<std::optional<QCursor>, kSlotCount> m_cursors;
    std::atomic<HCURSOR> m_current{nullptr};
    std::atomic<HCURSOR> m_previous{nullptr};
};
