#pragma once
// The in-view message boxes: a title, a message and one to three buttons, centred in
// the 3D view over a veil that takes every event aimed at the widgets behind it. Each
// concrete box fixes its buttons and what they do.
//
// Render thread only: built, answered and closed inside the viewer's frame. A box shows
// itself as it is made and registers as the in-view interface's current modal box; the
// window manager holds it while it is shown, so a creator keeps at most a temporary
// reference. Requests from the window thread reach the render thread as tasks
// (PostRenderTask) before any box is made.
#include <osgWidget/Box>
#include <osgWidget/Label>
#include <string>

#include "hud/widgets/Veil.h"

namespace osgWidget {
class WindowManager;
}

namespace USERINTERFACE {

// Process-wide flags (bytes, no lock; render thread and window thread, one writer at a
// time): the exit question is open; the autosave offer is open; the notices "软件已在运行!"
// and the no-floor notice are open. Set by those who show the boxes, cleared by them.
extern bool ExitBoxShown;
extern bool AutosaveBoxShown;
extern bool AlreadyRunningNoticeShown;
extern bool NoFloorNoticeShown;

class CModeBox;

// A button of a message box: kind 1 calls OnYes, 0 OnNo, any other OnCancel, then the
// box closes.
class MB_Button : public osgWidget::Label {
public:
    MB_Button(const std::string& name, const std::string& caption, int kind, CModeBox* owner);

    bool mouseEnter(double, double, const osgWidget::WindowManager*) override;
    bool mouseLeave(double, double, const osgWidget::WindowManager*) override;
    bool mousePush(double, double, const osgWidget::WindowManager* wm) override;
    // Acts only after a push of the left button alone (mask exactly 1).
    bool mouseRelease(double, double, const osgWidget::WindowManager* wm) override;

    int kind;
    int pressedMask = 0; // left 1, middle 2, right 4
    CModeBox* owner;     // borrowed: the box holds this button

protected:
    ~MB_Button() override = default;
};

class CModeBox : public osgWidget::Box {
public:
    // Type 0: "OK"; 3: "是(Y)", "否(N)", "取消"; 4: "确定", "取消". Texts in GBK.
    CModeBox(const std::string& text, const std::string& title, int type);
    // Type 4 with the caller's captions; other types get no buttons.
    CModeBox(const std::string& yesCaption, const std::string& noCaption,
             const std::string& text, const std::string& title, int type);

    virtual void OnYes() {}
    virtual void OnNo() {}
    virtual void OnCancel() {}

    static void StyleLabel(osgWidget::Label* label);
    void AttachToWindowManager(osgWidget::WindowManager* wm);
    // Takes the box and its veil out of the window manager; posts the re-layout
    // (command 14).
    void Close();

    // The named button of the button row "okbox", or null.
    MB_Button* FindButton(const std::string& name);
    osgWidget::Widget* GetVeil() const { return m_veil.get(); }
    osgWidget::Box* GetVeilBox() const { return m_veilBox.get(); }

protected:
    // A box that never reached a window manager (no interface yet) goes with its
    // creator's reference; it leaves the modal slot then.
    ~CModeBox() override;

private:
    void Build(const std::string& text, const std::string& title);
    void AddButton(const std::string& name, const std::string& caption, int kind,
                   osgWidget::Widget::HorizontalAlignment align, bool aligned);

    osg::ref_ptr<Veil> m_veil;
    osg::ref_ptr<osgWidget::Box> m_veilBox;
    osgWidget::WindowManager* m_windowManager = nullptr;
    osg::ref_ptr<osgWidget::Box> m_okBox; // the button row, filled before Build
};

// The exit question (command 10).
class Close_MB : public CModeBox {
public:
    Close_MB(const std::string& text, const std::string& title) : CModeBox(text, title, 3) {}
    void OnYes() override;
    void OnNo() override;
    void OnCancel() override;
};

// The save question of a new design. 是(Y) saves first, and the frame makes the new
// design once the save has ended; 否(N) empties the design here; 取消 keeps it.
class NewHX_MB : public CModeBox {
public:
    NewHX_MB(const std::string& text, const std::string& title) : CModeBox(text, title, 3) {}
    void OnYes() override;
    void OnNo() override;
    void OnCancel() override;
};

// A notice with one OK button.
class AFX_MB : public CModeBox {
public:
    AFX_MB(const std::string& text, const std::string& title) : CModeBox(text, title, 0) {}
    void OnYes() override;
};

// The save question before another design replaces this one (command 20): a design
// file opened or a design loaded from the service. The frame holds that next step; 是(Y)
// lets it follow a save that ended saved, 否(N) lets it follow at once, 取消 drops it.
class SaveDesign_MB : public CModeBox {
public:
    SaveDesign_MB(const std::string& text, const std::string& title) : CModeBox(text, title, 3) {}
    void OnYes() override;
    void OnNo() override;
    void OnCancel() override;
};

// The save question when another instance hands over a design file.
class SaveDesign_MB_Load_HabiFile : public CModeBox {
public:
    SaveDesign_MB_Load_HabiFile(const std::string& text, const std::string& title,
                                const std::string& path)
        : CModeBox(text, title, 3), m_path(path)
    {
    }
    void OnYes() override;
    void OnNo() override;
    void OnCancel() override;

private:
    std::string m_path; // the handed-over path (GBK)
};

// The start choice: back to the last design (the autosave) or a new start.
class LOGIN_MB : public CModeBox {
public:
    LOGIN_MB(const std::string& text, const std::string& title);
    void OnYes() override;
    void OnNo() override;
};

// The save question before the autosave is opened.
class LoadFromAuto_MB : public CModeBox {
public:
    LoadFromAuto_MB(const std::string& text, const std::string& title)
        : CModeBox("是", "否", text, title, 4)
    {
    }
    void OnYes() override;
    void OnNo() override;
};

// An in-view information box with one OK button that becomes the current modal box at
// once; callers hold nothing after the call. Without the in-view interface
// (CCompass::Instance() null) nothing is shown.
void ShowAFX_MB(const std::string& text, const std::string& title);

// The notice for a design file that cannot be read as a design.
inline constexpr const char* kBrokenDesignFileText = "设计文件已损坏，无法打开！";

} // namespace USERINTERFACE
