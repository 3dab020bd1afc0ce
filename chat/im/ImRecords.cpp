/*
 * Turns the chat records into bytes and back, compares contact keys and splits packed message text
 * into its fields. The encoding carries no field names or version, so each Load must read in
 * exactly the order its Save writes, and the two have to change together. A Load stops at the
 * first field it cannot read and returns false; the fields before it are already overwritten by
 * then, so such a record should be discarded.
 */
#include "chat/im/ImRecords.h"

#include <cstdlib>
#include <strings.h>

void SerialWriter::PutByte(uint8_t value)
{
    if (Fits(1))
        m_bytes.push_back(static_cast<char>(value));
}

void SerialWriter::PutU16(uint16_t value)
{
    if (!Fits(2))
        return;
    // Low byte first: 0x1234 is stored as 34 12.
    m_bytes.push_back(static_cast<char>(value & 0xFF));
    m_bytes.push_back(static_cast<char>(value >> 8));
}

void SerialWriter::PutU32(uint32_t value)
{
    if (!Fits(4))
        return;
    for (int i = 0; i < 4; ++i)
        m_bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void SerialWriter::PutText(const std::string& text)
{
    const std::size_t n = text.size() + 1;
    // Prefix and text are checked together, so a length never stands without its text. "ab" gives
    // n = 3 and takes five bytes: 03 00 61 62 00. An empty buffer holds a text of at most 4093
    // bytes.
    if (n > 0xFFFF || !Fits(2 + n))
        return;
    PutU16(static_cast<uint16_t>(n));
    m_bytes.append(text);
    m_bytes.push_back('\0');
}

bool SerialReader::GetByte(uint8_t& value)
{
    if (m_offset + 1 > m_bytes.size())
        return false;
    value = static_cast<uint8_t>(m_bytes[m_offset++]);
    return true;
}

bool SerialReader::GetU16(uint16_t& value)
{
    if (m_offset + 2 > m_bytes.size())
        return false;
    // The casts to uint8_t matter where char is signed: a low byte of FF would otherwise extend to
    // -1 and turn 0x00FF into 0xFFFF.
    value = static_cast<uint16_t>(static_cast<uint8_t>(m_bytes[m_offset]) |
                                  static_cast<uint8_t>(m_bytes[m_offset + 1]) << 8);
    m_offset += 2;
    return true;
}

bool SerialReader::GetU32(uint32_t& value)
{
    if (m_offset + 4 > m_bytes.size())
        return false;
    value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(static_cast<uint8_t>(m_bytes[m_offset + i])) << (8 * i);
    m_offset += 4;
    return true;
}

bool SerialReader::GetText(std::string& text)
{
    uint16_t n = 0;
    const std::size_t start = m_offset;
    // The order of the tests counts: n must be known to be at least 1 and inside the buffer before
    // the last byte is looked at. Even an empty text has n = 1 for its zero.
    if (!GetU16(n) || n < 1 || m_offset + n > m_bytes.size() || m_bytes[m_offset + n - 1] != '\0') {
        // GetU16 may already have moved on, so the offset goes back and a failed read consumes
        // nothing.
        m_offset = start;
        return false;
    }
    text.assign(m_bytes, m_offset, n - 1u);
    m_offset += n;
    return true;
}

bool ContactKey::operator==(const ContactKey& other) const
{
    // Comparing the sizes first keeps texts of different length apart even where strcasecmp would
    // stop at a zero byte inside them.
    return uin == other.uin && text.size() == other.text.size() &&
           ::strcasecmp(text.c_str(), other.text.c_str()) == 0;
}

void ImMsg::Save(SerialWriter& writer) const
{
    // Type, flags and uin must stay first, at bytes 0, 1 and 2 to 5: LoadConversation in the
    // message store picks records by these positions before decoding them.
    writer.PutByte(type);
    writer.PutByte(flags);
    writer.PutU32(contact.uin);
    writer.PutText(contact.text);
    writer.PutU32(time);
    writer.PutText(text);
    if (type == 0 || type == 10) {
        writer.PutText(font.face);
        writer.PutByte(font.size);
        writer.PutU32(font.colour);
        writer.PutByte(font.effects);
    }
}

bool ImMsg::Load(SerialReader& reader)
{
    if (!reader.GetByte(type) || !reader.GetByte(flags) || !reader.GetU32(contact.uin) ||
        !reader.GetText(contact.text) || !reader.GetU32(time) || !reader.GetText(text))
        return false;
    // Must name the same types as Save. For other types the font keeps the values it had before.
    if (type == 0 || type == 10)
        return reader.GetText(font.face) && reader.GetByte(font.size) &&
               reader.GetU32(font.colour) && reader.GetByte(font.effects);
    return true;
}

bool ImMsg::IsSystemMessage() const
{
    return contact == kSystemContact || (type >= 2 && type <= 5);
}

void ImMsg::ParseText(const std::string& body)
{
    // At most 1024 bytes; each field runs to the next 255 or zero byte. A zero byte ends
    // the fields: every later one reads as empty.
    const std::string packed = body.substr(0, 1024);
    std::size_t at = 0;
    auto next = [&]() {
        // Once the position rests on a zero byte it no longer moves, which keeps all later fields
        // empty.
        if (at >= packed.size() || packed[at] == '\0')
            return std::string();
        std::size_t end = at;
        while (end < packed.size() && packed[end] != '\0' &&
               static_cast<unsigned char>(packed[end]) != 255)
            ++end;
        std::string field = packed.substr(at, end - at);
        // Only a 255 is stepped over. From "Hi", 255, "Arial", 255, "12" come the text Hi, the
        // face Arial and the size 12; colour and effects are then empty.
        at =
            (end < packed.size() && static_cast<unsigned char>(packed[end]) == 255) ? end + 1 : end;
        return field;
    };
    // An empty or non-numeric field gives 0, so missing font values are reset, not kept. The casts
    // below keep the low bits: a size of 300 becomes 44.
    auto number = [&]() { return std::strtoul(next().c_str(), nullptr, 10); };
    text = next();
    font.face = next();
    font.size = static_cast<uint8_t>(number());
    font.colour = static_cast<uint32_t>(number());
    font.effects = static_cast<uint8_t>(number());
}

void ImInfo::Save(SerialWriter& writer) const
{
    writer.PutU32(key.uin);
    writer.PutText(key.text);
    writer.PutText(nickname);
    writer.PutU32(static_cast<uint32_t>(status));
}

bool ImInfo::Load(SerialReader& reader)
{
    // Read into a local first, so the status changes only when the whole record could be read.
    uint32_t value = 0;
    if (!reader.GetU32(key.uin) || !reader.GetText(key.text) || !reader.GetText(nickname) ||
        !reader.GetU32(value))
        return false;
    status = static_cast<int>(value);
    return true;
}

void ImOption::Save(SerialWriter& writer) const
{
    writer.PutU32(bits);
    // Empty names are written too, as three bytes each, because Load expects an entry for every
    // array element.
    for (const std::string& file : soundFiles)
        writer.PutText(file);
}

bool ImOption::Load(SerialReader& reader)
{
    if (!reader.GetU32(bits))
        return false;
    for (std::string& file : soundFiles)
        if (!reader.GetText(file))
            return false;
    return true;
}
