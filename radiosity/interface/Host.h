#pragma once
// What the library needs of the program that loads it: the console (its progress and
// error texts, GBK), message boxes, and the modal settings dialog. The program installs
// its own services (PlatformHost.h); until then texts go to stderr as they are, boxes
// are answered OK and the dialog is answered Cancel.
//
// Thread: the thread that calls the library's entry (everything runs on it). The hooks
// live in the shared interface library, so the program and the library see one set.
#include <string_view>

namespace Lumasolv {

struct HostServices {
    // One console text; a trailing "\n" is not part of the line.
    void (*print)(std::string_view gbkText) = nullptr;
    // A message box without owner and with an OK button; the answer's ID value.
    int (*messageBox)(std::string_view gbkText, std::string_view gbkCaption) = nullptr;
    // Runs the modal dialog `kind` and answers its result (1 IDOK: start pressed).
    int (*runDialog)(std::string_view kind, std::string_view gbkTitle) = nullptr;
};

// Replaces the services (null members keep the defaults).
void SetHostServices(const HostServices& services);

// The library's side.
void Print(std::string_view gbkText);
// printf-style console text (numbers in the C locale).
void Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int HostMessageBox(std::string_view gbkText, std::string_view gbkCaption);
int HostRunDialog(std::string_view kind, std::string_view gbkTitle);

} // namespace Lumasolv
