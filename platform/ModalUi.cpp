/*
 * Answers modal requests by the first way that applies: a test script, the terminal, a widget box
 * on the window thread, or the caller's fallback. MessageBox and MessageBoxAbout pack their texts
 * into a request and go through RunModal, which decides whether the callback that draws the box
 * runs, and on which thread. The script pointer is shared between threads and touched only under
 * its mutex, while the terminal switch is an atomic flag.
 */
#include "platform/ModalUi.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cassert>
#include <cstdio>
#include <deque>
#include <mutex>

#include "platform/Diagnostics.h"
#include "platform/MessageQueue.h"
#include "platform/QtEventBridge.h"
#include "platform/Text.h"
#include "platform/Window.h"

namespace Platform {

namespace {

struct Script {
    std::deque<ModalAnswer> answers;
    std::vector<ModalRequest> requests;
};

std::mutex g_scriptMutex;
Script* g_script = nullptr;
std::atomic<bool> g_terminal{false};

// The fallback of a message box: the answer that changes nothing.
int DefaultAnswer(UINT style)
{
    // The mask drops the icon bits: style 0x24 is 0x4 (Yes/No) plus 0x20 (question icon), so the
    // answer is IDNO.
    switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
    case MB_RETRYCANCEL: return IDCANCEL;
    case MB_YESNO: return IDNO;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    default: return IDOK;
    }
}

bool OnWindowThread()
{
    if (GuiThreadId())
        return GuiThreadId() == GetCurrentThreadId();
    auto* app = QCoreApplication::instance();
    return app && app->thread() == QThread::currentThread();
}

int ShowMessageBox(std::string_view text, std::string_view caption, UINT style, HWND about = nullptr)
{
    QMessageBox box;
    // A box about a window goes with it, with the answer that changes nothing.
    QTimer watch;
    // The timer polls every 50 ms in the event loop that exec() runs. It is declared after the
    // box, so it is destroyed first and its callback cannot reach a dead box.
    if (about) {
        QObject::connect(&watch, &QTimer::timeout, &box, [&box, about] {
            if (!IsWindow(about))
                box.reject();
        });
        watch.start(50);
    }
    box.setWindowTitle(ToQString(caption));
    box.setText(ToQString(text));
    switch (style & MB_ICONMASK) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    // Ties each Qt button to its Windows ID; the same rows build the box and translate the result
    // back.
    struct Button {
        QMessageBox::StandardButton button;
        int id;
    };
    std::vector<Button> buttons;
    switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL: buttons = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}; break;
    case MB_ABORTRETRYIGNORE:
        buttons = {{QMessageBox::Abort, IDABORT},
                   {QMessageBox::Retry, IDRETRY},
                   {QMessageBox::Ignore, IDIGNORE}};
        break;
    case MB_YESNOCANCEL:
        buttons = {
            {QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    case MB_YESNO: buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}; break;
    case MB_RETRYCANCEL:
        buttons = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    default: buttons = {{QMessageBox::Ok, IDOK}}; break;
    }
    QMessageBox::StandardButtons set;
    for (const auto& b : buttons)
        set |= b.button;
    box.setStandardButtons(set);
    // The first row is what Enter picks, so Yes for a Yes/No box, whereas closing that box gives
    // No.
    box.setDefaultButton(buttons.front().button);
    const int pressed = box.exec();
    for (const auto& b : buttons) {
        if (pressed == b.button)
            return b.id;
    }
    // Closed with Escape or the title bar: the answer that changes nothing.
    return DefaultAnswer(style);
}

