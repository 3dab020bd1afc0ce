#pragma once
// GDI regions, as the scene model uses them for the outdoor ground and for testing whether
// a point lies inside a room: rectangle and polygon regions, XOR and copy, the region's
// rectangles, point tests. Backed by QRegion.
//
// Coordinates are GDI's integers; the region calls are pure geometry, so callers pass
// their plan coordinates (x, y) as they are, whichever way y grows. A region covers the
// unit cells whose top-left corner (x, y) it contains, with GDI's edge rule: a rectangle
// (left, top, right, bottom) holds left <= x < right and top <= y < bottom, and a polygon
// region holds its left and top edges but not its right and bottom ones, so the polygon
// (0,0) (10,0) (10,10) (0,10) is the same region as the rectangle (0, 0, 10, 10). Slanted
// polygon edges are stepped per row: row y holds the cells from the left edge's crossing
// of y up to, not including, the right edge's crossing.
//
// Points are integers as in GDI: turning fractional coordinates into points is the
// caller's choice (the scene model truncates toward zero, so a floor edge at x = 10.9
// cuts at x = 10).
//
// Any thread. A region is owned by whoever created it until DeleteObject; one region is
// not used from two threads at once. A deleted handle must not be used again.
#include <cstdint>

#include "platform/WinTypes.h"

using LONG = std::int32_t;

struct POINT {
    LONG x = 0;
    LONG y = 0;
};

struct RECT {
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;  // excluded
    LONG bottom = 0; // excluded
};

// A region handle: names one live region (or none).
struct HRGN__;
using HRGN = HRGN__*;

// Polygon fill modes: ALTERNATE takes a cell when a ray from it crosses the outline an odd
// number of times; WINDING when the outline winds around it a nonzero number of times.
constexpr int ALTERNATE = 1;
constexpr int WINDING = 2;

// CombineRgn modes (the values GDI gives them).
constexpr int RGN_XOR = 3;
constexpr int RGN_COPY = 5;

// CombineRgn results: the kind of the region made, or RGN_ERROR.
constexpr int RGN_ERROR = 0;
constexpr int NULLREGION = 1;    // empty
constexpr int SIMPLEREGION = 2;  // one rectangle
constexpr int COMPLEXREGION = 3; // more than one rectangle

// GetRegionData's block: this header, then rdh.nCount RECTs from Buffer on (read them
// with reinterpret_cast<const RECT*>(data->Buffer)). The rectangles come in bands from
// the smallest y to the largest, left to right within a band; each band is one run of
// rows with the same spans, and touching bands with equal spans are joined, so the region
// is always described by the fewest such bands.
constexpr DWORD RDH_RECTANGLES = 1;

struct RGNDATAHEADER {
    DWORD dwSize = 0;   // sizeof(RGNDATAHEADER)
    DWORD iType = 0;    // RDH_RECTANGLES
    DWORD nCount = 0;   // number of rectangles
    DWORD nRgnSize = 0; // bytes of the rectangles
    RECT rcBound;       // bounding rectangle; all 0 for an empty region
};

struct RGNDATA {
    RGNDATAHEADER rdh;
    char Buffer[1];
};

namespace Platform {

// How far from 0 a region reaches: rectangle corners beyond it are held at it.
constexpr int kMaxRegionExtent = 1 << 30;
// How far from 0 a polygon's points may lie in y: a polygon region costs memory by its
// height (about 16 bytes a row), so a taller one is refused.
constexpr int kMaxPolygonExtent = 1 << 19;

// Corners given the wrong way round are swapped; equal ones make an empty region.
HRGN CreateRectRgn(int left, int top, int right, int bottom);

// The region inside the closed outline points[0..count) (the last point joins the
// first) under fillMode. Fewer than three points enclose nothing: an empty region. Null
// when count is negative, points is null with count > 0, fillMode is unknown, or a point
// lies beyond kMaxRegionExtent in x or kMaxPolygonExtent in y.
HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode);

// dest := src1 XOR src2 (RGN_XOR) or dest := src1 (RGN_COPY; src2 is not read and may be
// null). dest may be one of the sources. Returns the kind of dest's new region, or
// RGN_ERROR (dest unchanged) for a null handle or another mode.
int CombineRgn(HRGN dest, HRGN src1, HRGN src2, int mode);

// With data null: the bytes the region's block needs (header and rectangles). Otherwise
// fills data when count holds at least that many bytes and returns count; 0 when count
// is too small or region is null.
DWORD GetRegionData(HRGN region, DWORD count, RGNDATA* data);

// Whether the cell (x, y) belongs to the region; FALSE for a null handle.
BOOL PtInRegion(HRGN region, int x, int y);

// Frees the region; FALSE for a null handle.
BOOL DeleteObject(HRGN region);

} // namespace Platform
