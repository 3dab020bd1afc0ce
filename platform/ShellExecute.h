#pragma once
// Starting another program, as the shell's "open" of a program file does: no waiting,
// no shell in between (the parameters are separate arguments, never parsed by a shell).
#include <string>
#include <vector>

namespace Platform {

// Any thread. `file` is a GBK path; false when it is not an executable file or cannot
// be started. The child's exit is collected so it never lingers.
bool ShellExecute(const std::string& file, const std::vector<std::string>& parameters);

// Any thread. Shows a web address in the desktop's browser (xdg-open), as the shell's
// "open" of an address does. Only http, https and mailto addresses are opened: a local
// file, a path or any other scheme (file:, javascript:, ...) answers false and starts
// nothing, and so does an address with blanks or control characters in it.
bool OpenUrlInBrowser(const std::string& url);
// Whether OpenUrlInBrowser would open `url`.
bool IsBrowserUrl(const std::string& url);

// Test hook: while one exists (one at a time), OpenUrlInBrowser records the addresses it
// would open instead of starting the browser.
class BrowserOpenCapture {
public:
    BrowserOpenCapture();
    ~BrowserOpenCapture();
    BrowserOpenCapture(const BrowserOpenCapture&) = delete;
    BrowserOpenCapture& operator=(const BrowserOpenCapture&) = delete;
    std::vector<std::string> Urls() const;
};

} // namespace Platform
