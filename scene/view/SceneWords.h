#pragma once
// Values as 64-bit words, for the comparisons that tell whether what was made from the
// scene (the merged drawing, the inset's kept picture) still matches it: an address is
// only compared, never followed; a double is compared by its bits.
#include <cstdint>
#include <cstring>

namespace RENDERENGINE::SceneWords {

inline std::uint64_t Bits(const void* pointer)
{
    return reinterpret_cast<std::uintptr_t>(pointer);
}

inline std::uint64_t Bits(double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

} // namespace RENDERENGINE::SceneWords
