// The modal entry point's test hook, and its behaviour where nothing can be shown.
#include <gtest/gtest.h>

#include "platform/Diagnostics.h"
#include "platform/ModalUi.h"
#include "platform/Thread.h"

using namespace Platform;

TEST(ModalUiTest, ScriptAnswersInOrderFromAnyThreadAndRecordsEachRequest)
{
    // Each request takes the next entry, a button code with a text. The worker is waited for
    // before the second request, which fixes the order.
    ScriptedModalAnswers script{{IDYES, {}}, {IDOK, "/tmp/plan.dwg"}};
    CThread worker;
    int first = 0;
    worker.Start([&] { first = MessageBox(nullptr, "保存修改吗？", "提示", MB_YESNOCANCEL); });
    ASSERT_TRUE(worker.Wait(5000));
    EXPECT_EQ(first, IDYES);

    bool shown = false;
    const ModalAnswer file = RunModal({"FileDialog", "打开", "", 0},
                                      [&] {
                                          // Runs only if the dialog would really be shown; a
                                          // scripted answer must bypass it.
                                          shown = true;
                                          return ModalAnswer{};
                                      },
                                      {IDCANCEL, {}});
    EXPECT_FALSE(shown);
    EXPECT_EQ(file.code, IDOK);
    EXPECT_EQ(file.text, "/tmp/plan.dwg");

    // Run out: the fallback comes back, and the request is still recorded.
    EXPECT_EQ(MessageBox(nullptr, "软件已在运行!", "", MB_OK), IDOK);
    EXPECT_EQ(MessageBox(nullptr, "x", "", MB_YESNO), IDNO);

    const auto seen = script.Requests();
    // The worker's box, the file dialog and the two boxes asked after the script ran out.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].kind, "MessageBox");
    EXPECT_EQ(seen[0].text, "保存修改吗？");
    EXPECT_EQ(seen[0].title, "提示");
    EXPECT_EQ(seen[0].style, MB_YESNOCANCEL);
    EXPECT_EQ(seen[1].kind, "FileDialog");
    EXPECT_EQ(seen[2].text, "软件已在运行!");
    EXPECT_EQ(script.Remaining(), 0u);
}

TEST(ModalUiTest, WithoutScriptOrWidgetsTheTextGoesToDiagnosticsAndNothingChanges)
{
    struct Case {
        const char* name;
        UINT style;
        int expected;
    };
    // The expected answer is the one that commits to nothing: No, or Cancel where there is one,
    // and OK only where it is the sole button. The icon bits mixed into some styles must not
    // change that choice.
    const Case cases[] = {
        {"ok", MB_OK | MB_ICONERROR, IDOK},           {"ok-cancel", MB_OKCANCEL, IDCANCEL},
        {"yes-no", MB_YESNO | MB_ICONQUESTION, IDNO}, {"yes-no-cancel", MB_YESNOCANCEL, IDCANCEL},
        {"retry-cancel", MB_RETRYCANCEL, IDCANCEL},
    };
    for (const Case& c : cases) {
        // A fresh capture for each case, so exactly one line is expected every time.
        DiagCapture capture;
        EXPECT_EQ(MessageBox(nullptr, "读取文件失败", "错误", c.style), c.expected) << c.name;
        ASSERT_EQ(capture.Lines().size(), 1u) << c.name;
        EXPECT_EQ(capture.Lines()[0], "MessageBox: 错误: 读取文件失败") << c.name;
    }
}
