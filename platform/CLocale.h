#pragma once
// Numbers in the program's texts (design strings, files, packets, labels) are written
// and read in the C locale, whatever setlocale() says: Qt sets the user's locale at
// start, under which plain printf would write "1,5" for 1.5.
//
// Any thread may call these. Each call switches only the calling thread to the C
// locale (uselocale) and switches it back before returning.
#include <string>
#include <string_view>

namespace Platform {

// printf-style formatting in the C locale; the result may have any length. An encoding
// error (a wide-character argument the C locale cannot write) gives an empty text.
std::string FormatC(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// sscanf-style reading in the C locale; returns what sscanf returns (the number of
// assigned fields, or EOF when the input ends before the first conversion).
int ScanC(const char* text, const char* fmt, ...) __attribute__((format(scanf, 2, 3)));

// Reads a decimal number that makes up the whole text, blanks (C isspace) allowed
// around it: optional sign, digits with an optional '.', optional exponent. Hex forms,
// "inf" and "nan" are refused. On overflow, or when the text is not such a number,
// answers false and leaves `value` untouched; a result below the smallest double
// becomes the nearest representable value (0 or a denormal).
bool ParseDouble(std::string_view text, double& value);

// Reads a base-10 integer that makes up the whole text, with optional sign and blanks
// around it. Answers false and leaves `value` untouched otherwise, also when the
// number does not fit a long.
bool ParseInt(std::string_view text, long& value);

} // namespace Platform
