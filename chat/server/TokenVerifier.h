#pragma once
// The chat server's check of a login's token with the web service: the service
// answers whether the token was issued for the uin, unused and unexpired, and takes it.
//
// Called on the server's loop thread; blocks for one HTTP call.
#include <cstdint>
#include <optional>
#include <string>

class ITokenVerifier {
public:
    virtual ~ITokenVerifier() = default;
    // The identity's name (UTF-8) for a good token; nothing otherwise.
    virtual std::optional<std::string> Verify(uint32_t uin, const std::string& token) = 0;
};

// POST /chat/verify on the service at `serviceHost` ("host:port"), proved with the key
// in `keyFile` (read again while it is missing, as the service makes it at its start).
class ServiceTokenVerifier : public ITokenVerifier {
public:
    ServiceTokenVerifier(std::string serviceHost, std::string keyFile);
    ~ServiceTokenVerifier() override;
    std::optional<std::string> Verify(uint32_t uin, const std::string& token) override;

private:
    std::string m_url;
    std::string m_keyFile;
    std::string m_key;
    void* m_curl = nullptr;
};
