/*
 * Spawns child processes directly from a program file, or through xdg-open, looked up on PATH, for
 * an address. Both routes convert GBK text to UTF-8, return once the child is spawned, and leave a
 * detached thread to wait for it. An address must first pass the scheme check; a live capture
 * object then diverts it into a list guarded by one mutex, and no process starts.
 */
#include "platform/ShellExecute.h"

#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/Text.h"

extern char** environ;

namespace Platform {

bool ShellExecute(const std::string& file, const std::vector<std::string>& parameters)
{
    const std::string path = ToFsPath(file);
    if (::access(path.c_str(), X_OK) != 0)
        return false;
    std::vector<std::string> arguments{path};
    for (const std::string& parameter : parameters)
        arguments.push_back(ToUtf8(parameter));
    // These pointers lead into the strings of arguments, so they are taken only after that vector
    // has stopped growing; a reallocation would leave them dangling. The closing null ends the
    // list for posix_spawn.
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (::posix_spawn(&child, path.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    std::thread([child] { ::waitpid(child, nullptr, 0); }).detach();
    return true;
}

namespace {

std::mutex g_browserCaptureLock;
std::vector<std::string>* g_browserCapture = nullptr;

// Only text is folded to lower case, so prefix must be given in lower case.
bool StartsWithNoCase(const std::string& text, const char* prefix)
{
    std::size_t i = 0;
    for (; prefix[i]; ++i) {
        if (i >= text.size())
            return false;
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

} // namespace

bool IsBrowserUrl(const std::string& url)
{
    for (unsigned char c : url) {
        if (c <= ' ' || c == 0x7F)
            return false;
    }
    if (StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://"))
        return url.find_first_not_of('/', url.find(':') + 1) != std::string::npos;
    // "mailto:" is itself 7 characters, so at least one more is required.
    return StartsWithNoCase(url, "mailto:") && url.size() > 7;
}

bool OpenUrlInBrowser(const std::string& url)
{
    if (!IsBrowserUrl(url))
        return false;
    {
        std::lock_guard lock(g_browserCaptureLock);
        if (g_browserCapture) {
            g_browserCapture->push_back(url);
            return true;
        }
    }
    std::string program = "xdg-open";
    std::string argument = ToUtf8(url);
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t child = 0;
    if (::posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv, environ) != 0)
        return false;
    std::thread([child] { ::waitpid(child, nullptr, 0); }).detach();
    return true;
}

BrowserOpenCapture::BrowserOpenCapture()
{
    std::lock_guard lock(g_browserCaptureLock);
    g_browserCapture = new std::vector<std::string>;
}

BrowserOpenCapture::~BrowserOpenCapture()
{
    std::lock_guard lock(g_browserCaptureLock);
    delete g_browserCapture;
    g_browserCapture = nullptr;
}

std::vector<std::string> BrowserOpenCapture::Urls() const
{
    std::lock_guard lock(g_browserCaptureLock);
    return g_browserCapture ? *g_browserCapture : std::vector<std::string>{};
}

} // namespace Platform
