#pragma once
// The 12-bit LZW coder of design texts.
//
// Code stream: codes 0..255 are single bytes, 256..4095 strings learned in order; once
// code 4095 exists the coder and the decoder go on with the strings they have. Codes
// are packed most significant bit first, two codes in three bytes; an odd last code
// takes two bytes, the second with a zero low nibble.
//
// A plain object, usually on the caller's stack; any thread, one thread per object.
// The caller owns the input and output buffers and sets input, inputLength, output and
// outputCapacity before calling Compress or Expand; the codec only borrows them.
// The decode table lives inside the object (32 KiB), so decoding allocates nothing.
// Every learned string is an earlier output string plus the byte after it, so the
// table holds where each string already stands in the output, and Expand copies it
// from there: the output buffer is read back as well as written.
#include <cstdint>

class LzwCodec {
public:
    static constexpr int kCodeCount = 4096;

    // Where Expand has already written the string of a learned code.
    struct DecodeEntry {
        std::int32_t start; // index in output
        std::int32_t length;
    };

    // Every field and table entry zero.
    LzwCodec();

    // Codes the inputLength bytes of a text without zero bytes, then its terminating zero
    // byte (the byte after the text is not read: the coder codes a zero in its place).
    // outputLength = coded bytes. An empty text writes nothing. False, after writing the
    // diagnostic "LzwCodec::Compress()输出缓冲区不足！", when the coding does not fit
    // into outputCapacity bytes; the output is then incomplete. At most
    // (3 * (inputLength + 1) + 1) / 2 bytes are written (one code per byte).
    bool Compress();

    // Decodes the inputLength coded bytes; outputLength = decoded bytes (the coded
    // terminating zero included). Coded data is outside input: false, with the bytes
    // decoded so far kept, when a code refers to a string not yet defined (diagnostic
    // "LzwCodec::Expand()编码数据无效！") or the next string does not fit into
    // outputCapacity bytes (diagnostic "LzwCodec::Expand()输出缓冲区不足！"). Nothing
    // is ever written at or past output + outputCapacity.
    bool Expand();

    const unsigned char* input;
    std::int32_t inputLength;
    unsigned char* output;
    std::int32_t outputCapacity;
    std::int32_t outputLength;
    std::int32_t inputPosition;
    std::int32_t pendingNibble;          // low four bits of a half-written or half-read code
    bool halfCode;                       // a nibble is pending
    DecodeEntry decodeTable[kCodeCount]; // entries 256.. of the codes learned so far

private:
    enum class Fault { None, BadCode, OutputFull };

    bool WriteByte(unsigned char byte);
    bool WriteCode(int code);
    bool ReadCode(int& code);
    Fault ExpandAfter(unsigned char first);
};
