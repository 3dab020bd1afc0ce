#pragma once
// Text helpers of the in-view labels. Any thread.
#include <string>

namespace DWELLIX {

// A GBK text as wide characters (UTF-32 here), for osgText labels.
std::wstring GbkToWString(const std::string& gbk);

// printf-style formatting in the C locale into a caller buffer of 255 characters (always
// terminated; a longer result is cut); returns what the bounded formatter returns: the
// length the full result has, or a negative value on an encoding error.
int FormatToBuffer(char (&buffer)[255], const char* format, ...)
    __attribute__((format(printf, 2, 3)));

} // namespace DWELLIX
