/*
 * Forwards the library's console, dialog, browser and thread-queue requests to one table of
 * function pointers shared by the whole process. The table starts filled with stand-alone
 * fallbacks, so the forwarding functions call through it without a null check. A host replaces the
 * table through SetHostServices, and later requests go to its functions. The table and the help
 * address are plain globals without a lock, so both are to be set before other threads use them.
 */
#include "radiosity/interface/Host.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace Lumasolv {
namespace {

void StderrPrint(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
}
int AnswerOk(std::string_view text, std::string_view caption)
{
    std::string line(caption);
    line += ": ";
    line += text;
    StderrPrint(line);
    return 1;
}
// Leaves the script text untouched and never runs the dialog's callback, so a caller sees only the
// cancel code 2.
int AnswerCancel(std::string_view, std::string_view, const std::function<int()>&, std::string*)
{
    return 2;
}
unsigned long NoThread()
{
    // Any number would do here, because RunAtOnce ignores the thread it is given.
    return 0;
}
// Without a host there is one thread: work runs where it is posted.
bool RunAtOnce(unsigned long, std::function<void()> work)
{
    // The work has finished by the time the post returns, so a caller must not hold anything the
    // work itself needs. Empty work is skipped, since calling an empty std::function throws.
    if (work)
        work();
    return true;
}
void ServeNothing() {}
int CancelFileDialog(std::string_view, std::string_view, int, std::string_view, std::string&)
{
    return 2;
}
int CancelColorDialog(unsigned&)
{
    return 2;
}
void OpenNothing(std::string_view url)
{
    std::string line("no browser for ");
    line += url;
    StderrPrint(line);
}

// The initialisers are positional and must follow the member order of HostServices.
const HostServices kDefaults{&StderrPrint,  &AnswerOk,         &AnswerCancel,
                             &NoThread,     &RunAtOnce,        &ServeNothing,
                             &CancelFileDialog, &CancelColorDialog, &OpenNothing};
HostServices g_services = kDefaults;
std::string g_helpPage;

template <typename F>
F Pick(F given, F fallback)
{
    return given ? given : fallback;
}

} // namespace

// A null member selects the built-in fallback, not the function installed earlier, so a second
// call with only print set also resets the other services.
void SetHostServices(const HostServices& services)
{
    g_services.print = Pick(services.print, kDefaults.print);
    g_services.messageBox = Pick(services.messageBox, kDefaults.messageBox);
    g_services.runDialog = Pick(services.runDialog, kDefaults.runDialog);
    g_services.currentThread = Pick(services.currentThread, kDefaults.currentThread);
    g_services.postWork = Pick(services.postWork, kDefaults.postWork);
    g_services.servePending = Pick(services.servePending, kDefaults.servePending);
    g_services.saveFileDialog = Pick(services.saveFileDialog, kDefaults.saveFileDialog);
    g_services.colorDialog = Pick(services.colorDialog, kDefaults.colorDialog);
    g_services.openUrl = Pick(services.openUrl, kDefaults.openUrl);
}

void SetHelpPageAddress(std::string address)
{
    g_helpPage = std::move(address);
}

std::string HelpPageAddress()
{
    return g_helpPage;
}

void Print(std::string_view text)
{
    // Strips all trailing newlines, not just one, because the print service ends the line itself;
    // "done\n\n" arrives as "done". Text made only of newlines still prints an empty line.
    while (!text.empty() && text.back() == '\n')
        text.remove_suffix(1);
    g_services.print(text);
}

void Printf(const char* format, ...)
{
    // Text beyond 1023 bytes is cut off, as vsnprintf keeps the last byte for the terminator.
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    Print(buffer);
}

int HostMessageBox(std::string_view text, std::string_view caption)
{
    return g_services.messageBox(text, caption);
}

int HostRunDialog(std::string_view kind, std::string_view title, const std::function<int()>& show,
                  std::string* scriptText)
{
    return g_services.runDialog(kind, title, show, scriptText);
}

unsigned long HostCurrentThread()
{
    return g_services.currentThread();
}

bool HostPostWork(unsigned long thread, std::function<void()> work)
{
    return g_services.postWork(thread, std::move(work));
}

void HostServePending()
{
    g_services.servePending();
}

int HostSaveFileDialog(std::string_view defaultExt, std::string_view fileName, int flags,
                       std::string_view filter, std::string& path)
{
    return g_services.saveFileDialog(defaultExt, fileName, flags, filter, path);
}

int HostColorDialog(unsigned& rgb)
{
    return g_services.colorDialog(rgb);
}

void HostOpenUrl(std::string_view url)
{
    g_services.openUrl(url);
}

} // namespace Lumasolv
