#pragma once
// The stored form of a design text: a 32-bit little-endian length prefix, then the LZW
// coding of the text with its terminating zero, the whole Base64-encoded. Design files,
// the web service and co-design partners carry this form.
//
// Free functions of no state; any thread. They use only the codecs (no scene graph),
// so the decoder can be built and fuzzed on its own.
#include <string>
#include <string_view>

// Codes `plain` into its stored form, replacing `stored`. False (with a diagnostic line,
// `stored` untouched) for a text the coder cannot take: one with a zero byte inside or
// one too long for the 32-bit coder.
bool EncodeDesignString(std::string_view plain, std::string& stored);

// Decodes a stored design string (outside input) into `plain`, replacing it. True only
// when the whole string is sound:
// - Base64 of the standard alphabet in whole groups of four, '=' padding only at the
//   end of the last group, line breaks only between groups;
// - at least the four bytes of the length prefix;
// - a length no larger than the coded bytes can expand to;
// - a coded stream framed as the coder frames it (no stray trailing byte, a zero pad
//   nibble), with codes that are all defined, decoding to exactly the length plus its
//   terminating zero and no zero byte before it.
// Otherwise false with one diagnostic line of its own (the LZW decoder may add its
// own line first) and `plain` untouched. A prefix of 0 with no coded bytes is the
// empty text.
bool DecodeDesignString(std::string_view stored, std::string& plain);
