#include "scene/codecs/LzwCodec.h"

#include "platform/Diagnostics.h"
#include "scene/codecs/Dictionary.h"

#include <cassert>
#include <cstring>

namespace {

constexpr int kFirstLearnedCode = 256;
// A prime a little above the code count keeps the chains about one node long.
constexpr int kDictionaryDivisor = 4099;

} // namespace

LzwCodec::LzwCodec()
    : input(nullptr), inputLength(0), output(nullptr), outputCapacity(0), outputLength(0),
      inputPosition(0), pendingNibble(0), halfCode(false), decodeTable{}
{
}

bool LzwCodec::WriteByte(unsigned char byte)
{
    if (outputLength >= outputCapacity)
        return false;
    output[outputLength++] = byte;
    return true;
}

bool LzwCodec::WriteCode(int code)
{
    if (!halfCode) {
        if (!WriteByte(static_cast<unsigned char>(code >> 4)))
            return false;
        pendingNibble = code & 15;
        halfCode = true;
        return true;
    }
    if (!WriteByte(static_cast<unsigned char>((pendingNibble << 4) | (code >> 8))) ||
        !WriteByte(static_cast<unsigned char>(code & 255)))
        return false;
    halfCode = false;
    return true;
}

bool LzwCodec::Compress()
{
    assert(inputLength >= 0 && (inputLength == 0 || input));
    assert(outputCapacity >= 0 && (outputCapacity == 0 || output));
    // A zero inside the text would be lost: the pair (0, c) has the key of the single byte c.
    assert(inputLength == 0 || !std::memchr(input, 0, static_cast<std::size_t>(inputLength)));
    outputLength = 0;
    inputPosition = 0;
    pendingNibble = 0;
    halfCode = false;
    if (inputLength <= 0)
        return true;

    Utils::hashChains<long, int> dictionary(kDictionaryDivisor);
    for (int byte = 0; byte < kFirstLearnedCode; ++byte)
        dictionary.insert({byte, byte});
    int nextCode = kFirstLearnedCode;

    bool fits = true;
    int w = input[0];
    for (inputPosition = 1; fits && inputPosition <= inputLength; ++inputPosition) {
        const int c = inputPosition < inputLength ? input[inputPosition] : 0;
        const long key = static_cast<long>(w) * 256 + c;
        if (const auto* known = dictionary.find(key)) {
            w = known->second;
            continue;
        }
        fits = WriteCode(w);
        if (nextCode < kCodeCount)
            dictionary.insert({key, nextCode++});
        w = c;
    }
    fits = fits && WriteCode(w);
    if (fits && halfCode) {
        fits = WriteByte(static_cast<unsigned char>(pendingNibble << 4));
        halfCode = false;
    }
    if (!fits)
        Platform::Diag("LzwCodec::Compress()输出缓冲区不足！");
    return fits;
}

bool LzwCodec::ReadCode(int& code)
{
    if (inputPosition >= inputLength)
        return false;
    if (halfCode) {
        code = (pendingNibble << 8) | input[inputPosition++];
        halfCode = false;
        return true;
    }
    if (inputPosition + 1 >= inputLength) {
        // A last single byte holds no whole code: the coder's padding.
        inputPosition = inputLength;
        return false;
    }
    code = (input[inputPosition] << 4) | (input[inputPosition + 1] >> 4);
    pendingNibble = input[inputPosition + 1] & 15;
    halfCode = true;
    inputPosition += 2;
    return true;
}

bool LzwCodec::Expand()
{
    assert(outputCapacity >= 0 && (outputCapacity == 0 || output));
    outputLength = 0;
    inputPosition = 0;
    pendingNibble = 0;
    halfCode = false;

    Fault fault = Fault::None;
    int first = 0;
    if (inputLength < 0 || (inputLength > 0 && !input)) {
        fault = Fault::BadCode;
    } else if (ReadCode(first)) {
        if (first >= kFirstLearnedCode)
            fault = Fault::BadCode;
        else if (outputCapacity < 1)
            fault = Fault::OutputFull;
        else
            fault = ExpandAfter(static_cast<unsigned char>(first));
    }

    switch (fault) {
    case Fault::None: return true;
    case Fault::BadCode: Platform::Diag("LzwCodec::Expand()编码数据无效！"); break;
    case Fault::OutputFull: Platform::Diag("LzwCodec::Expand()输出缓冲区不足！"); break;
    }
    return false;
}

