/*
 * Pins down Base64Encode and Base64Decode with fixed tables, refused arguments and a round trip.
 * Both functions write into buffers the caller provides, so the tests size each buffer to the room
 * needed and put guard values behind it to expose a write past the end. Decoding reports success
 * separately from the byte count: a failed text still delivers the whole groups decoded before the
 * fault. The round trip joins both directions through the Encode helper.
 */
#include "scene/codecs/Base64.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

constexpr unsigned char kGuard = 0xCC;

Bytes Of(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

std::string Encode(const Bytes& bytes)
{
    // One guard character past the room the encoder asks for.
    std::string out((bytes.size() + 2) / 3 * 4 + 2, '#');
    // The room is four characters per started group of three bytes, plus a terminator and the
    // guard. Four bytes give (4 + 2) / 3 * 4 + 2 = 10: eight characters, the zero and one '#'.
    EXPECT_TRUE(Base64Encode(bytes.data(), static_cast<int>(bytes.size()), out.data()));
    EXPECT_EQ(out.back(), '#');
    // Going through c_str() cuts the result at the terminator the encoder wrote, which drops the
    // guard.
    return std::string(out.c_str());
}

TEST(Base64Test, Encodes)
{
    struct Case {
        const char* name;
        Bytes bytes;
        const char* text;
    };
    const Case cases[] = {
        {"nothing", {}, ""},
        {"one byte", Of("f"), "Zg=="},
        {"two bytes", Of("fo"), "Zm8="},
        {"three bytes", Of("foo"), "Zm9v"},
        {"four bytes", Of("foob"), "Zm9vYg=="},
        {"five bytes", Of("fooba"), "Zm9vYmE="},
        {"six bytes", Of("foobar"), "Zm9vYmFy"},
        {"0x01 0x02", {0x01, 0x02}, "AQI="},
        {"last two characters of the alphabet", {0xFB, 0xFF, 0xBF}, "+/+/"},
        {"zero bytes", {0, 0, 0, 0}, "AAAAAA=="},
        {"length prefix of a design string",
         {0x03, 0, 0, 0, 0x06, 0x10, 0x62, 0x06, 0x30, 0x00},
         "AwAAAAYQYgYwAA=="},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Encode(c.bytes), c.text) << c.name;
}

TEST(Base64Test, EncodeRefusesInaccessibleBuffers)
{
    const unsigned char bytes[] = {1, 2, 3};
    char out[8] = "#######";
    EXPECT_FALSE(Base64Encode(bytes, 3, nullptr));
    EXPECT_FALSE(Base64Encode(nullptr, 3, out));
    EXPECT_FALSE(Base64Encode(bytes, -1, out));
    EXPECT_STREQ(out, "#######");
    // A null source is accepted when there is nothing to read, and the terminator is still
    // written.
    EXPECT_TRUE(Base64Encode(nullptr, 0, out));
    EXPECT_STREQ(out, "");
}

TEST(Base64Test, Decodes)
{
    struct Case {
        const char* name;
        const char* text;
        bool ok;
        Bytes bytes;
    };
    const Case cases[] = {
        {"empty", "", true, {}},
        {"whole groups", "Zm9vYmFy", true, Of("foobar")},
        {"one byte", "Zg==", true, Of("f")},
        {"two bytes", "AQI=", true, {0x01, 0x02}},
        {"alphabet end", "+/+/", true, {0xFB, 0xFF, 0xBF}},
        {"line breaks between groups", "Zm9v\r\nYmFy\n", true, Of("foobar")},
        {"'=' where a group begins", "=Zm9v==YmFy", true, Of("foobar")},
        {"padded group ends the data", "Zg==Zm9v", true, Of("f")},
        {"padded group ends before junk", "Zm8=*!", true, Of("fo")},
        {"line feed inside a group", "Zm\n9v", false, {}},
        {"line feed after the first group character", "Zm9vY\nmFy", false, Of("foo")},
        {"character outside the alphabet", "Zm9v*m9v", false, Of("foo")},
        {"group begins outside the alphabet", "Zm9v-Zm9v", false, Of("foo")},
        {"'=' in second place", "Z===", false, {}},
        {"'=' in third place only", "Zm=v", false, {}},
        {"text ends after one character", "Zm9vY", false, Of("foo")},
        {"text ends after two characters", "Zm9vYm", false, Of("foo")},
        {"text ends after three characters", "Zm9vYmF", false, Of("foo")},
        {"text ends after one '='", "Zm9vYm=", false, Of("foo")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Exactly the room the decoder asks for, then guard bytes.
        const std::size_t room = std::strlen(c.text) / 4 * 3;
        Bytes out(room + 8, kGuard);
        // Starting at -1 shows that the decoder sets the count even when it fails before finishing
        // a group.
        int count = -1;
        EXPECT_EQ(Base64Decode(c.text, out.data(), count), c.ok);
        // This must stop the case on a mismatch, since the count is used as an iterator offset
        // next.
        ASSERT_EQ(count, static_cast<int>(c.bytes.size()));
        EXPECT_EQ(Bytes(out.begin(), out.begin() + count), c.bytes);
        EXPECT_EQ(Bytes(out.begin() + room, out.end()), Bytes(8, kGuard));
    }
}

TEST(Base64Test, DecodeRefusesInaccessibleBuffers)
{
    unsigned char out[4] = {kGuard, kGuard, kGuard, kGuard};
    int count = -1;
    EXPECT_FALSE(Base64Decode(nullptr, out, count));
    EXPECT_FALSE(Base64Decode("Zm9v", nullptr, count));
    // A refused call leaves the count alone, unlike a failed decode, which sets it.
    EXPECT_EQ(count, -1);
    EXPECT_EQ(out[0], kGuard);
}

TEST(Base64Test, EveryByteValueAndLengthRoundTrips)
{
    Bytes all;
    // Since 7 is odd, each full run of 256 indexes hits every byte value once, and i / 256 shifts
    // the next run. The 770 bytes end in a group of two.
    for (int i = 0; i < 3 * 256 + 2; ++i)
        all.push_back(static_cast<unsigned char>(i * 7 + i / 256));
    // The lengths cover all three remainders by 3: 256 leaves one byte over, 257 leaves two, 0 and
    // 3 leave none.
    for (std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3},
                               std::size_t{256}, std::size_t{257}, all.size()}) {
        const Bytes bytes(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(length));
        const std::string text = Encode(bytes);
        Bytes out(text.size() / 4 * 3 + 1); // never empty: a null buffer is refused
        int count = -1;
        ASSERT_TRUE(Base64Decode(text.c_str(), out.data(), count)) << length;
        EXPECT_EQ(Bytes(out.begin(), out.begin() + count), bytes) << length;
    }
}

} // namespace
