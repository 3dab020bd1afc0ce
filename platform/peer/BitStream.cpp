/*
 * Packs fields into a byte vector and takes them out again, with separate write and read positions
 * that both count bits. Writes append through WriteBits, except raw bytes that start on a byte
 * boundary, which are copied whole. Reads first check that enough bits remain and then use
 * ReadBitsUnchecked or a plain copy. The stream holds no types or lengths, so a reader must ask
 * for the same fields in the order they were written.
 */
#include "platform/peer/BitStream.h"

#include <arpa/inet.h>
#include <cstring>

namespace Platform {

std::string SystemAddress::ToString(bool withPort) const
{
    char text[32];
    const unsigned char* b = reinterpret_cast<const unsigned char*>(&binaryAddress);
    if (withPort)
        std::snprintf(text, sizeof text, "%u.%u.%u.%u:%u", b[0], b[1], b[2], b[3], port);
    else
        std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    return text;
}

bool SystemAddress::SetBinaryAddress(const char* dotted)
{
    // Parsed into a local first, so a null or malformed text leaves the address as it was; the
    // port is not touched either way.
    in_addr parsed{};
    if (!dotted || ::inet_pton(AF_INET, dotted, &parsed) != 1)
        return false;
    binaryAddress = parsed.s_addr;
    return true;
}

BitStream::BitStream(const unsigned char* data, std::size_t length)
    : m_data(data, data + length), m_bitsUsed(8 * length)
{
}

void BitStream::WriteBits(uint32_t value, unsigned count)
{
    // Highest bit first: the value 5 in 3 bits on an empty stream sets 0x80 and 0x20, giving the
    // byte 0xA0.
    for (unsigned i = count; i-- > 0;) {
        const std::size_t byte = m_bitsUsed / 8;
        // A new byte starts as zero, so a 0 bit only has to move the position on.
        if (byte >= m_data.size())
            m_data.push_back(0);
        if ((value >> i) & 1u)
            m_data[byte] |= static_cast<unsigned char>(0x80u >> (m_bitsUsed % 8));
        ++m_bitsUsed;
    }
}

// The caller must have checked that count bits remain; nothing here stops at the end of the data.
uint32_t BitStream::ReadBitsUnchecked(unsigned count)
{
    uint32_t value = 0;
    for (unsigned i = 0; i < count; ++i) {
        const unsigned char byte = m_data[m_readOffset / 8];
        // Reading 3 bits of 0xA0 makes value 1, then 2, then 5.
        value = (value << 1) | ((byte >> (7 - m_readOffset % 8)) & 1u);
        ++m_readOffset;
    }
    return value;
}

void BitStream::Write(const SystemAddress& address)
{
    const unsigned char* b = reinterpret_cast<const unsigned char*>(&address.binaryAddress);
    for (int i = 0; i < 4; ++i)
        WriteBits(b[i], 8);
    Write(address.port);
}

void BitStream::Write(const char* bytes, std::size_t count)
{
    if (m_bitsUsed % 8 == 0) {
        m_data.resize(m_bitsUsed / 8);
        m_data.insert(m_data.end(), bytes, bytes + count);
        m_bitsUsed += 8 * count;
        return;
    }
    for (std::size_t i = 0; i < count; ++i)
        WriteBits(static_cast<unsigned char>(bytes[i]), 8);
}

bool BitStream::Read(bool& value)
{
    if (GetNumberOfUnreadBits() < 1)
        return false;
    value = ReadBitsUnchecked(1) != 0;
    return true;
}

bool BitStream::Read(SystemAddress& address)
{
    // 32 address bits and 16 port bits, checked together so that an address is never half read.
    if (GetNumberOfUnreadBits() < 48)
        return false;
    SystemAddress read;
    unsigned char* b = reinterpret_cast<unsigned char*>(&read.binaryAddress);
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<unsigned char>(ReadBitsUnchecked(8));
    Read(read.port);
    address = read;
    return true;
}

bool BitStream::Read(std::string& out, std::size_t count)
{
    // Dividing the unread bits, not multiplying count, keeps a huge count from overflowing. With
    // 20 bits left, 2 bytes can be read and 3 cannot.
    if (GetNumberOfUnreadBits() / 8 < count)
        return false;
    out.resize(count);
    if (m_readOffset % 8 == 0) {
        if (count)
            std::memcpy(out.data(), m_data.data() + m_readOffset / 8, count);
        m_readOffset += 8 * count;
        return true;
    }
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<char>(ReadBitsUnchecked(8));
    return true;
}

bool BitStream::IgnoreBits(std::size_t bits)
{
    if (GetNumberOfUnreadBits() < bits)
        return false;
    m_readOffset += bits;
    return true;
}

} // namespace Platform
