/*
 * Checks the LZW coder and decoder against an independent, simple coder, against byte sequences
 * worked out by hand, and against damaged input. A text goes through ReferenceCodes and Pack to
 * give the expected bytes, while the Compress and Expand helpers run a new codec on a buffer with
 * guard bytes behind its capacity. They return the result, the bytes produced and whether the
 * guard survived, so a failed call can be examined as closely as a successful one. Tests of
 * failures also capture the diagnostics, since a failed call must report exactly one line and a
 * successful one none.
 */
#include "scene/codecs/LzwCodec.h"

#include "platform/Diagnostics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// The tests compare these messages as whole strings, so rewording one in the codec breaks them.
// The first stands for malformed codes, the other two for an output buffer that is too small.
const std::string kBadCode = "LzwCodec::Expand()编码数据无效！";
const std::string kExpandFull = "LzwCodec::Expand()输出缓冲区不足！";
const std::string kCompressFull = "LzwCodec::Compress()输出缓冲区不足！";

// The guard lies inside the allocated vector. A write of up to 16 bytes past the capacity thus
// lands in memory the test owns and shows up as a changed value.
constexpr unsigned char kGuard = 0xCC;
constexpr std::size_t kGuardBytes = 16;

// Fixed-seed letters, the same on every run and machine.
std::string PseudoRandomLetters(std::size_t count)
{
    std::string text;
    std::uint32_t state = 20240501u;
    for (std::size_t i = 0; i < count; ++i) {
        // Unsigned arithmetic wraps at 32 bits by definition, which makes the sequence repeatable.
        // The letter is taken from the upper half because the low bits of such a generator repeat
        // after short periods.
        state = state * 1664525u + 1013904223u;
        text += static_cast<char>('a' + (state >> 16) % 26);
    }
    return text;
}

// Plain LZW over whole strings, as the oracle for the code sequence: the text and its
// terminating zero, 12-bit codes, learning stops at 4096.
std::vector<int> ReferenceCodes(const std::string& text)
{
    std::vector<int> codes;
    // An empty text gives no codes at all, not even one for the terminating zero.
    if (text.empty())
        return codes;
    std::map<std::string, int> table;
    for (int b = 0; b < 256; ++b)
        table[std::string(1, static_cast<char>(b))] = b;
    const std::string input = text + '\0';
    // w is the longest string matched so far and is in the table at every step, so table.at(w)
    // cannot throw. For "abab" the codes are 97, 98, 256 and 0: "ab" was learned as 256 when 'b'
    // followed 'a', and the second "ab" uses it.
    std::string w(1, input[0]);
    for (std::size_t i = 1; i < input.size(); ++i) {
        const std::string wc = w + input[i];
        if (table.count(wc)) {
            w = wc;
            continue;
        }
        codes.push_back(table.at(w));
        // The size is read before wc is inserted, so the first learned string gets 256 and the
        // last one 4095. After that the table stays as it is and coding goes on with the known
        // strings.
        if (table.size() < 4096) {
            const int next = static_cast<int>(table.size());
            table[wc] = next;
        }
        w = std::string(1, input[i]);
    }
    // The loop writes a code only when a string can grow no further, so the last match is still
    // pending here.
    codes.push_back(table.at(w));
    return codes;
}

// 12-bit codes, most significant bit first; an odd last code fills two bytes.
Bytes Pack(const std::vector<int>& codes)
{
    // Two codes share three bytes. For 97 and 98, that is 0x061 and 0x062, the bytes are 06 10 62.
    // Codes must be below 4096, or their upper bits would be lost. n codes take 3n/2 bytes,
    // rounded up.
    Bytes bytes;
    for (std::size_t i = 0; i < codes.size(); i += 2) {
        const int a = codes[i];
        bytes.push_back(static_cast<unsigned char>(a >> 4));
        if (i + 1 < codes.size()) {
            const int b = codes[i + 1];
            bytes.push_back(static_cast<unsigned char>(((a & 15) << 4) | (b >> 8)));
            bytes.push_back(static_cast<unsigned char>(b & 255));
        } else {
            // The low four bits of the final byte are zero filling. They are too few to be read as
            // another code.
            bytes.push_back(static_cast<unsigned char>((a & 15) << 4));
        }
    }
    return bytes;
}

