/*
 * Checks how diagnostic lines travel to two places: the innermost active capture, which keeps the
 * program's GBK bytes, and stderr, which gets UTF-8 with a newline. A helper diverts file
 * descriptor 2 into a temporary file so that the real stderr output can be compared byte by byte.
 * Most cases set up that helper first, emit lines with or without a capture around them, and read
 * the file last, because reading it ends the diversion. The threaded cases join their writers
 * before they read anything.
 */
#include "platform/Diagnostics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// Copies the bytes of a u8 literal unchanged. Ordinary literals here are GBK, so expected UTF-8
// text has to be written this way.
std::string Utf8(std::u8string_view text)
{
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

// Points file descriptor 2 at a temporary file while alive; Text() puts stderr back and
// answers what reached it.
class StderrToFile {
public:
    StderrToFile() : m_file(std::tmpfile())
    {
        // Sends out what stderr still buffers, so that it goes to the old target and not into the
        // file.
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(::fileno(m_file), STDERR_FILENO);
    }
    ~StderrToFile()
    {
        // Does nothing when Text() has already put stderr back.
        Restore();
        std::fclose(m_file);
    }
    // A copy would restore and close the same descriptor and file a second time.
    StderrToFile(const StderrToFile&) = delete;
    StderrToFile& operator=(const StderrToFile&) = delete;

    // Ends the diversion: lines written after this call go to the real stderr. A further call
    // reads the same text again.
    std::string Text()
    {
        Restore();
        std::string text;
        // Descriptor 2 and m_file share one file position, which the writes left at the end.
        std::rewind(m_file);
        char buffer[4096];
        // Appends by count, so zero bytes survive and the cases can look for them.
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0;)
            text.append(buffer, n);
        return text;
    }

private:
    void Restore()
    {
        if (m_saved < 0)
            return;
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        // Marks the descriptor as given back, which makes a second Restore() harmless.
        m_saved = -1;
    }

    std::FILE* m_file;
    // A duplicate of the original descriptor 2, or -1 once it is restored.
    int m_saved = -1;
};

const char* const kWallFault = "CWall::UpdateWallWidth() 出现异常的墙面 Y 值！";

TEST(DiagnosticsTest, CapturesTheGbkLineAndWritesUtf8)
{
    // Two GBK characters take these four bytes; in UTF-8 they would take six, and the comparisons
    // below would fail for a reason unrelated to Diag().
    ASSERT_EQ(std::string(kWallFault).substr(std::string(kWallFault).size() - 4),
              "\xD6\xB5\xA3\xA1"); // "值！" in GBK: the literal is the program's text

    StderrToFile err;
    Lines lines;
    {
        // The argument true lets lines through to stderr as well as recording them.
        Platform::DiagCapture capture(true);
        Platform::Diag(kWallFault);
        lines = capture.Lines();
    }
    EXPECT_EQ(lines, Lines{kWallFault});
    EXPECT_EQ(err.Text(), Utf8(u8"CWall::UpdateWallWidth() 出现异常的墙面 Y 值！\n"));
}

TEST(DiagnosticsTest, StderrForm)
{
    struct Case {
        const char* name;
        std::string gbk;
        std::string stderrText;
    };
    // In the last case \xFF can't start a GBK character and \xB1 lacks its second byte. Each
    // becomes one replacement character, EF BF BD.
    const Case cases[] = {
        {"ascii", "Lumasolv: 12 patches", "Lumasolv: 12 patches\n"},
        {"empty line", "", "\n"},
        {"gbk", "保存失败", Utf8(u8"保存失败\n")},
        {"invalid bytes", "x\xFF\xB1", "x\xEF\xBF\xBD\xEF\xBF\xBD\n"},
    };
    for (const Case& c : cases) {
        StderrToFile err;
        Platform::Diag(c.gbk);
        EXPECT_EQ(err.Text(), c.stderrText) << c.name;
    }
}

