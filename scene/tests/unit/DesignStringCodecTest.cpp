// The stored form of a design text: exact bytes of short texts (which the coder's
// output once overran), long texts both ways, and every way a stored string from a file,
// the service or a partner can be unsound, each refused with its diagnostic.
#include "scene/codecs/DesignStringCodec.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/Diagnostics.h"
#include "scene/codecs/Base64.h"

namespace {

// Base64 of the prefix `length` (little-endian) followed by `coded`.
std::string Stored(std::uint32_t length, const std::vector<unsigned char>& coded)
{
    // Each cast keeps the low eight bits, so the lowest byte comes first: 1000 is 0x3E8 and
    // becomes E8 03 00 00.
    std::vector<unsigned char> bytes = {
        static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
        static_cast<unsigned char>(length >> 16), static_cast<unsigned char>(length >> 24)};
    bytes.insert(bytes.end(), coded.begin(), coded.end());
    // Base64 turns each started group of three bytes into four characters. The ten bytes for "abc"
    // (prefix and six coded) need 16, and the buffer gets one more for a closing zero. That extra
    // character is taken off again below, or it would count as part of the string.
    std::string text((bytes.size() + 2) / 3 * 4 + 1, '\0');
    Base64Encode(bytes.data(), static_cast<int>(bytes.size()), text.data());
    text.pop_back();
    return text;
}

// The coding of "abc": the codes 97, 98, 99, 0.
const std::vector<unsigned char> kAbc = {0x06, 0x10, 0x62, 0x06, 0x30, 0x00};

// The tests compare these texts character for character. The first four come from the decoder
// itself, the last two from the LZW step beneath it. When that step fails, both its line and the
// decoder's are expected, in that order.
const char* const kNotBase64 = "DecodeDesignString() 户型字符串不是有效的 Base64 文本！";
const char* const kNoPrefix = "DecodeDesignString() 户型字符串缺少长度前缀！";
const char* const kLengthMismatch = "DecodeDesignString() 户型字符串的长度前缀与数据不符！";
const char* const kBadData = "DecodeDesignString() 户型字符串的压缩数据无效！";
const char* const kBadCode = "LzwCodec::Expand()编码数据无效！";
const char* const kOutputFull = "LzwCodec::Expand()输出缓冲区不足！";

TEST(DesignStringCodecTest, ShortTextsHaveTheirExactStoredFormAndComeBack)
{
    // Up to three bytes the coder writes more than two bytes per text byte.
    struct Case {
        const char* name;
        std::string plain;
        // In these rows a code takes 12 bits and the last code is 0. "ab" gives 061 062 000, which
        // is 36 bits, so a zero nibble fills the fifth byte: 06 10 62 00 00. The four prefix bytes
        // stand before that.
        std::string stored;
    } cases[] = {
        {"empty text: the prefix alone", "", "AAAAAA=="},
        {"one byte: codes 97, 0 in three bytes", "a", "AQAAAAYQAA=="},
        {"two bytes: three codes in five bytes", "ab", Stored(2, {0x06, 0x10, 0x62, 0x00, 0x00})},
        {"three bytes", "abc", "AwAAAAYQYgYwAA=="},
        {"the empty design's colon", ":", Stored(1, {0x03, 0xA0, 0x00})},
    };
    for (const Case& c : cases) {
        std::string stored;
        ASSERT_TRUE(EncodeDesignString(c.plain, stored)) << c.name;
        EXPECT_EQ(stored, c.stored) << c.name;
        // Starts with old content, so a decoder that appended to its output would be noticed.
        std::string plain = "old";
        ASSERT_TRUE(DecodeDesignString(stored, plain)) << c.name;
        EXPECT_EQ(plain, c.plain) << c.name;
    }
}

TEST(DesignStringCodecTest, LongAndVariedTextsComeBackUnchanged)
{
    // The fixed seed gives the same text on every run, so a failure can be repeated.
    std::mt19937 random(7);
    std::string varied(60000, ' ');
    for (char& c : varied)
        c = static_cast<char>(1 + random() % 255); // every byte but zero
    // In LZW a long run of one letter makes the coder use an entry right after creating it, before
    // the expanding side has completed its own.
    const std::string repeated(100000, 'x');
    for (const std::string* text : {static_cast<const std::string*>(&varied), &repeated}) {
        std::string stored, plain;
        ASSERT_TRUE(EncodeDesignString(*text, stored));
        ASSERT_TRUE(DecodeDesignString(stored, plain));
        EXPECT_EQ(plain, *text);
    }
    // Line breaks between groups are read over.
    std::string stored, plain;
    ASSERT_TRUE(EncodeDesignString("abc", stored));
    // Eight characters are two whole groups, so the break falls between groups. Inside a group it
    // is refused, as the table of unsound strings shows.
    ASSERT_TRUE(DecodeDesignString(stored.substr(0, 8) + "\r\n" + stored.substr(8), plain));
    EXPECT_EQ(plain, "abc");
    // Also before the first group and after the padded last one.
    plain.clear();
    ASSERT_TRUE(DecodeDesignString("\n" + stored + "\r\n\n", plain));
    EXPECT_EQ(plain, "abc");
}

TEST(DesignStringCodecTest, AZeroByteInsideTheTextIsRefusedBeforeCoding)
{
    Platform::DiagCapture capture;
    std::string stored = "kept";
    // The explicit length is needed: built from the pointer alone, the string would end at the
    // zero and hold just "a".
    EXPECT_FALSE(EncodeDesignString(std::string("a\0b", 3), stored));
    EXPECT_EQ(stored, "kept");
    EXPECT_EQ(capture.Lines(),
              std::vector<std::string>{"EncodeDesignString() 户型文本中含有零字节！"});
}

TEST(DesignStringCodecTest, UnsoundStringsAreRefusedWithTheirDiagnostic)
{
    std::string abc;
    ASSERT_TRUE(EncodeDesignString("abc", abc));
    // Seven coded bytes: the four codes of "abc" fill six exactly, so the seventh belongs to no
    // code.
    std::vector<unsigned char> strayByte = kAbc;
    strayByte.push_back(0x00);
    struct Case {
        const char* name;
        // The coded rows read as 12-bit codes. 06 11 2C is 97, 300, and 300 has no entry after one
        // letter; 10 00 starts with 256, which is no byte; 06 10 62 00 05 is the sound coding of
        // "ab" with 5 in its pad nibble. With the coding of "abc", a prefix of 4 is a length
        // mismatch, while a prefix of 2 leaves no room for the third letter and so reports a full
        // output.
        std::string stored;
        std::vector<std::string> lines;
    } cases[] = {
        {"a character outside the alphabet", "AwAA*AYQYgYwAA==", {kNotBase64}},
        {"cut inside a group", abc.substr(0, 9), {kNotBase64}},
        {"padding inside the data", "AQ==AAYQ", {kNotBase64}},
        {"data after the padding", abc + "AAAA", {kNotBase64}},
        {"padding alone", "====", {kNotBase64}},
        {"a line break inside a group", "Aw\nAAAAYQYgYwAA==", {kNotBase64}},
        {"a zero character", std::string("AwAA\0AYQYgYwAA==", 16), {kNotBase64}},
        {"a character after the padding in its group", "AwAAAAYQYgYwAA=A", {kNotBase64}},
        {"a line break inside the padded group", "AwAAAAYQYgYwAA\n==", {kNotBase64}},
        {"data after the padding and a line break", abc + "\r\nAAAA", {kNotBase64}},
        {"padding of three", "AwAAAAYQYgYwA===", {kNotBase64}},
        {"a character outside the alphabet in the padded group", "AwAAAAYQYgYw*A==",
         {kNotBase64}},
        {"nothing at all", "", {kNoPrefix}},
        {"shorter than the prefix", "AQI=", {kNoPrefix}},
        {"a length with no coded data", Stored(1, {}), {kLengthMismatch}},
        {"an empty text with coded data", Stored(0, kAbc), {kLengthMismatch}},
        {"a length far beyond what the data can give", Stored(1000, kAbc), {kLengthMismatch}},
        {"the largest length", Stored(0xFFFFFFFF, kAbc), {kLengthMismatch}},
        {"a length one byte too long", Stored(4, kAbc), {kLengthMismatch}},
        {"a length one byte too short", Stored(2, kAbc), {kOutputFull, kBadData}},
        {"a code not defined yet", Stored(2, {0x06, 0x11, 0x2C}), {kBadCode, kBadData}},
        {"a first code that is no byte", Stored(1, {0x10, 0x00, 0x00}), {kBadCode, kBadData}},
        {"a stray byte after the last code", Stored(3, strayByte), {kBadData}},
        {"a pad nibble that is not zero", Stored(2, {0x06, 0x10, 0x62, 0x00, 0x05}), {kBadData}},
        {"a zero byte inside the text",
         Stored(3, {0x06, 0x10, 0x00, 0x06, 0x20, 0x00}),
         {kLengthMismatch}},
        {"no terminating zero", Stored(3, {0x06, 0x10, 0x62, 0x06, 0x30, 0x61}), {kLengthMismatch}},
    };
    for (const Case& c : cases) {
        // A new capture for each row, so the lines of one case do not run into the next.
        Platform::DiagCapture capture;
        // A refused string must leave the caller's text alone, even when the fault shows only
        // after part of the data has been expanded.
        std::string plain = "untouched";
        EXPECT_FALSE(DecodeDesignString(c.stored, plain)) << c.name;
        EXPECT_EQ(plain, "untouched") << c.name;
        // Compares the whole list, so an extra, missing or reordered line fails as well.
        EXPECT_EQ(capture.Lines(), c.lines) << c.name;
    }
}

} // namespace
