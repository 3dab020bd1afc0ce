#pragma once
// The wire codecs between the program's GBK text and the UTF-8 that the web service
// and the peer network carry.
//
// The wire form is fixed: every GBK two-byte character travels as exactly three bytes
// E0|(u>>12), 80|((u>>6)&3F), 80|(u&3F) of its UTF-16 code unit u, even where UTF-8
// proper would take two (u below 0x800); Utf8ToGbk reads every byte with the high bit
// set as the start of such a three-byte form. Peers of the program send and expect
// exactly these bytes.
//
// Free functions; any thread (the code page tables are built once, on first use).
// Both replace the contents of `out`.
#include <string>

// Walks `count` bytes of GBK: a byte below 0x80 is copied; a byte with the high bit set
// and the byte after it are one character, written in the three-byte form. A pair that
// is no GBK character, and a last lead byte that has no byte after it within `count`,
// becomes one '?'.
void GbkToUtf8(std::string& out, const char* gbk, int count);

// Walks `utf8` until `count` bytes or a zero byte: a byte below 0x80 is copied; a byte
// with the high bit set and the two after it are read as one character u and written in
// GBK (two bytes; one byte for a u from 1 to 0x7F). A u that GBK lacks becomes '?'. A
// form cut off by `count` or by a zero byte becomes '?' and ends the walk.
void Utf8ToGbk(std::string& out, const char* utf8, int count);
