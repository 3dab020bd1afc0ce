#include "hud/boxes/ModeBox.h"

#include <algorithm>

#include <osgWidget/WindowManager>

#include "hud/boxes/DesignFile.h"
#include "hud/links/FrameLink.h"
#include "hud/manager/Compass.h"
#include "hud/widgets/InterfaceFontConfig.h"
#include "platform/AppDir.h"
#include "platform/Diagnostics.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "scene/links/ShellMessages.h"
#include "scene/objects/ColorPalette.h"
#include "scene/records/ComPara.h"
#include "scene/records/DesignState.h"
#include "scene/records/DesignString.h"
#include "scene/view/SceneRenderer.h"

namespace USERINTERFACE {

bool ExitBoxShown = false;
bool AutosaveBoxShown = false;
bool AlreadyRunningNoticeShown = false;
bool NoFloorNoticeShown = false;

namespace {

constexpr float kTextMargin = 16.0f; // between a box's texts and its edges

// A box hides what lies behind it, so that no wall runs through its texts: title and
// buttons are opaque white, the message (and a button under the pointer) opaque light
// grey, where the palette's translucent whites would let the view through.
const osg::Vec4 kBoxWhite(1.0f, 1.0f, 1.0f, 1.0f);
const osg::Vec4 kBoxGrey(0.9f, 0.9f, 0.9f, 1.0f);

void PostCode(int code)
{
    osg::ref_ptr<CComPara> record = new CComPara;
    record->code = code;
    PostCommand(record);
}

void SendToFrame(UINT message, WPARAM wParam = 0)
{
    if (HWND frame = FrameLink().MainWindow())
        Platform::SendMessage(frame, message, wParam, 0);
}

// The frame holds what follows a save question; it learns the answer before a save
// starts, so that the step waits for the save's end.
void AnswerSaveQuestion(WPARAM answer)
{
    SendToFrame(WM_APP_SAVE_QUESTION_ANSWER, answer);
}

} // namespace

MB_Button::MB_Button(const std::string& name, const std::string& caption, int buttonKind,
                     CModeBox* box)
    : osgWidget::Label(name, ""), kind(buttonKind), owner(box)
{
    setEventMask(osgWidget::EVENT_MOUSE_ENTER | osgWidget::EVENT_MOUSE_OVER |
                 osgWidget::EVENT_MOUSE_LEAVE | osgWidget::EVENT_MOUSE_DRAG |
                 osgWidget::EVENT_MOUSE_PUSH | osgWidget::EVENT_MOUSE_RELEASE);
    setColor(kBoxWhite);
    CModeBox::StyleLabel(this);
    SetLabelText(this, caption);
    // Room above and below the caption, which would touch the box's lower edge.
    setHeight(std::max(getHeight(), getTextSize().y() + kTextMargin / 2));
}

bool MB_Button::mouseEnter(double, double, const osgWidget::WindowManager*)
{
    setColor(kBoxGrey);
    return true;
}

bool MB_Button::mouseLeave(double, double, const osgWidget::WindowManager*)
{
    setColor(kBoxWhite);
    return true;
}

bool MB_Button::mousePush(double, double, const osgWidget::WindowManager* wm)
{
    pressedMask = wm ? wm->getMouseKeysDown() : 0;
    return true;
}

bool MB_Button::mouseRelease(double, double, const osgWidget::WindowManager*)
{
    if (pressedMask != 1 || !owner)
        return false;
    pressedMask = 0;
    // The handler may load a design or close the box; the box stays alive until this
    // event is over.
    osg::ref_ptr<CModeBox> keep = owner;
    if (kind == 0)
        owner->OnNo();
    else if (kind == 1)
        owner->OnYes();
    else
        owner->OnCancel();
    owner->Close();
    return true;
}

CModeBox::CModeBox(const std::string& text, const std::string& title, int type)
    : osgWidget::Box("messagebox", osgWidget::Box::VERTICAL, false)
{
    if (CCompass* compass = CCompass::Instance())
        compass->SetModalBox(this);
    m_okBox = new osgWidget::Box("okbox", osgWidget::Box::HORIZONTAL);
    switch (type) {
    case 0: AddButton("button_ok", "OK", 1, osgWidget::Widget::HA_CENTER, true); break;
    case 3:
        // "button_no" is the cancel button; Escape presses it.
        AddButton("button_yes", "是(Y)", 1, osgWidget::Widget::HA_CENTER, false);
        AddButton("button_cancel", "否(N)", 0, osgWidget::Widget::HA_CENTER, false);
        AddButton("button_no", "取消", 2, osgWidget::Widget::HA_CENTER, false);
        break;
    case 4:
        AddButton("button_yes", "确定", 1, osgWidget::Widget::HA_LEFT, true);
        AddButton("button_no", "取消", 0, osgWidget::Widget::HA_RIGHT, true);
        break;
    default: break; // no buttons
    }
    Build(text, title);
}

CModeBox::CModeBox(const std::string& yesCaption, const std::string& noCaption,
                   const std::string& text, const std::string& title, int type)
    : osgWidget::Box("messagebox", osgWidget::Box::VERTICAL, false)
{
    if (CCompass* compass = CCompass::Instance())
        compass->SetModalBox(this);
    m_okBox = new osgWidget::Box("okbox", osgWidget::Box::HORIZONTAL);
    if (type == 4) {
        AddButton("button_yes", yesCaption, 1, osgWidget::Widget::HA_LEFT, true);
        AddButton("button_no", noCaption, 0, osgWidget::Widget::HA_RIGHT, true);
    }
    Build(text, title);
}

CModeBox::~CModeBox()
{
    CCompass* compass = CCompass::Instance();
    if (compass && compass->GetModalBox() == this)
        compass->SetModalBox(nullptr);
}

void CModeBox::AddButton(const std::string& name, const std::string& caption, int kind,
                         osgWidget::Widget::HorizontalAlignment align, bool aligned)
{
    auto* button = new MB_Button(name, caption, kind, this);
    if (aligned)
        button->setAlignHorizontal(align);
    m_okBox->addWidget(button);
}

void CModeBox::StyleLabel(osgWidget::Label* label)
{
    label->setFontSize(16);
    label->setFontColor(CColorPalette::GetInterfaceTextColor());
    ApplyInterfaceFont(label);
    label->setPadding(0.0f);
    label->setHeight(18.0f);
    label->setCanFill(true);
}

void CModeBox::Build(const std::string& text, const std::string& title)
{
    auto* titleLabel = new osgWidget::Label("l_title", "");
    auto* contextLabel = new osgWidget::Label("l_context", "");
    osg::ref_ptr<osgWidget::Box> titleBox = new osgWidget::Box("title_box", osgWidget::Box::HORIZONTAL);
    osg::ref_ptr<osgWidget::Box> contextBox =
        new osgWidget::Box("context_box", osgWidget::Box::HORIZONTAL);
    m_veil = new Veil("widget_veil", 0.0f, 0.0f);
    m_veilBox = new osgWidget::Box("box_veil", osgWidget::Box::VERTICAL);

    StyleLabel(titleLabel);
    StyleLabel(contextLabel);
    titleLabel->setCanFill(true);
    titleLabel->setFontColor(CColorPalette::GetInterfaceTextColor());
    titleLabel->setColor(kBoxWhite);
    titleLabel->setHeight(30.0f);
    SetLabelText(titleLabel, title);
    titleLabel->setAlignHorizontal(osgWidget::Widget::HA_LEFT);
    contextLabel->setFontColor(CColorPalette::GetInterfaceTextColor());
    contextLabel->setCanFill(true);
    contextLabel->setColor(kBoxGrey);
    SetLabelText(contextLabel, text);
    // At least 200 x 60, and the measured text with a margin all round where it is larger.
    const osgWidget::XYCoord textSize = contextLabel->getTextSize();
    contextLabel->setSize(std::max(200.0f, textSize.x() + 2 * kTextMargin),
                          std::max(60.0f, textSize.y() + 2 * kTextMargin));
    titleLabel->setWidth(std::max(titleLabel->getWidth(),
                                  titleLabel->getTextSize().x() + 2 * kTextMargin));

    for (osgWidget::Box* row : {titleBox.get(), contextBox.get(), m_okBox.get()}) {
        row->getBackground()->setColor(0.0f, 0.0f, 0.0f, 0.0f);
        row->setVisibilityMode(osgWidget::Window::VM_ENTIRE);
    }
    titleBox->addWidget(titleLabel);
    contextBox->addWidget(contextLabel);

    // A vertical box stacks from the bottom: buttons, message, title.
    for (osgWidget::Box* row : {m_okBox.get(), contextBox.get(), titleBox.get()}) {
        osgWidget::Window::EmbeddedWindow* embedded = row->embed();
        embedded->setColor(0.0f, 0.0f, 0.0f, 0.0f);
        addWidget(embedded);
    }
    setStrata(osgWidget::Window::STRATA_FOREGROUND);
    setVisibilityMode(osgWidget::Window::VM_ENTIRE);
    // Opaque under its rows too, so that no gap between them lets the view through.
    getBackground()->setColor(kBoxWhite);
    resize();
    if (CCompass* compass = CCompass::Instance())
        AttachToWindowManager(compass->GetWindowManager());
}

void CModeBox::AttachToWindowManager(osgWidget::WindowManager* wm)
{
    if (!wm)
        return;
    m_windowManager = wm;
    m_veilBox->addWidget(m_veil.get());
    wm->addChild(m_veilBox.get());
    m_veil->setSize(wm->getWidth(), wm->getHeight());
    m_veil->setColor(0.5f, 0.5f, 0.5f, 0.2f);
    // Clear behind the veil: the design shows through it, dimmed, as behind the input
    // boxes' veil (an opaque white window would hide the whole view, menu bar included).
    m_veilBox->getBackground()->setColor(0.0f, 0.0f, 0.0f, 0.0f);
    PrepareVeilWindow(m_veilBox.get());
    m_veilBox->resize();
    wm->addChild(this);
    resize();
    setOrigin(static_cast<int>((wm->getWidth() - getWidth()) / 2.0f),
              static_cast<int>((wm->getHeight() - getHeight()) / 2.0f));
    resize();
    show();
    update();
}

void CModeBox::Close()
{
    osg::ref_ptr<CModeBox> keep = this; // the window manager may hold the last reference
    if (m_windowManager) {
        // Out of the picking and the drawing before they leave the window manager.
        for (osgWidget::Box* window : {static_cast<osgWidget::Box*>(this), m_veilBox.get()}) {
            window->setStrata(osgWidget::Window::STRATA_NONE);
            window->setVisibilityMode(osgWidget::Window::VM_PARTIAL);
            window->setNodeMask(0x0000000F);
        }
    }
    if (CCompass* compass = CCompass::Instance())
        compass->CloseModalWindows(this, m_veilBox.get(), m_windowManager);
    m_windowManager = nullptr;
    PostCode(14);
}

MB_Button* CModeBox::FindButton(const std::string& name)
{
    osgWidget::Window* row = m_okBox.get();
    return row ? dynamic_cast<MB_Button*>(row->getByName(name)) : nullptr;
}

void Close_MB::OnYes()
{
    ExitBoxShown = false;
    PostCode(21);
}

void Close_MB::OnNo()
{
    FrameLink().SaveDesignFile(AutosaveFilePath());
    if (RENDERENGINE::CSceneRenderer* renderer = RENDERENGINE::CSceneRenderer::Instance())
        renderer->GetViewLink().Close();
    ExitBoxShown = false;
    PostCode(9);
}

void Close_MB::OnCancel()
{
    ExitBoxShown = false;
}

void NewHX_MB::OnYes()
{
    AnswerSaveQuestion(1);
    PostCode(21);
}

void NewHX_MB::OnNo()
{
    AnswerSaveQuestion(2); // the new design is made here, not by the frame
    FrameLink().SetDesignHouseId(-1);
    SetDesignString("");
    g_designModified = false;
    ExecuteLoadDesign();
    SendToFrame(WM_APP_SHOW_USER_GUIDE);
}

void AFX_MB::OnYes()
{
    NoFloorNoticeShown = false;
    AlreadyRunningNoticeShown = false;
}

void NewHX_MB::OnCancel()
{
    AnswerSaveQuestion(2);
}

void SaveDesign_MB::OnYes()
{
    AnswerSaveQuestion(1);
    PostCode(21);
}

void SaveDesign_MB::OnNo()
{
    AnswerSaveQuestion(0);
}

void SaveDesign_MB::OnCancel()
{
    AnswerSaveQuestion(2);
}

void SaveDesign_MB_Load_HabiFile::OnYes()
{
    PostCode(21);
}

void SaveDesign_MB_Load_HabiFile::OnNo()
{
    Platform::Diag("不保存");
    FrameLink().OpenDesignFile(1, m_path, "habi");
}

void SaveDesign_MB_Load_HabiFile::OnCancel()
{
    Platform::Diag("取消");
}

LOGIN_MB::LOGIN_MB(const std::string& text, const std::string& title)
    : CModeBox("回到上次户型", "重新开始", text, title, 4)
{
    // The captions once more, with the interface font.
    if (MB_Button* yes = FindButton("button_yes")) {
        ApplyInterfaceFont(yes);
        SetLabelText(yes, "回到上次户型");
    }
    if (MB_Button* no = FindButton("button_no")) {
        ApplyInterfaceFont(no);
        SetLabelText(no, "重新开始");
    }
}

void LOGIN_MB::OnYes()
{
    FrameLink().OpenDesignFile(1, AutosaveFilePath(), "habi");
    AutosaveBoxShown = false;
}

void LOGIN_MB::OnNo()
{
    FrameLink().NewDesign();
    AutosaveBoxShown = false;
}

void LoadFromAuto_MB::OnYes()
{
    SendToFrame(WM_APP_TAKE_SCREENSHOT);
}

void LoadFromAuto_MB::OnNo()
{
    std::string design;
    switch (ReadDesignFile(AutosaveFilePath(), design)) {
    case DesignFileRead::kMissing: return;
    case DesignFileRead::kBroken:
        // The design in the view stays, and so does its question on closing.
        ShowAFX_MB(kBrokenDesignFileText, "提示");
        return;
    case DesignFileRead::kRead: break;
    }
    g_designModified = false;
    FrameLink().SetDesignHouseId(-1);
    SetDesignString(design);
    // The loader sends the design to co-design partners itself when this side holds the
    // design right.
    ExecuteLoadDesign([](bool loaded) {
        if (!loaded)
            ShowAFX_MB(kBrokenDesignFileText, "提示");
    });
}

void ShowAFX_MB(const std::string& text, const std::string& title)
{
    if (!CCompass::Instance())
        return;
    osg::ref_ptr<AFX_MB> box = new AFX_MB(text, title);
}

} // namespace USERINTERFACE
