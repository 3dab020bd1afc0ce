/*
 * Lays out a measured plan page and paints its parts, working in page pixels with y growing
 * downwards. ComputePageLayout fixes the page size, the centre and the pixels per scene unit; the
 * dimension code takes these as cx, cy and scale. CollectDimensionChains turns plan corners into
 * segment lists and sorted positions, which DrawDimensionLines and DrawDimensionTexts paint using
 * the same 60 and 90 pixel margins. Furniture sizes go from FurnitureSizeText, through a measured
 * text extent, to PlaceSizeText, which moves them off the segments already drawn. The Collect
 * functions only fill lists, so painting needs a later Draw call.
 */
#include "plans/drawings/DrawingFrame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "platform/Diagnostics.h"
#include "platform/CLocale.h"
#include "platform/Text.h"
#include "scene/objects/GeometryMath.h"

namespace EXPORTER {

namespace {

// Metres per scene unit, a single-precision constant (the values read as the drawings
// have always printed them, 799 for 800 mm at the overall line); the
// rest of a value's arithmetic is double.
constexpr float kMetresPerUnit = 0.02f;

// The places of one side's lines: the chain line, the overall line and the stubs' ends,
// and how a position along the side and a place across it make a page point.
struct SideLines {
    float chain, overall, stub;
    bool horizontal; // positions are x (top, bottom) or y (left, right)
    // Position 200 on the line at 90 becomes (200, 90) for the top side and (90, 200) for the
    // left, so one routine serves all four sides.
    osg::Vec2 At(float position, float across) const
    {
        return horizontal ? osg::Vec2(position, across) : osg::Vec2(across, position);
    }
};

// A segment is packed into one Vec4 as x, y of the start and z, w of the end; DrawSegments unpacks
// it the same way.
void AddChainSegment(osg::Vec4Array& list, const osg::Vec2& a, const osg::Vec2& b)
{
    list.push_back(osg::Vec4(a.x(), a.y(), b.x(), b.y()));
}

void AddChainTick(osg::Vec4Array& list, const osg::Vec2& at)
{
    list.push_back(osg::Vec4(at.x() - 5, at.y() - 5, at.x() + 5, at.y() + 5));
}

// Expects p sorted and merged. Positions 120, 320, 520 give two chain pieces and one overall line
// from 120 to 520, with a tick at each position on the chain line and at both ends of the overall
// line.
void AddSideLines(const std::vector<float>& p, const SideLines& side, DimensionChains& out)
{
    if (p.empty())
        return;
    const size_t k = p.size();
    for (size_t i = 0; i + 1 < k; ++i) {
        AddChainSegment(*out.dimensions, side.At(p[i], side.chain), side.At(p[i], side.stub));
        AddChainSegment(*out.dimensions, side.At(p[i], side.chain), side.At(p[i + 1], side.chain));
        AddChainTick(*out.ticks, side.At(p[i], side.chain));
    }
    AddChainSegment(*out.dimensions, side.At(p[0], side.overall), side.At(p[k - 1], side.overall));
    AddChainSegment(*out.extensions, side.At(p[0], side.overall), side.At(p[0], side.chain));
    // The loop above stops before the last position; this line from overall to chain also covers
    // the place where its stub would be.
    AddChainSegment(*out.extensions, side.At(p[k - 1], side.overall), side.At(p[k - 1], side.chain));
    AddChainTick(*out.ticks, side.At(p[0], side.overall));
    AddChainTick(*out.ticks, side.At(p[k - 1], side.chain));
    AddChainTick(*out.ticks, side.At(p[k - 1], side.overall));
}

Platform::LOGFONT DimensionFontRecord(const Platform::CDC& dc, int escapement, int clip)
{
    Platform::LOGFONT lf;
    // A negative height asks for the character height without internal leading. 14 points at 96
    // dots per inch give 14 * -96 / 72, about -19 pixels.
    lf.lfHeight = Platform::MulDiv(14, -dc.GetDeviceCaps(Platform::LOGPIXELSY), 72);
    lf.lfWeight = Platform::FW_NORMAL;
    lf.lfEscapement = escapement;
    lf.lfClipPrecision = static_cast<unsigned char>(clip);
    lf.lfFaceName = "Arial";
    return lf;
}

} // namespace

bool ComputePageLayout(const osg::BoundingBox& box, PageLayout& layout)
{
    if (!box.valid())
        return false;
    const double width = box.xMax() - box.xMin(), depth = box.yMax() - box.yMin();
    // Both sides are cut to whole pixels. On the false return below these two fields are already
    // overwritten, while the rest of the layout is untouched.
    layout.planWidth = static_cast<int>(width * kDrawingPixelsPerUnit);
    layout.planHeight = static_cast<int>(depth * kDrawingPixelsPerUnit);
    // Under one pixel either way there is no plan to frame.
    if (layout.planWidth < 1 || layout.planHeight < 1)
        return false;
    // The plan gets 120 pixels of margin left, right and above. The height takes 100 more, which
    // holds the 60 pixel title block starting at 2 * cy.
    layout.pageWidth = layout.planWidth + 240;
    layout.pageHeight = layout.planHeight + 340;
    // Taken from the truncated width so that the plan fills planWidth exactly; the one value
    // serves both axes. The width can't be zero here, since planWidth is at least 1.
    layout.scale = layout.planWidth / width;
    layout.cx = layout.planWidth / 2 + 120;
    layout.cy = layout.planHeight / 2 + 120;
    return true;
}

// Sorts ascending, then drops each value within `gap` of the last one kept. Comparing with the
// kept value stops a run of close values from collapsing into one: with a gap of 1.5, 10, 11, 12
// becomes 10, 12.
void SortAndMergeTicks(std::vector<float>& values, float gap)
{
    for (size_t i = 0; i < values.size(); ++i) {
        size_t smallest = i;
        for (size_t j = i + 1; j < values.size(); ++j)
            if (values[j] < values[smallest])
                smallest = j;
        std::swap(values[i], values[smallest]);
    }
    size_t q = 0;
    // After an erase q stays put, because the next value has moved into place q + 1 and needs the
    // same test. Writing q + 1 < size() also keeps an empty list from underflowing.
    while (q + 1 < values.size()) {
        if (values[q + 1] - values[q] <= gap)
            values.erase(values.begin() + static_cast<long>(q) + 1);
        else
            ++q;
    }
}

// Tidies the last digit of a value from 100 up: 0 and 1 go to 0, 4 and 5 to 5, and 9 to the next
// ten; 2, 3, 6, 7 and 8 stay. So 1201 becomes 1200, 1204 becomes 1205, 1209 becomes 1210, and 1207
// is kept.
void RoundDimensionValue(int& v)
{
    if (v < 100)
        return;
    const float b = static_cast<float>(v) / 10.0f;
    int c = static_cast<int>(b);
    float d = b - static_cast<float>(c);
    // The limits lie between the tenths, so single-precision error in the fraction can't push a
    // digit into the wrong group.
    if (d <= 0.15f) {
        d = 0;
    } else if (d >= 0.35f && d <= 0.55f) {
        d = 0.5f;
    } else if (d > 0.85f) {
        c += 1;
        d = 0;
    } else {
        return;
    }
    const int rounded = static_cast<int>((static_cast<float>(c) + d) * 10.0f);
    if (rounded != v)
        Platform::Diag(Platform::FormatC("%d->%d", v, rounded));
    v = rounded;
}

// Dividing page pixels by the scale gives scene units, then metres, then millimetres. At a scale
// of 4, 160 pixels are 40 units, or 800 mm; the float constant puts the product just under 800 and
// lround brings it back. The result is negative if b lies before a.
int DimensionValue(float a, float b, double scale)
{
    return static_cast<int>(std::lround(static_cast<double>(b - a) *
                                        static_cast<double>(kMetresPerUnit) * 1000.0 / scale));
}

DimensionChains CollectDimensionChains(const osg::Vec2Array& corners, int cx, int cy)
{
    DimensionChains out;
    // Recomputed from the centre rather than taken from the page size: an odd plan width loses a
    // pixel in the halving, and the texts derive their margins the same way.
    const float R = 2.0f * cx, B = 2.0f * cy;
    for (const osg::Vec2& p : corners) {
        const float x = p.x(), y = p.y();
        // Each corner counts for the nearer side in both directions, and one exactly on the centre
        // goes to the top or left. With cx 520 and cy 420, corner (200, 150) adds 200 to the top
        // list, 150 to the left list, and lines to (200, 90) and (90, 150).
        const bool top = y <= cy, left = x <= cx;
        AddChainSegment(*out.extensions, p, osg::Vec2(x, top ? 90.0f : B - 90));
        AddChainSegment(*out.extensions, p, osg::Vec2(left ? 90.0f : R - 90, y));
        (top ? out.top : out.bottom).push_back(x);
        (left ? out.left : out.right).push_back(y);
    }
    // Must come before the side lines, which take neighbours in the list as neighbours on the
    // page. The lists are returned in this state, so the texts later fall between the same ticks.
    for (std::vector<float>* list : {&out.top, &out.bottom, &out.left, &out.right})
        SortAndMergeTicks(*list, 1.5f);
    // The numbers are chain, overall and stub places: the overall line lies 30 pixels outside the
    // chain line, and the stubs reach 5 pixels out towards it. The right and bottom sides mirror
    // this from the far edge.
    AddSideLines(out.top, {90, 60, 85, true}, out);
    AddSideLines(out.bottom, {B - 90, B - 60, B - 85, true}, out);
    AddSideLines(out.left, {90, 60, 85, false}, out);
    AddSideLines(out.right, {R - 90, R - 60, R - 85, false}, out);
    return out;
}

// The records are filled first because the fonts are created from them. The vertical escapement of
// 2700 is in tenths of a degree, so that text reads down the page.
PageFonts::PageFonts(const Platform::CDC& dc)
    : horizontalRecord(DimensionFontRecord(dc, 0, 0)),
      verticalRecord(DimensionFontRecord(dc, 2700, 16))
{
    horizontal.CreateFontIndirect(horizontalRecord);
    vertical.CreateFontIndirect(verticalRecord);
}

// Copies the vertical record, clip precision included, and replaces only the escapement: 90
// degrees becomes 900.
Platform::LOGFONT PageFonts::Turned(float degrees) const
{
    Platform::LOGFONT lf = verticalRecord;
    lf.lfEscapement = static_cast<int>(degrees * 10);
    return lf;
}

// Paints with whatever pen the caller has selected, and cuts coordinates to whole pixels.
void DrawSegments(Platform::CDC* dc, const osg::Vec4Array* segments)
{
    if (!dc || !segments)
        return;
    for (const osg::Vec4& s : *segments) {
        dc->MoveTo(static_cast<int>(s.x()), static_cast<int>(s.y()));
        dc->LineTo(static_cast<int>(s.z()), static_cast<int>(s.w()));
    }
}

void DrawLampSymbols(Platform::CDC* dc, const osg::Vec2Array* points, const osg::Vec4& colour)
{
    if (!dc || !points)
        return;
    // The colour components are cast straight to bytes, so they are expected in 0 to 255; a
    // component of 1.0 would come out as 1.
    Platform::CPen pen(Platform::PS_SOLID, 4,
                       Platform::RGB(static_cast<unsigned char>(colour.r()),
                                     static_cast<unsigned char>(colour.g()),
                                     static_cast<unsigned char>(colour.b())));
    Platform::CPen* old = dc->SelectObject(&pen);
    for (const osg::Vec2& p : *points) {
        const float x = p.x(), y = p.y();
        dc->MoveTo(static_cast<int>(x - 15), static_cast<int>(y));
        dc->LineTo(static_cast<int>(x + 15), static_cast<int>(y));
        dc->MoveTo(static_cast<int>(x), static_cast<int>(y - 15));
        dc->LineTo(static_cast<int>(x), static_cast<int>(y + 15));
        // Start and end are the same point, which makes Arc draw the full ellipse, here a circle
        // of radius 15 around the cross.
        dc->Arc(static_cast<int>(x - 15), static_cast<int>(y - 15), static_cast<int>(x + 15),
                static_cast<int>(y + 15), static_cast<int>(x + 15), static_cast<int>(y + 15),
                static_cast<int>(x + 15), static_cast<int>(y + 15));
    }
    // The pen is a local object, so the device context has to let go of it before it is destroyed.
    dc->SelectObject(old);
}

void DrawDimensionLines(Platform::CDC& dc, const DimensionChains& chains)
{
    Platform::CPen pen(Platform::PS_SOLID, 1, Platform::RGB(0, 0, 0));
    Platform::CPen* old = dc.SelectObject(&pen);
    DrawSegments(&dc, chains.extensions.get());
    DrawSegments(&dc, chains.dimensions.get());
    DrawSegments(&dc, chains.ticks.get());
    dc.SelectObject(old);
}

void DrawDimensionTexts(Platform::CDC& dc, const DimensionChains& chains, int cx, int cy,
                        double scale, PageFonts& fonts)
{
    // The same far edges as in CollectDimensionChains, so the numbers sit on the lines it
    // produced.
    const int R = 2 * cx, B = 2 * cy;
    dc.SetTextColor(Platform::RGB(0, 0, 0));
    dc.SetBkMode(Platform::TRANSPARENT);
    // place(text extent, midpoint, line) gives the text's corner for one side's line.
    using Place = std::function<Platform::CPoint(Platform::CSize, int, int)>;
    // Prints one side: a number for each gap between neighbouring positions on the chain line,
    // then the total on the overall line. Every number is centred on the middle of its span.
    auto side = [&](const std::vector<float>& p, const char* format, int chainLine,
                    int overallLine, const Place& place) {
        if (p.empty())
            return;
        for (size_t i = 0; i + 1 < p.size(); ++i) {
            int value = DimensionValue(p[i], p[i + 1], scale);
            // Only chain values are tidied; the total below is not. Two gaps of 1204 therefore
            // print as 1205 each, with 2408 on the overall line.
            RoundDimensionValue(value);
            // A gap under 100 mm keeps its lines and ticks but gets no number.
            if (value <= 99)
                continue;
            const std::string text = Platform::FormatC(format, value);
            const Platform::CPoint at = place(dc.GetTextExtent(text),
                                              static_cast<int>((p[i] + p[i + 1]) / 2), chainLine);
            dc.TextOut(at.x, at.y, text);
        }
        const std::string text = Platform::FormatC(format, DimensionValue(p.front(), p.back(), scale));
        const Platform::CPoint at = place(dc.GetTextExtent(text),
                                          static_cast<int>((p.front() + p.back()) / 2), overallLine);
        dc.TextOut(at.x, at.y, text);
    };
    dc.SelectObject(&fonts.horizontal);
    // Subtracting the text height puts the numbers above the top lines; the bottom side starts at
    // the line and hangs below it.
    side(chains.top, "%d ", 90, 60,
         [](Platform::CSize e, int mid, int line) { return Platform::CPoint{mid - e.cx / 2, line - e.cy}; });
    side(chains.bottom, "%d ", B - 90, B - 60,
         [](Platform::CSize e, int mid, int line) { return Platform::CPoint{mid - e.cx / 2, line}; });
    dc.SelectObject(&fonts.vertical);
    // Text turned by 270 degrees runs down the page with its body to the left of its corner, so
    // the extent's cx now measures along y. Starting at the line keeps it outside the left lines.
    side(chains.left, "%d", 90, 60,
         [](Platform::CSize e, int mid, int line) { return Platform::CPoint{line, mid - e.cx / 2}; });
    // The body extends leftwards from the corner, so the corner moves right by the text height to
    // leave the number just outside the line.
    side(chains.right, "%d", R - 90, R - 60, [](Platform::CSize e, int mid, int line) {
        return Platform::CPoint{line + e.cy, mid - e.cx / 2};
    });
    // The device context keeps this font selected on return, so `fonts` has to outlive that
    // selection.
    dc.SelectObject(&fonts.horizontal);
}

void DrawTitleBlock(Platform::CDC& dc, int cx, int cy, const std::string& title, PageFonts& fonts)
{
    // The block hangs below the bottom margin, 350 pixels wide about the page centre, with two
    // rows of 30 pixels.
    const int B = 2 * cy;
    Platform::CPen* oldPen = dc.SelectObject(static_cast<Platform::CPen*>(nullptr));
    for (int y : {B, B + 30, B + 60}) {
        dc.MoveTo(cx - 175, y);
        dc.LineTo(cx + 175, y);
    }
    // The columns are 50, 150, 50 and 100 pixels wide. Captions go into the first and third and
    // the title into the second, all in the upper row.
    for (int x : {cx - 175, cx - 125, cx + 25, cx + 75, cx + 175}) {
        dc.MoveTo(x, B);
        dc.LineTo(x, B + 60);
    }
    dc.SelectObject(&fonts.horizontal);
    dc.SetTextColor(Platform::RGB(0, 0, 0));
    dc.SetBkMode(Platform::TRANSPARENT);
    dc.TextOut(cx - 175, B + 10, "图种：");
    dc.TextOut(cx - 125, B + 10, title);
    dc.TextOut(cx + 25, B + 10, "签名：");
    dc.SelectObject(oldPen);
}

} // namespace EXPORTER

