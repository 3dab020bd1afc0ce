// Drawing texts to the program's text: the drawing's code page (or UTF-16 in R2007 and
// later files) to GBK, through the C library's iconv.
#include <iconv.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "platform/dwg/DwgFile.h"

namespace dwg {

namespace {

// The position in the table is the drawing's code page number, so entries must keep their places,
// repeated names included: 30 gives CP1252, 39 gives GBK. A number outside the table is read as
// CP1252.
const char* dwgCodePageName(int n) {
  static const char* const names[] = {
      "UTF-8",      "US-ASCII",   "ISO-8859-1", "ISO-8859-2", "ISO-8859-3", "ISO-8859-4",
      "ISO-8859-5", "ISO-8859-6", "ISO-8859-7", "ISO-8859-8", "ISO-8859-9", "CP437",
      "CP850",      "CP852",      "CP855",      "CP857",      "CP860",      "CP861",
      "CP863",      "CP864",      "CP865",      "CP869",      "CP932",      "MACINTOSH",
      "BIG5",       "CP949",      "JOHAB",      "CP866",      "CP1250",     "CP1251",
      "CP1252",     "GBK",        "CP1253",     "CP1254",     "CP1255",     "CP1256",
      "CP1257",     "CP874",      "CP932",      "GBK",        "CP949",      "CP950",
      "JOHAB",      "UTF-16LE",   "CP1258"};
  if (n < 0 || n >= static_cast<int>(sizeof names / sizeof names[0])) return "CP1252";
  return names[n];
}

// Converts with '?' for what the target lacks or the source garbles.
std::string convertText(const std::string& in, const char* from, const char* to) {
  // Opened converters, kept for the process and closed at its end.
  struct Converters : std::map<std::pair<std::string, std::string>, iconv_t> {
    // A failed iconv_open is kept in the map as -1, which must not reach iconv_close.
    ~Converters() {
      for (auto& [key, cd] : *this)
        if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    }
  };
  static std::mutex mutex;
  static Converters converters;
  // Held for the whole conversion, since a converter carries shift state and two threads must not
  // feed the same one.
  std::lock_guard lock(mutex);
  auto key = std::make_pair(std::string(from), std::string(to));
  auto it = converters.find(key);
  if (it == converters.end()) {
    iconv_t cd = iconv_open(to, from);
    it = converters.emplace(key, cd).first;
  }
  iconv_t cd = it->second;
  // When iconv does not know the pair, the text goes back unconverted; the stored -1 spares
  // further attempts to open it.
  if (cd == reinterpret_cast<iconv_t>(-1)) return in;
  // Clears any state the previous text left in the shared converter.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string out;
  out.resize(in.size() * 4 + 16);
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char* dst = out.data();
  size_t dstLeft = out.size();
  bool wide = std::string(from) == "UTF-16LE";
  while (srcLeft > 0) {
    size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      // resize may move the buffer, so dst is set again from the count of bytes already written.
      size_t used = out.size() - dstLeft;
      out.resize(out.size() * 2);
      dst = out.data() + used;
      dstLeft = out.size() - used;
      continue;
    }
    // A character the target lacks, or a broken sequence: one '?' for it.
    size_t skip = 1;
    // Bytes 3D D8 00 DE give unit 0xD83D, a high surrogate, so all 4 bytes are skipped for one
    // '?'. Other units skip 2, and the cap below makes that 1 for an odd last byte.
    if (wide) {
      // A surrogate pair is one character.
      unsigned unit = static_cast<unsigned char>(src[0]) | (srcLeft > 1 ? static_cast<unsigned char>(src[1]) << 8 : 0);
      skip = unit >= 0xD800 && unit < 0xDC00 && srcLeft >= 4 ? 4 : 2;
    }
    if (skip > srcLeft) skip = srcLeft;
    src += skip;
    srcLeft -= skip;
    // The '?' is written without iconv, so its room must be made here.
    if (dstLeft == 0) {
      size_t used = out.size();
      out.resize(out.size() * 2);
      dst = out.data() + used;
      dstLeft = out.size() - used;
    }
    *dst++ = '?';
    --dstLeft;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  out.resize(out.size() - dstLeft);
  return out;
}

// ASCII bytes are the same in GBK and UTF-8, which lets both functions below return such text
// without a converter.
bool isAscii(const std::string& s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

}  // namespace

std::string toProgramText(const std::string& bytes, int codePage, bool wide) {
  if (wide) {
    bool ascii = true;
    // Plain ASCII in UTF-16LE has each high byte 0: 41 00 42 00 becomes "AB". An odd last byte is
    // left out here.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
      if (static_cast<unsigned char>(bytes[i]) >= 0x80 || bytes[i + 1] != 0) ascii = false;
    if (ascii) {
      std::string s;
      for (size_t i = 0; i + 1 < bytes.size(); i += 2) s.push_back(bytes[i]);
      return s;
    }
    return convertText(bytes, "UTF-16LE", "GBK");
  }
  if (isAscii(bytes)) return bytes;
  const char* from = dwgCodePageName(codePage);
  if (std::string(from) == "GBK") return bytes;
  return convertText(bytes, from, "GBK");
}

std::string gbkToUtf8(const std::string& gbk) {
  if (isAscii(gbk)) return gbk;
  return convertText(gbk, "GBK", "UTF-8");
}

}  // namespace dwg
