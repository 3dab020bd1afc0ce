#include "scene/codecs/GbkUtf8.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using namespace std::string_literals;

std::string Utf8(std::u8string_view text)
{
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

struct Case {
    const char* name;
    std::string input;
    int count; // -1: the whole input
    std::string output;
};

int CountOf(const Case& c)
{
    return c.count == -1 ? static_cast<int>(c.input.size()) : c.count;
}

TEST(GbkUtf8Test, GbkToUtf8)
{
    const Case cases[] = {
        {"empty", ""s, -1, ""},
        {"ascii", "&0 0 100.00;:"s, -1, "&0 0 100.00;:"},
        {"middle dot takes three bytes", "\xA1\xA4"s, -1, "\xE0\x82\xB7"},
        {"literal of the program", "沙发中文"s, -1, Utf8(u8"沙发中文")},
        {"ascii around", "a中-文z"s, -1, Utf8(u8"a中-文z")},
        {"trail byte in the ascii range", "\x81\x40\x95\x5C"s, -1, Utf8(u8"丂昞")},
        {"zero bytes are copied", "a\0b"s, -1, std::string("a\0b", 3)},
        {"count ends before the text", "ab中"s, 2, "ab"},
        {"lead byte last within the count", "a\xD6\xD0"s, 2, "a?"},
        {"lead byte last", "\xD6\xD0\xCE"s, -1, Utf8(u8"中") + "?"},
        {"0x80 is no lead byte", "\x80\x41z"s, -1, "?z"},
        {"pair that is no character", "\xFF\xFFz"s, -1, "?z"},
        {"the walk moves two bytes on", "\x81\x20z"s, -1, "?z"},
    };
    for (const Case& c : cases) {
        std::string out = "stale";
        GbkToUtf8(out, c.input.data(), CountOf(c));
        EXPECT_EQ(out, c.output) << c.name;
    }
    std::string out = "stale";
    GbkToUtf8(out, nullptr, 4);
    EXPECT_EQ(out, "");
}

TEST(GbkUtf8Test, Utf8ToGbk)
{
    const Case cases[] = {
        {"empty", ""s, -1, ""},
        {"ascii", "&0 0 100.00;:"s, -1, "&0 0 100.00;:"},
        {"three-byte middle dot", "\xE0\x82\xB7"s, -1, "\xA1\xA4"},
        {"literal of the program", Utf8(u8"a沙发-中文z"), -1, "a沙发-中文z"},
        {"stops at a zero byte", "ab\0cd"s, -1, "ab"},
        {"stops at the count", "abcd"s, 2, "ab"},
        {"form cut by the count", "a\xE4\xB8\xAD"s, 3, "a?"},
        {"form cut right after its first byte", "a\xE4\xB8\xAD"s, 2, "a?"},
        {"form cut by a zero byte", "\xE4\xB8\0\xAD"s, -1, "?"},
        {"zero right after the first byte", "\xE4\0\xB8\xAD"s, -1, "?"},
        {"character GBK lacks", "\xEF\xBF\xBDz"s, -1, "?z"},
        {"euro sign", "\xE2\x82\xACz"s, -1, "?z"},
        {"surrogate", "\xED\xA0\x80z"s, -1, "?z"},
        {"ascii in the three-byte form", "\xE0\x81\x81"s, -1, "A"},
        {"zero in the three-byte form", "\xE0\x80\x80z"s, -1, "?z"},
        // Two-byte UTF-8 is not part of the wire form: its first byte starts three.
        {"two-byte form", "\xC2\xB7xy"s, -1, "?y"},
    };
    for (const Case& c : cases) {
        std::string out = "stale";
        Utf8ToGbk(out, c.input.data(), CountOf(c));
        EXPECT_EQ(out, c.output) << c.name;
    }
    std::string out = "stale";
    Utf8ToGbk(out, nullptr, 4);
    EXPECT_EQ(out, "");
}

// Every GBK two-byte character travels in three bytes and comes back unchanged.
TEST(GbkUtf8Test, EveryGbkCharacterRoundTrips)
{
    int characters = 0;
    int failures = 0;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            std::string wire;
            GbkToUtf8(wire, pair, 2);
            if (wire == "?")
                continue;
            ++characters;
            std::string back;
            Utf8ToGbk(back, wire.data(), static_cast<int>(wire.size()));
            const bool ok = wire.size() == 3 &&
                            (static_cast<unsigned char>(wire[0]) & 0xF0) == 0xE0 &&
                            back == std::string(pair, 2);
            if (!ok && ++failures < 5)
                ADD_FAILURE() << std::hex << lead << " " << trail;
        }
    }
    EXPECT_EQ(failures, 0);
    EXPECT_GT(characters, 21000); // GBK has 21886 codes, a few of them unassigned
}

} // namespace
