// The program's own skinned dialogs on a real X display: what their window region leaves
// transparent, how their pieces are laid out, where their resize zones are, how the
// caption dialogs treat Enter, and the start-up picture window.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWidget>

#include "app/skins/HtmlDlg.h"
#include "platform/skins/MyDlg.h"
#include "app/skins/MyHtmlDlg.h"
#include "app/skins/SplashWnd.h"
#include "platform/AppDir.h"
#include "platform/ModalUi.h"
#include "platform/Text.h"
#include "platform/tests/support/PixelCheck.h"
#include "platform/tests/support/TestSupport.h"
#include "web/tests/support/TempFolder.h"

namespace {

using TestSupport::Near;
using TestSupport::Rgb;
using TestSupport::WaitUntil;

// The key colour that RoundedCorner paints outside the curve. Where a dialog piece has it, the
// window region is expected to leave the pixel out, so the window behind shows there.
constexpr QRgb kMagenta = 0xFFFF00FF;

Rgb ToRgb(QRgb c)
{
    return {qRed(c), qGreen(c), qBlue(c)};
}

Rgb ToRgb(const QColor& c)
{
    return {c.red(), c.green(), c.blue()};
}

// The screen as the user sees it.
QImage GrabScreen()
{
    // Window 0 stands for the whole screen, not one widget. Callers index the image directly with
    // screen coordinates, which holds for a primary screen that starts at (0, 0) with a device
    // pixel ratio of 1.
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

// A plain window of one colour: what a transparent part of a dialog must show.
std::unique_ptr<QWidget> ColouredWindow(const QRect& geometry, const QColor& colour)
{
    // The window has no parent, so the returned pointer is its sole owner. The caller must keep it
    // for as long as the colour has to be on the screen. Being frameless, it fills exactly the
    // geometry it is given.
    auto window = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, colour);
    window->setPalette(palette);
    window->setAutoFillBackground(true);
    window->setGeometry(geometry);
    window->show();
    return window;
}

// Colours of the test skin; the bottom corners are rounded with magenta outside.
const QColor kTopLeft(60, 80, 104), kTop(72, 94, 120), kTopRight(62, 82, 106);
const QColor kLeft(50, 66, 86), kRight(52, 70, 90), kBottom(44, 58, 76);
const QColor kBottomLeft(40, 54, 72), kBottomRight(42, 56, 74);
constexpr int kCorner = 12; // the corner pieces are 12 x 12 (top ones 12 x 26)

QImage Solid(int w, int h, const QColor& colour)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// A bottom corner with a rounded outer corner: magenta outside a radius of 8 pixels.
QImage RoundedCorner(const QColor& colour, bool left)
{
    QImage image = Solid(kCorner, kCorner, colour);
    for (int y = 0; y < kCorner; ++y) {
        for (int x = 0; x < kCorner; ++x) {
            // The curve's centre is (8, 3) for the left piece and (3, 3) for the right one, its
            // mirror image; dx and dy grow towards the outer corner. Left piece: (0, 11) gives 8
            // and 8, and 128 > 64 is magenta; (0, 4) gives 64 + 1 and is magenta too; (0, 3) has
            // dy 0 and (11, 11) has dx -3, so both keep the skin colour.
            const int dx = left ? 8 - x : x - (kCorner - 9);
            const int dy = y - (kCorner - 9);
            if (dx > 0 && dy > 0 && dx * dx + dy * dy > 64)
                image.setPixel(x, y, kMagenta);
        }
    }
    return image;
}

// The pieces a chat window would load: numbered ones in the program's skin folder for the
// test's run (taken away afterwards), the side and bottom-corner ones as files.
class EightPieceSkin : public testing::Test {
protected:
    // Each number becomes a file name, such as 90001.png, in the program's real skin folder. SetUp
    // overwrites these files and TearDown deletes them, so the numbers must not be ones the
    // program's own skin uses.
    static constexpr int kTopLeftId = 90001, kTopId = 90002, kTopRightId = 90003,
                         kBottomId = 90004;

