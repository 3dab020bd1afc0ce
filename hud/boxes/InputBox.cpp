/*
 * Builds the modal boxes in which the user types lengths in millimetres, and applies what was
 * typed. InputBox supplies the shared parts: it registers itself with the compass as the modal
 * box, lays a veil behind itself, keeps its inputs in a ring with one active, and parses their
 * text. A derived BuildContent creates the inputs, registers them with AddInput, embeds its rows
 * and ends with Present. The ApplyInput overrides read their inputs first; a failed read shows a
 * message and leaves the box open with nothing changed. The factor 0.05 turns millimetres into
 * world units, 20 mm to one unit.
 */
#include "hud/boxes/InputBox.h"

#include <osgWidget/Table>
#include <osgWidget/WindowManager>

#include "hud/links/FrameLink.h"
#include "hud/manager/Compass.h"
#include "hud/widgets/Button.h"
#include "hud/widgets/InterfaceFontConfig.h"
#include "platform/CLocale.h"
#include "platform/ModalUi.h"
#include "scene/links/ShellLink.h"
#include "scene/objects/ColorPalette.h"
#include "scene/objects/UnitManager.h"
#include "scene/view/SceneGraph.h"
#include "scene/walls/WallSettings.h"
#include "tools/surfaces/CutSurface.h"
#include "tools/walls/DrawWall.h"