// The bytes are cut to the codec's outputLength, also after a failure, so tests can check what was
// written before the codec gave up.
struct Coded {
    bool ok;
    Bytes bytes;
    bool guardIntact;
};

// The capacity told to the codec leaves out the guard bytes. Thanks to them the buffer is not
// empty even at capacity 0, and output points to real memory.
Coded Compress(const std::string& text, int capacity)
{
    std::vector<unsigned char> buffer(static_cast<std::size_t>(capacity) + kGuardBytes, kGuard);
    auto codec = std::make_unique<LzwCodec>();
    codec->input = reinterpret_cast<const unsigned char*>(text.c_str());
    codec->inputLength = static_cast<std::int32_t>(text.size());
    codec->output = buffer.data();
    codec->outputCapacity = capacity;
    const bool ok = codec->Compress();
    bool guardIntact = true;
    for (std::size_t i = static_cast<std::size_t>(capacity); i < buffer.size(); ++i)
        guardIntact = guardIntact && buffer[i] == kGuard;
    return {ok, Bytes(buffer.begin(), buffer.begin() + codec->outputLength), guardIntact};
}

Coded Compress(const std::string& text)
{
    // Enough for a text in which nothing repeats: n letters and the zero need n + 1 codes, at most
    // 1.5n + 2 bytes. "xy" takes 5 bytes and gets room for 6.
    return Compress(text, static_cast<int>(2 * text.size() + 2));
}

// The input length is passed separately from the vector so that a test can hand over one that does
// not match it, such as a negative length.
Coded Expand(const Bytes& coded, int capacity, int inputLength)
{
    std::vector<unsigned char> buffer(static_cast<std::size_t>(capacity) + kGuardBytes, kGuard);
    auto codec = std::make_unique<LzwCodec>();
    codec->input = coded.data();
    codec->inputLength = inputLength;
    codec->output = buffer.data();
    codec->outputCapacity = capacity;
    const bool ok = codec->Expand();
    bool guardIntact = true;
    for (std::size_t i = static_cast<std::size_t>(capacity); i < buffer.size(); ++i)
        guardIntact = guardIntact && buffer[i] == kGuard;
    return {ok, Bytes(buffer.begin(), buffer.begin() + codec->outputLength), guardIntact};
}

Coded Expand(const Bytes& coded, int capacity)
{
    return Expand(coded, capacity, static_cast<int>(coded.size()));
}

// What decoding must give for a non-empty text: the zero that the coder adds comes back as an
// ordinary byte and counts in the output length.
Bytes WithZero(const std::string& text)
{
    Bytes bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

TEST(LzwCodecTest, AbcIsCodedByteExact)
{
    const Coded coded = Compress("abc");
    ASSERT_TRUE(coded.ok);
    EXPECT_EQ(coded.bytes, (Bytes{0x06, 0x10, 0x62, 0x06, 0x30, 0x00})); // 97 98 99 0

    const Coded decoded = Expand(coded.bytes, 13);
    EXPECT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.bytes, (Bytes{'a', 'b', 'c', 0}));
}

TEST(LzwCodecTest, FiveThousandIdenticalBytesLearnOneLongerStringPerCode)
{
    const std::string text(5000, 'a');
    // Runs of 1, 2, ..., 99 letters (4950), the remaining 50 as the run learned as code
    // 256 + 48, then the zero.
    std::vector<int> codes{'a'};
    // Code 256 is a run of two letters and each later code a run one longer, so 353 is the run of
    // 99.
    for (int code = 256; code <= 353; ++code)
        codes.push_back(code);
    codes.push_back(304);
    codes.push_back(0);
    // The oracle itself is checked against the sequence worked out by hand, because other tests
    // rely on it.
    EXPECT_EQ(ReferenceCodes(text), codes);

    const Coded coded = Compress(text);
    ASSERT_TRUE(coded.ok);
    EXPECT_EQ(coded.bytes, Pack(codes));
    EXPECT_EQ(coded.bytes.size(), 152u); // 101 codes
}

