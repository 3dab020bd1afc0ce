#pragma once
// The one entry point for everything modal: message boxes and every modal dialog
// (file, colour and font dialogs, the program's own dialogs) run through RunModal, so
// that tests can answer them without a person.
//
// Any thread may call. The dialog always runs on the window thread: from another
// thread the call is handed over and the caller blocks in a serving wait until the
// dialog has been answered.
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/WinTypes.h"

namespace Platform {

// Message-box styles and answers, with their Windows values.
constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
constexpr UINT MB_YESNOCANCEL = 0x3;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_RETRYCANCEL = 0x5;
constexpr UINT MB_TYPEMASK = 0xF;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr UINT MB_ICONMASK = 0xF0;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// What is asked (texts in GBK). `kind` names the dialog ("MessageBox", a dialog class).
struct ModalRequest {
    std::string kind;
    std::string title;
    std::string text;
    UINT style = 0;
};

// What the dialog answered: a button or dialog result, and a text (a chosen path, …).
struct ModalAnswer {
    int code = 0;
    std::string text;
};

// Runs `show` on the window thread and returns its answer. While a ScriptedModalAnswers
// exists, `show` is not run: the request is recorded and the next scripted answer comes
// back (`fallback` when the script has run out). Without a script and without a widget
// application to show it in, the request goes to the diagnostic output and `fallback`
// comes back.
ModalAnswer RunModal(const ModalRequest& request, const std::function<ModalAnswer()>& show,
                     const ModalAnswer& fallback);

// A standard message box; the answer is one of the ID values. Owner may be null.
int MessageBox(HWND owner, std::string_view text, std::string_view caption, UINT style);
// The same box (without owner), asked about the window `about`: when that window is
// destroyed while the box waits, the box goes by itself with the answer that changes
// nothing (No, Cancel or OK).
int MessageBoxAbout(HWND about, std::string_view text, std::string_view caption, UINT style);

// For a program started where no window can be shown (a text terminal, as pkexec's
// text agent needs one): from then on message boxes are written to standard error as
// "<title>：<text>" (UTF-8), and a Yes/No or OK/Cancel box reads its answer from a line
// of standard input ("y" is yes or OK; anything else, or the end of the input, the
// answer that changes nothing). Scripted answers still come first. Main thread, before
// any other thread shows anything.
void UseTerminalForMessageBoxes();

// Test hook: while it exists (one at a time), modal UI is answered from its list in order
// and every request is recorded.
class ScriptedModalAnswers {
public:
    ScriptedModalAnswers(std::initializer_list<ModalAnswer> answers = {});
    ~ScriptedModalAnswers();
    ScriptedModalAnswers(const ScriptedModalAnswers&) = delete;
    ScriptedModalAnswers& operator=(const ScriptedModalAnswers&) = delete;

    void Push(const ModalAnswer& answer);
    std::vector<ModalRequest> Requests() const;
    std::size_t Remaining() const;
};

} // namespace Platform
