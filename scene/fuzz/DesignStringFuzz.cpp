// libFuzzer target of the design-string decoder: stored strings come from files, the web
// service and co-design partners, so no input may crash it, read or write out of bounds,
// or take what it accepted in a form that does not code back to the same text.
//
// The first byte picks how the rest is used, so the fuzzer reaches every check quickly:
//   0  the rest is a stored string as it arrives;
//   1  the rest is the decoded bytes (length prefix and coded data), Base64-encoded here;
//   2  the rest is a design text, coded here and decoded again.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "scene/codecs/Base64.h"
#include "scene/codecs/DesignStringCodec.h"

// The decoder's diagnostic lines go nowhere here (the program's sink needs the platform
// layer, which this target leaves out).
namespace Platform {
void Diag(std::string_view)
{
}
} // namespace Platform

namespace {

[[noreturn]] void Fault()
{
    __builtin_trap();
}

// What the decoder accepted must code back to a string that decodes to the same text.
void CheckAccepted(const std::string& plain)
{
    std::string stored, again;
    if (!EncodeDesignString(plain, stored) || !DecodeDesignString(stored, again) || again != plain)
        Fault();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string plain;
    switch (data[0] % 3) {
    case 0:
        if (DecodeDesignString(rest, plain))
            CheckAccepted(plain);
        break;
    case 1: {
        std::string stored((rest.size() + 2) / 3 * 4 + 1, '\0');
        if (!Base64Encode(reinterpret_cast<const unsigned char*>(rest.data()),
                          static_cast<int>(rest.size()), stored.data()))
            Fault();
        stored.pop_back();
        if (DecodeDesignString(stored, plain)) {
            std::uint32_t length = 0;
            std::memcpy(&length, rest.data(), sizeof length); // accepted: the prefix is there
            if (plain.size() != length)
                Fault();
            CheckAccepted(plain);
        }
        break;
    }
    default: {
        std::string stored;
        const bool hasZero = rest.find('\0') != std::string_view::npos;
        if (EncodeDesignString(rest, stored) == hasZero)
            Fault();
        if (!hasZero && (!DecodeDesignString(stored, plain) || plain != rest))
            Fault();
        break;
    }
    }
    return 0;
}
