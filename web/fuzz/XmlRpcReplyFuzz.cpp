// libFuzzer target: the service's XML-RPC replies are outside input. Any bytes must
// parse or be refused without a crash, a leak or undefined behaviour; what parses must
// read back member by member.
#include <cstddef>
#include <cstdint>
#include <string>

#include "web/rpc/XmlRpc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string body(reinterpret_cast<const char*>(data), size);
    WebRpc::Struct reply;
    std::string error;
    if (WebRpc::ParseReply(body, reply, error)) {
        for (const auto& [name, value] : reply) {
            int number = 0;
            std::string text;
            if (!WebRpc::GetInt(reply, name, number) && !WebRpc::GetString(reply, name, text) &&
                !std::holds_alternative<double>(value))
                __builtin_trap();
        }
    } else if (error.empty()) {
        __builtin_trap(); // a refusal always says why
    }
    return 0;
}