// Lines quote outside input: a 1 MB value (a hostile settings file) is cut to a line
// of sane length, never inside a character, and says how long it was.
TEST(DiagnosticsTest, AnOverlongLineIsCutAtACharacterBoundaryWithItsLength)
{
    // The single byte in front puts each two-byte character at an odd offset, so a plain cut after
    // an even number of bytes would split one. The whole line is 1 + 2 * 524288 = 1048577 bytes.
    std::string line = "x";
    for (int i = 0; i < 512 * 1024; ++i)
        line += "\xD6\xB5"; // 值
    StderrToFile err;
    Lines lines;
    {
        Platform::DiagCapture capture(true);
        Platform::Diag(line);
        lines = capture.Lines();
    }
    ASSERT_EQ(lines.size(), 1u);
    // The marker gives the length before the cut, here 1048577.
    const std::string marker = "…（共" + std::to_string(line.size()) + "字节）";
    ASSERT_GT(lines[0].size(), marker.size());
    // The limit applies to the kept text; the marker comes on top of it.
    EXPECT_LE(lines[0].size(), Platform::kMaxDiagLineBytes + marker.size());
    EXPECT_EQ(lines[0].substr(lines[0].size() - marker.size()), marker);
    EXPECT_EQ(lines[0].substr(0, 3), "x\xD6\xB5");
    // Half a character at the cut would turn into a replacement character on its way to UTF-8.
    EXPECT_EQ(err.Text().find("\xEF\xBF\xBD"), std::string::npos) << "no broken character";
    // A line at the limit stays whole.
    const std::string atLimit(Platform::kMaxDiagLineBytes, 'a');
    Platform::DiagCapture capture;
    Platform::Diag(atLimit);
    EXPECT_EQ(capture.Lines(), Lines{atLimit});
}

// Callers hand over texts ending in "\n", holding several lines, or built from a fixed
// buffer with its size: each is one record, one line on stderr, without a zero byte.
TEST(DiagnosticsTest, EveryTextIsOneRecordOnOneLineWithoutZeroBytes)
{
    char buffer[64] = "CFloor::GetPrice()出现异常！";
    struct Case {
        const char* name;
        std::string given;
        std::string record;
    };
    // Breaks and zeros at either end are dropped, and inside the text they become a space, with CR
    // LF giving just one. The size 9 is two GBK characters, a zero and two more, 4 + 1 + 4;
    // without it the string would stop at the zero. A text of nothing but breaks still makes an
    // empty record and one line.
    const Case cases[] = {
        {"a fixed buffer taken with its size", std::string(buffer, sizeof buffer),
         "CFloor::GetPrice()出现异常！"},
        {"ends in a newline", "建立物体完毕\n", "建立物体完毕"},
        {"ends in CR LF", "建立物体完毕\r\n", "建立物体完毕"},
        {"starts and ends with newlines", "\n***读入的尺寸标注数量为零！\n",
         "***读入的尺寸标注数量为零！"},
        {"several lines", "第一行\n第二行\r\n第三行", "第一行 第二行 第三行"},
        {"a zero byte inside", std::string("名称\0后面", 9), "名称 后面"},
        {"only breaks and zeros", std::string("\n\0\r\n", 4), ""},
    };
    for (const Case& c : cases) {
        StderrToFile err;
        Lines lines;
        {
            Platform::DiagCapture capture(true);
            Platform::Diag(c.given);
            lines = capture.Lines();
        }
        const std::string text = err.Text();
        EXPECT_EQ(lines, Lines{c.record}) << c.name;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << c.name;
        EXPECT_EQ(text.find('\0'), std::string::npos) << c.name;
        EXPECT_EQ(text.find('\r'), std::string::npos) << c.name;
        EXPECT_EQ(text.back(), '\n') << c.name;
    }
}

// Many threads writing texts with breaks and padding at once: stderr holds exactly one
// line per text, each whole.
TEST(DiagnosticsTest, RecordsWithBreaksFromManyThreadsStayOneLineEach)
{
    constexpr int kThreads = 8;
    constexpr int kLines = 200;
    const std::string body(200, 'w');
    StderrToFile err;
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int n = 0; n < kLines; ++n) {
                    // Holds a break of each kind inside, one at the end and then 16 zeros. For
                    // thread 3 and n 5 the line must read "线程3 5 " followed by the body.
                    std::string text = "线程" + std::to_string(t) + "\n" + std::to_string(n) +
                                       "\r\n" + body + "\n";
                    text.append(16, '\0');
                    Platform::Diag(text);
                }
            });
        }
        for (std::thread& t : threads)
            t.join();
    }
    const std::string text = err.Text();
    EXPECT_EQ(text.find('\0'), std::string::npos);
    Lines written;
    // Collects only text that ends in a newline, so an unfinished last line would be missing from
    // the comparison.
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1)
        written.push_back(text.substr(start, end - start));
    Lines expected;
    for (int t = 0; t < kThreads; ++t)
        for (int n = 0; n < kLines; ++n)
            expected.push_back(Utf8(u8"线程") + std::to_string(t) + " " + std::to_string(n) +
                               " " + body);
    // The order between threads is open, so both lists are sorted. A torn, lost or doubled line
    // still makes them differ.
    std::sort(written.begin(), written.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(written, expected);
}

