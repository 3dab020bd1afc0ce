#include "platform/Diagnostics.h"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <unistd.h>

#include "platform/Text.h"

namespace Platform {
namespace {

// One lock orders both the stderr writes and the capture stack, so a line is either
// wholly captured or wholly written, and captures can come and go on any thread.
struct Sink {
    std::mutex mutex;
    std::vector<DiagCapture*> captures; // innermost last
};

// Never destroyed: static destructors and threads still running at exit may report.
Sink& TheSink()
{
    static Sink* const sink = new Sink;
    return *sink;
}

// Writes all of `bytes` to stderr; a write(2) cut short by a signal or a full pipe
// goes on where it stopped. Called with the sink's mutex held.
void WriteToStderr(const std::string& bytes)
{
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, p, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return; // stderr is closed or broken: nothing better to do with the line
        }
        p += written;
        left -= static_cast<std::size_t>(written);
    }
}

// The text as one record: callers hand over texts that end in "\n", hold several lines,
// or come from a fixed buffer with its zero padding. Breaks and zero bytes at either end go;
// those inside become one space each ("\r\n" counts as one), so no record spans lines
// and none holds a zero byte. GBK's trail bytes are 0x40 and above, so no byte of a
// character is touched.
std::string OneRecord(std::string_view text)
{
    const auto isBreakOrZero = [](char c) { return c == '\n' || c == '\r' || c == '\0'; };
    while (!text.empty() && isBreakOrZero(text.back()))
        text.remove_suffix(1);
    while (!text.empty() && isBreakOrZero(text.front()))
        text.remove_prefix(1);
    std::string record;
    record.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!isBreakOrZero(text[i])) {
            record.push_back(text[i]);
            continue;
        }
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        record.push_back(' ');
    }
    return record;
}

} // namespace

void Diag(std::string_view givenLine)
{
    const std::string fullLine = OneRecord(givenLine);
    std::string cut;
    std::string_view gbkLine = fullLine;
    if (fullLine.size() > kMaxDiagLineBytes) {
        cut = TruncateGbk(fullLine, kMaxDiagLineBytes) + "…（共" +
              std::to_string(fullLine.size()) + "字节）";
        gbkLine = cut;
    }
    std::string utf8 = ToUtf8(gbkLine);
    utf8.push_back('\n');
    Sink& sink = TheSink();
    std::lock_guard lock(sink.mutex);
    if (!sink.captures.empty()) {
        DiagCapture* innermost = sink.captures.back();
        innermost->m_lines.emplace_back(gbkLine);
        if (!innermost->m_alsoToStderr)
            return;
    }
    WriteToStderr(utf8);
}

DiagCapture::DiagCapture(bool alsoToStderr) : m_alsoToStderr(alsoToStderr)
{
    Sink& sink = TheSink();
    std::lock_guard lock(sink.mutex);
    sink.captures.push_back(this);
}

DiagCapture::~DiagCapture()
{
    Sink& sink = TheSink();
    std::lock_guard lock(sink.mutex);
    sink.captures.erase(std::find(sink.captures.begin(), sink.captures.end(), this));
}

std::vector<std::string> DiagCapture::Lines() const
{
    std::lock_guard lock(TheSink().mutex);
    return m_lines;
}

} // namespace Platform