    void SetUp() override
    {
        m_skinFolder = QString::fromStdString(Platform::ToFsPath(Platform::AppDir() + "Data/Skin/"));
        QDir().mkpath(m_skinFolder);
        // The edge pieces are one pixel long in the direction they run (top and bottom 1 wide,
        // left and right 1 high), so an edge comes out whole only if the dialog repeats its piece
        // along the full length.
        Write(m_skinFolder + QString::number(kTopLeftId) + ".png", Solid(kCorner, 26, kTopLeft));
        Write(m_skinFolder + QString::number(kTopId) + ".png", Solid(1, 26, kTop));
        Write(m_skinFolder + QString::number(kTopRightId) + ".png", Solid(kCorner, 26, kTopRight));
        Write(m_skinFolder + QString::number(kBottomId) + ".png", Solid(1, kCorner, kBottom));
        Write(File("left.png"), Solid(4, 1, kLeft));
        Write(File("right.png"), Solid(4, 1, kRight));
        Write(File("bottom_left.png"), RoundedCorner(kBottomLeft, true));
        Write(File("bottom_right.png"), RoundedCorner(kBottomRight, false));
    }
    void TearDown() override
    {
        // Only the numbered pieces go. The folder itself stays, as it may hold the program's own
        // skin, and the named pieces lie in the folder of m_files.
        for (int id : {kTopLeftId, kTopId, kTopRightId, kBottomId})
            QFile::remove(m_skinFolder + QString::number(id) + ".png");
    }
    QString File(const char* name) const
    {
        return QString::fromStdString(m_files.Path().string()) + "/" + name;
    }
    static void Write(const QString& path, const QImage& image)
    {
        // A failed assertion here returns from Write alone, so SetUp carries on with the next
        // piece. The failure is still recorded as fatal, and googletest then skips the test body.
        ASSERT_TRUE(image.save(path)) << path.toStdString();
    }
    void ApplyTo(CMyDlg& dialog) const
    {
        // Qt gives the path as UTF-8, while the image setters are given the program's own narrow
        // text, hence the conversion.
        const auto gbk = [&](const char* name) { return Platform::FromUtf8(File(name).toStdString()); };
        dialog.SetTopLeftBitmap(kTopLeftId);
        dialog.SetTopBitmap(kTopId);
        dialog.SetTopRightBitmap(kTopRightId);
        dialog.SetLeftImage(gbk("left.png"));
        dialog.SetRightImage(gbk("right.png"));
        dialog.SetBottomLeftBitmap(0); // replaced by the file just below
        dialog.SetBottomLeftImage(gbk("bottom_left.png"));
        dialog.SetBottomBitmap(kBottomId);
        dialog.SetBottomRightImage(gbk("bottom_right.png"));
    }

