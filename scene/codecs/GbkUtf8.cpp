#include "scene/codecs/GbkUtf8.h"

#include <cassert>
#include <cstdint>
#include <iconv.h>
#include <memory>

namespace {

// The GBK code page as two tables, read once from the C library's converter: the
// UTF-16 code unit of every two-byte character and the two bytes of every code unit.
// GBK's two-byte characters all lie in the basic plane and map one to one, so the
// second table is the inverse of the first. 0 marks a gap in either.
class GbkTables {
public:
    GbkTables() : m_toUnit(new std::uint16_t[128 * 256]()), m_toGbk(new std::uint16_t[65536]())
    {
        const iconv_t cd = iconv_open("UTF-16LE", "GBK");
        assert(cd != reinterpret_cast<iconv_t>(-1));
        if (cd == reinterpret_cast<iconv_t>(-1))
            return; // every non-ASCII character then becomes '?'
        for (int lead = 0x80; lead <= 0xFF; ++lead) {
            for (int trail = 0; trail <= 0xFF; ++trail) {
                char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                unsigned char unit[4];
                char* inPtr = in;
                char* outPtr = reinterpret_cast<char*>(unit);
                std::size_t inLeft = sizeof in;
                std::size_t outLeft = sizeof unit;
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
                // Only a pair that is exactly one character counts: the converter reads
                // 0x80 alone as the euro sign, which the two-byte walk cannot carry.
                if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) ||
                    inLeft != 0 || outLeft != 2)
                    continue;
                const std::uint16_t u = static_cast<std::uint16_t>(unit[0] | (unit[1] << 8));
                if (u < 0x80 || (u >= 0xD800 && u <= 0xDFFF))
                    continue;
                m_toUnit[(lead - 0x80) * 256 + trail] = u;
                m_toGbk[u] = static_cast<std::uint16_t>((lead << 8) | trail);
            }
        }
        iconv_close(cd);
    }

    // The code unit of the pair, 0 when it is no GBK character.
    std::uint16_t ToUnit(unsigned char lead, unsigned char trail) const
    {
        return lead < 0x80 ? 0 : m_toUnit[(lead - 0x80) * 256 + trail];
    }
    // Lead byte << 8 | trail byte, 0 when GBK lacks the code unit.
    std::uint16_t ToGbk(std::uint16_t unit) const { return m_toGbk[unit]; }

private:
    std::unique_ptr<std::uint16_t[]> m_toUnit;
    std::unique_ptr<std::uint16_t[]> m_toGbk;
};

const GbkTables& Tables()
{
    static const GbkTables tables;
    return tables;
}

} // namespace

void GbkToUtf8(std::string& out, const char* gbk, int count)
{
    out.clear();
    if (!gbk || count <= 0)
        return;
    const GbkTables& tables = Tables();
    const auto* bytes = reinterpret_cast<const unsigned char*>(gbk);
    out.reserve(static_cast<std::size_t>(count) * 3 / 2 + 1);
    int i = 0;
    while (i < count) {
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        if (i + 1 >= count) {
            out += '?';
            break;
        }
        const std::uint16_t u = tables.ToUnit(lead, bytes[i + 1]);
        if (u == 0) {
            out += '?';
        } else {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
        i += 2;
    }
}

void Utf8ToGbk(std::string& out, const char* utf8, int count)
{
    out.clear();
    if (!utf8 || count <= 0)
        return;
    const GbkTables& tables = Tables();
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8);
    int i = 0;
    while (i < count && bytes[i] != 0) {
        const unsigned char b0 = bytes[i];
        if (b0 < 0x80) {
            out += static_cast<char>(b0);
            ++i;
            continue;
        }
        // The second byte is read only when it lies within count, the third only when the
        // second is no terminator.
        if (i + 2 >= count || bytes[i + 1] == 0 || bytes[i + 2] == 0) {
            out += '?';
            break;
        }
        const std::uint16_t u = static_cast<std::uint16_t>(
            ((b0 & 0x0F) << 12) | ((bytes[i + 1] & 0x3F) << 6) | (bytes[i + 2] & 0x3F));
        if (u > 0 && u < 0x80) {
            out += static_cast<char>(u);
        } else if (const std::uint16_t code = tables.ToGbk(u)) {
            out += static_cast<char>(code >> 8);
            out += static_cast<char>(code & 0xFF);
        } else {
            out += '?';
        }
        i += 3;
    }
}
