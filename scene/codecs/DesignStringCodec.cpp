#include "scene/codecs/DesignStringCodec.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "platform/Diagnostics.h"
#include "scene/codecs/Base64.h"
#include "scene/codecs/LzwCodec.h"

namespace {

constexpr std::size_t kPrefixBytes = 4;
// The longest string one 12-bit code can stand for: every learned entry is one byte
// longer than an older one, and 3840 entries are learned at most.
constexpr std::uint64_t kLongestCodeString = LzwCodec::kCodeCount - 256 + 1;

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint32_t kNotInAlphabet = 1u << 24;

// Per position in a group of four: each character's six bits already in their place of
// the group's 24, kNotInAlphabet for any other character; OR-ing four lookups gives the
// group's bytes or shows that one character is not in the alphabet.
struct GroupTables {
    std::uint32_t at[4][256];
};

constexpr GroupTables MakeGroupTables()
{
    GroupTables tables{};
    for (auto& position : tables.at)
        for (std::uint32_t& entry : position)
            entry = kNotInAlphabet;
    for (std::uint32_t i = 0; i < 64; ++i) {
        const auto c = static_cast<unsigned char>(kBase64Alphabet[i]);
        for (int position = 0; position < 4; ++position)
            tables.at[position][c] = i << (18 - 6 * position);
    }
    return tables;
}

constexpr GroupTables kGroupTables = MakeGroupTables();

std::uint32_t GroupBits(const unsigned char* group)
{
    return kGroupTables.at[0][group[0]] | kGroupTables.at[1][group[1]] |
           kGroupTables.at[2][group[2]] | kGroupTables.at[3][group[3]];
}

// Decodes `text` into `out` (room for text.size() / 4 * 3 bytes) in one pass while it
// checks the form: whole groups of four alphabet characters, '=' only as the last one or
// two characters of the last group, line breaks only between groups (also after the
// last). False for any other text; otherwise byteCount = the bytes written.
bool DecodeWellFormedBase64(std::string_view text, unsigned char* out, std::size_t& byteCount)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* const end = p + text.size();
    unsigned char* o = out;
    while (p != end) {
        // Whole groups of alphabet characters: the bulk of the text.
        while (end - p >= 4) {
            const std::uint32_t bits = GroupBits(p);
            if (bits & kNotInAlphabet)
                break;
            o[0] = static_cast<unsigned char>(bits >> 16);
            o[1] = static_cast<unsigned char>(bits >> 8);
            o[2] = static_cast<unsigned char>(bits);
            o += 3;
            p += 4;
        }
        if (p == end)
            break;
        if (*p == '\r' || *p == '\n') {
            ++p;
            continue;
        }
        // Only the padded last group is left: "xx==" or "xxx=", then line breaks alone.
        if (end - p < 4 || p[3] != '=')
            return false;
        const bool two = p[2] == '=';
        const auto filler = static_cast<unsigned char>(kBase64Alphabet[0]);
        const unsigned char last[4] = {p[0], p[1], two ? filler : p[2], filler};
        const std::uint32_t bits = GroupBits(last);
        if (bits & kNotInAlphabet)
            return false;
        *o++ = static_cast<unsigned char>(bits >> 16);
        if (!two)
            *o++ = static_cast<unsigned char>(bits >> 8);
        for (p += 4; p != end; ++p)
            if (*p != '\r' && *p != '\n')
                return false; // data after the padded group
    }
    byteCount = static_cast<std::size_t>(o - out);
    return true;
}

// The most bytes `codeCount` codes can decode to: code i (from 0) is at most i + 1 bytes
// long, and never longer than the longest learned string.
std::uint64_t MostBytesOf(std::uint64_t codeCount)
{
    if (codeCount <= kLongestCodeString)
        return codeCount * (codeCount + 1) / 2;
    return kLongestCodeString * (kLongestCodeString + 1) / 2 +
           (codeCount - kLongestCodeString) * kLongestCodeString;
}

bool Fail(const char* line)
{
    Platform::Diag(line);
    return false;
}

} // namespace

