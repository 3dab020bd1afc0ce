/*
 * Loads the skin pictures, turns magenta into transparency, and composes the frame and the
 * window's shape from them. Both loaders end in LoadSkinFile and KeyOutMagenta, so drawing and
 * region building need to look at alpha alone. Paint and WindowRegion place the corners by the
 * same arithmetic on the remembered piece sizes, which keeps the cut-outs lined up with the
 * painted corners.
 */
#include "platform/skins/SkinPieces.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QRect>

#include "platform/AppDir.h"
#include "platform/Text.h"

namespace {

constexpr QRgb kMagenta = 0xFFFF00FF;

} // namespace

void CSkinPiece::LoadBitmap(int bitmapId)
{
    image = LoadSkinBitmap(bitmapId);
    size = image.size();
}

void CSkinPiece::LoadFile(const std::string& gbkPath)
{
    image = LoadSkinFile(gbkPath);
    size = image.size();
}

QImage LoadSkinBitmap(int bitmapId)
{
    return LoadSkinFile(Platform::AppDir() + "Data\\Skin\\" + std::to_string(bitmapId) + ".png");
}

QImage LoadSkinFile(const std::string& gbkPath)
{
    QImage image;
    if (!image.load(QString::fromStdString(Platform::ToFsPath(gbkPath))))
        return {};
    return KeyOutMagenta(image);
}

QImage KeyOutMagenta(const QImage& source)
{
    if (source.isNull())
        return {};
    // Compared in non-premultiplied ARGB32, where the colour channels are still unscaled; a
    // picture without alpha gets 255 here. The copy also leaves the source untouched.
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Just the exact, fully opaque colour is keyed: 0xFFFE00FF and a half-transparent
            // 0x80FF00FF both stay.
            if ((row[x] | 0xFF000000u) == kMagenta && qAlpha(row[x]) == 255)
                row[x] = 0;
        }
    }
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QRegion BuildTransparentRegion(const QImage& image)
{
    QRegion opaque;
    for (int y = 0; y < image.height(); ++y) {
        int x = 0;
        // Collects runs of non-zero alpha. A row with alphas 0, 0, 255, 255, 0 gives one run at x
        // = 2, two pixels wide; the trailing 0 then leaves start at the row's end and adds
        // nothing.
        while (x < image.width()) {
            while (x < image.width() && qAlpha(image.pixel(x, y)) == 0)
                ++x;
            const int start = x;
            while (x < image.width() && qAlpha(image.pixel(x, y)) != 0)
                ++x;
            if (x > start)
                opaque += QRect(start, y, x - start, 1);
        }
    }
    // The runs lie inside the image's rectangle, so XOR acts as subtraction here. A null image
    // gives an empty region.
    return QRegion(image.rect()).xored(opaque);
}

void DrawSkinPiece(QPainter& painter, const CSkinPiece& piece, int x, int y)
{
    if (piece.IsLoaded())
        painter.drawImage(x, y, piece.image);
}

void TileSkinPiece(QPainter& painter, const CSkinPiece& piece, const QRect& area)
{
    // An empty size would make the steps below zero and the loops endless.
    if (!piece.IsLoaded() || piece.size.isEmpty())
        return;
    // With a piece 30 wide and an area from 0 to 99, copies start at 0, 30, 60 and 90, and the
    // last one reaches 119. An empty area draws nothing.
    for (int y = area.top(); y <= area.bottom(); y += piece.size.height()) {
        for (int x = area.left(); x <= area.right(); x += piece.size.width())
            painter.drawImage(x, y, piece.image);
    }
}

QColor SkinWindowColour()
{
    return QApplication::palette().color(QPalette::Base);
}

QImage CEightPieceSkin::Paint(const QSize& size) const
{
    const int W = size.width();
    const int H = size.height();
    const auto& p = pieces;
    QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(SkinWindowColour());
    QPainter painter(&canvas);
    // In this order: a tiled edge's last copy may reach under the corner drawn after it.
    DrawSkinPiece(painter, p[TopLeft], 0, 0);
    // The corner points are inclusive, hence the -1: with W = 300 and corners 20 and 30 wide, the
    // edge covers x = 20 to 269. A corner that did not load counts as 0 x 0, so the edge runs on
    // to the window's border.
    TileSkinPiece(painter, p[Top],
                  QRect(QPoint(p[TopLeft].size.width(), 0),
                        QPoint(W - p[TopRight].size.width() - 1, p[Top].size.height() - 1)));
    DrawSkinPiece(painter, p[TopRight], W - p[TopRight].size.width(), 0);
    // The side edges may follow the upper corners because they start below them and overrun
    // downwards, where the bottom corners are drawn later.
    TileSkinPiece(painter, p[Left],
                  QRect(QPoint(0, p[TopLeft].size.height()),
                        QPoint(p[Left].size.width() - 1, H - p[BottomLeft].size.height() - 1)));
    TileSkinPiece(painter, p[Right],
                  QRect(QPoint(W - p[Right].size.width(), p[TopRight].size.height()),
                        QPoint(W - 1, H - p[BottomRight].size.height() - 1)));
    DrawSkinPiece(painter, p[BottomLeft], 0, H - p[BottomLeft].size.height());
    TileSkinPiece(painter, p[Bottom],
                  QRect(QPoint(p[BottomLeft].size.width(), H - p[Bottom].size.height()),
                        QPoint(W - p[BottomRight].size.width() - 1, H - 1)));
    DrawSkinPiece(painter, p[BottomRight], W - p[BottomRight].size.width(),
                  H - p[BottomRight].size.height());
    return canvas;
}

QRegion CEightPieceSkin::WindowRegion(const QSize& size) const
{
    const int W = size.width();
    const int H = size.height();
    QRegion region(0, 0, W, H);
    region -= corners[CornerTopLeft];
    // Corner regions are in their piece's own coordinates and are shifted by the piece's present
    // size: W = 300 and a 30-pixel piece give 270. An empty region cuts nothing out.
    region -= corners[CornerTopRight].translated(W - pieces[TopRight].size.width(), 0);
    region -= corners[CornerBottomLeft].translated(0, H - pieces[BottomLeft].size.height());
    region -= corners[CornerBottomRight].translated(W - pieces[BottomRight].size.width(),
                                                    H - pieces[BottomRight].size.height());
    return region;
}
