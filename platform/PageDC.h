#pragma once
// A drawing context on a page picture, in the shape of the Windows device context the
// construction drawings are written against: pens, brushes and fonts selected into it,
// rectangles and ellipses filled with the brush and outlined with the pen, arcs drawn
// counter-clockwise by the bounding-box rules, a current position for MoveToEx/LineTo,
// transparent or opaque text with an escapement, text extents and the logical-inch
// scaling. Painted with QPainter on a QImage (24 bits per pixel), without anti-aliasing.
//
// Any thread, one context per thread: a CDC, its page and the pens, brushes and fonts it
// uses belong to the thread that made them. Selected objects are borrowed: the caller
// keeps them alive while selected (as GDI asks).
#include <cstdint>
#include <memory>
#include <string>

class QImage;
class QPainter;

namespace Platform {

using COLORREF = std::uint32_t;
constexpr COLORREF RGB(int r, int g, int b)
{
    return static_cast<COLORREF>((r & 0xff) | ((g & 0xff) << 8) | ((b & 0xff) << 16));
}
constexpr int GetRValue(COLORREF c) { return c & 0xff; }
constexpr int GetGValue(COLORREF c) { return (c >> 8) & 0xff; }
constexpr int GetBValue(COLORREF c) { return (c >> 16) & 0xff; }

constexpr int PS_SOLID = 0;
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int FW_NORMAL = 400;

// a * b / c rounded to the nearest integer (halves away from zero); -1 when c is 0.
int MulDiv(int a, int b, int c);

struct CPoint {
    int x = 0, y = 0;
};
struct CSize {
    int cx = 0, cy = 0;
};

// A logical font: height < 0 is the character height (em) in pixels, > 0 the cell
// height; escapement in tenths of degrees, counter-clockwise on the page. The face name
// is the Windows one; the font is found through fontconfig, a metric-compatible free
// face standing in for the named one (Liberation Sans for Arial), CJK glyphs falling
// back to the program's CJK font.
struct LOGFONT {
    int lfHeight = 0;
    int lfWidth = 0;
    int lfEscapement = 0;
    int lfOrientation = 0;
    int lfWeight = 0;
    unsigned char lfItalic = 0;
    unsigned char lfUnderline = 0;
    unsigned char lfStrikeOut = 0;
    unsigned char lfCharSet = 0;
    unsigned char lfOutPrecision = 0;
    unsigned char lfClipPrecision = 0;
    unsigned char lfQuality = 0;
    unsigned char lfPitchAndFamily = 0;
    std::string lfFaceName; // GBK
};

class CPen {
public:
    CPen(int style, int width, COLORREF colour) : m_style(style), m_width(width), m_colour(colour) {}
    int Style() const { return m_style; }
    int Width() const { return m_width; }
    COLORREF Colour() const { return m_colour; }

private:
    int m_style;
    int m_width;
    COLORREF m_colour;
};

class CBrush {
public:
    explicit CBrush(COLORREF colour) : m_colour(colour) {}
    COLORREF Colour() const { return m_colour; }

private:
    COLORREF m_colour;
};

class CFont {
public:
    bool CreateFontIndirect(const LOGFONT& font)
    {
        m_font = font;
        m_made = true;
        return true;
    }
    const LOGFONT& Logical() const { return m_font; }
    bool Made() const { return m_made; }

private:
    LOGFONT m_font;
    bool m_made = false;
};

class CDC {
public:
    // Paints on `page` (kept by the caller for the context's life). The initial pen is
    // solid black of 1 pixel, the initial brush solid white, the initial font the
    // system's default face at 12 pixels, text colour black, background mode opaque
    // with a white background, current position (0, 0).
    explicit CDC(QImage& page);
    ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    // Each answers the previously selected object; null selects the initial one.
    CPen* SelectObject(CPen* pen);
    CBrush* SelectObject(CBrush* brush);
    CFont* SelectObject(CFont* font);

    int SetBkMode(int mode);
    COLORREF SetTextColor(COLORREF colour);
    int GetDeviceCaps(int index) const;

    // The shape covers [left, right) x [top, bottom): the right column and the bottom
    // row are outside, as in GDI.
    bool Rectangle(int left, int top, int right, int bottom);
    bool Ellipse(int left, int top, int right, int bottom);
    // The part of the ellipse in the box from the radial through (xStart, yStart)
    // counter-clockwise to the radial through (xEnd, yEnd); the same radial gives the
    // whole ellipse. Outline only, no fill.
    bool Arc(int left, int top, int right, int bottom, int xStart, int yStart, int xEnd,
             int yEnd);
    CPoint MoveTo(int x, int y);
    // A line from the current position to (x, y), the end point itself not drawn; (x, y)
    // becomes the current position.
    bool LineTo(int x, int y);
    // `text` (GBK) with its top left corner at (x, y) in its own direction (the
    // escapement turns it about that corner).
    bool TextOut(int x, int y, const std::string& text);
    // Width and height of `text` in the selected font, unrotated.
    CSize GetTextExtent(const std::string& text) const;
    // `picture` stretched into the rectangle, blended by its alpha channel when it has one.
    void DrawPicture(const QImage& picture, int x, int y, int width, int height);

private:
    void ApplyPen();
    void ApplyBrush(bool fill);

    QImage& m_page;
    std::unique_ptr<QPainter> m_painter;
    CPen m_initialPen{PS_SOLID, 1, RGB(0, 0, 0)};
    CBrush m_initialBrush{RGB(255, 255, 255)};
    CFont m_initialFont;
    CPen* m_pen = &m_initialPen;
    CBrush* m_brush = &m_initialBrush;
    CFont* m_font = &m_initialFont;
    int m_bkMode = OPAQUE;
    COLORREF m_textColour = RGB(0, 0, 0);
    CPoint m_position;
};

// A new white page of width x height pixels, 24 bits per pixel.
QImage MakePage(int width, int height);
// Saves `page` at `path` (GBK) in the format of the path's extension (".png", ".bmp",
// case ignored), written in one piece (SafeFile.h); false, with a diagnostic line and the
// file that was there kept, when it could not be written.
bool SavePage(const QImage& page, const std::string& path);

} // namespace Platform
