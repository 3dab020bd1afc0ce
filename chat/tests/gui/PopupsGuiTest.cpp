// The colour menu and the picture selector on a real X display: their geometry, their
// pixels and the commands they send.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>

#include "chat/controls/ColorMenu.h"
#include "chat/controls/ImageSelector.h"
#include "chat/controls/RichEditCtrlEx.h"
#include "chat/tests/gui/ControlsTestSupport.h"
#include "platform/tests/support/TestSupport.h"

namespace {

using namespace ChatControlsTest;
using TestSupport::WaitUntil;

TEST(ColorMenuGuiTest, SwatchesShowTheirColoursAndSendTheirIds)
{
    const struct {
        UINT id;
        COLORREF colour;
    } palette[] = {{1000, RGB(0, 0, 0)},         {1001, RGB(128, 0, 0)},   {1007, RGB(128, 128, 128)},
                   {1008, RGB(192, 192, 192)},   {1009, RGB(255, 0, 0)},   {1012, RGB(0, 0, 255)},
                   {1015, RGB(255, 255, 255)}};
    for (const auto& c : palette)
        EXPECT_EQ(CColorMenu::GetColor(c.id), c.colour) << c.id;
    // The entry after the fixed colours follows the application's text colour, so the expected
    // value is read at run time.
    EXPECT_EQ(CColorMenu::GetColor(1016), FromQColor(QApplication::palette().color(QPalette::WindowText)));

    RecordingWindow owner;
    CColorMenu menu;
    menu.TrackPopupMenu(QPoint(200, 200), owner.GetSafeHwnd());
    ASSERT_TRUE(WaitUntil([&] { return menu.isVisible(); }));
    EXPECT_EQ(menu.size(), QSize(50, 17 * 20));
    const QImage shown = Grab(&menu);
    // Item numbers start at 0 and ids at 1000, so item 9 is id 1009, the red swatch clicked below.
    for (int item = 0; item < CColorMenu::kItemCount; ++item) {
        const QPoint centre = menu.ItemRect(item).center();
        EXPECT_EQ(shown.pixel(centre), ToQColor(CColorMenu::GetColor(1000 + item)).rgb()) << item;
    }

    Click(&menu, menu.ItemRect(9).center());
    EXPECT_EQ(owner.commands, std::vector<UINT>{1009});
    EXPECT_FALSE(menu.isVisible());
}

TEST(ImageSelectorGuiTest, GridSizeFollowsTheImageCountAndColumns)
{
    CImageList full;
    LoadChatPictures(full);
    ASSERT_EQ(full.GetImageCount(), 50);
    const struct {
        const char* name;
        int images;
        QSize cells;
    } cases[] = {{"50 pictures", 50, {10, 5}}, {"51 pictures", 51, {10, 6}}, {"4 pictures", 4, {4, 1}}};
    // Rows are rounded up: 51 pictures in 10 columns need 6 rows. With fewer pictures than columns
    // the grid shrinks to one row, 4 cells wide for 4 pictures.
    for (const auto& c : cases) {
        CImageList list;
        list.Create(24, 24);
        // Only 50 pictures are loaded, so the 51st reuses picture 0.
        for (int i = 0; i < c.images; ++i)
            list.Add(full.Image(i % 50));
        // The selector deletes itself after closing, and QPointer turns null when that happens.
        // The test must therefore neither delete it nor use the pointer after the wait.
        QPointer<ImageSelector> selector = new ImageSelector(&list, kSmileyCodes, 100, 100, 10, nullptr, nullptr);
        // A cell is the 24-pixel picture plus 3 pixels on each side.
        EXPECT_EQ(selector->CellSize(), QSize(30, 30)) << c.name;
        EXPECT_EQ(selector->size(), QSize(c.cells.width() * 30, c.cells.height() * 30)) << c.name;
        selector->close();
        // The deletion may come later than close(), and the list it was given dies at the end of
        // this pass, so wait for the selector to be gone first.
        ASSERT_TRUE(WaitUntil([&] { return selector.isNull(); })) << c.name;
    }
}

TEST(ImageSelectorGuiTest, ClickOnACellSendsItsPictureCommandAndCloses)
{
    CImageList pictures;
    LoadChatPictures(pictures);
    RecordingWindow owner;

    QPointer<ImageSelector> selector = new ImageSelector(&pictures, kSmileyCodes, 100, 100, 10, nullptr, owner.GetSafeHwnd());
    ASSERT_TRUE(WaitUntil([&] { return selector && selector->isVisible(); }));
    // Picture i is drawn 3 pixels into its cell.
    const QImage shown = Grab(selector);
    const QImage expected = pictures.Image(23).convertToFormat(QImage::Format_RGB32);
    // Row 2, column 3 of a 10-column grid is picture 2 * 10 + 3 = 23. Its pixel (12, 12) lands at
    // (105, 75) in the selector.
    EXPECT_EQ(shown.pixel(3 * 30 + 3 + 12, 2 * 30 + 3 + 12), expected.pixel(12, 12));
    MoveTo(selector, QPoint(3 * 30 + 10, 2 * 30 + 10));
    EXPECT_EQ(selector->HoverRow(), 2);
    EXPECT_EQ(selector->HoverColumn(), 3);
    // The press alone sends the command, 10000 plus the picture's index, so no release follows.
    SendMouse(selector, QEvent::MouseButtonPress, QPoint(3 * 30 + 10, 2 * 30 + 10));
    EXPECT_EQ(owner.commands, std::vector<UINT>{10023});
    ASSERT_TRUE(WaitUntil([&] { return selector.isNull(); }));

    // A click before the mouse has been over a cell closes it without a command.
    owner.commands.clear();
    selector = new ImageSelector(&pictures, kSmileyCodes, 100, 100, 10, nullptr, owner.GetSafeHwnd());
    // SendMouse is used instead of Click because Click moves the mouse first, which would make
    // cell 0 the hovered one and send its command.
    SendMouse(selector, QEvent::MouseButtonPress, QPoint(5, 5));
    ASSERT_TRUE(WaitUntil([&] { return selector.isNull(); }));
    EXPECT_TRUE(owner.commands.empty());
}

} // namespace