namespace {

// Copies the `count` bytes at `from` to `to` (from + count <= to, to + count <= capacity).
// Most strings are short: when there is room, one fixed block of 16 bytes is copied
// instead (what it writes past the string lies inside the output and is overwritten by
// the strings that follow), which spares a call per code.
inline void CopyEarlierString(unsigned char* out, std::int32_t from, std::int32_t to,
                              std::int32_t count, std::int32_t capacity)
{
    constexpr std::int32_t kBlock = 16;
    if (count <= kBlock && capacity - to >= kBlock) {
        unsigned char block[kBlock];
        std::memcpy(block, out + from, kBlock);
        std::memcpy(out + to, block, kBlock);
        return;
    }
    std::memcpy(out + to, out + from, static_cast<std::size_t>(count));
}

} // namespace

// Writes the first byte, then decodes the codes after it. The state lives in locals
// while the loop runs: every store through the unsigned char output may alias a member,
// which would have to be read again after each one. The members are set back at the
// end, as ReadCode would have left them.
LzwCodec::Fault LzwCodec::ExpandAfter(unsigned char first)
{
    const unsigned char* const in = input;
    const std::int32_t inEnd = inputLength;
    std::int32_t inPos = inputPosition;
    int nibble = pendingNibble;
    bool half = halfCode;
    unsigned char* const out = output;
    const std::int32_t capacity = outputCapacity;
    DecodeEntry* const table = decodeTable;

    out[0] = first;
    std::int32_t length = 1;
    // The string of the previous code, where it stands in the output: the next learned
    // string is it and the byte after it.
    std::int32_t previousStart = 0;
    std::int32_t previousLength = 1;
    int nextCode = kFirstLearnedCode;

    Fault fault = Fault::None;
    for (;;) {
        int code;
        if (half) {
            if (inPos >= inEnd)
                break;
            code = (nibble << 8) | in[inPos++];
            half = false;
        } else {
            if (inPos + 1 >= inEnd) {
                inPos = inEnd; // a last single byte is the coder's padding
                break;
            }
            code = (in[inPos] << 4) | (in[inPos + 1] >> 4);
            nibble = in[inPos + 1] & 15;
            half = true;
            inPos += 2;
        }

        std::int32_t count;
        if (code < kFirstLearnedCode) {
            if (length >= capacity) {
                fault = Fault::OutputFull;
                break;
            }
            out[length] = static_cast<unsigned char>(code);
            count = 1;
        } else if (code < nextCode) {
            const DecodeEntry entry = table[code];
            if (entry.length > capacity - length) {
                fault = Fault::OutputFull;
                break;
            }
            // The entry ends at or before `length`: the two ranges never overlap.
            CopyEarlierString(out, entry.start, length, entry.length, capacity);
            count = entry.length;
        } else if (code == nextCode) {
            // The string being defined: the previous string and its own first byte. The
            // previous string ends where this one begins.
            count = previousLength + 1;
            if (count > capacity - length) {
                fault = Fault::OutputFull;
                break;
            }
            CopyEarlierString(out, previousStart, length, previousLength, capacity);
            out[length + previousLength] = out[previousStart];
        } else {
            fault = Fault::BadCode;
            break;
        }
        // Once code 4095 exists the table stays as it is.
        if (nextCode < kCodeCount)
            table[nextCode++] = {previousStart, previousLength + 1};
        previousStart = length;
        previousLength = count;
        length += count;
    }

    outputLength = length;
    inputPosition = inPos;
    pendingNibble = nibble;
    halfCode = half;
    return fault;
}
