#pragma once
// Whether the maintenance programs can show windows at all. Qt ends the program when
// its platform cannot start (no display to connect to); the programs must then still
// work from a text terminal, as pkexec's text agent does.
//
// Main thread, before the Qt application is made.
namespace Maintenance {

// True when Qt is told its platform (QT_QPA_PLATFORM), when a Wayland display is named,
// or when the X display named by DISPLAY accepts a connection.
bool WindowsCanBeShown();

} // namespace Maintenance
