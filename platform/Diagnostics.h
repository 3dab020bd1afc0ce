#pragma once
// The one sink for the program's diagnostic output (internal faults, traces).
//
// Diag may be called from any thread; each line reaches stderr whole, in one write,
// never interleaved with another line. DiagCapture is the hook through which tests read
// the exact lines; it may be made and read on any thread and receives the lines of all
// threads.
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

// Writes `gbkLine` as one record, converted to UTF-8, plus '\n' to stderr, or hands the
// record to the innermost live DiagCapture. A record is one line without zero bytes:
// line breaks and zero bytes at either end of the text are dropped, and each one inside
// ("\r\n" as one) becomes a space. Lines quote outside input (file contents, addresses,
// packets): a record longer than kMaxDiagLineBytes is cut there, at a character
// boundary, and ends with "…（共N字节）" naming its full length.
constexpr std::size_t kMaxDiagLineBytes = 1024;
void Diag(std::string_view gbkLine);

// While alive, records every Diag record (GBK, exactly as it is written, without a
// newline).
// Captures nest: the most recently made live capture gets the lines, and whether they
// also reach stderr follows its `alsoToStderr`. Owned by its creator (usually a test's
// stack frame); destroying captures out of order is allowed.
class DiagCapture {
public:
    DiagCapture() : DiagCapture(false) {}
    explicit DiagCapture(bool alsoToStderr);
    ~DiagCapture();
    DiagCapture(const DiagCapture&) = delete;
    DiagCapture& operator=(const DiagCapture&) = delete;

    // The lines recorded so far, oldest first.
    std::vector<std::string> Lines() const;

private:
    friend void Diag(std::string_view gbkLine);

    bool m_alsoToStderr;
    std::vector<std::string> m_lines; // guarded by the sink's mutex
};

} // namespace Platform
