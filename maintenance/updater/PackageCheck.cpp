/*
 * Verifies a signature over bytes in memory and computes and compares SHA-256 digests through
 * OpenSSL. The updater first runs VerifySignature on the description, and after the download
 * passes the result of FileSha256 to SameDigest. Failures come back as false or an empty string,
 * and SameDigest refuses an empty digest, so an unreadable package cannot match.
 */
#include "maintenance/updater/PackageCheck.h"

#include <cstdio>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "platform/Text.h"

namespace Maintenance {

bool VerifySignature(const std::string& data, const std::string& signature,
                     const std::string& publicKeyPath)
{
    // The smart pointers release file, key and context on every return; they do not call fclose
    // for a null file.
    std::unique_ptr<FILE, int (*)(FILE*)> file(
        std::fopen(Platform::ToFsPath(publicKeyPath).c_str(), "rb"), &std::fclose);
    if (!file)
        return false;
    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key(
        PEM_read_PUBKEY(file.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
    if (!key)
        return false;
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Ed25519 and Ed448 take the whole message in one call, and OpenSSL wants no digest named for
    // them.
    const bool raw = EVP_PKEY_get_id(key.get()) == EVP_PKEY_ED25519 ||
                     EVP_PKEY_get_id(key.get()) == EVP_PKEY_ED448;
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, raw ? nullptr : EVP_sha256(),
                                         nullptr, key.get()) != 1)
        return false;
    // Only 1 means valid: a mismatch gives 0 and other errors may be negative, which a plain truth
    // test would accept.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                            signature.size(), reinterpret_cast<const unsigned char*>(data.data()),
                            data.size()) == 1;
}

std::string FileSha256(const std::string& path)
{
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(Platform::ToFsPath(path).c_str(), "rb"),
                                               &std::fclose);
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!file || !context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        return {};
    unsigned char buffer[65536];
    for (;;) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
        if (got > 0 && EVP_DigestUpdate(context.get(), buffer, got) != 1)
            return {};
        // A short read is either the end or an error. Without the ferror check, a file that failed
        // halfway would get the digest of its first part.
        if (got < sizeof buffer) {
            if (std::ferror(file.get()))
                return {};
            break;
        }
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        return {};
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: the byte 0xAF becomes "af".
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

bool SameDigest(const std::string& hex, const std::string& digest)
{
    if (hex.size() != digest.size() || digest.empty())
        return false;
    for (std::size_t i = 0; i < hex.size(); ++i) {
        char c = hex[i];
        // Only `hex` is folded, so `digest` must already be lower case, as FileSha256 writes it.
        if (c >= 'A' && c <= 'F')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != digest[i])
            return false;
    }
    return true;
}

} // namespace Maintenance
