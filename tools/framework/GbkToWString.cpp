#include "tools/framework/GbkToWString.h"

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <locale.h>

#include "platform/Text.h"

namespace DWELLIX {

std::wstring GbkToWString(const std::string& gbk)
{
    return Platform::ToWide(gbk);
}

int FormatToBuffer(char (&buffer)[255], const char* format, ...)
{
    // Qt sets the user's locale at start; numbers in labels stay in the C form.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    const locale_t previous = uselocale(c);
    va_list args;
    va_start(args, format);
    const int result = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    uselocale(previous);
    return result;
}

} // namespace DWELLIX