    // Must end with a slash, because the file names are appended to it directly.
    QString m_skinFolder;
    WebTest::TempFolder m_files;
};

TEST_F(EightPieceSkin, MagentaCornersShowWhatIsBehindAndPiecesSitAtTheirEdges)
{
    const QRect place(200, 150, 320, 240);
    const QColor behind(0, 200, 0);
    // Reaches 20 pixels beyond the dialog on every side and is shown first, so that the dialog
    // comes to lie on top of it. A pixel cut out of the dialog's region then reads as this green.
    auto backdrop = ColouredWindow(place.adjusted(-20, -20, 20, 20), behind);
    CMyDlg dialog;
    ApplyTo(dialog);
    dialog.setGeometry(place);
    dialog.show();

    const int W = place.width(), H = place.height();
    const Rgb window = ToRgb(SkinWindowColour());
    struct Case {
        const char* name;
        int x, y; // in the dialog
        Rgb expected;
    };
    // With W 320 and H 240, the dialog's (0, 239) is pixel (0, 11) of the bottom-left piece, which
    // is magenta, while (0, 228) is its row 0 and (11, 239) its last column, both skin. The side
    // pieces are 4 wide: x 3 is the last column of the left one and x 4 already the window colour,
    // and 316 is the first column of the right one.
    const Case cases[] = {
        {"bottom-left magenta corner", 0, H - 1, ToRgb(behind)},
        {"bottom-right magenta corner", W - 1, H - 1, ToRgb(behind)},
        {"bottom-left skin beside its corner", kCorner - 1, H - 1, ToRgb(kBottomLeft)},
        {"bottom-left skin above its corner", 0, H - kCorner, ToRgb(kBottomLeft)},
        {"top-left piece (no region cuts it)", 0, 0, ToRgb(kTopLeft)},
        {"top tiled between the top corners", W / 2, 25, ToRgb(kTop)},
        {"top-right piece", W - 1, 0, ToRgb(kTopRight)},
        {"left edge", 3, H / 2, ToRgb(kLeft)},
        {"right edge", W - 4, H / 2, ToRgb(kRight)},
        {"bottom tiled between the bottom corners", W / 2, H - kCorner, ToRgb(kBottom)},
        {"inside: the window colour", W / 2, H / 2, window},
        {"just inside the left edge", 4, H / 2, window},
    };
    QImage screen;
    // Takes a new picture at each poll and leaves the last one in `screen`, where the checks after
    // the wait read it.
    const auto allMatch = [&] {
        screen = GrabScreen();
        for (const Case& c : cases) {
            if (!Near(ToRgb(screen.pixel(place.x() + c.x, place.y() + c.y)), c.expected))
                return false;
        }
        return true;
    };
    // The result is not checked here: after a timeout the loop below names each place that is
    // still wrong, which one failed wait could not tell.
    WaitUntil(allMatch);
    for (const Case& c : cases)
        EXPECT_TRUE(Near(ToRgb(screen.pixel(place.x() + c.x, place.y() + c.y)), c.expected))
            << c.name;
    // The mask is in the dialog's own coordinates, so this checks the region itself, apart from
    // what the screen happened to show.
    EXPECT_FALSE(dialog.mask().contains(QPoint(0, H - 1)));
    EXPECT_TRUE(dialog.mask().contains(QPoint(0, 0)));
}

TEST(SkinDialogGuiTest, ResizeZonesAnswerTheirCodesAndCursors)
{
    CMyDlg dialog;
    dialog.setGeometry(100, 100, 300, 200);
    dialog.show();
    // The cases below use fixed screen coordinates, so the window must really stand at its place
    // before the first hit test.
    ASSERT_TRUE(WaitUntil([&] { return dialog.ScreenClientRect() == QRect(100, 100, 300, 200); }));
    // L 100, T 100, R 400, B 300 (right and bottom one past the last pixel).
    struct Case {
        const char* name;
        int x, y;
        int code;
        Qt::CursorShape cursor; // BitmapCursor: left unchanged
    };
    // The corner zones are not symmetrical: at the left edge the top corner reaches 3 pixels down
    // (103 yes, 104 no), the bottom one 4 pixels up (296 yes, 295 no). The zones also extend
    // outside the window, as 302 and 304 lie below the bottom at 300. A point in no zone answers
    // HTCAPTION, which makes the surface a handle for moving.
    const Case cases[] = {
        {"2 below the bottom, 2 left of the right edge", 398, 302, HTBOTTOMRIGHT, Qt::SizeFDiagCursor},
        {"4 above the bottom at the left edge", 100, 296, HTBOTTOMLEFT, Qt::SizeBDiagCursor},
        {"5 above the bottom at the left edge", 100, 295, HTLEFT, Qt::SizeHorCursor},
        {"4 below the top at the left edge", 100, 104, HTLEFT, Qt::SizeHorCursor},
        {"3 below the top at the left edge", 100, 103, HTTOPLEFT, Qt::SizeFDiagCursor},
        {"4 above the top at the right edge", 400, 96, HTTOPRIGHT, Qt::SizeBDiagCursor},
        {"4 below the top at the right edge", 400, 104, HTRIGHT, Qt::SizeHorCursor},
        {"the top edge's middle", 250, 100, HTTOP, Qt::SizeVerCursor},
        {"4 below the bottom's middle", 250, 304, HTBOTTOM, Qt::SizeVerCursor},
        {"5 left of the left edge", 95, 200, HTCAPTION, Qt::BitmapCursor},
        {"the middle", 250, 200, HTCAPTION, Qt::BitmapCursor},
    };
    for (const Case& c : cases) {
        // Set afresh for each case, so that a cursor left by the case before cannot pass for an
        // answer.
        Qt::CursorShape cursor = Qt::BitmapCursor;
        EXPECT_EQ(dialog.HitTest(QPoint(c.x, c.y), &cursor), c.code) << c.name;
        EXPECT_EQ(cursor, c.cursor) << c.name;
    }
}

// Pointer events as the dialog gets them where no child covers it.
void Drag(QWidget& widget, QPoint from, QPoint to)
{
    // Screen positions as the pointer has them: the window moves under it meanwhile.
    const QPoint origin = widget.mapToGlobal(QPoint(0, 0));
    // `at` counts from where the window stood when the drag began. The screen position is
    // therefore fixed, while the local one gives back whatever the window has moved since. With
    // the window already 20 right and 15 down, a target of (190, 130) is sent as local (170, 115).
    const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(at - (widget.mapToGlobal(QPoint(0, 0)) - origin)),
                          QPointF(origin + at), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&widget, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::LeftButton);
    // The buttons are those still held after the event, so a release of the only one reports none.
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
}

