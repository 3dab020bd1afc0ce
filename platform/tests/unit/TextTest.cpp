/*
 * Checks the conversions between the program's GBK text and UTF-8, UTF-32, wide strings, QString
 * and file system paths, and the helpers that change or cut GBK text. Plain literals here hold GBK
 * bytes, with GB18030 four-byte codes for characters GBK lacks, while u8, u and U literals supply
 * the Unicode side. Faulty input never stops a conversion: it turns into U+FFFD on the way to
 * Unicode and into a question mark on the way back. The last tests convert from several threads at
 * once and while a thread or the process is ending.
 */
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <QString>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::string_view_literals;

// The UTF-8 bytes of a u8 literal, as the narrow string the converters return.
std::string Utf8(std::u8string_view text)
{
    // A u8 literal has its own character type in C++20 and does not convert to std::string, hence
    // the cast.
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

// U+FFFD in UTF-8, which ToUtf8 puts in place of a byte it cannot decode.
const std::string kFffd = "\xEF\xBF\xBD";

TEST(TextTest, ToUtf8)
{
    struct Case {
        const char* name;
        std::string_view gbk;
        std::string utf8;
    };
    // A fault uses up one byte, and decoding resumes at the very next. For 81 30 84 the input ends
    // too early for a four-byte code, so 81 becomes U+FFFD, 30 is read again as the digit 0, and
    // 84, now a lone lead byte, becomes a second U+FFFD.
    const Case cases[] = {
        {"empty", ""sv, ""},
        {"ascii", "Data/ui.cfg 1.5"sv, "Data/ui.cfg 1.5"},
        {"two-byte codes", "\xD6\xD0\xCE\xC4"sv, "\xE4\xB8\xAD\xE6\x96\x87"},
        {"ascii after and between", "a\xD6\xD0-\xCE\xC4z"sv, "a\xE4\xB8\xAD-\xE6\x96\x87z"},
        {"trail byte in the ascii range", "\x81\x40\x95\x5C"sv, Utf8(u8"丂昞")},
        {"literal of the program", "欢迎您"sv, Utf8(u8"欢迎您")},
        // Characters GBK lacks compile to GB18030 four-byte codes.
        {"four-byte literal", "©°é€😀"sv, Utf8(u8"©°é€😀")},
        {"four-byte code", "\x81\x30\x84\x38"sv, Utf8(u8"©")},
        {"lone lead byte at the end", "a\x81"sv, "a" + kFffd},
        {"input ends inside a character", "\xD6\xD0\xCE\xC4"sv.substr(0, 3),
         "\xE4\xB8\xAD" + kFffd},
        {"input ends inside a four-byte code", "\x81\x30\x84"sv, kFffd + "0" + kFffd},
        {"lead byte before a space", "\x81 x"sv, kFffd + " x"},
        {"0x7F is no trail byte", "\x81\x7F"sv, kFffd + "\x7F"},
        {"0x80 and 0xFF", "\x80\xFF\x61"sv, kFffd + kFffd + "a"},
        {"decoding goes on after a fault", "\xFF\xD6\xD0"sv, kFffd + "\xE4\xB8\xAD"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Platform::ToUtf8(c.gbk), c.utf8) << c.name;
}

TEST(TextTest, FromUtf8)
{
    struct Case {
        const char* name;
        std::string utf8;
        std::string gbk;
    };
    // A valid character that GBK lacks gives one question mark however long it is, as the
    // four-byte emoji shows. Malformed UTF-8 gives one for each byte: E4 B8 before z becomes two,
    // and the three bytes of a surrogate become three.
    const Case cases[] = {
        {"empty", "", ""},
        {"ascii", "system.ini", "system.ini"},
        {"chinese", "\xE4\xB8\xAD\xE6\x96\x87", "\xD6\xD0\xCE\xC4"},
        {"trail byte 0x5C", Utf8(u8"誠"), "\xD5\x5C"},
        {"characters GBK lacks", Utf8(u8"a©b😀c한"), "a?b?c?"},
        {"stray continuation byte", "a\x80z", "a?z"},
        {"truncated sequence before ascii", "\xE4\xB8z", "??z"},
        {"truncated sequence at the end", "\xE4\xB8\xAD\xE6\x96", "\xD6\xD0??"},
        {"overlong form", "\xC0\xAF", "??"},
        {"surrogate", "\xED\xA0\x80", "???"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", "????"},
        {"0xFF", "\xFF\xE4\xB8\xAD", "?\xD6\xD0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Platform::FromUtf8(c.utf8), c.gbk) << c.name;
}

// GB18030's two-byte codes are GBK: each of them survives the way out and back.
TEST(TextTest, EveryTwoByteCodeRoundTrips)
{
    int failures = 0;
    // The loops cover 126 lead bytes and 190 trail bytes, 0x7F being left out, which makes 23940
    // codes.
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F)
                continue;
            // Braces make a string of these two bytes; parentheses would mean a repeat count and a
            // character.
            const std::string gbk{static_cast<char>(lead), static_cast<char>(trail)};
            const std::string utf8 = Platform::ToUtf8(gbk);
            if (utf8 == kFffd || Platform::FromUtf8(utf8) != gbk) {
                ADD_FAILURE() << std::hex << lead << ' ' << trail;
                // A broken converter could otherwise report thousands of codes.
                if (++failures == 10)
                    return;
            }
        }
    }
}

TEST(TextTest, ToUtf32AndWide)
{
    struct Case {
        const char* name;
        std::string_view gbk;
        std::u32string utf32;
    };
    const Case cases[] = {
        {"empty", ""sv, U""},
        {"ascii", "Wall 3"sv, U"Wall 3"},
        {"mixed", "墙面 Y 值！"sv, U"墙面 Y 值！"},
        {"four-byte literal", "😀©"sv, U"😀©"},
        {"lone lead byte at the end", "x\xB1"sv, U"x\uFFFD"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Platform::ToUtf32(c.gbk), c.utf32) << c.name;
        // The wide text is built with one wchar_t for each code point. This holds where wchar_t
        // has 32 bits, as on Linux; with 16 bits the emoji would not fit.
        EXPECT_EQ(Platform::ToWide(c.gbk), std::wstring(c.utf32.begin(), c.utf32.end())) << c.name;
    }
}

TEST(TextTest, QString)
{
    EXPECT_EQ(Platform::ToQString("中文 ok"), QString::fromUtf16(u"中文 ok"));
    EXPECT_EQ(Platform::ToQString("\xD6\xD0\xB1"), QString::fromUtf16(u"中\uFFFD"));
    EXPECT_TRUE(Platform::ToQString("").isEmpty());

    EXPECT_EQ(Platform::FromQString(QString::fromUtf16(u"保存设计")), "保存设计");
    // The emoji is two UTF-16 units but one character, so one question mark stands for it.
    EXPECT_EQ(Platform::FromQString(QString::fromUtf16(u"a😀b")), "a?b");
    QString loneSurrogate = QString::fromUtf16(u"x");
    loneSurrogate.append(QChar(0xD800)).append(QChar('y'));
    EXPECT_EQ(Platform::FromQString(loneSurrogate), "x?y");
}

TEST(TextTest, NormalizePath)
{
    struct Case {
        const char* name;
        std::string_view gbk;
        std::string_view normalized;
    };
    // The second byte of a GBK character can be 0x5C, the backslash, so separators can only be
    // told apart by walking from the start. 誠 is D5 5C and stays. In 中文\a the byte before the
    // separator is C4, which could also be a lead byte, but it already belongs to 文 (CE C4), so
    // the backslash is changed. After 81 and a space, which form no character, it is changed too.
    // Double separators are kept.
    const Case cases[] = {
        {"empty", ""sv, ""sv},
        {"ascii", "Data\\Skin\\\\a.png"sv, "Data/Skin//a.png"sv},
        {"already normalized", "Data/Skin/a.png"sv, "Data/Skin/a.png"sv},
        {"trail byte 0x5C stays", "Data\\誠\\昞.x"sv, "Data/誠/昞.x"sv},
        {"separator after a trail in the lead range", "中文\\a"sv, "中文/a"sv},
        {"lead byte at the end", "a\\\x81"sv, "a/\x81"sv},
        {"lead and 0x5C at the end", "a\\\x81\\"sv, "a/\x81\\"sv},
        {"lead before a space", "\x81 \\"sv, "\x81 /"sv},
        {"four-byte code before a separator", "©\\x"sv, "©/x"sv},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Platform::NormalizePath(c.gbk), c.normalized) << c.name;
}

TEST(TextTest, FsPathConversions)
{
    EXPECT_EQ(Platform::ToFsPath("Data\\皮肤\\誠.png"), Utf8(u8"Data/皮肤/誠.png"));
    EXPECT_EQ(Platform::FromFsPath(Utf8(u8"/home/设计/誠.x")), "/home/设计/誠.x");
    // This direction can lose text: a name with a character GBK lacks comes back with a question
    // mark and no longer leads to the file.
    EXPECT_EQ(Platform::FromFsPath(Utf8(u8"/tmp/한.x")), "/tmp/?.x");
}

// A GBK name with 0x5C trail bytes, written with Windows separators, reaches the file
// system as the UTF-8 name, and the folder listing gives back the GBK text.
TEST(TextTest, FsPathReachesTheFileSystem)
{
    // The temporary folder's name is file system text, so it is turned into GBK before GBK
    // literals are joined to it.
    const std::string root =
        Platform::FromFsPath(testing::TempDir()) + "文本测试" + std::to_string(::getpid());
    const std::string folder = root + "\\誠";
    const std::string file = folder + "\\昞表.txt";
    // create_directories returns false for a folder that already exists, so leftovers must go
    // before the assertion below.
    std::filesystem::remove_all(Platform::ToFsPath(root));
    ASSERT_TRUE(std::filesystem::create_directories(Platform::ToFsPath(folder)));
    std::ofstream(Platform::ToFsPath(file)) << "x";

    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Platform::ToFsPath(folder)))
        names.push_back(Platform::FromFsPath(entry.path().filename().string()));
    EXPECT_EQ(names, std::vector<std::string>{"昞表.txt"});
    // The names below the root are spelled in UTF-8 here, so a mistake that ToFsPath and
    // FromFsPath both make, and so cancel out, would still show.
    EXPECT_TRUE(std::filesystem::exists(Platform::ToFsPath(root) + Utf8(u8"/誠/昞表.txt")));
    std::filesystem::remove_all(Platform::ToFsPath(root));
}

