#pragma once
// GBK at the library's edges: the dialog's texts to Qt and the chosen paths to the file
// system. The library links nothing of the program's platform layer, so it converts with
// the C library's iconv (GB18030, GBK's superset). Any thread.
#include <QString>
#include <string>
#include <string_view>

namespace LumasolvText {

// GBK to UTF-8; bytes that are not GBK become '?'.
std::string GbkToUtf8(std::string_view gbk);
// UTF-8 to the program's GBK (GB18030 for the few characters GBK lacks).
std::string Utf8ToGbk(std::string_view utf8);
QString ToQString(std::string_view gbk);
std::string FromQString(const QString& text);
// A GBK path as the file system takes it: UTF-8, '\\' turned into '/'.
std::string ToFsPath(std::string_view gbkPath);

} // namespace LumasolvText