namespace EXPORTER {

namespace {

void AddPageSegment(osg::Vec4Array& list, const osg::Vec2& a, const osg::Vec2& b)
{
    list.push_back(osg::Vec4(a.x(), a.y(), b.x(), b.y()));
}

} // namespace

// Takes a line in page pixels and gives its length in millimetres with a readable text angle. An
// angle of 200 becomes 20, while 135 becomes -45 and then 315.
SizeText FurnitureSizeText(const osg::Vec4& line)
{
    SizeText text;
    text.angle = GeometryMath::GetAngleXY(osg::Vec3(0, 0, 0), osg::Vec3(1, 0, 0),
                                          osg::Vec3(line.x(), line.y(), 0), osg::Vec3(line.z(), line.w(), 0));
    // Between a quarter and three quarters round the text would be upside down; lines
    // straight up or down the page (a degree either way, so a piece turned by a right
    // angle does not flip with the rounding of its corners) read sideways as they are.
    if (text.angle > 91.0f && text.angle < 269.0f)
        text.angle -= 180.0f;
    if (text.angle < 0)
        text.angle += 360.0f;
    // Rounded to the millimetre: truncated, the single-precision metres per unit made a
    // 1200 mm piece read 1199.
    const double dx = line.z() - line.x(), dy = line.w() - line.y();
    // Uses the fixed pixels per unit, not a layout's scale, so the line must have been mapped at
    // that factor.
    text.value = static_cast<int>(
        std::lround(std::sqrt(dx * dx + dy * dy) * static_cast<double>(kMetresPerUnit) * 1000 /
                    kDrawingPixelsPerUnit));
    // For now this is the middle of the line; PlaceSizeText replaces it with the corner where the
    // text starts.
    text.x = static_cast<int>((line.x() + line.z()) / 2);
    text.y = static_cast<int>((line.y() + line.w()) / 2);
    return text;
}

// Expects text.x and text.y to be the text's starting corner, and the extent to be that of the
// unturned text. At 0 degrees along is (1, 0) and down is (0, 1); at 90 degrees they are (0, -1)
// and (1, 0), so the text climbs the page.
SizeTextBox BoxOfSizeText(const SizeText& text, int width, int height)
{
    // The escapement turns the text counter-clockwise on the page, whose y grows
    // downwards.
    const double radians = osg::DegreesToRadians(static_cast<double>(text.angle));
    SizeTextBox box;
    box.corner.set(static_cast<float>(text.x), static_cast<float>(text.y));
    box.along.set(static_cast<float>(std::cos(radians)), static_cast<float>(-std::sin(radians)));
    // A quarter turn of `along`. Both axes are unit vectors at right angles, so dot products with
    // them are distances in pixels.
    box.down.set(-box.along.y(), box.along.x());
    box.width = static_cast<float>(width);
    box.height = static_cast<float>(height);
    return box;
}

// Tells whether any part of the segment lies in the box grown by the margin; touching the edge
// counts, and so does a segment wholly inside.
bool SizeTextBox::Meets(const osg::Vec4& segment, float margin) const
{
    // The segment in the box's own frame (s along, t down), clipped to the box grown by
    // the margin.
    const osg::Vec2 a(segment.x(), segment.y()), b(segment.z(), segment.w());
    const osg::Vec2 pa = a - corner, pb = b - corner;
    // The product of two Vec2 is their dot product, which gives each end's distance along and down
    // from the corner.
    const float s0 = pa * along, t0 = pa * down, s1 = pb * along, t1 = pb * down;
    float enter = 0.0f, leave = 1.0f;
    // Narrows the shared interval enter to leave, the part of the segment still inside. From -10
    // to 30 against a range of 0 to 20 leaves 0.25 to 0.75. The second call goes on from the first
    // one's result, and an empty interval means no contact.
    auto clip = [&](float from, float delta, float low, float high) {
        // Parallel to this pair of edges the division would blow up; the segment is then wholly
        // within the range or wholly outside. A zero-length segment is tested as a point this way.
        if (std::fabs(delta) < 1e-6f)
            return from >= low && from <= high;
        float f0 = (low - from) / delta, f1 = (high - from) / delta;
        if (f0 > f1)
            std::swap(f0, f1);
        enter = std::max(enter, f0);
        leave = std::min(leave, f1);
        return enter <= leave;
    };
    return clip(s0, s1 - s0, -margin, width + margin) &&
           clip(t0, t1 - t0, -margin, height + margin);
}

// Tries the text on both sides of the line, starting with the side of `inside`, and writes the
// chosen corner into `text`. The angle must already be set; width and height are the measured
// extent.
void PlaceSizeText(SizeText& text, const osg::Vec4& line, const osg::Vec2& inside, int width,
                   int height, const std::vector<const osg::Vec4Array*>& drawn)
{
    const osg::Vec2 middle((line.x() + line.z()) / 2, (line.y() + line.w()) / 2);
    osg::Vec2 across(line.y() - line.w(), line.z() - line.x());
    // normalize() returns the former length, so a line without length gets a fixed direction down
    // the page instead of a zero vector.
    if (across.normalize() == 0.0f)
        across.set(0.0f, 1.0f);
    // Only the box's axes are needed here and they depend on the angle alone, so the position is
    // zeroed.
    SizeText probe = text;
    probe.x = probe.y = 0;
    const SizeTextBox frame = BoxOfSizeText(probe, width, height);
    // The text's middle goes off the line's middle, across the line, by the gap and the
    // half of the box that reaches back towards the line (a slanted line's text does not
    // run along it).
    const float reach = kSizeTextGap + std::fabs(frame.along * across) * frame.width / 2 +
                        std::fabs(frame.down * across) * frame.height / 2;
    // Goes from the line's middle to the text's middle, then back by half the box to its corner.
    // For a level line with its middle at (200, 100) and a 40 x 16 text at angle 0, side 1 gives
    // (180, 100 + kSizeTextGap).
    auto placed = [&](float side) {
        const osg::Vec2 corner = middle + across * (side * reach) - frame.along * (frame.width / 2) -
                                 frame.down * (frame.height / 2);
        SizeText at = text;
        at.x = static_cast<int>(std::lround(corner.x()));
        at.y = static_cast<int>(std::lround(corner.y()));
        return at;
    };
    // A place is clear when no drawn segment comes within one pixel of the text's box; null lists
    // are skipped.
    auto clear = [&](const SizeText& at) {
        const SizeTextBox box = BoxOfSizeText(at, width, height);
        for (const osg::Vec4Array* segments : drawn)
            if (segments)
                for (const osg::Vec4& segment : *segments)
                    if (box.Meets(segment, 1.0f))
                        return false;
        return true;
    };
    // The dot product's sign tells on which side `inside` lies; a point on the line itself counts
    // as the positive side.
    const float towards = (inside - middle) * across >= 0 ? 1.0f : -1.0f;
    const SizeText first = placed(towards), second = placed(-towards);
    // The other side wins only when the first is blocked and the other is clear; with both blocked
    // the text stays on the `inside` side.
    text = clear(first) || !clear(second) ? first : second;
}

std::string FloorLabelText(const std::string& name, float squareMetres)
{
    return name + Platform::FormatC("：%0.1f平米", squareMetres);
}

// Draws the outline of the box seen from above, with two thin lines along x. Each point is mapped
// separately, so the symbol follows whatever turn or scale the mapping applies.
void CollectWindowSymbol(const osg::BoundingBox& box, const ObjectToPage& map,
                         osg::Vec4Array& thick, osg::Vec4Array& thin)
{
    const float z = box.center().z();
    const float x0 = box.xMin(), x1 = box.xMax(), y0 = box.yMin(), y1 = box.yMax();
    const osg::Vec2 q0 = map({x1, y1, z}), q1 = map({x1, y0, z}), q2 = map({x0, y0, z}),
                    q3 = map({x0, y1, z});
    AddPageSegment(thick, q0, q1);
    AddPageSegment(thick, q1, q2);
    AddPageSegment(thick, q2, q3);
    AddPageSegment(thick, q3, q0);
    // The thin lines split the depth into thirds: for y from 0 to 6 they lie at 4 and 2.
    const float ya = y0 / 3 + y1 * 2 / 3, yb = y0 * 2 / 3 + y1 / 3;
    AddPageSegment(thin, map({x1, ya, z}), map({x0, ya, z}));
    AddPageSegment(thin, map({x1, yb, z}), map({x0, yb, z}));
}

// Builds a door standing open at a right angle, hinged at xMin. For x from 0 to 9 and y from 0 to
// 3 the hinge P2 is (0, 1), the closed leaf would end at P3 (9, 1), and the open one ends at P4
// (0, 10).
void CollectDoorSymbol(const osg::BoundingBox& box, const ObjectToPage& map,
                       osg::Vec4Array& thick, osg::Vec4Array& thin, osg::Vec4Array& arcs)
{
    const float z = box.center().z();
    const float w = box.xMax() - box.xMin();
    const float y3 = box.yMin() * 2 / 3 + box.yMax() / 3;
    const osg::Vec3 P0(box.xMin(), box.yMin(), z), P1(box.xMax(), box.yMin(), z),
        P2(box.xMin(), y3, z), P3(box.xMax(), y3, z), P4(box.xMin(), y3 + w, z);
    const osg::Vec2 p0 = map(P0), p1 = map(P1), p2 = map(P2), p3 = map(P3), p4 = map(P4);
    AddPageSegment(thick, p0, p1);
    AddPageSegment(thick, p1, p3);
    AddPageSegment(thick, p0, p4);
    AddPageSegment(thin, p2, p3);
    // The swing's box around the hinge, in the door's own frame before the mapping.
    AddPageSegment(arcs, map(P4 + P2 - P3), map(P3 + P2 - P4));
    // Each door adds two entries to `arcs`, first the circle's box and then the arc's ends;
    // DrawDoorArcs depends on this pairing and order. In the example above the box runs from (-9,
    // 10) to (9, -8), a circle of radius 9 about the hinge.
    AddPageSegment(arcs, p4, p3);
}

void DrawDoorArcs(Platform::CDC& dc, const osg::Vec4Array& arcs)
{
    if (arcs.size() < 2)
        return;
    // Steps by pairs, so a leftover single entry at the end is ignored.
    for (size_t k = 0; k + 1 < arcs.size(); k += 2) {
        const osg::Vec4& box = arcs[k];
        const osg::Vec4& ends = arcs[k + 1];
        // The ends are passed in reverse, p3 as the start and p4 as the end. An arc runs one way
        // round from start to end, so the other order would draw the remaining part of the circle.
        dc.Arc(static_cast<int>(box.x()), static_cast<int>(box.y()), static_cast<int>(box.z()),
               static_cast<int>(box.w()), static_cast<int>(ends.z()), static_cast<int>(ends.w()),
               static_cast<int>(ends.x()), static_cast<int>(ends.y()));
    }
}

} // namespace EXPORTER
