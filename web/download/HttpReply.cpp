/*
 * Takes apart and builds the HTTP text that the downloader needs, working on strings alone and
 * keeping no state between calls. The parsers return false when a text can't be used, and may then
 * leave their result partly filled. ParseReplyHeader reads the status and a few fields with the
 * help of ParseHttpDate and the number readers, and ResolveRedirect uses ParseHttpUrl on the
 * address it starts from. Base64 encodes the login for the authorization headers.
 */
#include "web/download/HttpReply.h"

#include <cctype>
#include <vector>

namespace HttpText {
namespace {

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// `prefix` must be given in lower case, since `text` alone is lowered.
bool StartsWithNoCase(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && Lower(text.substr(0, prefix.size())) == prefix;
}

std::string Trim(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// A decimal number of at most 18 digits (no sign); false otherwise.
bool ParseCount(const std::string& text, std::int64_t& value)
{
    // Eighteen digits stay below the 64-bit limit of about 9.2 * 10^18, so the sum can't overflow.
    if (text.empty() || text.size() > 18)
        return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

// A small non-negative number at the front of `text` (leading zeros allowed).
bool ParseSmall(const std::string& text, int& value)
{
    std::int64_t big = 0;
    if (!ParseCount(text, big) || big > 100000)
        return false;
    value = static_cast<int>(big);
    return true;
}

std::vector<std::string> Split(const std::string& text, const char* separators)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of(separators, start);
        if (end != start)
            parts.push_back(
                text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return parts;
}

} // namespace

// After the scheme, "host:8080/a/b?x" gives the host, port 8080 and the path "/a/b?x"; without a
// slash the path is "/". An empty port, as in "host:", is refused.
bool ParseHttpUrl(const std::string& url, HttpUrl& out)
{
    if (!StartsWithNoCase(url, "http://"))
        return false;
    const std::string rest = url.substr(7);
    const std::size_t slash = rest.find('/');
    const std::string authority = rest.substr(0, slash);
    out.path = slash == std::string::npos ? "/" : rest.substr(slash);
    const std::size_t colon = authority.find(':');
    out.host = authority.substr(0, colon);
    out.port = 80;
    if (colon != std::string::npos) {
        int port = 0;
        if (!ParseSmall(authority.substr(colon + 1), port) || port < 1 || port > 65535)
            return false;
        out.port = static_cast<std::uint16_t>(port);
    }
    if (out.host.empty() || out.host.find('@') != std::string::npos)
        return false;
    // Nothing that would end the request line or a header line early.
    for (const char c : out.host + out.path) {
        // The cast lets bytes from 0x80 up pass; as negative chars they would compare below the
        // space and be refused.
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F)
            return false;
    }
    return true;
}

// Splits what follows the weekday and its comma into day, month, year and clock, with "-" as good
// as a blank between them. The day must be a number; a month that matches no name becomes 1 and an
// unreadable year 2000.
bool ParseHttpDate(const std::string& text, HttpDate& date)
{
    static const char* const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                          "jul", "aug", "sep", "oct", "nov", "dec"};
    const std::size_t comma = text.find(',');
    const std::vector<std::string> parts =
        Split(comma == std::string::npos ? text : text.substr(comma + 1), " \t-");
    date = HttpDate{};
    if (parts.empty() || !ParseSmall(parts[0], date.day))
        return false;
    date.month = 1;
    if (parts.size() > 1) {
        const std::string month = Lower(parts[1].substr(0, 3));
        for (int i = 0; i < 12; ++i) {
            if (month == kMonths[i])
                date.month = i + 1;
        }
    }
    std::size_t next = 2;
    date.year = 2000;
    // A part with a colon in the year's place is already the clock: the year stays 2000 and `next`
    // is not moved on.
    if (parts.size() > next && parts[next].find(':') == std::string::npos) {
        if (!ParseSmall(parts[next], date.year))
            date.year = 2000;
        ++next;
    }
    if (parts.size() > next) {
        const std::vector<std::string> clock = Split(parts[next], ":");
        int* const fields[] = {&date.hour, &date.minute, &date.second};
        for (std::size_t i = 0; i < clock.size() && i < 3; ++i) {
            if (!ParseSmall(clock[i], *fields[i]))
                *fields[i] = 0;
        }
    }
    return true;
}

// The first readable length counts: an unreadable one leaves hasContentLength false, so a later
// line can still supply it. Lines without a colon are skipped.
bool ParseReplyHeader(const std::string& header, HttpReply& reply)
{
    reply = HttpReply{};
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < header.size()) {
        std::size_t end = header.find('\n', start);
        if (end == std::string::npos)
            end = header.size();
        std::string line = header.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    if (lines.empty() || !StartsWithNoCase(lines[0], "http/"))
        return false;
    const std::size_t space = lines[0].find(' ');
    if (space == std::string::npos || lines[0].size() < space + 4)
        return false;
    const std::string code = lines[0].substr(space + 1, 3);
    // In "HTTP/1.1 206 Partial Content" the space is at 8, the code at 9 to 11, and position 12
    // must be a blank or the line's end, so "2060" is refused.
    if (!ParseSmall(code, reply.status) || code.size() != 3 ||
        (lines[0].size() > space + 4 && lines[0][space + 4] != ' '))
        return false;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::size_t colon = lines[i].find(':');
        if (colon == std::string::npos)
            continue;
        const std::string name = Lower(lines[i].substr(0, colon));
        const std::string value = Trim(lines[i].substr(colon + 1));
        if (name == "content-length" && !reply.hasContentLength) {
            reply.hasContentLength = ParseCount(value, reply.contentLength);
        } else if (name == "location" && reply.location.empty()) {
            reply.location = value;
        } else if (name == "last-modified" && !reply.hasLastModified) {
            reply.hasLastModified = ParseHttpDate(value, reply.lastModified);
        } else if (name == "content-range" && reply.rangeTotal < 0) {
            const std::size_t slash = value.rfind('/');
            std::int64_t total = 0;
            if (slash != std::string::npos && ParseCount(value.substr(slash + 1), total))
                reply.rangeTotal = total;
            // "bytes A-B/T": A is where the body starts.
            const std::string unit = "bytes ";
            const std::size_t dash = value.find('-');
            std::int64_t first = 0;
            if (Lower(value.substr(0, unit.size())) == unit && dash != std::string::npos &&
                ParseCount(Trim(value.substr(unit.size(), dash - unit.size())), first))
                reply.rangeStart = first;
        }
    }
    return true;
}

