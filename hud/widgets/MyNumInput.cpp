/*
 * A fixed-length number field that edits its text in place: blanks fill the unused places and
 * _index is where the next character goes. Keys change the characters and then call Refresh, which
 * brings the drawing, cursor and sizes up to date. Tab and mouse pushes go through the modal
 * InputBox found in the compass, which decides the active input before the focus is moved.
 */
#include "hud/widgets/MyNumInput.h"

#include <osgGA/GUIEventAdapter>
#include <osgWidget/WindowManager>

#include "hud/boxes/InputBox.h"
#include "hud/manager/Compass.h"
#include "hud/widgets/InterfaceFontConfig.h"
#include "scene/objects/ColorPalette.h"

namespace USERINTERFACE {

namespace {

constexpr int kBackSpace = 0xFF08;
constexpr int kTab = 0xFF09;

// The keypad's navigation keys (NumLock off) stand for the digits printed on them.
int KeypadDigit(int key)
{
    switch (key) {
    case 0xFF95: return '7';
    case 0xFF96: return '4';
    case 0xFF97: return '8';
    case 0xFF98: return '6';
    case 0xFF99: return '2';
    case 0xFF9A: return '9';
    case 0xFF9B: return '3';
    case 0xFF9C: return '1';
    case 0xFF9D: return '5';
    case 0xFF9E: return '0';
    case 0xFF9F: return '.';
    default: return key;
    }
}

// The field always holds exactly `maxLength` characters: the text cut or padded with
// blanks (osgWidget 3.6 leaves that to us).
std::string Padded(const std::string& text, unsigned int maxLength)
{
    // With a length of 5, "12" becomes "12" and three blanks, and "123456" becomes "12345".
    std::string padded = text.substr(0, maxLength);
    padded.resize(maxLength, ' ');
    return padded;
}

InputBox* OpenInputBox()
{
    CCompass* compass = CCompass::Instance();
    // Null when there is no compass, no open box, or the open box is not an InputBox; callers then
    // leave the event unhandled.
    return compass ? dynamic_cast<InputBox*>(compass->GetModalBox()) : nullptr;
}

// The window manager's focus goes to the box, the box's focus to `input`.
void FocusInBox(InputBox* box, MyNumInput* input)
{
    if (osgWidget::WindowManager* wm = box->getWindowManager())
        wm->setFocused(box);
    box->setFocused(input);
}

} // namespace

MyNumInput::MyNumInput(const std::string& name, const std::string& text, unsigned int maxLength)
    : osgWidget::Input(name, Padded(text, maxLength), maxLength)
{
    setColor(CColorPalette::GetInputWhite());
    // The cursor starts behind the given text, not behind the padding: 2 for "12" in a field of 5.
    _index = std::min<unsigned int>(static_cast<unsigned int>(text.size()), maxLength);
    setYOffset(8.0f);
    setCanFill(true);
    setFontSize(16);
    setFontColor(CColorPalette::GetInterfaceTextColor());
    ApplyInterfaceFont(this);
    _calculateCursorOffsets();
    _cursor->setColor(CColorPalette::GetHalfWhite());
    SetHighlight(false);
}

void MyNumInput::SetHighlight(bool on)
{
    _cursor->setColor(on ? CColorPalette::GetHalfWhite() : CColorPalette::GetClearWhite());
}

std::string MyNumInput::GetText() const
{
    // The padding blanks are returned as well. Codes from 128 up become '?', so each position
    // still gives one character.
    std::string text;
    for (unsigned int c : _text->getText())
        text.push_back(c < 128 ? static_cast<char>(c) : '?');
    return text;
}

void MyNumInput::Refresh()
{
    // osgText does not notice characters changed in place, so the update comes before the cursor
    // offsets and size are measured; the parent then resizes to the new size.
    _text->update();
    _calculateCursorOffsets();
    _calculateSize(getTextSize());
    if (osgWidget::Window* parent = getParent())
        parent->resize();
}

bool MyNumInput::keyDown(int key, int, const osgWidget::WindowManager*)
{
    osgText::String& text = _text->getText();
    if (key == kBackSpace) {
        replaceOnType = false;
        // Blanks the character before the cursor instead of removing it, so the length stays
        // fixed: "123" with the cursor at 3 becomes "12" with the cursor at 2.
        if (_index > 0 && _index <= text.size()) {
            text[_index - 1] = ' ';
            --_index;
        }
        Refresh();
        return true;
    }
    if (key == kTab) {
        InputBox* box = OpenInputBox();
        if (!box)
            return false;
        box->FocusNextInput();
        if (MyNumInput* next = box->GetActiveInput())
            FocusInBox(box, next);
        return true;
    }
    // Must come before the range check, as the keypad codes lie above 255 and would be swallowed
    // there.
    key = KeypadDigit(key);
    if (key > 255 || _maxSize < _index)
        return true;
    if ((key < '0' || key > '9') && key != '.')
        return true;
    if (_index >= _maxSize && !replaceOnType)
        return true; // the field is full
    // Reached only by an accepted key, so a letter does not wipe the old value. In a full "12345"
    // a 7 leaves just "7" with the cursor at 1.
    if (replaceOnType) {
        for (auto& c : text)
            c = ' ';
        replaceOnType = false;
        _index = 0;
    }
    if (_index < text.size())
        text[_index] = static_cast<unsigned int>(key);
    ++_index;
    Refresh();
    return true;
}

bool MyNumInput::mousePush(double, double, const osgWidget::WindowManager*)
{
    InputBox* box = OpenInputBox();
    if (!box)
        return false;
    box->SetActiveInput(ordinal);
    FocusInBox(box, this);
    return true;
}

} // namespace USERINTERFACE
