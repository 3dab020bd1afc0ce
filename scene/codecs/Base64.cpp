/*
 * Converts bytes to Base64 text and back, three bytes to four characters at a time. The encoder
 * indexes the alphabet string directly, while the decoder looks characters up in a table computed
 * from that same string at compile time, so the two directions cannot disagree.
 */
#include "scene/codecs/Base64.h"

#include <array>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The six-bit value of every character, -1 for those outside the alphabet.
constexpr std::array<signed char, 256> MakeValues()
{
    std::array<signed char, 256> values{};
    // Zero is the value of 'A', so the zeroed entries must become -1 before the alphabet is
    // entered.
    for (signed char& value : values)
        value = -1;
    for (int i = 0; i < 64; ++i)
        values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
    return values;
}

constexpr std::array<signed char, 256> kValues = MakeValues();

// The cast matters where char is signed: a byte from 0x80 up would otherwise give a negative
// index.
int ValueOf(char c)
{
    return kValues[static_cast<unsigned char>(c)];
}

} // namespace

bool Base64Encode(const unsigned char* bytes, int count, char* output)
{
    if (!output || count < 0 || (!bytes && count > 0))
        return false;
    int in = 0;
    for (; count - in >= 3; in += 3) {
        // The bytes 77, 97, 110 ("Man") split into 19, 22, 5, 46, which gives "TWFu".
        const unsigned triple = (bytes[in] << 16) | (bytes[in + 1] << 8) | bytes[in + 2];
        *output++ = kAlphabet[(triple >> 18) & 63];
        *output++ = kAlphabet[(triple >> 12) & 63];
        *output++ = kAlphabet[(triple >> 6) & 63];
        *output++ = kAlphabet[triple & 63];
    }
    // A single byte 77 gives 19 and (77 & 3) << 4 = 16, hence "TQ==".
    if (count - in == 1) {
        *output++ = kAlphabet[bytes[in] >> 2];
        *output++ = kAlphabet[(bytes[in] & 3) << 4];
        *output++ = '=';
        *output++ = '=';
    } else if (count - in == 2) {
        // The pair has 16 bits, so pair >> 10 is below 64 without a mask. 77, 97 gives 19, 22, 4,
        // hence "TWE=".
        const unsigned pair = (bytes[in] << 8) | bytes[in + 1];
        *output++ = kAlphabet[pair >> 10];
        *output++ = kAlphabet[(pair >> 4) & 63];
        *output++ = kAlphabet[(pair & 15) << 2];
        *output++ = '=';
    }
    *output = '\0';
    return true;
}

bool Base64Decode(const char* text, unsigned char* output, int& outputCount)
{
    if (!text || !output)
        return false;
    int written = 0;
    bool ok = true;
    for (;;) {
        const char first = *text;
        if (first == '\0')
            break;
        if (first == '\r' || first == '\n' || first == '=') {
            ++text;
            continue;
        }
        // Each character is looked at only after the one before it proved not to be the
        // terminator, so a text that ends inside a group is never read past its end.
        const int v0 = ValueOf(text[0]);
        const int v1 = v0 < 0 ? -1 : ValueOf(text[1]);
        // The terminator and line breaks also have the value -1, so a line break is skipped
        // between groups but fails inside one.
        if (v1 < 0) {
            ok = false;
            break;
        }
        const char third = text[2];
        const int v2 = ValueOf(third);
        // '=' has the value -1 too, so padding must be tested before v2 is rejected.
        if (third == '=') {
            ok = text[3] == '=';
            if (ok)
                output[written++] = static_cast<unsigned char>((v0 << 2) | (v1 >> 4));
            break;
        }
        if (v2 < 0) {
            ok = false;
            break;
        }
        const char fourth = text[3];
        const int v3 = ValueOf(fourth);
        if (fourth == '=') {
            // "TWE=" gives back 77 and 97; the casts drop the bits shifted above the low eight.
            output[written++] = static_cast<unsigned char>((v0 << 2) | (v1 >> 4));
            output[written++] = static_cast<unsigned char>((v1 << 4) | (v2 >> 2));
            break;
        }
        if (v3 < 0) {
            ok = false;
            break;
        }
        output[written++] = static_cast<unsigned char>((v0 << 2) | (v1 >> 4));
        output[written++] = static_cast<unsigned char>((v1 << 4) | (v2 >> 2));
        output[written++] = static_cast<unsigned char>((v2 << 6) | v3);
        text += 4;
    }
    outputCount = written;
    return ok;
}