// The message box as lines on the terminal; a question waits for a line of input.
int TerminalMessageBox(const ModalRequest& request, int fallback)
{
    const UINT type = request.style & MB_TYPEMASK;
    const bool asks = type == MB_YESNO || type == MB_OKCANCEL || type == MB_YESNOCANCEL;
    const std::string line =
        ToUtf8(request.title + "：" + request.text) + (asks ? " (y/n) " : "\n");
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    // Abort/Retry/Ignore and Retry/Cancel boxes are printed like plain notices and take the
    // fallback without reading input.
    if (!asks)
        return fallback;
    char answer[64];
    if (!std::fgets(answer, sizeof answer, stdin)) {
        std::fputc('\n', stderr);
        return fallback;
    }
    // Only the first character counts, so "yes" is taken as y, while an empty line or a leading
    // space gives the fallback.
    if (answer[0] == 'y' || answer[0] == 'Y')
        return type == MB_OKCANCEL ? IDOK : IDYES;
    return fallback;
}

} // namespace

void UseTerminalForMessageBoxes()
{
    g_terminal = true;
}

ModalAnswer RunModal(const ModalRequest& request, const std::function<ModalAnswer()>& show,
                     const ModalAnswer& fallback)
{
    {
        // The lock is held only for the script lookup. show() may open another modal that comes
        // back into RunModal, and one thread cannot lock a std::mutex twice.
        std::lock_guard lock(g_scriptMutex);
        if (g_script) {
            g_script->requests.push_back(request);
            if (g_script->answers.empty())
                return fallback;
            ModalAnswer answer = g_script->answers.front();
            g_script->answers.pop_front();
            return answer;
        }
    }
    // Only message boxes have a terminal form; other kinds go on to the checks below. The line is
    // written and read on the calling thread.
    if (g_terminal && request.kind == "MessageBox")
        return {TerminalMessageBox(request, fallback.code), {}};
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        Diag(request.kind + ": " + request.title + ": " + request.text);
        return fallback;
    }
    if (OnWindowThread())
        return show();
    if (!GuiThreadId()) {
        Diag(request.kind + ": no window thread to show it: " + request.text);
        return fallback;
    }
    // Starts as the fallback and is overwritten by show(), so it still holds the fallback if the
    // window thread ends before serving the call. Capturing it by reference relies on the caller
    // blocking here.
    ModalAnswer answer = fallback;
    CallOnThread(GuiThreadId(), [&] {
        answer = show();
        return LRESULT(0);
    });
    return answer;
}

int MessageBox(HWND, std::string_view text, std::string_view caption, UINT style)
{
    return MessageBoxAbout(nullptr, text, caption, style);
}

int MessageBoxAbout(HWND about, std::string_view text, std::string_view caption, UINT style)
{
    // The request owns copies because a script may keep it after the caller's text is gone; the
    // callback uses the views directly, as it runs before this returns.
    const ModalRequest request{"MessageBox", std::string(caption), std::string(text), style};
    const ModalAnswer fallback{DefaultAnswer(style), {}};
    return RunModal(
               request,
               [&] {
                   return ModalAnswer{ShowMessageBox(text, caption, style, about), {}};
               },
               fallback)
        .code;
}

ScriptedModalAnswers::ScriptedModalAnswers(std::initializer_list<ModalAnswer> answers)
{
    std::lock_guard lock(g_scriptMutex);
    assert(!g_script);
    g_script = new Script;
    g_script->answers.assign(answers.begin(), answers.end());
}

ScriptedModalAnswers::~ScriptedModalAnswers()
{
    std::lock_guard lock(g_scriptMutex);
    delete g_script;
    g_script = nullptr;
}

void ScriptedModalAnswers::Push(const ModalAnswer& answer)
{
    std::lock_guard lock(g_scriptMutex);
    // g_script is not null here: the constructor set it and only the destructor clears it.
    g_script->answers.push_back(answer);
}

std::vector<ModalRequest> ScriptedModalAnswers::Requests() const
{
    std::lock_guard lock(g_scriptMutex);
    return g_script->requests;
}

std::size_t ScriptedModalAnswers::Remaining() const
{
    std::lock_guard lock(g_scriptMutex);
    return g_script->answers.size();
}

} // namespace Platform
