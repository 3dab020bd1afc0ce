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

bool IsBase64Character(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
}

// Whole groups of four alphabet characters, '=' only as the last one or two characters
// of the last group, line breaks only between groups. Counts the bytes the text holds.
bool IsWellFormedBase64(std::string_view text, std::size_t& byteCount)
{
    std::size_t inGroup = 0;
    std::size_t padding = 0;
    std::size_t groups = 0;
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            if (inGroup != 0)
                return false;
            continue;
        }
        if (padding > 0 && inGroup == 0)
            return false; // data after the padded group
        if (c == '=') {
            if (inGroup < 2)
                return false;
            ++padding;
        } else if (!IsBase64Character(c) || padding > 0) {
            return false;
        }
        if (++inGroup == 4) {
            inGroup = 0;
            ++groups;
        }
    }
    if (inGroup != 0)
        return false;
    byteCount = groups * 3 - padding;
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
    std::size_t byteCount = 0;
    if (!IsWellFormedBase64(stored, byteCount) ||
        byteCount > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        return Fail("DecodeDesignString() 户型字符串不是有效的 Base64 文本！");
    if (byteCount < kPrefixBytes)
        return Fail("DecodeDesignString() 户型字符串缺少长度前缀！");

    const std::string text(stored); // the decoder reads up to a terminating zero
    std::vector<unsigned char> bytes(text.size() / 4 * 3 + 1, 0);
    int decoded = 0;
    if (!Base64Decode(text.c_str(), bytes.data(), decoded) ||
        static_cast<std::size_t>(decoded) != byteCount)
        return Fail("DecodeDesignString() 户型字符串不是有效的 Base64 文本！");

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

    // Exactly the text and its zero: anything longer is refused by the decoder. Not
    // zeroed: only what the decoder writes is read.
    const std::size_t capacity = static_cast<std::size_t>(n + 1);
    auto output = std::make_unique_for_overwrite<unsigned char[]>(capacity);
    auto codec = std::make_unique<LzwCodec>();
    codec->input = bytes.data() + kPrefixBytes;
    codec->inputLength = static_cast<std::int32_t>(coded);
    codec->output = output.get();
    codec->outputCapacity = static_cast<std::int32_t>(capacity);
    // An odd last code leaves the low nibble of the last byte over: the coder writes 0.
    if (!codec->Expand() || (codec->halfCode && codec->pendingNibble != 0))
        return Fail("DecodeDesignString() 户型字符串的压缩数据无效！");
    if (static_cast<std::size_t>(codec->outputLength) != capacity || output[capacity - 1] != 0 ||
        std::memchr(output.get(), 0, capacity - 1))
        return Fail("DecodeDesignString() 户型字符串的长度前缀与数据不符！");
    plain.assign(reinterpret_cast<const char*>(output.get()), capacity - 1);
    return true;
}
