#pragma once
// Converters between the program's text (GBK, narrow) and the outside world: the
// terminal and diagnostics (UTF-8), widgets (QString), osgText labels (UTF-32) and the
// file system (UTF-8 paths with '/' separators).
//
// Any thread may call every function here; none keeps state between calls.
//
// Decoding reads GB18030, the superset of GBK, so the four-byte sequences that literals
// compiled with -fexec-charset=GB18030 produce for characters GBK lacks decode too.
// Encoding writes GBK only: ASCII and the two-byte codes (lead 0x81-0xFE, trail
// 0x40-0xFE without 0x7F), with the same mapping as the GB18030 two-byte codes.
#include <string>
#include <string_view>

class QString;

namespace Platform {

// GBK (GB18030) to UTF-8. A byte that does not start a valid sequence, or starts one the
// input ends inside of, becomes U+FFFD and decoding goes on with the next byte. Reads
// exactly gbk.size() bytes.
std::string ToUtf8(std::string_view gbk);

// UTF-8 to GBK. A character GBK lacks becomes one '?'; each byte that does not start a
// well-formed UTF-8 sequence (stray continuation bytes, truncated, overlong or surrogate
// forms, values above U+10FFFF) becomes one '?' and encoding goes on with the next byte.
std::string FromUtf8(std::string_view utf8);

// GBK to UTF-32 code points (for osgText), with the same U+FFFD rule as ToUtf8.
std::u32string ToUtf32(std::string_view gbk);
// The same as ToUtf32 in wchar_t, which holds UTF-32 on this platform.
std::wstring ToWide(std::string_view gbk);

// GBK to and from the text of Qt widgets; FromQString follows FromUtf8's '?' rule (an
// unpaired surrogate becomes '?').
QString ToQString(std::string_view gbk);
std::string FromQString(const QString& text);

// The longest front of a GBK text of at most `limit` bytes that does not end inside a
// two-byte character (fixed-size fields of records and strings are read this way).
std::string TruncateGbk(std::string_view gbk, std::size_t limit);

// Turns every '\\' separator of a GBK path into '/'. A 0x5C byte that is the trail
// byte of a two-byte character is part of that character and stays. A lead byte at the
// end stays as it is. Nothing else changes (no collapsing of "//", no case folding).
std::string NormalizePath(std::string_view gbkPath);

// The path to hand to open(), std::filesystem and Qt: ToUtf8(NormalizePath(gbkPath)).
std::string ToFsPath(std::string_view gbkPath);
// The program's GBK text of a UTF-8 file-system path (FromUtf8: names with characters
// GBK lacks come back with '?' in their place).
std::string FromFsPath(std::string_view utf8Path);

} // namespace Platform
