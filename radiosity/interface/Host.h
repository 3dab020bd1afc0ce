#pragma once
// What the library needs of the program that loads it: the console (its progress and
// error texts, GBK), message boxes, the modal settings dialog, the common file and
// colour dialogs, the browser, and the threads' queues. The program installs its own
// services (PlatformHost.h); until then texts go to stderr as they are, boxes are
// answered OK, dialogs are answered Cancel and work runs at once on the calling thread.
//
// Threads: the entry runs on the program's render thread; the settings dialog is a
// widget of the window thread. The library has no thread layer of its own: it reaches
// the window thread through runDialog (the caller blocks in a serving wait meanwhile),
// posts work back to the entry's thread with postWork, and serves that thread's queue
// with servePending while it computes. The hooks live in the shared interface library,
// so the program and the library see one set.
#include <functional>
#include <string>
#include <string_view>

namespace Lumasolv {

struct HostServices {
    // One console text; a trailing "\n" is not part of the line.
    void (*print)(std::string_view gbkText) = nullptr;
    // A message box without owner and with an OK button; the answer's ID value.
    int (*messageBox)(std::string_view gbkText, std::string_view gbkCaption) = nullptr;
    // Runs the modal dialog `kind` through the program's modal-UI entry: `show` runs on
    // the window thread and answers the dialog's end code; the calling thread serves its
    // own queue until then. A test script may answer instead, without running `show`;
    // its answer's text (GBK) comes back in `scriptText` when that is not null.
    int (*runDialog)(std::string_view kind, std::string_view gbkTitle,
                     const std::function<int()>& show, std::string* scriptText) = nullptr;
    // The calling thread's number, and work queued to run on thread `thread` the next
    // time it serves its queue (false when it has none).
    unsigned long (*currentThread)() = nullptr;
    bool (*postWork)(unsigned long thread, std::function<void()> work) = nullptr;
    // Serves what is queued to the calling thread now, without blocking.
    void (*servePending)() = nullptr;
    // The save-file dialog: 1 with the chosen path (GBK), else 2.
    int (*saveFileDialog)(std::string_view defaultExt, std::string_view fileName, int flags,
                          std::string_view filter, std::string& path) = nullptr;
    // The colour dialog in full mode; `rgb` (0x00BBGGRR) in and, on OK (1), out.
    int (*colorDialog)(unsigned& rgb) = nullptr;
    // Opens an http or https address in the desktop's browser.
    void (*openUrl)(std::string_view url) = nullptr;
};

// Replaces the services (null members keep the defaults).
void SetHostServices(const HostServices& services);
// The page that explains the settings dialog's options (http or https; empty: none),
// set by the program before it calls the entry.
void SetHelpPageAddress(std::string address);
std::string HelpPageAddress();

// The library's side.
void Print(std::string_view gbkText);
// printf-style console text (numbers in the C locale).
void Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int HostMessageBox(std::string_view gbkText, std::string_view gbkCaption);
int HostRunDialog(std::string_view kind, std::string_view gbkTitle,
                  const std::function<int()>& show, std::string* scriptText = nullptr);
unsigned long HostCurrentThread();
bool HostPostWork(unsigned long thread, std::function<void()> work);
void HostServePending();
int HostSaveFileDialog(std::string_view defaultExt, std::string_view fileName, int flags,
                       std::string_view filter, std::string& path);
int HostColorDialog(unsigned& rgb);
void HostOpenUrl(std::string_view url);

} // namespace Lumasolv
