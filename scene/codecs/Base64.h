#pragma once
// Base64 with the standard alphabet and '=' padding (RFC 4648), as design strings, the
// screenshot of a saved design and HTTP authentication carry it.
//
// Free functions of no state; any thread. The caller owns both buffers.

// Writes (count + 2) / 3 * 4 characters and a terminating zero to `output`, which needs
// room for one more character than that. False, writing nothing, when `output` is null,
// `bytes` is null while count is positive, or count is negative.
bool Base64Encode(const unsigned char* bytes, int count, char* output);

// Decodes the zero-terminated `text` group by group into `output`, which needs room for
// (strlen(text) / 4) * 3 bytes; nothing is written past that. A carriage return, line
// feed or '=' where a group would begin is skipped; a group padded with "==" or "="
// ends the data (what follows is not read). True at the end of the data. False for a
// group that holds anything else (also one the text ends inside of), keeping the bytes
// decoded before it. Either way outputCount = the bytes written. False, writing nothing,
// when `text` or `output` is null.
bool Base64Decode(const char* text, unsigned char* output, int& outputCount);