namespace USERINTERFACE {

namespace {

constexpr const char* kApplicationTitle = "Habiro";
constexpr int kMillimetres = 5; // CUnitManager's unit type

std::string Format(const char* format, double value)
{
    return Platform::FormatC(format, value);
}

} // namespace

InputBox::InputBox(const std::string& name, osgWidget::Box::BoxType type, bool uniform)
    : osgWidget::Box(name, type, uniform)
{
    if (CCompass* compass = CCompass::Instance())
        compass->SetModalBox(this);
    m_veil = new Veil("widget_veil", 0.0f, 0.0f);
    m_veilBox = new osgWidget::Box("box_veil", osgWidget::Box::VERTICAL);
    setEventMask(osgWidget::EVENT_ALL);
}

InputBox::~InputBox()
{
    CCompass* compass = CCompass::Instance();
    // Another box may have registered itself since; its entry must not be cleared by the older box
    // going away.
    if (compass && compass->GetModalBox() == this)
        compass->SetModalBox(nullptr);
}

bool InputBox::BuildContent(osgWidget::WindowManager*)
{
    return true;
}

void InputBox::ApplyInput()
{
}

void InputBox::AttachVeil(osgWidget::WindowManager* wm)
{
    m_windowManager = wm;
    m_veilBox->addWidget(m_veil.get());
    if (wm) {
        wm->addChild(m_veilBox.get());
        // The veil is created with no size and gets the window manager's full size here. Without a
        // manager it stays empty.
        m_veil->setSize(wm->getWidth(), wm->getHeight());
    }
    m_veil->setColor(0.5f, 0.5f, 0.5f, 0.2f);
    PrepareVeilWindow(m_veilBox.get());
}

// The box may be destroyed as soon as the local reference ends with this function, so a caller
// must use nothing but locals and globals after Close. Clearing m_windowManager is still covered
// by that reference, which is why it stands before the return.
void InputBox::Close()
{
    osg::ref_ptr<InputBox> keep = this; // the window manager may hold the last reference
    if (CCompass* compass = CCompass::Instance())
        compass->CloseModalWindows(this, m_veilBox.get(), m_windowManager);
    m_windowManager = nullptr;
}

void InputBox::AddInput(MyNumInput* input)
{
    if (!input)
        return;
    // The ordinal is the input's index in m_inputs; FocusNextInput and SetActiveInput rely on the
    // two agreeing. The input added last ends up active, so the order of AddInput calls decides
    // both the ring and the starting input.
    input->ordinal = static_cast<unsigned int>(m_inputs.size());
    input->replaceOnType = true;
    m_inputs.push_back(input);
    ++m_inputCount;
    if (m_activeInput)
        m_activeInput->SetHighlight(false);
    m_activeInput = input;
    m_activeInput->SetHighlight(true);
}

void InputBox::FocusNextInput()
{
    if (!m_activeInput || m_inputs.empty())
        return;
    m_activeInput->SetHighlight(false);
    const unsigned int count = static_cast<unsigned int>(m_inputs.size());
    // The ring wraps at the end: with four inputs, ordinal 3 gives (3 + 4 + 1) % 4 = 0. A single
    // input leads back to itself, and its replaceOnType flag is then left as it is.
    MyNumInput* next = m_inputs[(m_activeInput->ordinal + count + 1) % count];
    if (next != m_activeInput)
        next->replaceOnType = true;
    m_activeInput = next;
    m_activeInput->SetHighlight(true);
}

void InputBox::SetActiveInput(unsigned int ordinal)
{
    if (ordinal >= m_inputs.size())
        return;
    if (m_activeInput)
        m_activeInput->SetHighlight(false);
    MyNumInput* chosen = m_inputs[ordinal];
    // Choosing the input that is already active must not set the flag again, since the user may be
    // in the middle of editing it.
    if (chosen != m_activeInput)
        chosen->replaceOnType = true;
    m_activeInput = chosen;
    m_activeInput->SetHighlight(true);
}

void InputBox::StyleLabel(osgWidget::Label* label)
{
    label->setFontSize(14);
    label->setFontColor(CColorPalette::GetInterfaceTextColor());
    ApplyInterfaceFont(label);
    label->setPadding(0.0f);
    label->setHeight(18.0f);
    label->setCanFill(true);
}

// Collects the digits as one whole number and divides by ten for the places after the point.
// Spaces are dropped first, so positions count kept characters. A second point fails in either
// mode; other characters fail in strict mode and are skipped otherwise, so "-5" reads as 5 when
// not strict. Empty text succeeds with 0, which leaves range checks to the caller. On failure
// `value` is not written.
bool InputBox::ParseNumber(const std::string& text, bool strict, float& value)
{
    std::string digits;
    for (char c : text)
        if (c != ' ')
            digits.push_back(c);
    double number = 0.0;
    std::size_t point = 0; // position of the point counted from 1; 0 for none
    for (std::size_t i = 0; i < digits.size(); ++i) {
        const char c = digits[i];
        if (c >= '0' && c <= '9') {
            number = number * 10.0 + (c - '0');
        } else if (c == '.') {
            if (point)
                return false;
            point = i + 1;
        } else if (strict) {
            return false;
        }
    }
    // For "12.5" the digits give 125 and the point is at position 3, so the loop runs once, for
    // the 5, and yields 12.5.
    if (point)
        for (std::size_t i = point; i < digits.size(); ++i)
            number /= 10.0;
    value = static_cast<float>(number);
    return true;
}

// Shows the error message itself, so callers just return on false. Callers that chain several
// reads with || stop at the first failure, and the user sees one message however many inputs are
// wrong. A null input counts as unreadable.
bool InputBox::ReadInput(const MyNumInput* input, bool strict, float& value)
{
    if (input && ParseNumber(input->GetText(), strict, value))
        return true;
    Platform::MessageBox(nullptr, kInputErrorText, kApplicationTitle, Platform::MB_OK);
    return false;
}

osgWidget::Box* InputBox::MakeBox(const std::string& name, osgWidget::Box::BoxType type)
{
    auto* box = new osgWidget::Box(name, type);
    box->getBackground()->setColor(0.0f, 0.0f, 0.0f, 0.0f);
    return box;
}

osgWidget::Label* InputBox::MakeLabel(const std::string& name, const std::string& text)
{
    auto* label = new osgWidget::Label(name, "");
    StyleLabel(label);
    SetLabelText(label, text);
    return label;
}

void InputBox::AddEmbedded(osgWidget::Window* window)
{
    // The embedded wrapper is a widget with a background of its own; it is made transparent so
    // that it does not cover this box's background.
    osgWidget::Window::EmbeddedWindow* embedded = window->embed();
    embedded->setColor(0.0f, 0.0f, 0.0f, 0.0f);
    addWidget(embedded);
}

void InputBox::AddButtons(osgWidget::Box* row)
{
    row->addWidget(new Button("button1", "确定", this, 1));
    row->addWidget(new Button("button2", "取消", this, 2));
}

void InputBox::Present(osgWidget::WindowManager* wm, bool clearBackground)
{
    if (clearBackground)
        getBackground()->setColor(0.0f, 0.0f, 0.0f, 0.0f);
    setStrata(osgWidget::Window::STRATA_FOREGROUND);
    // The veil is added before the box itself. The box must be resized before it is centred,
    // because the origin is computed from its final size: a box of 300 x 200 in a 1024 x 768
    // window lands at (362, 284). The casts keep the origin on whole pixels.
    AttachVeil(wm);
    if (wm) {
        wm->addChild(this);
        resize();
        setOrigin(static_cast<int>((wm->getWidth() - getWidth()) / 2.0f),
                  static_cast<int>((wm->getHeight() - getHeight()) / 2.0f));
    }
    resize();
    show();
    update();
}

namespace {

// A caption label of a table's left column, or a unit label of its right one.
osgWidget::Label* TableLabel(const std::string& name, const std::string& text, bool caption)
{
    auto* label = new osgWidget::Label(name, "");
    InputBox::StyleLabel(label);
    SetLabelText(label, text);
    // StyleLabel has set a height of 18; captions are raised to the 30 that the title labels also
    // use, while unit labels keep 18.
    if (caption)
        label->setHeight(30.0f);
    label->setColor(CColorPalette::GetHalfWhite());
    return label;
}

osgWidget::Label* TitleLabel(const std::string& name, const std::string& text)
{
    auto* label = new osgWidget::Label(name, "");
    InputBox::StyleLabel(label);
    SetLabelText(label, text);
    label->setFontColor(CColorPalette::GetInterfaceTextColor());
    label->setColor(CColorPalette::GetPanelWhite());
    label->setHeight(30.0f);
    return label;
}

osgWidget::Table* MakeTable(const std::string& name, unsigned int rows, unsigned int columns)
{
    auto* table = new osgWidget::Table(name, rows, columns);
    table->getBackground()->setColor(0.0f, 0.0f, 0.0f, 0.0f);
    return table;
}

} // namespace

bool CInputSets::BuildContent(osgWidget::WindowManager* wm)
{
    waistLineInput = new MyNumInput("input_midline", "1000", 5);
    plasterLineInput = new MyNumInput("input_gessoline", "20", 5);
    windowInput = new MyNumInput("input_window", "800", 5);
    // World units become millimetres by the factor 20, the inverse of the 0.05 in ApplyInput: a
    // wall of 140 units is shown as 2800 and stored as 140 again.
    wallHeightInput = new MyNumInput("input_wallheight", Format("%0.0f", g_wallHeight * 20.0), 7);
    AddInput(waistLineInput.get());
    AddInput(plasterLineInput.get());
    AddInput(windowInput.get());
    AddInput(wallHeightInput.get());

    osgWidget::Box* buttons = MakeBox("button_box");
    AddButtons(buttons);
    osgWidget::Box* choose = MakeBox("choose_box");
    reflectionButton = new WidgetCheckButton("check_button", "反射");
    reflectionButton->setHeight(25.0f);
    reflectionButton->setColor(CColorPalette::GetHalfWhite());
    const RENDERENGINE::CSceneGraph* graph = RENDERENGINE::CSceneGraph::Instance();
    // The box shows the opposite of the stored flag, and ApplyInput inverts it back. Without a
    // scene graph it starts checked.
    reflectionButton->SetChecked(!(graph && graph->reflectionOff));
    choose->addWidget(reflectionButton.get());

    osgWidget::Table* table = MakeTable("table_input", 4, 3);
    // These rows set the layout alone. Moving between inputs follows the AddInput calls above, so
    // the ring passes through rows 2, 1, 0 and 3, and the wall height in row 3 is active at the
    // start.
    const struct {
        const char* caption;
        const char* captionText;
        MyNumInput* input;
        const char* unit;
    } rows[] = {
        {"label20", "  窗户  ：", windowInput.get(), "label22"},
        {"label10", "  石膏线：", plasterLineInput.get(), "label12"},
        {"label00", "  腰线  ：", waistLineInput.get(), "label02"},
        {"label30", "  房高  ：", wallHeightInput.get(), "label32"},
    };
    for (unsigned int row = 0; row < 4; ++row) {
        table->addWidget(TableLabel(rows[row].caption, rows[row].captionText, true), row, 0);
        table->addWidget(rows[row].input, row, 1);
        table->addWidget(TableLabel(rows[row].unit, "  毫米  ", false), row, 2);
    }
    osgWidget::Box* title = MakeBox("title_box");
    osgWidget::Label* titleLabel = TitleLabel("title_label", "设置");
    titleLabel->setAlignHorizontal(osgWidget::Widget::HA_LEFT);
    title->addWidget(titleLabel);

    AddEmbedded(buttons);
    AddEmbedded(choose);
    AddEmbedded(table);
    AddEmbedded(title);
    Present(wm, true);
    return true;
}

void CInputSets::ApplyInput()
{
    // All four values are read into locals before any setting is written, so one bad input leaves
    // every setting as it was.
    float waist = 0, plaster = 0, window = 0, height = 0;
    if (!ReadInput(waistLineInput.get(), false, waist) ||
        !ReadInput(plasterLineInput.get(), false, plaster) ||
        !ReadInput(windowInput.get(), false, window) ||
        !ReadInput(wallHeightInput.get(), false, height))
        return;
    // An empty or tiny height would leave the walk-through no room between floor and
    // ceiling; such a height is refused like an unreadable number.
    if (height * 0.05f < kLowestWallHeight) {
        Platform::MessageBox(nullptr, kInputErrorText, kApplicationTitle, Platform::MB_OK);
        return;
    }
    g_waistLineHeight = waist * 0.05f;
    g_plasterLineOffset = plaster * 0.05f;
    g_windowSillHeight = window * 0.05f;
    g_wallHeight = height * 0.05f;
    if (RENDERENGINE::CSceneGraph* graph = RENDERENGINE::CSceneGraph::Instance())
        graph->reflectionOff = !reflectionButton->IsChecked();
    // Sent after the four globals and the reflection flag are stored, so that whatever responds to
    // it reads the new values.
    RENDERENGINE::ShellLink().NotifySceneChanged(2);
    hide();
    Close();
}

namespace {

// The single-input boxes of the wall tool: one row, caption, input, unit.
// The single-input boxes of the wall tool: one row of caption, input and unit over the
// buttons; the window manager focuses the row.
void BuildLengthBox(InputBox& box, MyNumInput* input, const char* caption,
                    osgWidget::Box* buttons, osgWidget::WindowManager* wm)
{
    input->setCanFill(true);
    input->setYOffset(10.0f);
    input->setHeight(30.0f);
    input->setAlignHorizontal(osgWidget::Widget::HA_CENTER);
    input->setAlignVertical(osgWidget::Widget::VA_CENTER);
    // Registering the box's one input also makes it the active one.
    box.AddInput(input);
    osgWidget::Table* table = MakeTable("table_input", 1, 3);
    table->addWidget(TableLabel("label1", caption, true), 0, 0);
    table->addWidget(input, 0, 1);
    table->addWidget(TableLabel("label2", " 毫米 ", false), 0, 2);
    box.AddEmbedded(buttons);
    box.AddEmbedded(table);
    box.Present(wm, true);
    if (wm)
        wm->setFocused(table);
}

} // namespace

bool CInputWallLengthBox::BuildContent(osgWidget::WindowManager* wm)
{
    // While a wall is being drawn the box starts at the rubber band's length, so Return
    // keeps the wall the pointer shows; otherwise at 0.
    std::string start = "0";
    if (const DWELLIX::CDrawWall* tool = DWELLIX::CDrawWall::Instance(); tool && tool->GetClickState() == 1) {
        osg::Vec3f along = tool->GetEndPoint() - tool->GetStartPoint();
        // Dropping z leaves the length in plan, without any height difference between the two
        // ends.
        along.z() = 0;
        const float millimetres = CUnitManager::GetUnitValue(along.length(), kMillimetres);
        // The upper bound follows from rounding and the input's size: 99999.5 would print as
        // "100000", six characters for an input made with 5. Lengths under 1 mm keep the "0" as
        // well.
        if (millimetres >= 1.0f && millimetres < 99999.5f)
            start = Format("%0.0f", millimetres);
    }
    lengthInput = new MyNumInput("input", start, 5);
    osgWidget::Box* buttons = MakeBox("lbox2");
    AddButtons(buttons);
    BuildLengthBox(*this, lengthInput.get(), "  墙体长度：", buttons, wm);
    return true;
}

void CInputWallLengthBox::ApplyInput()
{
    float length = 0;
    if (!ReadInput(lengthInput.get(), true, length))
        return;
    hide();
    // The box is closed before the tool acts. Only the local `length` is used from here on, since
    // the box may no longer exist. The tool receives millimetres as typed, not world units.
    Close();
    if (DWELLIX::CDrawWall* tool = DWELLIX::CDrawWall::Instance())
        tool->AddWallWithLength(length);
}

bool CInputWallWidthBox::BuildContent(osgWidget::WindowManager* wm)
{
    thicknessInput = new MyNumInput(
        "input", Format("%0.0f", CUnitManager::GetUnitValue(g_wallThickness, kMillimetres)), 5);
    osgWidget::Box* buttons = MakeBox("lbox2");
    AddButtons(buttons);
    BuildLengthBox(*this, thicknessInput.get(), "  墙体厚度：", buttons, wm);
    return true;
}

void CInputWallWidthBox::ApplyInput()
{
    float thickness = 0;
    if (!ReadInput(thicknessInput.get(), true, thickness))
        return;
    hide();
    Close();
    // The size check comes after the box has closed, so a refused thickness leaves g_wallThickness
    // unchanged and the user has to open the box again. The 0.001 lets through a value that
    // conversion puts just under 2 units.
    const float units = CUnitManager::GetWorldValue(thickness, kMillimetres);
    if (units >= 2.0f - 0.001f)
        g_wallThickness = units;
    else
        Platform::MessageBox(nullptr, "输入宽度太小，请重新设置！", kApplicationTitle,
                             Platform::MB_OK);
}

void CInputRect::CreateInputs(float width, float height)
{
    // "%f" gives six decimals; the input keeps the first seven characters.
    widthInput = new MyNumInput("Width_Input", Format("%f", width).substr(0, 7), 7);
    heightInput = new MyNumInput("Height_Input", Format("%f", height).substr(0, 7), 7);
    widthInput->setHeight(30.0f);
    AddInput(widthInput.get());
    AddInput(heightInput.get());
}

bool CInputRect::BuildContent(osgWidget::WindowManager* wm)
{
    // Inputs that CreateInputs has already made with a real size are kept; otherwise both start at
    // zero.
    if (!widthInput)
        CreateInputs(0.0f, 0.0f);
    osgWidget::Box* buttons = MakeBox("lbox2");
    AddButtons(buttons);
    osgWidget::Table* table = MakeTable("table_input", 2, 3);
    table->addWidget(TableLabel("label21", "  高度：", true), 0, 0);
    table->addWidget(heightInput.get(), 0, 1);
    table->addWidget(TableLabel("label22", " 毫米   ", false), 0, 2);
    table->addWidget(TableLabel("label11", "  宽度：", true), 1, 0);
    table->addWidget(widthInput.get(), 1, 1);
    table->addWidget(TableLabel("label12", " 毫米   ", false), 1, 2);
    osgWidget::Box* title = MakeBox("lbox_title");
    title->addWidget(TitleLabel("l_title", "设置切分矩形"));
    AddEmbedded(buttons);
    AddEmbedded(table);
    AddEmbedded(title);
    Present(wm, false);
    // The window manager's focus shows the focused input's cursor; typed keys still go
    // to the active input (the height input).
    if (wm) {
        wm->setFocused(this);
        setFocused(heightInput.get());
        setFocused(widthInput.get());
    }
    return true;
}

void CInputRect::ApplyInput()
{
    float width = 0, height = 0;
    if (!ReadInput(widthInput.get(), false, width) || !ReadInput(heightInput.get(), false, height))
        return;
    // Both values are already in locals, so closing first does not lose them. A typed width of 600
    // reaches the tool as 30 units.
    hide();
    Close();
    if (DWELLIX::CCutSurface* tool = DWELLIX::CCutSurface::Instance())
        tool->SetRectangleSize(width * 0.05f, height * 0.05f);
}

bool CInputDimension::BuildContent(osgWidget::WindowManager* wm)
{
    lengthInput = new MyNumInput("Dimension_Input", "0", 7);
    lengthInput->setHeight(30.0f);
    AddInput(lengthInput.get());
    osgWidget::Box* buttons = MakeBox("lbox2");
    AddButtons(buttons);
    // There is no caption column here, just the input and its unit; the title carries the prompt.
    osgWidget::Table* table = MakeTable("lbox1", 1, 2);
    table->addWidget(lengthInput.get(), 0, 0);
    table->addWidget(TableLabel("label1", " 毫米   ", false), 0, 1);
    osgWidget::Box* title = MakeBox("lbox_title");
    title->addWidget(TitleLabel("l_title", "输入对应的尺寸         "));
    AddEmbedded(buttons);
    AddEmbedded(table);
    AddEmbedded(title);
    Present(wm, false);
    return true;
}

void CInputDimension::ApplyInput()
{
    float length = 0;
    if (!ReadInput(lengthInput.get(), false, length))
        return;
    hide();
    Close();
    // The length is passed on in millimetres as typed, without the 0.05 the rectangle box applies.
    FrameLink().ApplyPlanDimension(length);
}

// Adds no inputs, so FocusNextInput finds no active one and returns at once. The button is a
// direct widget of the box, while the text and title come in as embedded rows.
bool About_MB::BuildContent(osgWidget::WindowManager* wm)
{
    osgWidget::Box* titleBox = MakeBox("b_tbox", osgWidget::Box::VERTICAL);
    titleBox->addWidget(TitleLabel("l_title", "关于Habiro"));
    osgWidget::Box* textBox = MakeBox("b_box", osgWidget::Box::VERTICAL);
    osgWidget::Label* text = MakeLabel("l_label1", FrameLink().AboutText());
    text->setColor(CColorPalette::GetHalfWhite());
    text->setHeight(60.0f);
    text->setAlignHorizontal(osgWidget::Widget::HA_CENTER);
    text->setAlignVertical(osgWidget::Widget::VA_CENTER);
    textBox->addWidget(text);
    // Reads 确定 but carries the id that 取消 has in AddButtons, as there is no typed value to apply.
    auto* close = new Button("m_button", "确定", this, 2);
    close->setAlignVertical(osgWidget::Widget::VA_TOP);
    addWidget(close);
    AddEmbedded(textBox);
    AddEmbedded(titleBox);
    setStrata(osgWidget::Window::STRATA_FOREGROUND);
    Present(wm, false);
    return true;
}

} // namespace USERINTERFACE
