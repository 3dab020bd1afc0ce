#pragma once
// The picture lists the chat controls draw from: equally sized images cut from one
// picture strip (our own PNG files under Data/), magenta RGB(255, 0, 255) transparent,
// and the icons handed out from them. Colours travel as 0x00BBGGRR values, as the chat
// records store them.
//
// Window thread only (the images are plain values; the painting is done by widgets).
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "platform/WinTypes.h"

class QPainter;

using COLORREF = DWORD;
constexpr COLORREF RGB(int r, int g, int b)
{
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
inline QColor ToQColor(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
inline COLORREF FromQColor(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

// An icon: one image of a list, extracted once. Owned by whoever extracted it.
class CIcon {
public:
    explicit CIcon(QImage image) : m_image(std::move(image)) { ++s_live; }
    ~CIcon() { --s_live; }
    CIcon(const CIcon&) = delete;
    CIcon& operator=(const CIcon&) = delete;
    const QImage& Image() const { return m_image; }
    // Icons not destroyed yet, in the whole process.
    static int LiveCount() { return s_live; }

private:
    QImage m_image;
    static inline std::atomic<int> s_live{0};
};
using HICON = CIcon*;

class CImageList {
public:
    // An empty list of images of that size.
    bool Create(int cx, int cy);
    // Cuts a horizontal strip (GBK path) into images of the list's size, left to right;
    // a strip that cannot be read adds nothing and answers false.
    bool AddStrip(const std::string& gbkPath);
    // The bitmap resource `bitmapId`: AppDir() + "Data/Skin/<id>.png".
    bool AddBitmap(int bitmapId);
    // Appends one image (scaled to the list's size when it differs); answers its index.
    int Add(const QImage& image);

    int GetImageCount() const { return static_cast<int>(m_images.size()); }
    QSize GetImageSize() const { return m_size; }
    // ARGB32 premultiplied, magenta keyed out; a null image outside the list.
    QImage Image(int index) const;
    // Draws image `index` transparently with its top-left corner at `at`.
    void Draw(QPainter& painter, int index, QPoint at) const;
    // A new icon of image `index` (null outside the list); the caller owns it.
    HICON ExtractIcon(int index);
    // How many icons have been extracted so far.
    int ExtractCount() const { return m_extracted; }

private:
    QSize m_size;
    std::vector<QImage> m_images;
    int m_extracted = 0;
};

// `image` as ARGB32 premultiplied with every magenta pixel fully transparent.
QImage KeyOutMagentaPixels(const QImage& image);
// The bitmap resource's path (GBK): AppDir() + "Data/Skin/<id>.png".
std::string ChatBitmapPath(int bitmapId);
