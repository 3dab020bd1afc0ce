#include "platform/Region.h"

#include <QPolygon>
#include <QRect>
#include <QRegion>

#include <algorithm>
#include <cstdlib>
#include <cstddef>
#include <cstring>
#include <vector>

// QRegion already keeps GDI's form: cells [x, x + width) x [y, y + height), polygons
// rasterised with the top-left edge rule, rectangles in joined y-x bands.
struct HRGN__ {
    QRegion region;
};

// The block's layout as GDI writes it: a 32-byte header, the rectangles right after.
static_assert(sizeof(RGNDATAHEADER) == 32 && sizeof(RECT) == 16);
static_assert(offsetof(RGNDATA, Buffer) == sizeof(RGNDATAHEADER));

namespace Platform {

namespace {

int RegionKind(const QRegion& region)
{
    switch (region.rectCount()) {
    case 0: return NULLREGION;
    case 1: return SIMPLEREGION;
    default: return COMPLEXREGION;
    }
}

// From the inclusive corners Qt keeps: a width taken from them overflows an int for a
// rectangle across the whole extent.
RECT ToRect(const QRect& rect)
{
    return RECT{rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1};
}

} // namespace

HRGN CreateRectRgn(int left, int top, int right, int bottom)
{
    // Corners held to the extent keep every corner (and one past it) inside an int.
    const auto hold = [](int v) { return std::clamp(v, -kMaxRegionExtent, kMaxRegionExtent); };
    const int l = hold(left), r = hold(right), t = hold(top), b = hold(bottom);
    const auto [x0, x1] = std::minmax(l, r);
    const auto [y0, y1] = std::minmax(t, b);
    // By its corners: its width, twice the extent, is no int. Equal corners give an
    // invalid rectangle, which makes the empty region.
    return new HRGN__{QRegion(QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1)))};
}

HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode)
{
    if (count < 0 || (points == nullptr && count > 0))
        return nullptr;
    if (fillMode != ALTERNATE && fillMode != WINDING)
        return nullptr;
    QPolygon outline;
    outline.reserve(count);
    for (int i = 0; i < count; ++i) {
        // QRegion fills a polygon row by row in int arithmetic: past the extent that
        // overflows, and every row of the outline's height costs memory, whatever few
        // points it has.
        if (std::abs(static_cast<long long>(points[i].x)) > kMaxRegionExtent ||
            std::abs(static_cast<long long>(points[i].y)) > kMaxPolygonExtent)
            return nullptr;
        outline << QPoint(points[i].x, points[i].y);
    }
    return new HRGN__{QRegion(outline, fillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill)};
}

int CombineRgn(HRGN dest, HRGN src1, HRGN src2, int mode)
{
    if (dest == nullptr || src1 == nullptr)
        return RGN_ERROR;
    switch (mode) {
    case RGN_XOR:
        if (src2 == nullptr)
            return RGN_ERROR;
        dest->region = src1->region.xored(src2->region);
        break;
    case RGN_COPY: dest->region = src1->region; break;
    default: return RGN_ERROR;
    }
    return RegionKind(dest->region);
}

DWORD GetRegionData(HRGN region, DWORD count, RGNDATA* data)
{
    if (region == nullptr)
        return 0;
    std::vector<RECT> rects;
    rects.reserve(region->region.rectCount());
    for (const QRect& rect : region->region)
        rects.push_back(ToRect(rect));
    const DWORD rectBytes = static_cast<DWORD>(rects.size() * sizeof(RECT));
    const DWORD needed = static_cast<DWORD>(sizeof(RGNDATAHEADER)) + rectBytes;
    if (data == nullptr)
        return needed;
    if (count < needed)
        return 0;
    data->rdh.dwSize = sizeof(RGNDATAHEADER);
    data->rdh.iType = RDH_RECTANGLES;
    data->rdh.nCount = static_cast<DWORD>(rects.size());
    data->rdh.nRgnSize = rectBytes;
    data->rdh.rcBound = region->region.isEmpty() ? RECT{} : ToRect(region->region.boundingRect());
    // The rectangles run on past the declared one-byte Buffer into the caller's block.
    if (!rects.empty())
        std::memcpy(reinterpret_cast<char*>(data) + offsetof(RGNDATA, Buffer), rects.data(),
                    rectBytes);
    return count;
}

BOOL PtInRegion(HRGN region, int x, int y)
{
    if (region == nullptr)
        return FALSE;
    return region->region.contains(QPoint(x, y)) ? TRUE : FALSE;
}

BOOL DeleteObject(HRGN region)
{
    if (region == nullptr)
        return FALSE;
    delete region;
    return TRUE;
}

} // namespace Platform
