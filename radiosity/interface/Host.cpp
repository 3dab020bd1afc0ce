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
int AnswerCancel(std::string_view, std::string_view)
{
    return 2;
}

HostServices g_services{&StderrPrint, &AnswerOk, &AnswerCancel};

} // namespace

void SetHostServices(const HostServices& services)
{
    g_services.print = services.print ? services.print : &StderrPrint;
    g_services.messageBox = services.messageBox ? services.messageBox : &AnswerOk;
    g_services.runDialog = services.runDialog ? services.runDialog : &AnswerCancel;
}

void Print(std::string_view text)
{
    while (!text.empty() && text.back() == '\n')
        text.remove_suffix(1);
    g_services.print(text);
}

void Printf(const char* format, ...)
{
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

int HostRunDialog(std::string_view kind, std::string_view title)
{
    return g_services.runDialog(kind, title);
}

} // namespace Lumasolv
