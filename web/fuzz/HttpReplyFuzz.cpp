// libFuzzer target: the reply headers the own HTTP downloader reads are outside input.
// Any bytes must parse or be refused without a crash or undefined behaviour, and a
// redirect target made from them is a plain http address or nothing.
#include <cstddef>
#include <cstdint>
#include <string>

#include "web/download/HttpReply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string header(reinterpret_cast<const char*>(data), size);
    HttpText::HttpReply reply;
    if (HttpText::ParseReplyHeader(header, reply)) {
        if (reply.status < 0 || reply.status > 999 || reply.contentLength < 0)
            __builtin_trap();
        const std::string target =
            HttpText::ResolveRedirect("http://127.0.0.1:8080/models/3/a.7z?x=1", reply.location);
        std::string scheme = target.substr(0, 7);
        for (char& c : scheme)
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (!target.empty() && scheme != "http://")
            __builtin_trap();
    }
    HttpText::HttpDate date;
    HttpText::ParseHttpDate(header, date);
    HttpText::HttpUrl url;
    HttpText::ParseHttpUrl(header, url);
    return 0;
}
