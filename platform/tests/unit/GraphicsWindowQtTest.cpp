// Qt keys as the 3D view's handlers expect them.
#include <gtest/gtest.h>

#include <osgGA/GUIEventAdapter>

#include "platform/GraphicsWindowQt.h"

using Platform::CGraphicsWindowQt;
using E = osgGA::GUIEventAdapter;

TEST(GraphicsWindowQtTest, KeysTranslateToTheViewsCodes)
{
    struct Case {
        const char* name;
        int qtKey;
        Qt::KeyboardModifiers modifiers;
        const char* text;
        int expected;
    };
    // Special keys win over their text: Delete gives 65535 although its text is \x7f. Ctrl with a
    // letter gives the letter's place in the alphabet, Z being 26, with Shift making no difference
    // for S. Without text the key itself decides, in lower case for J, and an unknown key gives 0.
    // The keypad flag separates keys that Qt names alike, so Delete there gives 0xFF9F, while a
    // keypad 7 with NumLock is a plain '7'.
    const Case cases[] = {
        {"escape", Qt::Key_Escape, Qt::NoModifier, "\x1b", 65307},
        {"return", Qt::Key_Return, Qt::NoModifier, "\r", 65293},
        {"left", Qt::Key_Left, Qt::NoModifier, "", 65361},
        {"up", Qt::Key_Up, Qt::NoModifier, "", 65362},
        {"right", Qt::Key_Right, Qt::NoModifier, "", 65363},
        {"down", Qt::Key_Down, Qt::NoModifier, "", 65364},
        {"delete", Qt::Key_Delete, Qt::NoModifier, "\x7f", 65535},
        {"F3", Qt::Key_F3, Qt::NoModifier, "", E::KEY_F3},
        {"F9", Qt::Key_F9, Qt::NoModifier, "", E::KEY_F9},
        {"ctrl-A", Qt::Key_A, Qt::ControlModifier, "\x01", 1},
        {"ctrl-Z", Qt::Key_Z, Qt::ControlModifier, "\x1a", 26},
        {"ctrl-shift-S", Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, "\x13", 19},
        {"plain p", Qt::Key_P, Qt::NoModifier, "p", 'p'},
        {"shift P", Qt::Key_P, Qt::ShiftModifier, "P", 'P'},
        {"minus", Qt::Key_Minus, Qt::NoModifier, "-", '-'},
        {"digit without text", Qt::Key_1, Qt::NoModifier, "", '1'},
        {"letter without text", Qt::Key_J, Qt::NoModifier, "", 'j'},
        {"unknown", Qt::Key_VolumeUp, Qt::NoModifier, "", 0},
        {"keypad 0 without NumLock", Qt::Key_Insert, Qt::KeypadModifier, "", 0xFF9E},
        {"keypad point without NumLock", Qt::Key_Delete, Qt::KeypadModifier, "", 0xFF9F},
        {"keypad 7 without NumLock", Qt::Key_Home, Qt::KeypadModifier, "", 0xFF95},
        {"keypad 5 without NumLock", Qt::Key_Clear, Qt::KeypadModifier, "", 0xFF9D},
        {"keypad 7 with NumLock", Qt::Key_7, Qt::KeypadModifier, "7", '7'},
    };
    // fromLatin1 turns each byte into one character, so control codes such as \x01 arrive as they
    // are.
    for (const Case& c : cases)
        EXPECT_EQ(
            CGraphicsWindowQt::TranslateKey(c.qtKey, c.modifiers, QString::fromLatin1(c.text)),
            c.expected)
            << c.name;
    // Qt's modifier flags don't tell left from right, and the view gets the left-hand bits for
    // both keys.
    EXPECT_EQ(CGraphicsWindowQt::TranslateModifiers(Qt::ControlModifier | Qt::ShiftModifier),
              unsigned(E::MODKEY_LEFT_CTRL | E::MODKEY_LEFT_SHIFT));
}
