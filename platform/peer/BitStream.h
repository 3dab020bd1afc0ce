#pragma once
// A bit stream as the peer network's messages are packed: fields follow one another
// without padding; integers little-endian byte by byte; a bool is one bit; an address
// is its four bytes in network order and a little-endian port. Bits fill each byte from
// its highest bit down.
//
// One owner, one thread at a time. Reads check the bits that remain: a read past the
// end returns false and leaves its target and the read position unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/peer/SystemAddress.h"

namespace Platform {

class BitStream {
public:
    BitStream() = default;
    // A stream to read `length` bytes (copied).
    BitStream(const unsigned char* data, std::size_t length);

    // -- writing ----------------------------------------------------------------------
    void Write(bool value) { WriteBits(value ? 1u : 0u, 1); }
    template <typename T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) void Write(T value)
    {
        using U = std::make_unsigned_t<T>;
        U bits = static_cast<U>(value);
        for (std::size_t i = 0; i < sizeof(T); ++i)
            WriteBits(static_cast<uint32_t>((bits >> (8 * i)) & 0xFF), 8);
    }
    void Write(const SystemAddress& address);
    // Raw bytes, no length.
    void Write(const char* bytes, std::size_t count);
    void Write(const unsigned char* bytes, std::size_t count)
    {
        Write(reinterpret_cast<const char*>(bytes), count);
    }

    // -- reading ----------------------------------------------------------------------
    bool Read(bool& value);
    template <typename T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) bool Read(T& value)
    {
        if (GetNumberOfUnreadBits() < 8 * sizeof(T))
            return false;
        using U = std::make_unsigned_t<T>;
        U bits = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i)
            bits |= static_cast<U>(static_cast<U>(ReadBitsUnchecked(8)) << (8 * i));
        value = static_cast<T>(bits);
        return true;
    }
    bool Read(SystemAddress& address);
    // `count` raw bytes into `out` (replaced).
    bool Read(std::string& out, std::size_t count);
    // Skips `bits`; false (nothing skipped) when fewer remain.
    bool IgnoreBits(std::size_t bits);

    // -- state ------------------------------------------------------------------------
    std::size_t GetNumberOfBitsUsed() const { return m_bitsUsed; }
    std::size_t GetNumberOfBytesUsed() const { return (m_bitsUsed + 7) / 8; }
    std::size_t GetNumberOfUnreadBits() const { return m_bitsUsed - m_readOffset; }
    std::size_t GetReadOffset() const { return m_readOffset; }
    const unsigned char* GetData() const { return m_data.data(); }
    // The used bytes as a text (the last byte's unused bits are zero).
    std::string Bytes() const
    {
        return std::string(reinterpret_cast<const char*>(m_data.data()), GetNumberOfBytesUsed());
    }

private:
    void WriteBits(uint32_t value, unsigned count);
    uint32_t ReadBitsUnchecked(unsigned count);

    std::vector<unsigned char> m_data;
    std::size_t m_bitsUsed = 0;
    std::size_t m_readOffset = 0;
};

} // namespace Platform
