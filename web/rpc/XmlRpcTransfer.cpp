/*
 * Posts one call and blocks until the answer is in or the transfer has failed. Call gets the body
 * from WriteCall, libcurl passes the answer piece by piece through Collect into a local string,
 * and ParseReply sees that string only after a transfer without error.
 */
#include "web/rpc/XmlRpc.h"

#include <curl/curl.h>

// The transfer of one call with libcurl (the writer and the parser are XmlRpc.cpp's,
// which the reply-parser fuzzer builds alone).
namespace WebRpc {

namespace {

std::size_t Collect(char* data, std::size_t size, std::size_t count, void* body)
{
    constexpr std::size_t kLargestReply = 64u << 20; // a design string of some megabytes
    auto* text = static_cast<std::string*>(body);
    // Tested before appending, so the collected text never exceeds 64 MiB.
    if (text->size() + size * count > kLargestReply)
        return 0; // aborts the transfer
    text->append(data, size * count);
    return size * count;
}

} // namespace

bool Call(const std::string& url, const std::string& method, const std::vector<Value>& params,
          Struct& reply, std::string& error, double timeoutSeconds)
{
    const std::string request = WriteCall(method, params);
    CURL* curl = curl_easy_init();
    if (!curl) {
        error = "no transfer handle";
        return false;
    }
    std::string body;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: text/xml");
    // An empty value removes the header, so libcurl does not wait for a "100 Continue" before
    // sending a larger body.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // libcurl keeps only the pointer; `request` must outlive the transfer.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.size()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    // Keeps libcurl from using signals for time-outs, which matters when several threads make
    // calls.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutSeconds * 1000.0));
    const CURLcode result = curl_easy_perform(curl);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    if (result != CURLE_OK) {
        error = curl_easy_strerror(result);
        return false;
    }
    return ParseReply(body, reply, error);
}

} // namespace WebRpc
