#include "platform/Text.h"

#include <algorithm>
#include <QString>
#include <cassert>
#include <cerrno>
#include <cstddef>
#include <iconv.h>

namespace Platform {
namespace {

constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD"; // U+FFFD

std::size_t FirstNonAscii(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80)
        ++i;
    return i;
}

bool InRange(unsigned char byte, unsigned char low, unsigned char high)
{
    return byte >= low && byte <= high;
}

// Length of the well-formed UTF-8 sequence at `p` (at most `left` bytes), 0 when the
// bytes there do not form one. Stores the code point in `cp`.
std::size_t DecodeUtf8(const unsigned char* p, std::size_t left, char32_t& cp)
{
    const unsigned char b0 = p[0];
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80; // bounds of the second byte; the others are 80-BF
    unsigned char high = 0xBF;
    if (InRange(b0, 0xC2, 0xDF)) {
        length = 2;
    } else if (InRange(b0, 0xE0, 0xEF)) {
        length = 3;
        if (b0 == 0xE0)
            low = 0xA0; // no overlong forms
        else if (b0 == 0xED)
            high = 0x9F; // no surrogates
    } else if (InRange(b0, 0xF0, 0xF4)) {
        length = 4;
        if (b0 == 0xF0)
            low = 0x90;
        else if (b0 == 0xF4)
            high = 0x8F; // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (left < length || !InRange(p[1], low, high))
        return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (!InRange(p[i], 0x80, 0xBF))
            return 0;
    }
    cp = b0 & (0xFF >> (length + 1));
    for (std::size_t i = 1; i < length; ++i)
        cp = (cp << 6) | (p[i] & 0x3F);
    return length;
}

// One conversion descriptor per thread and direction: iconv_t keeps state and must not
// be shared between threads.
class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from))
    {
        // The gconv modules ship with the C library; without them no text can be shown.
        assert(m_cd != reinterpret_cast<iconv_t>(-1));
    }
    ~Converter() { iconv_close(m_cd); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Appends the conversion of `in` to `out`. Where the converter rejects the input
    // (invalid, or cut off by the end of `in`), `onReject(p, left, out)` appends a
    // stand-in and answers how many bytes to step over (at least 1).
    template <typename OnReject> void Run(std::string_view in, std::string& out, OnReject onReject)
    {
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        char* inPtr = const_cast<char*>(in.data()); // iconv does not write the input
        std::size_t inLeft = in.size();
        while (inLeft > 0) {
            // Every target here takes at most twice the input's bytes plus a few.
            const std::size_t used = out.size();
            const std::size_t room = inLeft * 2 + 16;
            out.resize(used + room);
            char* outPtr = out.data() + used;
            std::size_t outLeft = room;
            const std::size_t rc = iconv(m_cd, &inPtr, &inLeft, &outPtr, &outLeft);
            const int error = errno;
            out.resize(used + room - outLeft);
            if (rc != static_cast<std::size_t>(-1) || error == E2BIG)
                continue;
            const std::size_t skip =
                onReject(reinterpret_cast<const unsigned char*>(inPtr), inLeft, out);
            inPtr += skip;
            inLeft -= skip;
            iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        }
    }

private:
    iconv_t m_cd;
};

// GB18030 output of the encoder: keeps ASCII and two-byte codes, turns each four-byte
// code (second byte 0x30-0x39, a character GBK lacks) into '?'. Works in place from
// `start`.
void DropFourByteCodes(std::string& text, std::size_t start)
{
    std::size_t write = start;
    std::size_t read = start;
    while (read < text.size()) {
        const auto b0 = static_cast<unsigned char>(text[read]);
        if (b0 < 0x80 || read + 1 >= text.size()) {
            text[write++] = text[read++];
        } else if (InRange(static_cast<unsigned char>(text[read + 1]), 0x30, 0x39)) {
            text[write++] = '?';
            read += 4;
        } else {
            text[write++] = text[read++];
            text[write++] = text[read++];
        }
    }
    text.resize(write);
}