TEST(LzwCodecTest, RandomLettersRunOutOfCodes)
{
    // This looks at the oracle alone. It makes sure that the same 20000 letters, used again in
    // CodesAndDecodesBack, really fill the table and go on for over 1000 codes with it full.
    const std::vector<int> codes = ReferenceCodes(PseudoRandomLetters(20000));
    // Code 4095 is learned after the 3840th written code; the rest is coded with the
    // strings learned until then.
    ASSERT_GT(codes.size(), 3841u + 1000u);
    int highest = 0;
    for (std::size_t i = 0; i < codes.size(); ++i)
        highest = std::max(highest, codes[i]);
    EXPECT_EQ(highest, 4095);
}

// The coded bytes equal the packed oracle codes, and decoding gives back the text and
// its zero.
TEST(LzwCodecTest, CodesAndDecodesBack)
{
    struct Case {
        const char* name;
        std::string text;
    };
    // The repeated "ab" forces the special case of LZW: after 97, 98 and 256 the coder learns
    // "aba" as 258 and writes 258 at once, before a decoder has been able to complete that entry.
    const Case cases[] = {
        {"one byte", "x"},
        {"two bytes", "xy"},
        {"abc", "abc"},
        {"string defined by its own use", "abababababababab"},
        {"5000 identical bytes", std::string(5000, 'a')},
        {"20000 pseudo-random letters", PseudoRandomLetters(20000)},
        {"high bytes of GBK names",
         "0 0.00 0.00 0.00 1.00 400.00 0.00 0.00 0.00 1 130 2:&0 0 100.00 250.50 0.00 "
         "90.00;沙发;1 0 0:&0 1 120.00 -35.25 0.00 0.00;双人床;2 0 0:"},
        {"all non-zero byte values",
         [] {
             std::string all;
             // Three rounds of the 255 values: the first mostly teaches pairs, and the later ones
             // are coded with them. Bytes from 128 up would expose a codec that treats them as
             // negative numbers.
             for (int i = 0; i < 3; ++i)
                 for (int b = 1; b < 256; ++b)
                     all += static_cast<char>(b);
             return all;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Coded coded = Compress(c.text);
        ASSERT_TRUE(coded.ok);
        EXPECT_EQ(coded.bytes, Pack(ReferenceCodes(c.text)));

        // One byte of the extra room is for the zero. The other nine stay unused, so the decoded
        // length has to come from the stream and not from the capacity.
        const Coded decoded = Expand(coded.bytes, static_cast<int>(c.text.size()) + 10);
        EXPECT_TRUE(decoded.ok);
        EXPECT_TRUE(decoded.bytes == WithZero(c.text));
    }
}

TEST(LzwCodecTest, EmptyTextCodesToNothing)
{
    // Capacity 0 is enough in both directions, since no zero is coded for an empty text.
    const Coded coded = Compress("", 0);
    EXPECT_TRUE(coded.ok);
    EXPECT_TRUE(coded.bytes.empty());
    const Coded decoded = Expand(coded.bytes, 0);
    EXPECT_TRUE(decoded.ok);
    EXPECT_TRUE(decoded.bytes.empty());
}

// The coder never reads the byte after the text: it codes a zero in its place.
TEST(LzwCodecTest, CodesAZeroAfterTheText)
{
    // The byte behind the three given letters is 'd', not zero. A coder that read on would write
    // the code for 'd' and miss the expected bytes, which are those of "abc".
    const std::string buffer = "abcd";
    Bytes out(16);
    LzwCodec codec;
    codec.input = reinterpret_cast<const unsigned char*>(buffer.data());
    codec.inputLength = 3;
    codec.output = out.data();
    codec.outputCapacity = 16;
    ASSERT_TRUE(codec.Compress());
    EXPECT_EQ(Bytes(out.begin(), out.begin() + codec.outputLength),
              (Bytes{0x06, 0x10, 0x62, 0x06, 0x30, 0x00}));

    // The same object decodes next: no state of the coding is left over.
    Bytes coded(out.begin(), out.begin() + codec.outputLength);
    Bytes plain(8);
    codec.input = coded.data();
    codec.inputLength = static_cast<std::int32_t>(coded.size());
    codec.output = plain.data();
    codec.outputCapacity = 8;
    ASSERT_TRUE(codec.Expand());
    EXPECT_EQ(Bytes(plain.begin(), plain.begin() + codec.outputLength), (Bytes{'a', 'b', 'c', 0}));
}

TEST(LzwCodecTest, CompressStopsAtTheCapacity)
{
    struct Case {
        const char* name;
        std::string text;
        std::size_t codedSize;
    };
    // The sizes count the code for the zero: "x" is two codes in 3 bytes, "xy" three codes in 5,
    // and the 5000 letters are 101 codes in 152.
    const Case cases[] = {
        {"one byte takes three", "x", 3},
        {"two bytes take five", "xy", 5},
        {"abc", "abc", 6},
        {"5000 identical bytes", std::string(5000, 'a'), 152},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            Platform::DiagCapture capture;
            const Coded fits = Compress(c.text, static_cast<int>(c.codedSize));
            EXPECT_TRUE(fits.ok);
            EXPECT_EQ(fits.bytes.size(), c.codedSize);
            EXPECT_TRUE(capture.Lines().empty());
        }
        // One byte short fails near the end of the stream, capacities 1 and 0 near its start. Each
        // call has its own capture, so the single expected line must come from that call.
        for (int capacity : {static_cast<int>(c.codedSize) - 1, 1, 0}) {
            Platform::DiagCapture capture;
            const Coded cut = Compress(c.text, capacity);
            EXPECT_FALSE(cut.ok) << capacity;
            EXPECT_LE(cut.bytes.size(), static_cast<std::size_t>(capacity));
            EXPECT_TRUE(cut.guardIntact) << capacity;
            EXPECT_EQ(capture.Lines(), std::vector<std::string>{kCompressFull}) << capacity;
        }
    }
}

TEST(LzwCodecTest, ExpandReportsMalformedInputAndFullOutput)
{
    const Bytes abc{0x06, 0x10, 0x62, 0x06, 0x30, 0x00};
    const Bytes run = Compress(std::string(5000, 'a')).bytes;
    const Bytes abcabc = Pack({'a', 'b', 'c', 256, 'c', 0}); // 256 is the learned "ab"
    struct Case {
        const char* name;
        Bytes coded;
        int inputLength; // -1: all of `coded`
        int capacity;
        bool ok;
        Bytes decoded;
        std::string diag; // empty: none
    };
    // Left-over bits that make no full code are dropped without an error: five bytes hold three
    // codes and four spare bits. Two extra zero bytes complete a fifth code and add a zero, one
    // extra byte does not. A string is written whole or not at all: with room for 4, "abc" is kept
    // and the two letters of 256 are refused. Runs of 1 to 14 letters fill 105 bytes exactly, so
    // the next run fails.
    const Case cases[] = {
        {"no input", {}, -1, 4, true, {}, ""},
        {"a single byte holds no code", {0x06}, -1, 4, true, {}, ""},
        {"last byte missing", Bytes(abc.begin(), abc.end() - 1), -1, 8, true, {'a', 'b', 'c'}, ""},
        // The loader hands over the zero bytes that fill the last Base64 group too.
        {"one zero byte after the stream",
         {0x06, 0x10, 0x62, 0x06, 0x30, 0x00, 0x00},
         -1,
         8,
         true,
         {'a', 'b', 'c', 0},
         ""},
        {"two zero bytes after the stream",
         {0x06, 0x10, 0x62, 0x06, 0x30, 0x00, 0x00, 0x00},
         -1,
         8,
         true,
         {'a', 'b', 'c', 0, 0},
         ""},
        {"the code being defined", {0x06, 0x11, 0x00}, -1, 4, true, {'a', 'a', 'a'}, ""},
        {"first code is no single byte", {0x10, 0x00}, -1, 4, false, {}, kBadCode},
        {"code beyond the next code", {0x06, 0x11, 0x01}, -1, 8, false, {'a'}, kBadCode},
        {"code far beyond after good ones",
         {0x06, 0x10, 0x62, 0xFF, 0xF0},
         -1,
         8,
         false,
         {'a', 'b'},
         kBadCode},
        {"negative input length", abc, -4, 8, false, {}, kBadCode},
        {"no room at all", abc, -1, 0, false, {}, kExpandFull},
        {"no room for the zero", abc, -1, 3, false, {'a', 'b', 'c'}, kExpandFull},
        {"exactly enough room", abc, -1, 4, true, {'a', 'b', 'c', 0}, ""},
        // Runs of 1..13 letters fill 91 bytes; the run of 14 does not fit into 100.
        {"a long string past the end", run, -1, 100, false, Bytes(91, 'a'), kExpandFull},
        {"a string defined by its own use filling the room", run, -1, 105, false, Bytes(105, 'a'),
         kExpandFull},
        {"a learned string one byte short of room",
         abcabc,
         -1,
         4,
         false,
         {'a', 'b', 'c'},
         kExpandFull},
        {"a learned string filling the room",
         abcabc,
         -1,
         5,
         false,
         {'a', 'b', 'c', 'a', 'b'},
         kExpandFull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Platform::DiagCapture capture;
        // -1 stands for the full size of the vector, which is why the case with a negative length
        // uses -4.
        const int length = c.inputLength == -1 ? static_cast<int>(c.coded.size()) : c.inputLength;
        const Coded decoded = Expand(c.coded, c.capacity, length);
        EXPECT_EQ(decoded.ok, c.ok);
        EXPECT_EQ(decoded.bytes, c.decoded);
        EXPECT_TRUE(decoded.guardIntact);
        const std::vector<std::string> expected =
            c.diag.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.diag};
        EXPECT_EQ(capture.Lines(), expected);
    }
}

// Code 4095, the last one learned, may come as the string it is being defined as; after
// it the table stays full and 4095 is an ordinary code.
TEST(LzwCodecTest, TheLastCodeMayBeUsedWhileItIsDefined)
{
    std::vector<int> codes;
    Bytes plain;
    // The decoder learns one string from each code after the first, repeated or not, so 3840 codes
    // teach 3839 strings and leave 4095 as the next one.
    for (int i = 0; i < 3840; ++i) { // learns 256 .. 4094
        codes.push_back(1 + i % 255);
        plain.push_back(static_cast<unsigned char>(codes.back()));
    }
    const unsigned char last = plain.back();
    // The first 4095 arrives while it is being defined and means the last byte twice. The second
    // is a plain lookup of the same string, which gives four copies before the zero.
    codes.insert(codes.end(), {4095, 4095, 0});
    plain.insert(plain.end(), {last, last, last, last, 0});

    Platform::DiagCapture capture;
    const Coded decoded = Expand(Pack(codes), static_cast<int>(plain.size()));
    EXPECT_TRUE(decoded.ok);
    EXPECT_TRUE(decoded.bytes == plain);
    EXPECT_TRUE(capture.Lines().empty());
}

// Arbitrary bytes, as a damaged design string gives them: the decoder stays inside its
// buffer, and whatever it reports as decoded fits the capacity.
TEST(LzwCodecTest, ExpandOfArbitraryBytesStaysInsideTheBuffer)
{
    std::uint32_t state = 7u;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return static_cast<unsigned char>(state >> 16);
    };
    // 3000 letters and their zero fit into the larger capacity of 4000 used below, but not into
    // 64. The rounds thus reach the full-output check as well as the check for bad codes.
    const Bytes valid = Compress(PseudoRandomLetters(3000)).bytes;
    Platform::DiagCapture capture;
    int failures = 0;
    for (int round = 0; round < 400; ++round) {
        Bytes coded;
        if (round % 2 == 0) {
            coded.resize(1 + next() % 200);
            for (unsigned char& b : coded)
                b = static_cast<unsigned char>(next() & 0x1F); // small codes: long chains
        } else {
            coded = valid; // a valid stream with a few bytes damaged
            // Two bytes form the index, as one alone could reach no further than the first 256
            // bytes of the stream.
            for (int k = 0; k < 3; ++k)
                coded[(next() << 8 | next()) % coded.size()] = next();
        }
        const int capacity = next() % 2 == 0 ? 64 : 4000;
        const Coded decoded = Expand(coded, capacity);
        ASSERT_TRUE(decoded.guardIntact) << round;
        ASSERT_LE(decoded.bytes.size(), static_cast<std::size_t>(capacity)) << round;
        failures += decoded.ok ? 0 : 1;
    }
    // Without a single failure the rounds would not have touched the error paths. The capture
    // spans all rounds, so the line count shows one report per failed call and none from the
    // others.
    EXPECT_GT(failures, 0);
    EXPECT_EQ(capture.Lines().size(), static_cast<std::size_t>(failures));
}

} // namespace