// Without a window manager (as here) the dialog carries the move and the resize itself.
TEST(SkinDialogGuiTest, DraggingTheSurfaceMovesAndTheCornerResizes)
{
    CMyDlg dialog;
    dialog.setGeometry(100, 100, 300, 200);
    dialog.show();
    ASSERT_TRUE(WaitUntil([&] { return dialog.ScreenClientRect() == QRect(100, 100, 300, 200); }));
    // The start is screen point (250, 200), a caption point in the hit test above. The pointer
    // travels 40 right and 30 down, which takes the window from (100, 100) to (140, 130) at an
    // unchanged size.
    Drag(dialog, QPoint(150, 100), QPoint(190, 130));
    EXPECT_TRUE(WaitUntil([&] { return dialog.geometry() == QRect(140, 130, 300, 200); }))
        << "moved to " << dialog.x() << ", " << dialog.y();
    // The start lies 2 pixels inside the right and bottom edges, in the bottom-right zone. The
    // travel of (20, 30) is added to the size, 300 x 200 becoming 320 x 230, and the top left
    // corner stays.
    Drag(dialog, QPoint(298, 198), QPoint(318, 228));
    EXPECT_TRUE(WaitUntil([&] { return dialog.geometry() == QRect(140, 130, 320, 230); }))
        << "resized to " << dialog.width() << " x " << dialog.height();
}

TEST(SkinDialogGuiTest, TopPiecesOnlyShowTheCaptionStripOverTheWindowColour)
{
    CMyHtmlDlg dialog;
    dialog.SetTopLeftBitmap(369);
    dialog.SetTopBitmap(370);
    dialog.SetTopRightBitmap(371);
    dialog.setGeometry(150, 150, 300, 200);
    dialog.show();
    // The expected colours come from the same bitmaps the dialog is given, so the cases do not
    // depend on the artwork's colours. They do depend on its sizes: the middle piece is compared
    // by its column 0 wherever it repeats, and column 4 of the right piece is expected at x 299,
    // the dialog's last column.
    const QImage left = LoadSkinBitmap(369), middle = LoadSkinBitmap(370),
                 right = LoadSkinBitmap(371);
    // Rows 25 and 26 in the cases are the strip's last row and the first one under it, which is
    // true only for pieces 26 high.
    ASSERT_EQ(middle.height(), 26);
    const Rgb window = ToRgb(SkinWindowColour());
    struct Case {
        const char* name;
        int x, y;
        Rgb expected;
    };
    // The browser covers (2, 20) to (298, 198): the strip shows above it and beside it.
    const Case cases[] = {
        {"left piece's top", 0, 0, ToRgb(left.pixel(0, 0))},
        {"left piece beside the browser", 0, 25, ToRgb(left.pixel(0, 25))},
        {"middle piece, first row", 150, 0, ToRgb(middle.pixel(0, 0))},
        {"middle piece above the browser", 150, 19, ToRgb(middle.pixel(0, 19))},
        {"right piece beside the browser", 299, 25, ToRgb(right.pixel(4, 25))},
        {"under the strip at the left", 0, 26, window},
        {"under the strip at the right", 299, 120, window},
        {"bottom left corner", 0, 199, window},
        {"below the browser", 150, 199, window},
    };
    QImage shown;
    const auto allMatch = [&] {
        // Renders the dialog with its children directly instead of reading the screen, so no
        // backdrop is needed and nothing lying over the window can disturb it.
        shown = dialog.grab().toImage();
        for (const Case& c : cases) {
            if (!Near(ToRgb(shown.pixel(c.x, c.y)), c.expected))
                return false;
        }
        return true;
    };
    WaitUntil(allMatch);
    for (const Case& c : cases)
        EXPECT_TRUE(Near(ToRgb(shown.pixel(c.x, c.y)), c.expected)) << c.name;
    // With no bottom corner pieces set, nothing is cut away and the region is the full rectangle.
    EXPECT_EQ(dialog.mask(), QRegion(0, 0, 300, 200));
}