// Each thread converts with its own state: concurrent conversions never mix.
TEST(TextTest, ConcurrentConversions)
{
    // The byte FF and the © send both directions through their fault handling: FF becomes U+FFFD
    // and then a question mark, and © has no GBK code to return to.
    const std::string gbk = "中文\xFF墙面 Y 值！©";
    const std::string utf8 = Platform::ToUtf8(gbk);
    std::vector<std::thread> threads;
    // Each thread counts in its own element, so no lock is needed. The vector has its full size
    // before the first thread starts and the references stay valid.
    std::vector<int> wrong(4, 0);
    for (int& count : wrong) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                if (Platform::ToUtf8(gbk) != utf8 ||
                    Platform::FromUtf8(utf8) != "中文?墙面 Y 值！?")
                    ++count;
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

} // namespace

// The limit counts bytes, and 墙 takes two. For A墙 with a limit of 2, the cut would fall between
// the two bytes of 墙, so only A is kept and the result is shorter than the limit.
TEST(TextTest, TruncateGbkNeverEndsInsideACharacter)
{
    struct Case {
        const char* name;
        std::string text;
        std::size_t limit;
        std::string expected;
    } cases[] = {
        {"short text stays", "墙A", 10, "墙A"},
        {"cut after a whole character", "墙墙", 2, "墙"},
        {"cut would split the second character", "A墙", 2, "A"},
        {"zero limit", "墙", 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Platform::TruncateGbk(c.text, c.limit), c.expected) << c.name;
}

namespace {

// A line converted from a static object's destructor: at the program's exit the main
// thread's own objects are gone by then, the converter of the thread among them.
struct ConvertsAtExit {
    ~ConvertsAtExit()
    {
        const std::string utf8 = Platform::ToUtf8("\xD6\xD0\xCE\xC4"); // 中文
        const std::string back = Platform::FromUtf8(utf8);
        // _Exit ends the process here, in the middle of the exit, and its status replaces the 5
        // given to std::exit. The parent thus sees 0 for right conversions, 3 for wrong ones and 5
        // if this destructor never ran.
        std::_Exit(utf8 == Utf8(u8"中文") && back == "\xD6\xD0\xCE\xC4" ? 0 : 3);
    }
};

// Threads whose last objects write diagnostic lines, and the exit of the program itself:
// each conversion works, with the thread's converter or one of its own.
TEST(TextDeathTest, ConversionsWorkWhileThreadsAndTheProgramEnd)
{
    struct AtThreadEnd {
        // Runs while the thread is ending and writes through the reference into the test's own
        // variable, which outlives the thread because of the join.
        ~AtThreadEnd() { ok = Platform::ToUtf8("\xD6\xD0") == Utf8(u8"中"); }
        bool& ok;
    };
    // Starts as false, so the test also fails if the destructor never runs.
    bool ok = false;
    std::thread([&ok] {
        // Made before the thread's converter, so destroyed after it.
        thread_local AtThreadEnd last{ok};
        (void)last;
        EXPECT_EQ(Platform::ToUtf8("\xCE\xC4"), Utf8(u8"文"));
    }).join();
    // The join returns only after the thread's thread_local objects are destroyed, so the value is
    // final here.
    EXPECT_TRUE(ok);
    EXPECT_EXIT(
        {
            static ConvertsAtExit atExit;
            EXPECT_EQ(Platform::ToUtf8("\xD6\xD0"), Utf8(u8"中"));
            EXPECT_EQ(Platform::FromUtf8(Utf8(u8"中")), "\xD6\xD0");
            std::exit(5);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
