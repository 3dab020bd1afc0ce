#pragma once
// The table of the main frame's menu commands, indexed by the "msg" value of ui.cfg's
// menu entries: 64 slots, 37 of them naming a command (index 4 and 43 the same one).
// A slot runs the frame command of its name (hud/links/FrameCommands.h).
//
// Any thread may read the table; it never changes.
#include <string>

namespace USERINTERFACE {

constexpr int kMenuCommandSlots = 64;

struct MenuCommandSlot {
    const char* command = nullptr; // frame command name; null for an empty slot
    const char* label = nullptr;   // the built-in menus' label (GBK)
};

// The slot of `index`; an empty slot for an index outside 0..63.
MenuCommandSlot MenuCommandAt(int index);
// The index of the built-in label `label`; -1 when no slot has it.
int MenuCommandIndexOfLabel(const std::string& label);

} // namespace USERINTERFACE
