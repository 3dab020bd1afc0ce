#include "platform/CLocale.h"

#include <cassert>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace Platform {
namespace {

// Made once and never freed, so any thread can switch to it for the process's lifetime.
locale_t CLocaleObject()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    assert(c != static_cast<locale_t>(nullptr));
    return c;
}

// Switches the calling thread to the C locale for one call and back to what it used
// before (its own locale or the global one).
class CLocaleScope {
public:
    CLocaleScope() : m_previous(uselocale(CLocaleObject())) {}
    ~CLocaleScope() { uselocale(m_previous); }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t m_previous;
};

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Steps over a run of digits; answers how many there were.
std::size_t SkipDigits(std::string_view text, std::size_t& pos)
{
    const std::size_t start = pos;
    while (pos < text.size() && IsDigit(text[pos]))
        ++pos;
    return pos - start;
}

void SkipSign(std::string_view text, std::size_t& pos)
{
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
        ++pos;
}

// [+-] (digits [. digits] | . digits) [(e|E) [+-] digits]
bool IsDecimalNumber(std::string_view text)
{
    std::size_t pos = 0;
    SkipSign(text, pos);
    std::size_t digits = SkipDigits(text, pos);
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        digits += SkipDigits(text, pos);
    }
    if (digits == 0)
        return false;
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        ++pos;
        SkipSign(text, pos);
        if (SkipDigits(text, pos) == 0)
            return false;
    }
    return pos == text.size();
}

bool IsDecimalInteger(std::string_view text)
{
    std::size_t pos = 0;
    SkipSign(text, pos);
    return SkipDigits(text, pos) > 0 && pos == text.size();
}

} // namespace

std::string FormatC(const char* fmt, ...)
{
    CLocaleScope scope;
    va_list args;
    va_start(args, fmt);
    va_list again;
    va_copy(again, args);
    char small[256];
    const int length = std::vsnprintf(small, sizeof small, fmt, args);
    va_end(args);
    std::string out;
    if (length >= 0 && static_cast<std::size_t>(length) < sizeof small) {
        out.assign(small, static_cast<std::size_t>(length));
    } else if (length >= 0) {
        out.resize(static_cast<std::size_t>(length));
        std::vsnprintf(out.data(), out.size() + 1, fmt, again);
    }
    // length < 0: an encoding error (a wide character the C locale cannot write); the
    // text stays empty.
    va_end(again);
    return out;
}

int ScanC(const char* text, const char* fmt, ...)
{
    CLocaleScope scope;
    va_list args;
    va_start(args, fmt);
    const int result = std::vsscanf(text, fmt, args);
    va_end(args);
    return result;
}

bool ParseDouble(std::string_view text, double& value)
{
    const std::string number(TrimBlanks(text));
    if (!IsDecimalNumber(number))
        return false;
    errno = 0;
    char* end = nullptr;
    const double parsed = strtod_l(number.c_str(), &end, CLocaleObject());
    // ERANGE also reports underflow, whose result (0 or a denormal) is still the
    // nearest double; only an infinite result is refused.
    if (end != number.c_str() + number.size() || (errno == ERANGE && std::isinf(parsed)))
        return false;
    value = parsed;
    return true;
}

bool ParseInt(std::string_view text, long& value)
{
    const std::string number(TrimBlanks(text));
    if (!IsDecimalInteger(number))
        return false;
    errno = 0;
    char* end = nullptr;
    const long parsed = strtol_l(number.c_str(), &end, 10, CLocaleObject());
    if (end != number.c_str() + number.size() || errno == ERANGE)
        return false;
    value = parsed;
    return true;
}

} // namespace Platform
