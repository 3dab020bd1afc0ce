#pragma once
// The main frame's commands by name, as the in-view buttons and menu entries call them.
// The shell registers one function per command of its frame at start-up (the names are
// those of the frame's member functions, "NewDesign", "Undo", ...); a button or entry
// keeps a handler that looks its command up when it fires, so a command registered
// later, or none at all (the in-view interface's own tests), is fine.
//
// Threads: registered on the window thread before the render thread starts (or in a
// test); looked up and run on the render thread.
#include <functional>
#include <string>

namespace USERINTERFACE {

using FrameCommandFunction = std::function<void()>;

// Registers `command` under `name`, replacing any earlier one; an empty function
// removes the name.
void SetFrameCommand(const std::string& name, FrameCommandFunction command);
// Runs the command registered under `name`; false (nothing run) when there is none.
bool RunFrameCommand(const std::string& name);
bool HasFrameCommand(const std::string& name);
// A handler that runs the command of `name` when it is called.
FrameCommandFunction FrameCommand(const std::string& name);
// Forgets every command (the shell's exit, the tests).
void ClearFrameCommands();

} // namespace USERINTERFACE
