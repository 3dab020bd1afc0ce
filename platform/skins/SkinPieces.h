#pragma once
// The pictures the program's own windows are painted from, and the painting rules they
// share: magenta RGB(255, 0, 255) is transparent everywhere (it becomes alpha 0 when a
// picture is loaded, so drawing a piece skips it), a piece that did not load is skipped,
// and a window is painted into one memory picture per paint.
//
// Bitmap resources by number are our own pictures AppDir() + "Data/Skin/<number>.png".
//
// Window thread (QImage and QRegion are plain values; the painting is done by widgets).
#include <QColor>
#include <QImage>
#include <QRegion>
#include <QSize>
#include <string>

class QPainter;
class QRect;

// One loaded picture and its size (remembered when it is loaded; 0 x 0 when it is not).
struct CSkinPiece {
    QImage image; // ARGB32 premultiplied, magenta keyed out
    QSize size;

    bool IsLoaded() const { return !image.isNull(); }
    // Replaces the picture; a number or file that cannot be read leaves the piece empty.
    void LoadBitmap(int bitmapId);
    void LoadFile(const std::string& gbkPath);
    void Clear() { *this = CSkinPiece(); }
};

// The bitmap resource `bitmapId`, magenta keyed out; null when there is none.
QImage LoadSkinBitmap(int bitmapId);
// A picture file (GBK path), magenta keyed out; null when it cannot be read.
QImage LoadSkinFile(const std::string& gbkPath);
// `image` as ARGB32 premultiplied with every magenta pixel fully transparent.
QImage KeyOutMagenta(const QImage& image);

// The transparent pixels of a piece, in the piece's own coordinates: the image's
// rectangle XOR the union of its opaque runs, row by row.
QRegion BuildTransparentRegion(const QImage& image);

// The piece at its own size with its top-left corner at (x, y); nothing when empty.
void DrawSkinPiece(QPainter& painter, const CSkinPiece& piece, int x, int y);
// The piece repeated at its own size from the rectangle's top-left corner, across by its
// width and down by its height, while the start point lies inside the rectangle; the
// last copy of a row or column may reach past the far edge (the corners drawn after the
// edges cover it).
void TileSkinPiece(QPainter& painter, const CSkinPiece& piece, const QRect& area);

// What the skins fill a window with before the pieces: the desktop's window colour.
QColor SkinWindowColour();

// The eight-piece frame skin of the skinned dialogs: corners, edges tiled between them,
// the window colour inside; the window region leaves out the four corners' transparent
// regions.
class CEightPieceSkin {
public:
    enum Piece { TopLeft, Top, TopRight, Left, Right, BottomLeft, Bottom, BottomRight, PieceCount };
    enum Corner { CornerTopLeft, CornerTopRight, CornerBottomLeft, CornerBottomRight, CornerCount };

    CSkinPiece pieces[PieceCount];
    QRegion corners[CornerCount]; // empty unless a setter computes one

    // The whole skin painted into a new picture of `size`.
    QImage Paint(const QSize& size) const;
    // The window's rectangle at (0, 0) without the corner regions placed at their corners.
    QRegion WindowRegion(const QSize& size) const;
};
