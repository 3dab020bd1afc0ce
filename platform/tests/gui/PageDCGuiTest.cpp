// The page drawing context: GDI's shape rules on a 24-bit picture, text, saving.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>

#include "platform/Diagnostics.h"
#include "platform/PageDC.h"
#include "platform/Text.h"

namespace {

using namespace Platform;

// The match is exact, so a pixel blended at an edge counts as neither black nor white.
bool Black(const QImage& page, int x, int y)
{
    return page.pixelColor(x, y) == QColor(0, 0, 0);
}

bool White(const QImage& page, int x, int y)
{
    return page.pixelColor(x, y) == QColor(255, 255, 255);
}

TEST(PageDC, ShapesLeaveOutTheRightColumnAndBottomRow)
{
    QImage page = MakePage(40, 30);
    ASSERT_EQ(page.format(), QImage::Format_RGB888);
    {
        CDC dc(page);
        CBrush grey(RGB(128, 128, 128));
        dc.SelectObject(&grey);
        // The right and bottom edges are exclusive: 0..40 by 0..30 covers pixels 0..39 and 0..29,
        // which puts the border's last corner at (39, 29).
        dc.Rectangle(0, 0, 40, 30);
        // The line covers x = 5 to 14 on row 10. Its end point (15, 10) keeps the grey of the
        // fill.
        dc.MoveTo(5, 10);
        dc.LineTo(15, 10);
    }
    EXPECT_TRUE(Black(page, 0, 0));
    EXPECT_TRUE(Black(page, 39, 29)) << "the last pixel inside is the border";
    EXPECT_TRUE(Black(page, 39, 15));
    EXPECT_EQ(page.pixelColor(20, 20), QColor(128, 128, 128)) << "filled with the brush";
    EXPECT_TRUE(Black(page, 5, 10));
    EXPECT_TRUE(Black(page, 14, 10));
    EXPECT_FALSE(Black(page, 15, 10)) << "LineTo leaves its end point out";
}

TEST(PageDC, ArcOnOneRadialIsTheWholeEllipseAndRunsCounterClockwise)
{
    QImage page = MakePage(100, 100);
    {
        CDC dc(page);
        CPen pen(PS_SOLID, 2, RGB(255, 0, 0));
        dc.SelectObject(&pen);
        // The exclusive edge 81 makes 80 the last pixel, so the box 20..80 has its centre at 50.
        // Start and end share one radial, which means a full turn and not an empty arc.
        dc.Arc(20, 20, 81, 81, 81, 81, 81, 81); // whole circle of radius 30 round (50, 50)
    }
    // One pure red pixel within two pixels is enough, which leaves room for rounding and the pen's
    // width.
    auto redNear = [&](int x, int y) {
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                if (page.pixelColor(x + dx, y + dy) == QColor(255, 0, 0))
                    return true;
        return false;
    };
    for (auto [x, y] : {std::pair{80, 50}, {20, 50}, {50, 20}, {50, 80}})
        EXPECT_TRUE(redNear(x, y)) << x << "," << y;
    EXPECT_TRUE(White(page, 50, 50));

    // A quarter from the right (3 o'clock) counter-clockwise to the top (12 o'clock).
    QImage quarter = MakePage(100, 100);
    {
        CDC dc(quarter);
        // The last two points only give directions from the centre (50, 50) and need not lie on
        // the ellipse: (90, 50) points right and (50, 0) points up.
        dc.Arc(20, 20, 81, 81, 90, 50, 50, 0);
    }
    auto blackNear = [&](int x, int y) {
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                if (Black(quarter, x + dx, y + dy))
                    return true;
        return false;
    };
    // The middle of the quarter lies at 45 degrees: 30 * 0.707 is about 21, giving (50 + 21, 50 -
    // 21) = (71, 29).
    EXPECT_TRUE(blackNear(71, 29)) << "upper right";
    EXPECT_FALSE(blackNear(29, 71)) << "lower left";
    EXPECT_FALSE(blackNear(71, 71)) << "lower right";
}

TEST(PageDC, TextExtentAndEscapement)
{
    QImage page = MakePage(200, 200);
    CSize extent;
    {
        CDC dc(page);
        LOGFONT lf;
        // At 96 dots per inch, 14 points are 14 * 96 / 72 = 18.67 pixels, which MulDiv rounds to
        // 19. The minus sign asks for character height and not cell height.
        lf.lfHeight = MulDiv(14, -dc.GetDeviceCaps(LOGPIXELSY), 72);
        EXPECT_EQ(lf.lfHeight, -19);
        lf.lfWeight = FW_NORMAL;
        lf.lfFaceName = "Arial";
        // Escapement counts tenths of a degree counter-clockwise, so 2700 is 270 degrees and the
        // text runs down the page.
        lf.lfEscapement = 2700;
        CFont font;
        font.CreateFontIndirect(lf);
        dc.SelectObject(&font);
        dc.SetBkMode(TRANSPARENT);
        extent = dc.GetTextExtent("1234");
        // The given point is the text's top left corner before turning. After the turn the glyphs'
        // downward side faces left, so they fill x below 100.
        dc.TextOut(100, 20, "1234");
    }
    // The extent is that of the unturned string, with cx along the text. Swapped sides would put
    // the line height here.
    EXPECT_GT(extent.cx, 30);
    EXPECT_GE(extent.cy, 19);
    // Turned to run downwards: the glyphs lie left of x = 100, below y = 20.
    bool left = false, right = false, above = false;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            if (!White(page, x, y)) {
                (x < 100 ? left : right) = true;
                above = above || y < 20;
            }
    EXPECT_TRUE(left);
    EXPECT_FALSE(right);
    EXPECT_FALSE(above);
}

TEST(PageDC, SavedByExtensionIn24Bits)
{
    // The process id keeps runs at the same time out of each other's folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("pagedc-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    QImage page = MakePage(30, 20);
    {
        CDC dc(page);
        dc.Rectangle(0, 0, 30, 20);
    }
    // The upper-case name checks that the extension is matched without regard to case.
    for (const char* name : {"a.png", "a.bmp", "B.BMP"}) {
        SCOPED_TRACE(name);
        const std::string path = FromFsPath((folder / name).string());
        ASSERT_TRUE(SavePage(page, path));
        QImage back(QString::fromStdString((folder / name).string()));
        ASSERT_EQ(back.size(), QSize(30, 20));
        // Qt may load a 24-bit file as RGB32, so the loaded picture cannot prove the depth on
        // disk. The raw header is read for that below.
        EXPECT_EQ(back.depth() == 24 || back.format() == QImage::Format_RGB32, true) << back.format();
        EXPECT_FALSE(back.hasAlphaChannel());
        EXPECT_TRUE(Black(back, 0, 0));
        EXPECT_TRUE(White(back, 10, 10));
    }
    FILE* f = std::fopen((folder / "a.bmp").c_str(), "rb");
    ASSERT_TRUE(f);
    unsigned char header[30] = {};
    ASSERT_EQ(std::fread(header, 1, 30, f), 30u);
    std::fclose(f);
    EXPECT_EQ(header[0], 'B');
    // The bitmap's file header takes 14 bytes and the bit count sits 14 bytes into the next
    // header, so its low byte is at 28.
    EXPECT_EQ(header[28], 24) << "bits per pixel";
    // The folder "missing" is never created, so this save must fail and report exactly one line.
    DiagCapture diag;
    EXPECT_FALSE(SavePage(page, FromFsPath((folder / "missing" / "c.png").string())));
    EXPECT_EQ(diag.Lines().size(), 1u);
    std::filesystem::remove_all(folder);
}

} // namespace
