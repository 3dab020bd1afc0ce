/*
 * Checks a login with one blocking form POST on a curl handle kept for the verifier's lifetime.
 * Verify loads the key on demand, sends uin and token, and takes the name from the reply gathered
 * by the callback. A missing key, a failed transfer or an unexpected answer gives nullopt.
 */
#include "chat/server/TokenVerifier.h"

#include <curl/curl.h>
#include <fstream>

#include "platform/Diagnostics.h"

namespace {

size_t CollectReply(char* data, size_t size, size_t count, void* target)
{
    auto* reply = static_cast<std::string*>(target);
    // Tested before appending, so 4000 bytes plus a chunk of 1000 gives 5000, and later chunks are
    // dropped. The full count is still returned, as a smaller one makes curl abort.
    if (reply->size() < 4096)
        reply->append(data, size * count);
    return size * count;
}

} // namespace

ServiceTokenVerifier::ServiceTokenVerifier(std::string serviceHost, std::string keyFile)
    : m_url("http://" + serviceHost + "/chat/verify"), m_keyFile(std::move(keyFile))
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    m_curl = curl_easy_init();
}

ServiceTokenVerifier::~ServiceTokenVerifier()
{
    if (m_curl)
        curl_easy_cleanup(static_cast<CURL*>(m_curl));
}

std::optional<std::string> ServiceTokenVerifier::Verify(uint32_t uin, const std::string& token)
{
    if (m_key.empty()) {
        std::ifstream file(m_keyFile);
        std::getline(file, m_key);
    }
    CURL* curl = static_cast<CURL*>(m_curl);
    if (!curl || m_key.empty() || token.empty())
        return std::nullopt;
    // Escaping keeps an & or = in the token from splitting the form.
    char* escaped = curl_easy_escape(curl, token.data(), static_cast<int>(token.size()));
    const std::string body = "uin=" + std::to_string(uin) + "&token=" + (escaped ? escaped : "");
    curl_free(escaped);
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, ("X-Habiro-Chat-Key: " + m_key).c_str());
    headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
    std::string reply;
    // Clears the last call's options, whose pointers led to locals now gone, but keeps open
    // connections for reuse.
    curl_easy_reset(curl);
    curl_easy_setopt(curl, CURLOPT_URL, m_url.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CollectReply);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    const CURLcode result = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    if (result != CURLE_OK) {
        Platform::Diag(std::string("ChatServer 无法验证登录：") + curl_easy_strerror(result));
        return std::nullopt;
    }
    // "OK\nAnna\n" gives "Anna"; a bare "OK\n" succeeds with an empty name.
    if (status != 200 || reply.rfind("OK\n", 0) != 0)
        return std::nullopt;
    std::string name = reply.substr(3);
    if (!name.empty() && name.back() == '\n')
        name.pop_back();
    return name;
}
