#include "web/ModelInfoParser.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <string_view>

#include "platform/CLocale.h"

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The integer at the start of `text` as the C library's atoi reads it (leading blanks,
// a sign, digits up to the first other character; no digits give 0), but saturated to
// the int range instead of undefined on overflow.
int LeadingInt(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    constexpr long long kLimit = static_cast<long long>(INT_MAX) + 1;
    long long magnitude = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > kLimit)
            magnitude = kLimit;
    }
    const long long value = negative ? -magnitude : magnitude;
    if (value > INT_MAX)
        return INT_MAX;
    return static_cast<int>(value);
}

// The decimal number at the start of `text` as atof reads plain decimals (leading
// blanks, sign, digits with one '.', an exponent only when digits follow it; nothing
// else is taken). No number, or one beyond the double range, gives 0.
double LeadingNumber(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    const std::size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    std::size_t digits = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i)
        ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        for (; i < text.size() && IsDigit(text[i]); ++i)
            ++digits;
    }
    if (digits == 0)
        return 0.0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;
        if (j < text.size() && IsDigit(text[j])) {
            while (j < text.size() && IsDigit(text[j]))
                ++j;
            i = j;
        }
    }
    double value = 0.0;
    if (!Platform::ParseDouble(text.substr(start, i - start), value))
        return 0.0;
    return value;
}

float ToFloat(double value)
{
    if (value > FLT_MAX)
        return FLT_MAX;
    if (value < -FLT_MAX)
        return -FLT_MAX;
    return static_cast<float>(value);
}

// Cut toward zero, saturated to the int range.
int TruncateToInt(double value)
{
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(std::trunc(value));
}

} // namespace

bool CModelInfoParser::ExtractBetween(std::string& out, const std::string& begin,
                                      const std::string& end, const std::string& source) const
{
    const std::size_t first = source.find(begin);
    if (first == std::string::npos)
        return false;
    // The end text is looked for only after the begin text: an end that started inside
    // the begin text would give a negative length.
    const std::size_t valueStart = first + begin.size();
    const std::size_t last = source.find(end, valueStart);
    if (last == std::string::npos)
        return false;
    out = source.substr(valueStart, last - valueStart);
    return true;
}

bool CModelInfoParser::ExtractModelInfo(std::string& out, const std::string& source) const
{
    return ExtractBetween(out, "modelInfo={", "}", source);
}

bool CModelInfoParser::ParseModelType(int& type, const std::string& block) const
{
    std::string value;
    if (!ExtractBetween(value, "modelType:", ",", block))
        return false;
    type = LeadingInt(value);
    return true;
}

void CModelInfoParser::ParseModelInfo(ObjInfo& info, const std::string& block) const
{
    ObjPartInfo part;
    std::string value;
    if (ExtractBetween(value, "modelId:", ",", block))
        part.materialId = LeadingInt(value);
    if (ExtractBetween(value, "productPrice:", ",", block))
        part.unitPrice = ToFloat(LeadingNumber(value));
    int type = -1;
    if (ParseModelType(type, block) && ExtractBetween(value, "modelGlisten:", ",", block)) {
        if (type >= 3 && type <= 5)
            info.name = value;
        else
            part.reflection = TruncateToInt(LeadingNumber(value));
    }
    part.code = 0;
    // A colour swatch of the catalogue names its colour (0x00BBGGRR + 10); any other
    // value is not a colour and is not taken.
    if (type == 16 && ExtractBetween(value, "textureType:", ",", block)) {
        const long long code = LeadingInt(value);
        if (code >= 10 && code <= 0xFFFFFF + 10)
            part.code = static_cast<int>(code);
    }
    info.parts.assign(1, part);
}