bool EncodeDesignString(std::string_view plain, std::string& stored)
{
    if (std::memchr(plain.data(), 0, plain.size()))
        return Fail("EncodeDesignString() 户型文本中含有零字节！");
    // The coder's worst case is one code per byte plus the terminating zero, three bytes
    // for every two codes; all of it must fit the coder's 32-bit counts.
    const std::uint64_t n = plain.size();
    const std::uint64_t worstCoded = (3 * (n + 1) + 1) / 2;
    if (n > std::numeric_limits<std::uint32_t>::max() ||
        kPrefixBytes + worstCoded > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
        return Fail("EncodeDesignString() 户型文本过长！");

    std::vector<unsigned char> buffer(kPrefixBytes + worstCoded, 0);
    for (std::size_t i = 0; i < kPrefixBytes; ++i)
        buffer[i] = static_cast<unsigned char>(n >> (8 * i));
    auto codec = std::make_unique<LzwCodec>();
    codec->input = reinterpret_cast<const unsigned char*>(plain.data());
    codec->inputLength = static_cast<std::int32_t>(n);
    codec->output = buffer.data() + kPrefixBytes;
    codec->outputCapacity = static_cast<std::int32_t>(worstCoded);
    if (!codec->Compress())
        return false; // the coder has said why
    const int count = static_cast<int>(kPrefixBytes) + codec->outputLength;
    std::string text((static_cast<std::size_t>(count) + 2) / 3 * 4 + 1, '\0');
    Base64Encode(buffer.data(), count, text.data());
    text.resize(text.size() - 1); // the encoder's terminating zero
    stored = std::move(text);
    return true;
}

bool DecodeDesignString(std::string_view stored, std::string& plain)
{
    // Checked and decoded in one pass; nothing is read before it proved sound.
    auto bytes = std::make_unique_for_overwrite<unsigned char[]>(stored.size() / 4 * 3 + 1);
    std::size_t byteCount = 0;
    if (!DecodeWellFormedBase64(stored, bytes.get(), byteCount) ||
        byteCount > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        return Fail("DecodeDesignString() 户型字符串不是有效的 Base64 文本！");
    if (byteCount < kPrefixBytes)
        return Fail("DecodeDesignString() 户型字符串缺少长度前缀！");

    std::uint64_t n = 0;
    for (std::size_t i = 0; i < kPrefixBytes; ++i)
        n |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    const std::uint64_t coded = byteCount - kPrefixBytes;
    if (n == 0) {
        // The coder writes nothing for an empty text, not even its terminating zero.
        if (coded != 0)
            return Fail("DecodeDesignString() 户型字符串的长度前缀与数据不符！");
        plain.clear();
        return true;
    }
    // Two codes take three bytes and an odd last code two, so coded % 3 == 1 is a stray
    // byte the coder never writes.
    if (coded % 3 == 1)
        return Fail("DecodeDesignString() 户型字符串的压缩数据无效！");
    if (n + 1 > MostBytesOf(coded * 2 / 3) ||
        n + 1 > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
        return Fail("DecodeDesignString() 户型字符串的长度前缀与数据不符！");

    // Exactly the text and its zero, decoded straight into the string that is handed
    // over: anything longer is refused by the decoder.
    const std::size_t capacity = static_cast<std::size_t>(n + 1);
    std::string text(capacity, '\0');
    auto* output = reinterpret_cast<unsigned char*>(text.data());
    auto codec = std::make_unique<LzwCodec>();
    codec->input = bytes.get() + kPrefixBytes;
    codec->inputLength = static_cast<std::int32_t>(coded);
    codec->output = output;
    codec->outputCapacity = static_cast<std::int32_t>(capacity);
    // An odd last code leaves the low nibble of the last byte over: the coder writes 0.
    if (!codec->Expand() || (codec->halfCode && codec->pendingNibble != 0))
        return Fail("DecodeDesignString() 户型字符串的压缩数据无效！");
    if (static_cast<std::size_t>(codec->outputLength) != capacity || output[capacity - 1] != 0 ||
        std::memchr(output, 0, capacity - 1))
        return Fail("DecodeDesignString() 户型字符串的长度前缀与数据不符！");
    text.resize(capacity - 1);
    plain = std::move(text);
    return true;
}
