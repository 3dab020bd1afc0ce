#pragma once
// What the three construction drawings share once the scene is reduced to page pixels:
// the page layout of a wall box, the dimension chains on the four sides, segment lists,
// the lamp symbol and the title block. No scene access here: the callers map the scene
// to page points first (ExportDrawing.cpp).
//
// Any thread (pure computation and painting on a page the caller owns).
#include <string>
#include <vector>

#include <osg/Array>
#include <osg/BoundingBox>
#include <osg/Matrix>
#include <osg/Vec4>

#include "platform/PageDC.h"

namespace EXPORTER {

// Pixels per scene unit the drawings are laid out at.
constexpr double kDrawingPixelsPerUnit = 2.5;

// Page of a drawing whose walls span `box`: the plan W x H at (120, 120), margins of 120
// pixels on three sides and 220 at the bottom for the title block.
struct PageLayout {
    int planWidth = 0;  // W
    int planHeight = 0; // H
    int pageWidth = 0;  // W + 240
    int pageHeight = 0; // H + 340
    double scale = 0;   // s = W / box width, pixels per scene unit
    int cx = 0, cy = 0; // the plan's centre on the page
};

// False for an invalid box and for a box without width or depth (walls missing, or all
// on one line): no page can be laid out, and nothing may divide by its size.
bool ComputePageLayout(const osg::BoundingBox& wallBox, PageLayout& layout);

// Sorts ascending (selection sort) and collapses every run of values within `gap` of its
// first kept value into that value.
void SortAndMergeTicks(std::vector<float>& values, float gap);
// Dimension rounding of a chain value (millimetres) at or above 100: last digits 0 and 1
// down to 0, 4 and 5 to 5, 9 up to the next ten, others unchanged. A change is written to
// the diagnostic output as "<old>-><new>".
void RoundDimensionValue(int& millimetres);
// Millimetres between two page positions a < b at `scale` pixels per unit, to the nearest
// millimetre (the unit's metres are a single-precision constant, so an exact span lands a
// hair below its value and must not lose its last millimetre).
int DimensionValue(float a, float b, double scale);

// The dimensioning of one page: every corner carried to the two sides of its quarter.
struct DimensionChains {
    std::vector<float> top, bottom, left, right; // sorted, merged positions
    osg::ref_ptr<osg::Vec4Array> extensions = new osg::Vec4Array;
    osg::ref_ptr<osg::Vec4Array> dimensions = new osg::Vec4Array;
    osg::ref_ptr<osg::Vec4Array> ticks = new osg::Vec4Array;
};
// Collects the positions and lines of the corner list (page pixels).
DimensionChains CollectDimensionChains(const osg::Vec2Array& corners, int cx, int cy);

// The fonts of a page's texts: Arial, 14 points, weight 400, horizontal, and the same
// running downwards (escapement 2700, clip precision 16). Made for one page context.
struct PageFonts {
    explicit PageFonts(const Platform::CDC& dc);
    // The vertical record with escapement (int)(degrees x 10): the size texts along lines.
    Platform::LOGFONT Turned(float degrees) const;
    Platform::LOGFONT horizontalRecord, verticalRecord;
    Platform::CFont horizontal, vertical;
};

// Lines of every element (x1, y1, x2, y2) with the selected pen, coordinates truncated.
void DrawSegments(Platform::CDC* dc, const osg::Vec4Array* segments);
// A circle of radius 15 with a cross, 4-pixel pen of the colour's first three
// components (0 to 255), on every point.
void DrawLampSymbols(Platform::CDC* dc, const osg::Vec2Array* points, const osg::Vec4& colour);
// The extension, dimension and tick lists with a black 1-pixel pen.
void DrawDimensionLines(Platform::CDC& dc, const DimensionChains& chains);
// The dimension values in black; leaves the horizontal font selected (owned by `fonts`,
// which must live while the context uses it).
void DrawDimensionTexts(Platform::CDC& dc, const DimensionChains& chains, int cx, int cy,
                        double scale, PageFonts& fonts);
// The title block under the plan, with `title` (GBK), in black with the horizontal font.
void DrawTitleBlock(Platform::CDC& dc, int cx, int cy, const std::string& title, PageFonts& fonts);

} // namespace EXPORTER

namespace EXPORTER {

// Maps a point of an object's own frame to the page: through the object's transform,
// less the drawing's world centre, times the factor; page y grows downwards.
struct ObjectToPage {
    osg::Matrix matrix;   // the object's transform node
    osg::Vec3 worldCentre; // C
    float factor = 0;      // pixels per unit
    int cx = 0, cy = 0;
    osg::Vec2 operator()(const osg::Vec3& local) const
    {
        const osg::Vec3 offset = (local * matrix - worldCentre) * factor;
        return osg::Vec2(cx + offset.x(), cy - offset.y());
    }
};

// The red size text of a furniture size line (x1, y1, x2, y2, page pixels): the line's
// length in millimetres at 2.5 pixels a unit, truncated; the text's top left corner at
// the line's middle; its direction in degrees counterclockwise on the page, which the
// font's escapement takes times 10.
struct SizeText {
    int value = 0;
    int x = 0, y = 0;
    float angle = 0;
};
// The direction follows the line (0 running right, 90 running down the page, read
// upwards), and is turned half round where that would stand the text on its head, so a
// piece turned by 180 degrees is labelled as an unturned one.
SizeText FurnitureSizeText(const osg::Vec4& line);

// The page box a size text covers once it is drawn at `text`'s corner: `width` along its
// reading direction, `height` (the font's cell) across it, towards the text's foot.
struct SizeTextBox {
    osg::Vec2 corner;     // the text's top left corner
    osg::Vec2 along;      // unit vector of the reading direction on the page
    osg::Vec2 down;       // unit vector from the text's head to its foot
    float width = 0, height = 0;
    // Whether the segment (x1, y1, x2, y2) comes within `margin` pixels of the box.
    bool Meets(const osg::Vec4& segment, float margin) const;
};
SizeTextBox BoxOfSizeText(const SizeText& text, int width, int height);
// Moves `text` off its line: centred on the line's middle, `kSizeTextGap` pixels beside
// it on the side of `inside` (the piece's middle on the page), or on the other side where
// that side's box meets one of the `drawn` segments and the other's does not. A text put
// with its corner on the line would lie on the line itself and on the piece's lines.
constexpr float kSizeTextGap = 3.0f;
void PlaceSizeText(SizeText& text, const osg::Vec4& line, const osg::Vec2& inside, int width,
                   int height, const std::vector<const osg::Vec4Array*>& drawn);

// A room's label: its name and its floor area, "<name>：12.0平米" (GBK).
std::string FloorLabelText(const std::string& name, float squareMetres);
// A window of own box `box`: its outline to `thick`, two lines along the opening at a
// third and two thirds of its depth to `thin`.
void CollectWindowSymbol(const osg::BoundingBox& box, const ObjectToPage& map,
                         osg::Vec4Array& thick, osg::Vec4Array& thin);
// A door of own box `box`: the lower edge, the closed leaf's end and the open leaf to
// `thick`, the closed leaf to `thin`, the swing's box and its end points (a pair) to `arcs`.
void CollectDoorSymbol(const osg::BoundingBox& box, const ObjectToPage& map,
                       osg::Vec4Array& thick, osg::Vec4Array& thin, osg::Vec4Array& arcs);
// The door swings of `arcs` (pairs: box, then (open end, closed end)), counter-clockwise
// from the closed leaf's end to the open one, with the selected pen.
void DrawDoorArcs(Platform::CDC& dc, const osg::Vec4Array& arcs);

} // namespace EXPORTER
