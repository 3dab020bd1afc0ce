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
      inputPosition(0), pendingNibble(0), halfCode(false), decodeTable{}, stackTop(0)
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

// Follows the prefixes of `code` down to its single byte, pushing the suffixes, then
// copies the string out in order. stackTop is left at the string's first byte, which
// the next dictionary entry takes as its suffix.
LzwCodec::Fault LzwCodec::OutputString(int code)
{
    int top = 0;
    while (code >= kFirstLearnedCode) {
        // Prefixes always point at older codes, so a string is at most 3841 bytes long and
        // the stack cannot run over; the bound keeps it so should the table ever be wrong.
        if (top >= kCodeCount - 1)
            return Fault::BadCode;
        decodeStack[top++] = decodeTable[code].suffix;
        code = decodeTable[code].prefix;
    }
    decodeStack[top] = static_cast<unsigned char>(code);
    stackTop = top;
    if (top + 1 > outputCapacity - outputLength)
        return Fault::OutputFull;
    for (int i = top; i >= 0; --i)
        output[outputLength++] = decodeStack[i];
    return Fault::None;
}

bool LzwCodec::Expand()
{
    assert(outputCapacity >= 0 && (outputCapacity == 0 || output));
    outputLength = 0;
    inputPosition = 0;
    pendingNibble = 0;
    halfCode = false;
    stackTop = 0;

    Fault fault = Fault::None;
    int previous = 0;
    if (inputLength < 0 || (inputLength > 0 && !input)) {
        fault = Fault::BadCode;
    } else if (ReadCode(previous)) {
        if (previous >= kFirstLearnedCode) {
            fault = Fault::BadCode;
        } else if (outputCapacity < 1) {
            fault = Fault::OutputFull;
        } else {
            output[outputLength++] = static_cast<unsigned char>(previous);
            decodeStack[0] = static_cast<unsigned char>(previous);
        }
    }

    int nextCode = kFirstLearnedCode;
    int code = 0;
    while (fault == Fault::None && ReadCode(code)) {
        if (code < nextCode) {
            fault = OutputString(code);
            if (fault == Fault::None && nextCode < kCodeCount)
                decodeTable[nextCode++] = {previous, decodeStack[stackTop]};
        } else if (code == nextCode) {
            // The string being defined: the previous string and its own first byte.
            decodeTable[nextCode++] = {previous, decodeStack[stackTop]};
            fault = OutputString(code);
        } else {
            fault = Fault::BadCode;
        }
        previous = code;
    }

    switch (fault) {
    case Fault::None: return true;
    case Fault::BadCode: Platform::Diag("LzwCodec::Expand()编码数据无效！"); break;
    case Fault::OutputFull: Platform::Diag("LzwCodec::Expand()输出缓冲区不足！"); break;
    }
    return false;
}
