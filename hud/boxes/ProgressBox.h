#pragma once
// The status line of long operations inside the 3D view: its text and its busy state.
//
// Threads: SetText, GetText, Start, Stop, ShowBriefly and the state reads from any
// thread (workers write, the render thread's status refresh reads once per pass); all
// of them go through the box's own lock. Owned by USERINTERFACE::CCompass (a member).
//
// Activity channels 0 to 4: 0 logging in, 1 checking and saving the design on the web
// service, 2 loading from the web service, 3 model downloads, 4 the photo-realistic
// render. The box is busy while any of them runs. Other indices are not stored: Start
// with one still makes the box busy, Stop with one still recomputes busy from 0 to 4.
#include <array>
#include <string>

#include "platform/CriticalSection.h"

namespace USERINTERFACE {

class CProgressBox {
public:
    // Idle, no channel running, the text "   Habiro   \n     ".
    CProgressBox();
    virtual ~CProgressBox();
    CProgressBox(const CProgressBox&) = delete;
    CProgressBox& operator=(const CProgressBox&) = delete;

    // Stores the GBK `text` in its wide form; answers 1.
    int SetText(const std::string& text);
    // A copy of the wide text.
    std::wstring GetText() const;

    // Writes "started"; the channel runs and the box is busy; answers 1.
    int Start(int channel);
    // Writes "stoped"; the channel stops. Answers 0, leaving the box busy, while another
    // of channels 0 to 4 still runs; otherwise the box is no longer busy, answers 1.
    int Stop(int channel);
    bool IsBusy() const;

    // Keeps the box visible for 2 seconds from now (sets the brief-display flag).
    void ShowBriefly();
    // False once more than 2.0 seconds have passed since ShowBriefly, true otherwise.
    bool IsBriefDisplayActive();
    // The brief-display flag, which the status refresh reads and clears.
    bool GetBriefDisplayFlag() const;
    void ClearBriefDisplayFlag();

private:
    // The picture and text windows and their widgets join here once the in-view widgets
    // exist (Create, UpdateLayout, SetVisible on the render thread).
    bool m_busy = false;
    bool m_briefDisplay = false;
    double m_briefStartTime = 0.0; // seconds of the scene-graph timer
    double m_lastCheckTime = 0.0;
    std::wstring m_text;
    std::array<int, 5> m_channels{}; // 1 running, 0 not
    // Guards everything above. The text alone would do for the design, but workers
    // start and stop channels concurrently, and an unguarded Stop could clear the busy
    // flag just after another thread's Start.
    mutable Platform::CRITICAL_SECTION m_lock;
};

} // namespace USERINTERFACE