TEST(SkinDialogGuiTest, EnterLeavesACaptionPanelOpenAndEscapeCancelsIt)
{
    CHtmlDlg dialog;
    dialog.InitDialog();
    dialog.SetPanelSize(400, 300);
    dialog.show();
    ASSERT_TRUE(WaitUntil([&] { return dialog.isVisible(); }));
    // The button is flush with the right edge of the 400 wide panel: 382 + 18 = 400.
    EXPECT_EQ(dialog.CloseButton().geometry(), QRect(382, 2, 18, 18));
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        // Qt reports the number pad's Enter as Key_Enter with the keypad modifier and the main one
        // as Key_Return, so both are sent as a keyboard would.
        QKeyEvent press(QEvent::KeyPress, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QCoreApplication::sendEvent(&dialog, &press);
    }
    // Lets anything the key presses have queued run first, so that a delayed close would be seen
    // by the next check.
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog.isVisible());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&dialog, &escape);
    EXPECT_TRUE(WaitUntil([&] { return !dialog.isVisible(); }));
    EXPECT_EQ(dialog.result(), Platform::IDCANCEL);
}

TEST(SplashWndGuiTest, ShowsNothingWithoutItsPictureAndThePictureCentredWithIt)
{
    CSplashWnd missing(Platform::AppDir() + "Data\\no-such-start.jpg");
    EXPECT_FALSE(missing.Show());
    EXPECT_FALSE(missing.isVisible());
    // The attribute is set once a widget has its native window. Its absence shows that the failed
    // Show() did not even create one, rather than creating it and hiding it again.
    EXPECT_FALSE(missing.testAttribute(Qt::WA_WState_Created));

    const std::string path = Platform::AppDir() + "Data\\start.jpg";
    QImage picture(QString::fromStdString(Platform::ToFsPath(path)));
    // Everything below is measured against this picture, so without it the test stops here.
    ASSERT_FALSE(picture.isNull());
    CSplashWnd splash(path);
    ASSERT_TRUE(splash.Show());
    EXPECT_EQ(splash.size(), picture.size());
    const QRect screenRect = QGuiApplication::primaryScreen()->geometry();
    // QRect::center() rounds to whole pixels when a side is even, so the two centres may differ
    // slightly; 2 is the allowed sum of the horizontal and vertical difference.
    EXPECT_LE((splash.geometry().center() - screenRect.center()).manhattanLength(), 2);
    // Read back from the screen: the picture, pixel for pixel, where the window stands.
    const QPoint at = splash.geometry().topLeft();
    // The first and the last pixel would show a picture that is shifted or scaled, and the third
    // point samples the inside.
    const QPoint probes[] = {{0, 0}, {picture.width() / 3, picture.height() / 3},
                             {picture.width() - 1, picture.height() - 1}};
    QImage screen;
    const auto shown = [&] {
        screen = GrabScreen();
        for (QPoint p : probes) {
            if (!Near(ToRgb(screen.pixel(at + p)), ToRgb(picture.pixel(p))))
                return false;
        }
        return true;
    };
    EXPECT_TRUE(WaitUntil(shown));
    // Asked after the wait, because painting needs the event loop to have run.
    EXPECT_TRUE(splash.HasPainted());
    splash.Hide();
    EXPECT_FALSE(splash.isVisible());
}

} // namespace