std::string ResolveRedirect(const std::string& currentUrl, const std::string& location)
{
    if (location.empty())
        return {};
    if (StartsWithNoCase(location, "http://"))
        return location;
    // Any other scheme ("https://", "ftp:") is not followed.
    const std::size_t scheme = location.find("://");
    if (scheme != std::string::npos && location.find_first_of("/?") > scheme)
        return {};
    HttpUrl current;
    if (!ParseHttpUrl(currentUrl, current))
        return {};
    std::string relative = location;
    for (char& c : relative) {
        if (c == '\\')
            c = '/';
    }
    // "http://host:port", the address without its path.
    const std::size_t pathStart = currentUrl.find('/', 7);
    const std::string root = currentUrl.substr(0, pathStart);
    if (relative.front() == '/')
        return root + relative;
    // The current folder, without any query part.
    std::string folder = current.path.substr(0, current.path.find('?'));
    // The query had to go first, as it may contain slashes: "/a/b/c?d/e" leaves "/a/b/".
    folder = folder.substr(0, folder.rfind('/') + 1);
    // Each "../" drops the last folder: "/a/b/" becomes "/a/", then "/". At "/" further ones are
    // removed without effect.
    while (relative.rfind("../", 0) == 0) {
        relative.erase(0, 3);
        if (folder.size() > 1) {
            folder.pop_back();
            folder = folder.substr(0, folder.rfind('/') + 1);
        }
    }
    return root + folder + relative;
}

// Three bytes form 24 bits, written as four digits of 6 bits: "Man" is 77, 97, 110, which gives
// 19, 22, 5, 46 or "TWFu". Empty input gives an empty text.
std::string Base64(const std::string& bytes)
{
    static const char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        // Without the casts a byte from 0x80 up could be sign-extended and put v >> 18 outside the
        // digit table.
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                           static_cast<unsigned char>(bytes[i + 2]);
        text +=
            {kDigits[v >> 18], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63], kDigits[v & 63]};
    }
    // One byte left gives two digits and "==" ("M" becomes "TQ=="); two left give three digits and
    // "=" ("Ma" becomes "TWE=").
    if (i + 1 == bytes.size()) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        text += {kDigits[v >> 18], kDigits[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == bytes.size()) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8);
        text += {kDigits[v >> 18], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63], '='};
    }
    return text;
}

} // namespace HttpText
