#pragma once
// The status line of long operations inside the 3D view: its text and its busy state.
//
// Threads: SetText, GetText, Start, Stop, ShowBriefly and the state reads from any
// thread (workers write, the render thread's status refresh reads once per pass); all
// of them go through the box's own lock. The widgets (Create, UpdateLayout, SetVisible,
// Refresh) on the render thread only. Owned by USERINTERFACE::CCompass (a member); the
// widgets live in the in-view window manager.
//
// Activity channels 0 to 4: 0 logging in, 1 checking and saving the design on the web
// service, 2 loading from the web service, 3 model downloads, 4 the photo-realistic
// render. The design loader's activity 7 has a sixth channel of its own, so a download
// that ends during a load does not hide the load's text. The box is busy while any of
// them runs. Other indices are not stored: Start with one still makes the box busy, Stop
// with one still recomputes busy from the six.
#include <array>
#include <osg/ref_ptr>
#include <osgWidget/Box>
#include <osgWidget/Label>
#include <string>

#include "platform/CriticalSection.h"

namespace osgWidget {
class WindowManager;
}

namespace USERINTERFACE {

class CProgressBox {
public:
    static constexpr double kBriefDisplaySeconds = 2.0;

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

    // Keeps the box visible for `seconds` from now (sets the brief-display flag): 2 after
    // a save or a download; the end of a render, which the user has waited for, asks for
    // longer.
    void ShowBriefly(double seconds = kBriefDisplaySeconds);
    // False once more than those seconds have passed since ShowBriefly, true otherwise.
    bool IsBriefDisplayActive();
    // The brief-display flag, which the status refresh reads and clears.
    bool GetBriefDisplayFlag() const;
    void ClearBriefDisplayFlag();

    // Builds the picture window "box_png" (with AppDir() + "Data/loadingbg.png" when it
    // can be read) and the text window "box_text" in `wm`.
    void Create(osgWidget::WindowManager* wm);
    // Places both windows under the menu bar, centred on the 3D window.
    void UpdateLayout();
    // Shows or hides both windows.
    void SetVisible(bool visible);
    bool IsVisible() const;
    // The status refresh of the render loop: shown while busy and during a brief display
    // (the flag is cleared once it is over); the label takes the text when it changed.
    void Refresh();

    osgWidget::Box* GetPictureWindow() const { return m_pictureWindow.get(); }
    osgWidget::Box* GetTextWindow() const { return m_textWindow.get(); }
    osgWidget::Widget* GetPicture() const { return m_picture.get(); }
    osgWidget::Label* GetLabel() const { return m_label.get(); }

private:
    osg::ref_ptr<osgWidget::Box> m_pictureWindow;
    osg::ref_ptr<osgWidget::Box> m_textWindow;
    osg::ref_ptr<osgWidget::Widget> m_picture; // null when the picture is missing
    osg::ref_ptr<osgWidget::Label> m_label;
    std::wstring m_labelText; // what the label shows
    bool m_busy = false;
    bool m_briefDisplay = false;
    double m_briefStartTime = 0.0; // seconds of the scene-graph timer
    double m_briefSeconds = kBriefDisplaySeconds;
    double m_lastCheckTime = 0.0;
    std::wstring m_text;
    std::array<int, 6> m_channels{}; // 0-4 and the design loader's; 1 running, 0 not
    // Guards everything above. The text alone would do for the design, but workers
    // start and stop channels concurrently, and an unguarded Stop could clear the busy
    // flag just after another thread's Start.
    mutable Platform::CRITICAL_SECTION m_lock;
};

} // namespace USERINTERFACE
