#pragma once
// Checks of what the updater fetched before anything of it is used: the update
// description must carry a valid signature made with the maker's key (whose public
// key ships in the program folder as "update-key.pem"), and the downloaded package
// must have the SHA-256 that the signed description names.
//
// Any thread; plain functions over bytes and files.
#include <string>

namespace Maintenance {

// Whether `signature` is a valid signature of `data` under the PEM public key in the
// file `publicKeyPath` (GBK). Ed25519 keys sign the bytes themselves, other key types
// (RSA, EC) their SHA-256. False for a missing or unreadable key.
bool VerifySignature(const std::string& data, const std::string& signature,
                     const std::string& publicKeyPath);

// The file's SHA-256 in lower-case hexadecimal; empty when it cannot be read.
std::string FileSha256(const std::string& path);

// Whether `hex` names the same digest as `digest` (letters in either case).
bool SameDigest(const std::string& hex, const std::string& digest);

} // namespace Maintenance
