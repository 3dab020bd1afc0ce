/*
 * Paints GDI-style drawing calls onto a QImage through one QPainter. SelectObject, SetBkMode and
 * SetTextColor merely store state in the CDC, and the drawing calls turn it into Qt pens, brushes
 * and fonts when they paint, so a change affects later calls but nothing already drawn. MakePage
 * gives the white image to paint on, and SavePage encodes the finished one by file extension. The
 * page must outlive the context, whose destructor ends the painting.
 */
#include "platform/PageDC.h"

#include <QBuffer>
#include <QByteArray>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/Diagnostics.h"
#include "platform/SafeFile.h"
#include "platform/Text.h"

namespace Platform {

namespace {

QColor ToQColor(COLORREF c)
{
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// The free faces that keep the metrics of the Windows faces the drawings name; the CJK
// face follows so that Chinese text finds its glyphs.
QStringList PageFontFamilies(const std::string& face)
{
    QString family = ToQString(face);
    const QString lower = family.toLower();
    if (lower == "arial" || lower == "helvetica")
        family = "Liberation Sans";
    else if (lower == "times new roman")
        family = "Liberation Serif";
    else if (lower == "courier new")
        family = "Liberation Mono";
    // The order is the order of preference. A face not listed above keeps its own name, and an
    // empty one is dropped, leaving the two fallbacks.
    QStringList families;
    if (!family.isEmpty())
        families << family;
    families << "WenQuanYi Zen Hei" << "DejaVu Sans";
    return families;
}

QFont ToQFont(const CFont& font)
{
    const LOGFONT& lf = font.Logical();
    QFont q;
    q.setFamilies(PageFontFamilies(font.Made() ? lf.lfFaceName : std::string()));
    // Negative: the character (em) height; positive: the cell height, of which the em
    // takes about seven eighths in the faces used here; 0: the default size.
    int pixels = 12;
    // Height -16 gives 16 pixels and 16 gives 14 (16 * 0.875); 1 would truncate to 0, which is no
    // valid pixel size, hence the minimum of 1.
    if (font.Made() && lf.lfHeight < 0)
        pixels = -lf.lfHeight;
    else if (font.Made() && lf.lfHeight > 0)
        pixels = std::max(1, static_cast<int>(lf.lfHeight * 0.875));
    q.setPixelSize(pixels);
    if (font.Made() && lf.lfWeight > 0)
        q.setWeight(static_cast<QFont::Weight>(std::clamp(lf.lfWeight, 1, 1000)));
    q.setItalic(font.Made() && lf.lfItalic);
    q.setUnderline(font.Made() && lf.lfUnderline);
    q.setStrikeOut(font.Made() && lf.lfStrikeOut);
    q.setStyleStrategy(QFont::NoAntialias);
    q.setKerning(false);
    return q;
}

// Angle in degrees, counter-clockwise as seen on the page (y grows downwards), of the
// radial from the box centre through (x, y), in the box's own ellipse parameter.
double RadialAngle(double cx, double cy, double rx, double ry, int x, int y)
{
    // Dividing by the radii turns the ellipse into a unit circle. With centre (50, 50) and both
    // radii 50, the point (50, 0) gives dy = -1 and so 90 degrees, while (50, 100) gives -90,
    // returned as 270.
    const double dx = (x - cx) / (rx > 0 ? rx : 1), dy = (y - cy) / (ry > 0 ? ry : 1);
    if (dx == 0 && dy == 0)
        return 0;
    double a = std::atan2(-dy, dx) * 180.0 / M_PI;
    return a < 0 ? a + 360 : a;
}

} // namespace

int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    // The product is formed in 64 bits, as that of two ints can overflow 32. Working on magnitudes
    // with both sides doubled rounds halves without fractions: 5 * 1 / 2 gives (10 + 2) / 4 = 3,
    // and -5 * 1 / 2 gives -3.
    const long long p = static_cast<long long>(a) * b;
    const long long q = c;
    long long r = (std::llabs(p) * 2 + std::llabs(q)) / (std::llabs(q) * 2);
    return static_cast<int>(((p < 0) != (q < 0)) ? -r : r);
}

CDC::CDC(QImage& page) : m_page(page), m_painter(std::make_unique<QPainter>(&page))
{
    m_painter->setRenderHint(QPainter::Antialiasing, false);
    m_painter->setRenderHint(QPainter::TextAntialiasing, false);
}

CDC::~CDC()
{
    m_painter->end();
}

// The stored pointer is never null, so drawing needs no check. The returned one may be the
// context's own initial pen, valid only while this CDC lives.
CPen* CDC::SelectObject(CPen* pen)
{
    CPen* old = m_pen;
    m_pen = pen ? pen : &m_initialPen;
    return old;
}

CBrush* CDC::SelectObject(CBrush* brush)
{
    CBrush* old = m_brush;
    m_brush = brush ? brush : &m_initialBrush;
    return old;
}

CFont* CDC::SelectObject(CFont* font)
{
    CFont* old = m_font;
    m_font = font ? font : &m_initialFont;
    return old;
}

int CDC::SetBkMode(int mode)
{
    const int old = m_bkMode;
    m_bkMode = mode;
    return old;
}

COLORREF CDC::SetTextColor(COLORREF colour)
{
    const COLORREF old = m_textColour;
    m_textColour = colour;
    return old;
}

int CDC::GetDeviceCaps(int index) const
{
    // The page is a screen-resolution picture: 96 pixels to the logical inch.
    return (index == LOGPIXELSX || index == LOGPIXELSY) ? 96 : 0;
}

void CDC::ApplyPen()
{
    QPen pen(ToQColor(m_pen->Colour()));
    pen.setWidth(std::max(1, m_pen->Width()));
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    m_painter->setPen(pen);
}

void CDC::ApplyBrush(bool fill)
{
    m_painter->setBrush(fill ? QBrush(ToQColor(m_brush->Colour())) : QBrush(Qt::NoBrush));
}

bool CDC::Rectangle(int left, int top, int right, int bottom)
{
    if (right < left)
        std::swap(left, right);
    if (bottom < top)
        std::swap(top, bottom);
    if (right - left < 1 || bottom - top < 1)
        return true;
    // The fill covers right - left columns, but drawRect with a 1-pixel pen covers one more than
    // the width it is given, hence the - 1 below: for 10 to 20 both end at column 19.
    m_painter->fillRect(QRect(left, top, right - left, bottom - top), ToQColor(m_brush->Colour()));
    // A 1-pixel outline on the first and last columns and rows of the shape.
    ApplyPen();
    m_painter->setBrush(Qt::NoBrush);
    m_painter->drawRect(QRect(left, top, right - left - 1, bottom - top - 1));
    return true;
}

bool CDC::Ellipse(int left, int top, int right, int bottom)
{
    if (right < left)
        std::swap(left, right);
    if (bottom < top)
        std::swap(top, bottom);
    ApplyPen();
    ApplyBrush(true);
    m_painter->drawEllipse(QRectF(left, top, right - left - 1, bottom - top - 1));
    return true;
}

bool CDC::Arc(int left, int top, int right, int bottom, int xStart, int yStart, int xEnd,
              int yEnd)
{
    if (right < left)
        std::swap(left, right);
    if (bottom < top)
        std::swap(top, bottom);
    const double w = right - left - 1, h = bottom - top - 1;
    if (w <= 0 || h <= 0)
        return true; // a degenerate box draws nothing
    const double cx = left + w / 2, cy = top + h / 2;
    const double a0 = RadialAngle(cx, cy, w / 2, h / 2, xStart, yStart);
    const double a1 = RadialAngle(cx, cy, w / 2, h / 2, xEnd, yEnd);
    // A start at the right and an end at the top give 90 - 0 = 90; the other way round, 0 - 90 =
    // -90 becomes 270, since the arc must run counter-clockwise.
    double span = a1 - a0;
    while (span <= 0)
        span += 360; // the same radial: the whole ellipse
    ApplyPen();
    m_painter->setBrush(Qt::NoBrush);
    // drawArc counts in sixteenths of a degree, so a span of 90 is passed as 1440.
    m_painter->drawArc(QRectF(left, top, w, h), static_cast<int>(std::lround(a0 * 16)),
                       static_cast<int>(std::lround(span * 16)));
    return true;
}

CPoint CDC::MoveTo(int x, int y)
{
    const CPoint old = m_position;
    m_position = {x, y};
    return old;
}

bool CDC::LineTo(int x, int y)
{
    ApplyPen();
    const CPoint from = m_position;
    m_position = {x, y};
    if (from.x == x && from.y == y)
        return true;
    // The raster engine leaves the end point of an aliased line out, as GDI does.
    m_painter->drawLine(QPoint(from.x, from.y), QPoint(x, y));
    return true;
}

bool CDC::TextOut(int x, int y, const std::string& text)
{
    const QFont font = ToQFont(*m_font);
    const QFontMetrics metrics(font);
    const QString q = ToQString(text);
    // save() and restore() keep the font, pen and turned coordinates of this text from reaching
    // the next shape.
    m_painter->save();
    m_painter->setFont(font);
    // The move must come before the turn, so that the text turns about (x, y) and not about the
    // page's corner. Qt turns clockwise for positive degrees while the escapement counts tenths
    // counter-clockwise, so 900 becomes -90.
    m_painter->translate(x, y);
    if (m_font->Made() && m_font->Logical().lfEscapement != 0)
        m_painter->rotate(-m_font->Logical().lfEscapement / 10.0);
    if (m_bkMode == OPAQUE)
        m_painter->fillRect(QRect(0, 0, metrics.horizontalAdvance(q), metrics.height()), Qt::white);
    m_painter->setPen(ToQColor(m_textColour));
    // drawText places the baseline, so going down by the ascent puts the top of the text at y = 0.
    m_painter->drawText(QPoint(0, metrics.ascent()), q);
    m_painter->restore();
    return true;
}

CSize CDC::GetTextExtent(const std::string& text) const
{
    const QFontMetrics metrics(ToQFont(*m_font));
    return {metrics.horizontalAdvance(ToQString(text)), metrics.height()};
}

void CDC::DrawPicture(const QImage& picture, int x, int y, int width, int height)
{
    if (picture.isNull() || width <= 0 || height <= 0)
        return;
    // The composition mode and the smoothing hint set below are undone by restore(), so later
    // shapes are painted without them.
    m_painter->save();
    m_painter->setCompositionMode(picture.hasAlphaChannel() ? QPainter::CompositionMode_SourceOver
                                                            : QPainter::CompositionMode_Source);
    m_painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    m_painter->drawImage(QRect(x, y, width, height), picture);
    m_painter->restore();
}

QImage MakePage(int width, int height)
{
    // A negative size becomes 0, which makes a null image that SavePage turns down.
    QImage page(std::max(0, width), std::max(0, height), QImage::Format_RGB888);
    page.fill(Qt::white);
    return page;
}

bool SavePage(const QImage& page, const std::string& path)
{
    const QString file = QString::fromStdString(ToFsPath(path));
    const QString lower = file.toLower();
    // A path without an extension gives an empty format, which fails the test below.
    const QByteArray format = lower.endsWith(".bmp")   ? QByteArray("BMP")
                              : lower.endsWith(".png") ? QByteArray("PNG")
                                                       : QFileInfo(file).suffix().toLatin1();
    // Encoded first, then written in one piece: the page at `path` is never seen half
    // written, and a failed write leaves the file that was there.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (page.isNull() || format.isEmpty() || !buffer.open(QIODevice::WriteOnly) ||
        !page.save(&buffer, format.constData())) {
        Diag("SavePage() 无法写入图片：" + path);
        return false;
    }
    return WriteFileSafely(path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

} // namespace Platform