TEST(DiagnosticsTest, CaptureKeepsLinesFromStderrUnlessAsked)
{
    StderrToFile err;
    Lines lines;
    {
        Platform::DiagCapture capture;
        Platform::Diag("first");
        Platform::Diag("\xB1"); // recorded exactly, also when not valid GBK
        lines = capture.Lines();
    }
    // The capture has ended with its block, so this line is the only one to reach stderr.
    Platform::Diag("after");
    EXPECT_EQ(lines, (Lines{"first", "\xB1"}));
    EXPECT_EQ(err.Text(), "after\n");
}

TEST(DiagnosticsTest, CapturesNest)
{
    StderrToFile err;
    Platform::DiagCapture outer(true);
    Platform::Diag("to outer 1");
    {
        Platform::DiagCapture inner;
        Platform::Diag("to inner");
        EXPECT_EQ(inner.Lines(), Lines{"to inner"});
    }
    Platform::Diag("to outer 2");
    // A line goes to the innermost capture only; the outer one doesn't see "to inner".
    EXPECT_EQ(outer.Lines(), (Lines{"to outer 1", "to outer 2"}));
    // The innermost capture decides about stderr: the silent inner one kept its line.
    EXPECT_EQ(err.Text(), "to outer 1\nto outer 2\n");
}

TEST(DiagnosticsTest, CapturesEndingOutOfOrder)
{
    StderrToFile err;
    // Held by pointers so that the older capture can end first, which block scope wouldn't allow.
    auto first = std::make_unique<Platform::DiagCapture>();
    auto second = std::make_unique<Platform::DiagCapture>();
    first.reset();
    Platform::Diag("to second");
    // Ending the older capture must not detach the newer one, which still records and stays
    // silent. Once both are gone, lines go to stderr again.
    EXPECT_EQ(second->Lines(), Lines{"to second"});
    second.reset();
    Platform::Diag("to stderr");
    EXPECT_EQ(err.Text(), "to stderr\n");
}

// Long lines from many threads: each reaches the capture and stderr whole.
TEST(DiagnosticsTest, LinesFromManyThreadsNeverInterleave)
{
    constexpr int kThreads = 8;
    constexpr int kLines = 200;
    const std::string body(300, 'w');
    auto line = [&](int thread, int n) {
        return "线程" + std::to_string(thread) + " " + std::to_string(n) + " " + body;
    };

    StderrToFile err;
    Lines captured;
    {
        Platform::DiagCapture capture(true);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int n = 0; n < kLines; ++n)
                    Platform::Diag(line(t, n));
            });
        }
        for (std::thread& t : threads)
            t.join();
        captured = capture.Lines();
    }
    const std::string text = err.Text();

    Lines expected;
    for (int t = 0; t < kThreads; ++t) {
        for (int n = 0; n < kLines; ++n)
            expected.push_back(line(t, n));
    }
    // Each thread's lines keep their order among themselves.
    for (int t = 0; t < kThreads; ++t) {
        const std::string prefix = "线程" + std::to_string(t) + " ";
        int next = 0;
        for (const std::string& l : captured) {
            if (l.starts_with(prefix) && l == line(t, next))
                ++next;
        }
        EXPECT_EQ(next, kLines) << "thread " << t;
    }
    // Sorting loses the order, so it has to come after the check of each thread's sequence.
    std::sort(captured.begin(), captured.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(captured, expected);

    Lines written;
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1)
        written.push_back(text.substr(start, end - start));
    // Built and sorted separately, since stderr holds the UTF-8 form of the same lines.
    Lines expectedUtf8;
    for (int t = 0; t < kThreads; ++t) {
        for (int n = 0; n < kLines; ++n)
            expectedUtf8.push_back(Utf8(u8"线程") + std::to_string(t) + " " + std::to_string(n) +
                                   " " + body);
    }
    std::sort(written.begin(), written.end());
    std::sort(expectedUtf8.begin(), expectedUtf8.end());
    EXPECT_EQ(written, expectedUtf8);
}

} // namespace
