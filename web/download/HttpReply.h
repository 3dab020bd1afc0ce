#pragma once
// The text side of the program's own HTTP downloader: addresses, the reply header and
// its fields, dates and redirect targets. Reply headers are outside input: every
// function answers a status and never reads past its text.
//
// Any thread; plain functions over values.
#include <cstdint>
#include <string>

namespace HttpText {

// "http://host[:port][/path]"; the path is "/" when the address has none.
struct HttpUrl {
    std::string host;
    std::uint16_t port = 80;
    std::string path = "/";
};
// False for anything but a plain "http://" address with a host (and a port 1..65535).
bool ParseHttpUrl(const std::string& url, HttpUrl& out);

// A date of an HTTP header (GMT as written).
struct HttpDate {
    int year = 0;
    int month = 0; // 1..12
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    bool operator==(const HttpDate&) const = default;
};
// "Sun, 06 Jun 2010 08:49:37 GMT": the weekday is skipped up to the comma, then day,
// month (the English three-letter names in any case; any other name is January), year
// (2000 when it is missing), hour, minute, second. False when no day can be read.
bool ParseHttpDate(const std::string& text, HttpDate& date);

// What the downloader reads of a reply header (field names in any case).
struct HttpReply {
    int status = 0;
    bool hasContentLength = false;
    std::int64_t contentLength = 0;
    std::string location; // as written; empty when none
    bool hasLastModified = false;
    HttpDate lastModified;
    std::int64_t rangeTotal = -1; // the size after "/" of "Content-Range", -1 when none
    std::int64_t rangeStart = -1; // the first byte of "Content-Range: bytes A-B/…", -1 when none
};
// `header`: the status line and the field lines, each ended by "\r\n" or "\n". False
// when the first line is not "HTTP/<version> <three digits>"; a malformed
// Content-Length is taken as missing.
bool ParseReplyHeader(const std::string& header, HttpReply& reply);

// The address a redirect from `currentUrl` to `location` leads to: an absolute
// "http://" address as it is; a relative one with '\\' turned into '/', from the host's
// root when it starts with "/", else beside the current path, one level up for each
// leading "../". Empty when `location` is empty or another kind of address.
std::string ResolveRedirect(const std::string& currentUrl, const std::string& location);

// The standard Base64 form (with '=' padding) of `bytes`.
std::string Base64(const std::string& bytes);

} // namespace HttpText
