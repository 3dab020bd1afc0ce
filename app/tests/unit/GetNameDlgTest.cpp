// The room-name dialog: proposals made unique against the rooms in use, duplicates kept
// open with the warning, cancelling, and names made safe to store in the design string.
#include "app/dialogs/GetNameDlg.h"

#include <gtest/gtest.h>

#include "platform/ModalUi.h"

TEST(GetNameDlg, ProposalsAreMadeUniqueAndTheFirstIsProposed)
{
    RoomNameRequest request;
    // With these names taken, 客厅 becomes 客厅1, 主卧 skips the used 主卧1 and becomes 主卧2, and the free
    // 厨房 stays as it is.
    request.namesInUse = {"客厅", "主卧", "主卧1"};
    CGetNameDlg dialog(&request);
    ASSERT_GE(dialog.entries.size(), 3u);
    EXPECT_EQ(dialog.entries[0], "客厅1");
    EXPECT_EQ(dialog.entries[1], "厨房");
    EXPECT_EQ(dialog.entries[2], "主卧2");
    EXPECT_EQ(dialog.entries.size(), 13u);
    // The constructor already writes the first proposal into the request, before any answer has
    // been given.
    EXPECT_EQ(request.chosenName, "客厅1");
    dialog.OnSelChange(1);
    EXPECT_EQ(dialog.name, "厨房");
}

TEST(GetNameDlg, ScriptedAnswersRunTheDialogsRules)
{
    struct Case {
        const char* name;
        std::vector<Platform::ModalAnswer> answers;
        int result;
        std::string chosen;
        std::size_t asked;
    } cases[] = {
        {"a name in use keeps the dialog open for the next answer",
         {{Platform::IDOK, "厨房"}, {Platform::IDOK, "厨房2"}},
         1,
         "厨房2",
         2},
        {"cancel leaves the proposal and the flag 0", {{Platform::IDCANCEL, ""}}, 0, "客厅", 1},
        {"an empty name is a name", {{Platform::IDOK, ""}}, 1, "", 1},
        {"the design string's separators become '_'",
         {{Platform::IDOK, "客厅;A&B:C#D"}},
         1,
         "客厅_A_B_C_D",
         1},
    };
    for (const Case& c : cases) {
        // The script must exist before the dialog is asked, and a new one for each row keeps
        // answers and requests from carrying over.
        Platform::ScriptedModalAnswers script;
        for (const Platform::ModalAnswer& answer : c.answers)
            script.Push(answer);
        RoomNameRequest request;
        // In the first row 厨房 is refused because it is listed here, the dialog asks again, and 厨房2
        // is accepted, so two requests are counted.
        request.namesInUse = {"厨房"};
        // Starting from 0 lets the rows that expect 1 prove that the dialog sets the flag.
        int result = 0;
        AskRoomName(&request, &result);
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(request.chosenName, c.chosen) << c.name;
        EXPECT_EQ(script.Requests().size(), c.asked) << c.name;
        EXPECT_EQ(script.Requests().front().kind, "CGetNameDlg") << c.name;
    }
}