// The calling thread's converter for one direction, made at its first use. Once the
// thread's own objects are being destroyed (at its end, or at the program's exit, where
// the main thread's go before the static objects), a line written from a destructor
// converts with a converter of its own instead of one that is gone.
template <int Direction> class ThreadConverter {
public:
    ThreadConverter(const char* to, const char* from) : m_converter(to, from) {}
    ~ThreadConverter() { t_gone = true; }

    template <typename OnReject>
    static void Run(const char* to, const char* from, std::string_view in, std::string& out,
                    OnReject onReject)
    {
        if (t_gone) {
            Converter once(to, from);
            once.Run(in, out, onReject);
            return;
        }
        thread_local ThreadConverter mine(to, from);
        mine.m_converter.Run(in, out, onReject);
    }

private:
    // Trivial, so it outlives every object of the thread.
    static inline thread_local bool t_gone = false;
    Converter m_converter;
};

} // namespace

std::string ToUtf8(std::string_view gbk)
{
    const std::size_t ascii = FirstNonAscii(gbk);
    std::string out(gbk.substr(0, ascii));
    if (ascii == gbk.size())
        return out;
    ThreadConverter<0>::Run("UTF-8", "GB18030", gbk.substr(ascii), out,
                            [](const unsigned char*, std::size_t, std::string& o) {
        o.append(kReplacementUtf8);
        return std::size_t{1};
    });
    return out;
}

std::string FromUtf8(std::string_view utf8)
{
    const std::size_t ascii = FirstNonAscii(utf8);
    std::string out(utf8.substr(0, ascii));
    if (ascii == utf8.size())
        return out;
    ThreadConverter<1>::Run("GB18030", "UTF-8", utf8.substr(ascii), out,
                            [](const unsigned char* p, std::size_t left, std::string& o) {
                    // A well-formed character the encoder still refuses counts as one character.
                    char32_t cp = 0;
                    const std::size_t length = DecodeUtf8(p, left, cp);
                    o.push_back('?');
                    return length > 0 ? length : std::size_t{1};
                });
    DropFourByteCodes(out, ascii);
    return out;
}

std::u32string ToUtf32(std::string_view gbk)
{
    const std::string utf8 = ToUtf8(gbk);
    std::u32string out;
    out.reserve(utf8.size());
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    std::size_t left = utf8.size();
    while (left > 0) {
        char32_t cp = 0;
        // ToUtf8 writes only well-formed UTF-8, so every step decodes.
        const std::size_t length = DecodeUtf8(p, left, cp);
        assert(length > 0);
        out.push_back(cp);
        p += length;
        left -= length;
    }
    return out;
}

std::wstring ToWide(std::string_view gbk)
{
    static_assert(sizeof(wchar_t) == sizeof(char32_t), "wchar_t holds UTF-32 here");
    const std::u32string utf32 = ToUtf32(gbk);
    return std::wstring(utf32.begin(), utf32.end());
}

QString ToQString(std::string_view gbk)
{
    const std::string utf8 = ToUtf8(gbk);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string FromQString(const QString& text)
{
    // toUtf8 writes unpaired surrogates as U+FFFD, which GBK lacks: they become '?'.
    const QByteArray utf8 = text.toUtf8();
    return FromUtf8(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

std::string NormalizePath(std::string_view gbkPath)
{
    std::string out(gbkPath);
    std::size_t i = 0;
    while (i < out.size()) {
        const auto byte = static_cast<unsigned char>(out[i]);
        if (InRange(byte, 0x81, 0xFE) && i + 1 < out.size()) {
            const auto trail = static_cast<unsigned char>(out[i + 1]);
            if (InRange(trail, 0x40, 0xFE) && trail != 0x7F) {
                i += 2; // a two-byte character; its trail may be 0x5C
                continue;
            }
        }
        // A four-byte GB18030 code has digits as its second and fourth bytes and lead
        // bytes as its first and third, so stepping one byte at a time through it is safe.
        if (byte == '\\')
            out[i] = '/';
        ++i;
    }
    return out;
}

std::string ToFsPath(std::string_view gbkPath)
{
    return ToUtf8(NormalizePath(gbkPath));
}

std::string FromFsPath(std::string_view utf8Path)
{
    return FromUtf8(utf8Path);
}

std::string TruncateGbk(std::string_view gbk, std::size_t limit)
{
    std::size_t end = 0;
    while (end < gbk.size() && end < limit) {
        const auto byte = static_cast<unsigned char>(gbk[end]);
        const std::size_t width = (byte >= 0x81 && byte <= 0xFE) ? 2 : 1;
        if (end + width > limit)
            break;
        end += width;
    }
    return std::string(gbk.substr(0, std::min(end, gbk.size())));
}

} // namespace Platform
