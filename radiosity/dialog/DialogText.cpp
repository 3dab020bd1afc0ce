/*
 * Converts text between GBK and UTF-8 through one iconv loop; the QString and file-path helpers go
 * through the same two directions. Calls share nothing, since each opens its own descriptor.
 */
#include "radiosity/dialog/DialogText.h"

#include <cerrno>
#include <iconv.h>

namespace LumasolvText {
namespace {

std::string ConvertWithIconv(std::string_view in, const char* from, const char* to)
{
    std::string out;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::string(in);
    char* src = const_cast<char*>(in.data());
    std::size_t left = in.size();
    char buffer[256];
    while (left > 0) {
        char* dst = buffer;
        std::size_t room = sizeof buffer;
        const std::size_t done = iconv(cd, &src, &left, &dst, &room);
        out.append(buffer, static_cast<std::size_t>(dst - buffer));
        // E2BIG only means the 256-byte buffer is full: src and left have already moved on, so the
        // next round continues from there.
        if (done == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // A byte that does not start a character here: one '?' for it, then go on.
            out.push_back('?');
            ++src;
            --left;
        }
    }
    iconv_close(cd);
    return out;
}

} // namespace

std::string GbkToUtf8(std::string_view gbk)
{
    return ConvertWithIconv(gbk, "GB18030", "UTF-8");
}

std::string Utf8ToGbk(std::string_view utf8)
{
    return ConvertWithIconv(utf8, "UTF-8", "GB18030");
}

QString ToQString(std::string_view gbk)
{
    return QString::fromStdString(GbkToUtf8(gbk));
}

std::string FromQString(const QString& text)
{
    return Utf8ToGbk(text.toStdString());
}

std::string ToFsPath(std::string_view gbkPath)
{
    // Converted before the slashes are touched: the second byte of a GBK character can be 0x5C,
    // the backslash's code, while in UTF-8 that byte is only ever a backslash.
    std::string path = GbkToUtf8(gbkPath);
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

} // namespace LumasolvText
