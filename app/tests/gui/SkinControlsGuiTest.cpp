// The bitmap button and the bitmap tab strip inside a skinned dialog on a real X display:
// the button's four pictures, its hover ending by polling alone, the strip's selection
// posted to the dialog's platform window.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>

#include <vector>

#include "platform/skins/MyDlg.h"
#include "platform/skins/SkinBtn.h"
#include "app/skins/SkinTab.h"
#include "platform/tests/support/TestSupport.h"

namespace {

using TestSupport::WaitUntil;

void SendMouse(QWidget& widget, QEvent::Type type, QPoint at, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(at), QPointF(widget.mapToGlobal(at)), button, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

// The button as drawn in its dialog: where its picture is magenta (transparent), the
// dialog's own painting shows (here the window colour: the dialog has no pieces).
QImage Shown(CSkinBtn& button)
{
    return button.parentWidget()->grab(button.geometry()).toImage().convertToFormat(QImage::Format_RGB32);
}

QImage OverWindowColour(const QImage& picture)
{
    QImage image(picture.size(), QImage::Format_RGB32);
    image.fill(SkinWindowColour());
    QPainter(&image).drawImage(0, 0, picture);
    return image;
}

// Pixel for pixel; says where the first difference is.
testing::AssertionResult SamePicture(const QImage& shown, const QImage& expected)
{
    if (shown.size() != expected.size())
        return testing::AssertionFailure() << "size " << shown.width() << " x " << shown.height()
                                           << ", expected " << expected.width() << " x "
                                           << expected.height();
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            if (shown.pixel(x, y) != expected.pixel(x, y))
                return testing::AssertionFailure()
                       << "at (" << x << ", " << y << ") " << std::hex << shown.pixel(x, y)
                       << ", expected " << std::hex << expected.pixel(x, y);
        }
    }
    return testing::AssertionSuccess();
}

// Swallows the pointer's leave events: the hover must end without one.
class NoLeave : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::Leave; }
};

TEST(SkinBtnGuiTest, PaintsItsFourStatesAndHoverEndsWithoutALeaveEvent)
{
    CMyDlg dialog;
    dialog.setGeometry(300, 300, 200, 100);
    CSkinBtn button;
    button.Create("", QRect(20, 20, 18, 18), &dialog, 1000);
    // Four different pictures: back at rest, hover and pressed, and the close picture.
    const int ids[4] = {34420, 34428, 34419, 421};
    button.SetBitmaps(ids[0], ids[1], ids[2], ids[3]);
    NoLeave noLeave;
    button.installEventFilter(&noLeave);
    dialog.show();
    const QPoint centre = button.mapToGlobal(QPoint(9, 9));
    ASSERT_TRUE(WaitUntil([&] { return dialog.isVisible() && button.mapToGlobal(QPoint(9, 9)) == centre; }));
    QImage pictures[4];
    for (int i = 0; i < 4; ++i) {
        ASSERT_FALSE(LoadSkinBitmap(ids[i]).isNull()) << ids[i];
        pictures[i] = OverWindowColour(LoadSkinBitmap(ids[i]));
        for (int j = 0; j < i; ++j)
            ASSERT_NE(pictures[i], pictures[j]) << "the states must look different";
    }

    EXPECT_EQ(button.GetState(), CSkinBtn::Normal);
    EXPECT_TRUE(SamePicture(Shown(button), pictures[CSkinBtn::Normal]));

    // The pointer really over the button, then the move that starts the hover.
    QCursor::setPos(centre);
    ASSERT_TRUE(WaitUntil([&] { return QCursor::pos() == centre; }));
    SendMouse(button, QEvent::MouseMove, QPoint(9, 9), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(button.GetState(), CSkinBtn::Hover);
    EXPECT_TRUE(SamePicture(Shown(button), pictures[CSkinBtn::Hover]));

    button.setDown(true);
    EXPECT_TRUE(SamePicture(Shown(button), pictures[CSkinBtn::Pressed]));
    EXPECT_EQ(button.GetState(), CSkinBtn::Pressed);
    button.setDown(false);

    // Off the button: the 10 ms check ends the hover though no leave event arrives.
    QCursor::setPos(centre + QPoint(150, 150));
    EXPECT_TRUE(WaitUntil([&] { return !button.IsTracking(); }));
    EXPECT_TRUE(SamePicture(Shown(button), pictures[CSkinBtn::Normal]));

    button.setEnabled(false);
    EXPECT_TRUE(SamePicture(Shown(button), pictures[CSkinBtn::Disabled]));
    EXPECT_EQ(button.GetState(), CSkinBtn::Disabled);
}

// A skinned dialog is a platform window: what its controls post arrives in its WindowProc.
class RecordingDlg : public CMyDlg {
public:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == WM_APP_TAB_SELECTED)
            selections.push_back({wParam, lParam});
        return CMyDlg::WindowProc(msg, wParam, lParam);
    }
    std::vector<std::pair<WPARAM, LPARAM>> selections;
};

TEST(SkinTabGuiTest, AClickOnAnotherItemPostsItsIndexToTheDialog)
{
    RecordingDlg dialog;
    dialog.setGeometry(300, 300, 260, 120);
    CSkinTab tabs(&dialog);
    tabs.setGeometry(10, 30, 240, 30);
    for (int i = 0; i < 3; ++i)
        tabs.AddItem(QRect(i * 70, 0, 70, 22), 34420, 34428, 34419);
    dialog.show();
    const auto click = [&](int item) {
        const QPoint at(item * 70 + 35, 10);
        SendMouse(tabs, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        SendMouse(tabs, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    };
    using Selections = std::vector<std::pair<WPARAM, LPARAM>>;
    click(2);
    EXPECT_TRUE(WaitUntil([&] { return dialog.selections.size() == 1; }));
    EXPECT_EQ(tabs.GetCurSel(), 2);
    // The selected item again posts nothing: the next post is the one for item 0.
    click(2);
    click(0);
    EXPECT_TRUE(WaitUntil([&] { return dialog.selections.size() >= 2; }));
    EXPECT_EQ(dialog.selections, (Selections{{0, 2}, {0, 0}}));
    EXPECT_EQ(tabs.GetCurSel(), 0);
}

} // namespace
