#pragma once
// The numeric input boxes drawn in the 3D view: the wall settings, the length of the
// next wall, the wall thickness, the size of the cut rectangle, the real length of a
// distance measured on a plan picture, and the about box, which shares their veil.
//
// Render thread only: built by the commands and tools that run inside the viewer's
// frame, operated by their buttons and inputs there. A box registers itself as the
// in-view interface's current modal box when it is made; the window manager holds it
// while it is shown (the creator keeps a reference only for the call that builds it).
#include <osgWidget/Box>
#include <osgWidget/Label>
#include <string>
#include <vector>

#include "hud/widgets/MyNumInput.h"
#include "hud/widgets/Veil.h"
#include "hud/widgets/WidgetCheckButton.h"

namespace osgWidget {
class WindowManager;
}

namespace USERINTERFACE {

// The error shown for a number that cannot be read.
inline constexpr const char* kInputErrorText = "输入有误！请输入五位的数值！";

class InputBox : public osgWidget::Box {
public:
    InputBox(const std::string& name, osgWidget::Box::BoxType type, bool uniform);

    // Builds, attaches and shows the box in `wm`; true. The base builds nothing.
    virtual bool BuildContent(osgWidget::WindowManager* wm);
    // Reads, checks and hands on the typed values (the apply button); the base does
    // nothing.
    virtual void ApplyInput();

    void AttachVeil(osgWidget::WindowManager* wm);
    // Takes the veil and the box out of the window manager; the box is no longer the
    // current modal box.
    void Close();
    // The next input of the box (null is ignored): it becomes the active one.
    void AddInput(MyNumInput* input);
    // Tab: the input after the active one, round to the first.
    void FocusNextInput();
    // A click: the input at `ordinal` (ignored past the list).
    void SetActiveInput(unsigned int ordinal);
    MyNumInput* GetActiveInput() const { return m_activeInput; }
    const std::vector<MyNumInput*>& Inputs() const { return m_inputs; }
    osgWidget::Widget* GetVeil() const { return m_veil.get(); }
    osgWidget::Box* GetVeilBox() const { return m_veilBox.get(); }

    // The text style of the boxes' labels and buttons.
    static void StyleLabel(osgWidget::Label* label);

    // Reads a typed number (blanks dropped; digits, at most one point). `strict` refuses
    // any other character as well. False on an error.
    static bool ParseNumber(const std::string& text, bool strict, float& value);

    // Building blocks of BuildContent: a sub-box embedded as the next row (from the
    // bottom up); strata, veil, window manager, centred, shown.
    void AddEmbedded(osgWidget::Window* window);
    void Present(osgWidget::WindowManager* wm, bool clearBackground);

protected:
    // A box that is never shown leaves the modal slot when it goes.
    ~InputBox() override;

    // ParseNumber of `input`'s text; on an error the message box with kInputErrorText
    // is shown and false comes back.
    static bool ReadInput(const MyNumInput* input, bool strict, float& value);
    // Building blocks of BuildContent.
    static osgWidget::Box* MakeBox(const std::string& name,
                                   osgWidget::Box::BoxType type = osgWidget::Box::HORIZONTAL);
    static osgWidget::Label* MakeLabel(const std::string& name, const std::string& text);
    // The apply ("确定") and cancel ("取消") buttons in `row`.
    void AddButtons(osgWidget::Box* row);

    osg::ref_ptr<Veil> m_veil;
    osg::ref_ptr<osgWidget::Box> m_veilBox;
    osgWidget::WindowManager* m_windowManager = nullptr;
    int m_inputCount = 0;
    std::vector<MyNumInput*> m_inputs; // held by the box's table
    MyNumInput* m_activeInput = nullptr;
};

// The wall settings: waist line, plaster line, window sill, wall height, reflection.
class CInputSets : public InputBox {
public:
    CInputSets(const std::string& name, osgWidget::Box::BoxType type, bool uniform)
        : InputBox(name, type, uniform)
    {
    }
    bool BuildContent(osgWidget::WindowManager* wm) override;
    void ApplyInput() override;

    osg::ref_ptr<MyNumInput> waistLineInput, plasterLineInput, windowInput, wallHeightInput;
    osg::ref_ptr<WidgetCheckButton> reflectionButton;

protected:
    ~CInputSets() override = default;
};

// The length of the next wall of the wall tool.
class CInputWallLengthBox : public InputBox {
public:
    CInputWallLengthBox(const std::string& name, osgWidget::Box::BoxType type, bool uniform)
        : InputBox(name, type, uniform)
    {
    }
    bool BuildContent(osgWidget::WindowManager* wm) override;
    void ApplyInput() override;

    osg::ref_ptr<MyNumInput> lengthInput;

protected:
    ~CInputWallLengthBox() override = default;
};

// The thickness of new walls.
class CInputWallWidthBox : public InputBox {
public:
    CInputWallWidthBox(const std::string& name, osgWidget::Box::BoxType type, bool uniform)
        : InputBox(name, type, uniform)
    {
    }
    bool BuildContent(osgWidget::WindowManager* wm) override;
    void ApplyInput() override;

    osg::ref_ptr<MyNumInput> thicknessInput;

protected:
    ~CInputWallWidthBox() override = default;
};

// The width and height of the surface-cutting tool's rectangle.
class CInputRect : public InputBox {
public:
    CInputRect(const std::string& name, osgWidget::Box::BoxType type, bool uniform)
        : InputBox(name, type, uniform)
    {
    }
    // Before BuildContent: the rectangle's current size in millimetres.
    void CreateInputs(float width, float height);
    bool BuildContent(osgWidget::WindowManager* wm) override;
    void ApplyInput() override;

    osg::ref_ptr<MyNumInput> widthInput, heightInput;

protected:
    ~CInputRect() override = default;
};

// The real length of the distance measured on an imported plan picture.
class CInputDimension : public InputBox {
public:
    CInputDimension(const std::string& name, osgWidget::Box::BoxType type, bool uniform)
        : InputBox(name, type, uniform)
    {
    }
    bool BuildContent(osgWidget::WindowManager* wm) override;
    void ApplyInput() override;

    osg::ref_ptr<MyNumInput> lengthInput;

protected:
    ~CInputDimension() override = default;
};

// The about box: the about text of ui.cfg and a button that closes it.
class About_MB : public InputBox {
public:
    explicit About_MB(const std::string& name)
        : InputBox(name, osgWidget::Box::VERTICAL, false)
    {
    }
    bool BuildContent(osgWidget::WindowManager* wm) override;

protected:
    ~About_MB() override = default;
};

} // namespace USERINTERFACE
