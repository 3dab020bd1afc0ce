/*
 * Turns model triangles into 2D charts and gives each chart a place in one square light map. For
 * each model, Unwrap reads the world corners, groups them into charts, then projects, turns and
 * scales those charts; Pack gathers them, largest first, and asks the packing tree for a cell
 * each. When a chart finds no cell, the scale shrinks and placing starts over on an empty tree, so
 * UVs are computed only once all charts share the final scale. Entry k of a chart's triangle list
 * owns points 3k to 3k + 2 in chartPoints and uvs, so none of these lists may be reordered alone.
 */
#include "radiosity/unwrap/UVPacker.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "radiosity/interface/Host.h"
#include "radiosity/scenegraph/LightMapedModel.h"

namespace LumasolvSG {
namespace {

constexpr float kPi = 3.14159265358979f;

void Normalize(float v[3])
{
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A zero vector stays zero instead of becoming NaN, so a triangle without extent ends up with
    // the normal (0, 0, 0).
    if (length > 0)
        for (int i = 0; i < 3; ++i)
            v[i] /= length;
}

bool SamePoint(const float a[3], const float b[3])
{
    // Exact comparison: corners that differ by a rounding error count as separate points, and
    // their triangles do not join through them.
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

// The two coordinates left after dropping the dominant one: X (z, y), Y (x, z), Z (x, y).
UVPoint Project(const float p[3], int axis)
{
    switch (axis) {
    case 0: return {p[2], p[1]};
    case 1: return {p[0], p[2]};
    default: return {p[0], p[1]};
    }
}

void Bounds(const std::vector<UVPoint>& points, float lo[2], float hi[2])
{
    lo[0] = lo[1] = std::numeric_limits<float>::max();
    // The start is -max() because numeric_limits<float>::min() is the smallest positive normal
    // value and would hide negative coordinates.
    hi[0] = hi[1] = -std::numeric_limits<float>::max();
    for (const UVPoint& p : points) {
        lo[0] = std::min(lo[0], p.x);
        lo[1] = std::min(lo[1], p.y);
        hi[0] = std::max(hi[0], p.x);
        hi[1] = std::max(hi[1], p.y);
    }
    if (points.empty())
        lo[0] = lo[1] = hi[0] = hi[1] = 0;
}

float RotatedBoxArea(const std::vector<UVPoint>& points, float theta)
{
    // Turning about the origin is enough, since only the extents count and they do not depend on
    // where the points lie. A unit square turned by 45 degrees gives a box of 1.414 x 1.414, area
    // 2. Without points the limits would stay inverted, so callers pass at least one.
    const float c = std::cos(theta), s = std::sin(theta);
    float lo[2] = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
    float hi[2] = {-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()};
    for (const UVPoint& p : points) {
        const float x = p.x * c - p.y * s, y = p.x * s + p.y * c;
        lo[0] = std::min(lo[0], x);
        lo[1] = std::min(lo[1], y);
        hi[0] = std::max(hi[0], x);
        hi[1] = std::max(hi[1], y);
    }
    return std::fabs((hi[0] - lo[0]) * (hi[1] - lo[1]));
}

// Charts by decreasing area; the areas are computed once for the sort.
void SortByArea(std::vector<ref_ptr<ADJACENT_TRIANGLE_GROUP>>& charts)
{
    std::vector<std::pair<float, ref_ptr<ADJACENT_TRIANGLE_GROUP>>> keyed;
    keyed.reserve(charts.size());
    for (auto& chart : charts)
        keyed.emplace_back(chart->ChartArea(), chart);
    // The stable sort keeps charts of equal area in their incoming order, so the same input packs
    // the same way each time.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t i = 0; i < charts.size(); ++i)
        charts[i] = keyed[i].second;
}

int ElapsedMs(std::chrono::steady_clock::time_point start)
{
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - start)
                                .count());
}

} // namespace

// Triangles and charts ---------------------------------------------------------------

HRESULT TRIANGLE_INDEX::GetTriangleWorldCoords(LightMapedModel* model, int triangle)
{
    // The index and model are stored before anything can fail, so even an unread triangle still
    // names its source. On failure, corners and normal keep their former values and cornersRead 0
    // marks them as unusable.
    index = triangle;
    m_pmodel = model;
    float local[3][3];
    if (!model || model->getTriangleVertex(triangle, local) != S_OK) {
        Lumasolv::Print("TRIANGLE_INDEX::TRIANGLE_INDEX::GetTriangleWorldCoords() : "
                        "getTriangleVertex错\n");
        cornersRead = 0;
        return E_FAIL;
    }
    for (int k = 0; k < 3; ++k)
        model->TransformToWorld(local[k][0], local[k][1], local[k][2], corners[k]);
    float e1[3], e2[3];
    for (int i = 0; i < 3; ++i) {
        e1[i] = corners[2][i] - corners[0][i];
        e2[i] = corners[1][i] - corners[0][i];
    }
    Normalize(e1);
    Normalize(e2);
    // The normal is (c2 - c0) x (c1 - c0), so corners (0,0,0), (1,0,0), (0,1,0) give (0, 0, -1). A
    // triangle without extent gets a zero normal but still counts as read.
    normal[0] = e1[1] * e2[2] - e1[2] * e2[1];
    normal[1] = e1[2] * e2[0] - e1[0] * e2[2];
    normal[2] = e1[0] * e2[1] - e1[1] * e2[0];
    Normalize(normal);
    cornersRead = 1;
    return S_OK;
}

HRESULT TRIANGLE_INDEX::GetTriangleNormal(float out[3]) const
{
    for (int i = 0; i < 3; ++i)
        out[i] = cornersRead ? normal[i] : 0.0f;
    return cornersRead ? S_OK : E_FAIL;
}

void ADJACENT_TRIANGLE_GROUP::AddTriangle(const ref_ptr<TRIANGLE_INDEX>& triangle)
{
    // Only the first triangle sets the chart's normal, which later picks the projection axis. If
    // it has no corners, the normal becomes zero and the triangle is added all the same.
    if (triangles.empty() && triangle->GetTriangleNormal(normal) != S_OK)
        Lumasolv::Print("ADJACENT_TRIANGLE_GROUP::AddTriangle():tri->GetTriangleNormal失败");
    triangles.push_back(triangle);
}

float ADJACENT_TRIANGLE_GROUP::ChartArea() const
{
    float sum = 0;
    for (const auto& t : triangles)
        sum += TriangleArea(t->corners[0], t->corners[1], t->corners[2]);
    return sum;
}

void ADJACENT_TRIANGLE_GROUP::ComputeBounds(const std::vector<UVPoint>& points)
{
    Bounds(points, boundsMin, boundsMax);
}

float TriangleArea(const float c0[3], const float c1[3], const float c2[3])
{
    // Half the length of the edges' cross product: |a| |b| |sin| / 2, and 0 for a
    // triangle without extent.
    float a[3], b[3];
    for (int i = 0; i < 3; ++i) {
        a[i] = c1[i] - c0[i];
        b[i] = c2[i] - c0[i];
    }
    const float x = a[1] * b[2] - a[2] * b[1];
    const float y = a[2] * b[0] - a[0] * b[2];
    const float z = a[0] * b[1] - a[1] * b[0];
    return 0.5f * std::sqrt(x * x + y * y + z * z);
}

int DominantAxis(const float n[3])
{
    const float x = std::fabs(n[0]), y = std::fabs(n[1]), z = std::fabs(n[2]);
    if (std::isnan(x) || std::isnan(y) || std::isnan(z))
        return -1;
    // Ties go to X before Y before Z, so (1, 1, 0) gives 0, and so does a zero normal. This agrees
    // with the order of the box directions, so a triangle's box class and its projection axis
    // match.
    if (x >= y && x >= z)
        return 0;
    return y >= z ? 1 : 2;
}

bool ShareReversedEdge(const TRIANGLE_INDEX& a, const TRIANGLE_INDEX& b)
{
    // Neighbours of the same winding run along their common edge in opposite directions, so an
    // edge p to q of one must appear as q to p in the other. Triangles that run along it in the
    // same direction do not match here.
    for (int i = 0; i < 3; ++i) {
        const float* p = a.corners[i];
        const float* q = a.corners[(i + 1) % 3];
        for (int j = 0; j < 3; ++j)
            if (SamePoint(q, b.corners[j]) && SamePoint(p, b.corners[(j + 1) % 3]))
                return true;
    }
    return false;
}

bool ShareVertexWithParallelEdges(const TRIANGLE_INDEX& a, const TRIANGLE_INDEX& b)
{
    // Slopes compare only within one projection plane, so both triangles must have the same
    // dominant axis.
    const int axis = DominantAxis(a.normal);
    if (axis < 0 || axis != DominantAxis(b.normal))
        return false;
    // |d second / d first| of the edge from p to q, or none without extent in the first.
    auto slope = [axis](const float p[3], const float q[3], float& out) {
        const UVPoint s = Project(p, axis), e = Project(q, axis);
        // An edge without extent in the first coordinate would divide by zero, so it takes no part
        // in the comparison.
        if (e.x == s.x)
            return false;
        out = std::fabs((e.y - s.y) / (e.x - s.x));
        return true;
    };
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            if (!SamePoint(a.corners[i], b.corners[j]))
                continue;
            const float* P = a.corners[i];
            // These are the far ends of the two edges that meet at the shared corner. Each edge of
            // one triangle is compared with each of the other, four pairs in all, and slopes such
            // as 0.500 and 0.505 count as equal.
            const float* aEdges[2] = {a.corners[(i + 2) % 3], a.corners[(i + 1) % 3]};
            const float* bEdges[2] = {b.corners[(j + 2) % 3], b.corners[(j + 1) % 3]};
            for (const float* ae : aEdges)
                for (const float* be : bEdges) {
                    float sa, sb;
                    if (slope(P, ae, sa) && slope(P, be, sb) && std::fabs(sa - sb) < 0.01f)
                        return true;
                }
        }
    return false;
}

// Packing tree -----------------------------------------------------------------------

HRESULT PackTreeNode::Insert(float w, float h, float position[2], int& turned)
{
    // Depth first, left before right; iterative, since rows of wide charts make deep
    // chains of left children.
    std::vector<PackTreeNode*> stack{this};
    while (!stack.empty()) {
        PackTreeNode* node = stack.back();
        stack.pop_back();
        // Both children are made together when a cell is taken, so a left child alone tells that
        // this node's lower corner is used. Right is pushed first so that left is popped and
        // searched first.
        if (node->left) {
            stack.push_back(node->right.get());
            stack.push_back(node->left.get());
            continue;
        }
        const float W = node->x1 - node->x0, H = node->y1 - node->y0;
        float cw = w, ch = h;
        int isTurned = 0;
        // The given orientation is preferred and the turned one is tried only when it fails.
        // Position and turned are written only on success, so a failed search leaves the caller's
        // values alone.
        if (!(w <= W && h <= H)) {
            if (h <= W && w <= H) {
                cw = h;
                ch = w;
                isTurned = 1;
            } else {
                continue;
            }
        }
        // The cell takes the lower corner and the L-shaped rest is cut into two rectangles. A 0.5
        // x 0.25 cell in the unit square leaves (0.5, 0)-(1, 1) on the left branch and (0,
        // 0.25)-(0.5, 1) on the right. A cell that is not wider than high is cut the other way:
        // the right branch gets the full width above it.
        position[0] = node->x0;
        position[1] = node->y0;
        turned = isTurned;
        node->left = std::make_unique<PackTreeNode>();
        node->right = std::make_unique<PackTreeNode>();
        *node->left = {nullptr,  nullptr,  node->x0 + cw,
                       node->y0, node->x1, cw > ch ? node->y1 : node->y0 + ch};
        *node->right = {
            nullptr, nullptr, node->x0, node->y0 + ch, cw > ch ? node->x0 + cw : node->x1,
            node->y1};
        return S_OK;
    }
    return E_FAIL;
}

void PackTreeNode::Reset(int size)
{
    // Children are freed without recursion for the same reason.
    std::vector<std::unique_ptr<PackTreeNode>> pending;
    if (left)
        pending.push_back(std::move(left));
    if (right)
        pending.push_back(std::move(right));
    // Each node hands its children to the list before it is freed, so its destructor finds nothing
    // below it and the call depth stays flat however long the chain.
    while (!pending.empty()) {
        std::unique_ptr<PackTreeNode> node = std::move(pending.back());
        pending.pop_back();
        if (node->left)
            pending.push_back(std::move(node->left));
        if (node->right)
            pending.push_back(std::move(node->right));
    }
    x0 = y0 = 0;
    x1 = y1 = 1;
    float position[2];
    int turned = 0;
    // Collapsed charts have all their UVs at (0, 0). Taking this corner first keeps other charts
    // off the texels they read.
    Insert(2.0f / size, 2.0f / size, position, turned);
}

// Unwrapping -------------------------------------------------------------------------

CModelUnwraper::CModelUnwraper(LightMapedModel* m, float a) : model(m), angle(a)
{
    // Models with more triangles get larger charts: 30 triangles give 0.5, 150 give 1.5, and 200
    // or more give 2. The factor scales lengths, so the map area changes by its square, from 0.25
    // to 4 times.
    const float count = model ? static_cast<float>(model->GetTriangleCount()) : 0.0f;
    chartFactor = std::clamp(count / 100.0f, 0.5f, 2.0f);
}

HRESULT CModelUnwraper::ConvertWorldToUv(ADJACENT_TRIANGLE_GROUP& chart,
                                         std::vector<UVPoint>& points)
{
    points.clear();
    // One axis serves the whole chart because box charts hold triangles of one direction class,
    // which share their dominant axis and its sign. The projection therefore does not fold such
    // triangles over each other's facing.
    const int axis = DominantAxis(chart.normal);
    for (const auto& t : chart.triangles) {
        if (!t->cornersRead) {
            Lumasolv::Print("pack():GetTriangleWorldCoords失败");
            points.clear();
            return E_FAIL;
        }
        // The axis is undefined only for a NaN normal. Both failures empty the point list, so a
        // chart has either all its points or none, and Pack can tell by the size.
        if (axis < 0) {
            Lumasolv::Print("PLANE_UNDEF\n");
            points.clear();
            return E_FAIL;
        }
        for (int k = 0; k < 3; ++k)
            points.push_back(Project(t->corners[k], axis));
    }
    return S_OK;
}

void CModelUnwraper::RotateChartToMinimalBox(std::vector<UVPoint>& points)
{
    if (points.empty())
        return;
    float lo[2], hi[2];
    Bounds(points, lo, hi);
    const float box = std::fabs((hi[0] - lo[0]) * (hi[1] - lo[1]));
    float covered = 0;
    for (std::size_t i = 0; i + 2 < points.size(); i += 3) {
        const UVPoint& a = points[i];
        const UVPoint& b = points[i + 1];
        const UVPoint& c = points[i + 2];
        covered += 0.5f * std::fabs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
    }
    // Triangles that fill over 80 percent of the box leave little to gain. A chart flattened to an
    // axis-parallel line gives 0 / 0 here, which fails the test; since no area is below 0, it
    // still stays unturned.
    if (covered / box > 0.8f)
        return;
    float best = box, bestAngle = 0;
    for (float theta : {kPi / 4, kPi / 2, 3 * kPi / 4}) {
        const float area = RotatedBoxArea(points, theta);
        if (area < best) {
            best = area;
            bestAngle = theta;
        }
    }
    // Refine in steps of 2.5 degrees within 22.5 degrees of the best angle; the window
    // moves with it (bounded, as float rounding could move it by a hair each turn).
    float theta = bestAngle - kPi / 8;
    for (int steps = 0; steps < 720; ++steps) {
        theta += kPi / 72;
        const float area = RotatedBoxArea(points, theta);
        if (area < best) {
            best = area;
            bestAngle = theta;
        }
        if (!(theta <= bestAngle + kPi / 8))
            break;
    }
    // Without a better box the angle is still 0 and the points stay as they are.
    const float c = std::cos(bestAngle), s = std::sin(bestAngle);
    for (UVPoint& p : points)
        p = {p.x * c - p.y * s, p.x * s + p.y * c};
}

HRESULT CModelUnwraper::Unwrap()
{
    charts.clear();
    totalArea = 0;
    if (!model)
        return E_FAIL;
    model->AllocLightmapUVs(model->GetVertexCount());
    std::vector<ref_ptr<TRIANGLE_INDEX>> triangles;
    const int count = model->GetTriangleCount();
    // A negative count would turn into a huge size in the cast, so it is raised to 0 first.
    triangles.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        ref_ptr<TRIANGLE_INDEX> t = new TRIANGLE_INDEX;
        // The result is not checked here: an unread triangle stays in the list so that positions
        // match model indices, and ConvertWorldToUv later fails on the chart that holds it.
        t->GetTriangleWorldCoords(model, i);
        triangles.push_back(t);
    }
    HRESULT hr = BuildAndSortAdjacentGroup(triangles);
    if (hr != S_OK) {
        Lumasolv::Print("BuildAndSortAdjacentGroup失败");
        return hr;
    }
    for (auto& chart : charts) {
        hr = ConvertWorldToUv(*chart, chart->chartPoints);
        if (hr != S_OK) {
            Lumasolv::Print("pack():ConvertWorldToUv失败");
            // The charts after this one stay without points and with area 0, and totalArea covers
            // only those already converted. Pack still receives them all.
            return hr;
        }
        RotateChartToMinimalBox(chart->chartPoints);
        for (UVPoint& p : chart->chartPoints) {
            p.x *= chartFactor;
            p.y *= chartFactor;
        }
        // Bounds must follow the turn and the scaling, since Pack sizes the cell from them. The
        // area stays in world units, without chartFactor.
        chart->ComputeBounds(chart->chartPoints);
        chart->area = chart->ChartArea();
        totalArea += chart->area;
    }
    return S_OK;
}

HRESULT
CModelUnwraper_Box::BuildAndSortAdjacentGroup(std::vector<ref_ptr<TRIANGLE_INDEX>>& triangles)
{
    static constexpr float kDirections[6][3] = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                                {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};
    std::vector<std::vector<ref_ptr<TRIANGLE_INDEX>>> classes(6);
    for (auto& t : triangles) {
        float n[3];
        t->GetTriangleNormal(n);
        // The smallest angle is the largest cosine; equal ones keep the earlier direction
        // (a zero normal goes to +X).
        int best = 0;
        // Direction 0 is +X, so its cosine is simply n[0]. For (0.6, -0.8, 0) the loop raises the
        // best from 0.6 to 0.8 at direction 3, which is -Y.
        float bestDot = n[0];
        for (int d = 1; d < 6; ++d) {
            const float dot =
                n[0] * kDirections[d][0] + n[1] * kDirections[d][1] + n[2] * kDirections[d][2];
            if (dot > bestDot) {
                bestDot = dot;
                best = d;
            }
        }
        classes[best].push_back(t);
    }
    for (auto& members : classes) {
        std::vector<ref_ptr<ADJACENT_TRIANGLE_GROUP>> local;
        for (auto& t : members) {
            std::vector<ADJACENT_TRIANGLE_GROUP*> joined;
            for (auto& chart : local) {
                auto& list = chart->triangles;
                // One matching member is enough. The break lets a triangle enter each chart once
                // and keeps each chart once in joined, which the merge below relies on.
                for (std::size_t k = list.size(); k-- > 0;) {
                    const TRIANGLE_INDEX& u = *list[k];
                    if (ShareReversedEdge(u, *t) || ShareVertexWithParallelEdges(u, *t)) {
                        chart->AddTriangle(t);
                        joined.push_back(chart.get());
                        break;
                    }
                }
            }
            if (joined.empty()) {
                ref_ptr<ADJACENT_TRIANGLE_GROUP> chart = new ADJACENT_TRIANGLE_GROUP;
                chart->AddTriangle(t);
                local.push_back(chart);
            } else {
                // The triangle links all the charts it joined, so they become one. With three
                // charts it ends up three times in the first, and its area counts three times. The
                // emptied charts match nothing later and are dropped after the loop.
                for (std::size_t k = 1; k < joined.size(); ++k) {
                    for (auto& moved : joined[k]->triangles)
                        joined[0]->AddTriangle(moved);
                    joined[k]->Clear();
                }
            }
        }
        for (auto& chart : local)
            if (!chart->triangles.empty())
                charts.push_back(chart);
    }
    SortByArea(charts);
    return S_OK;
}

// Packer -----------------------------------------------------------------------------

CUVPacker::CUVPacker(const std::vector<LightMapedModel*>& models, int size, const float[3], int,
                     float marginTexels, int chartKind, float minimumAreaFactor, float chartAngle)
    : lightmapsize(size), minAreaFactor(minimumAreaFactor), angle(chartAngle), kind(chartKind)
{
    // The size divides the margin and the minimum area, so zero or a negative value is replaced
    // before either is computed.
    if (lightmapsize <= 0) {
        Lumasolv::Print("CUVPacker::CUVPacker(int lightmapsize为0");
        lightmapsize = 4;
    }
    // The margin is kept in map units: 1 texel on a map of size 4 is 0.25.
    margin = marginTexels / lightmapsize;
    // Box charts are the only kind.
    for (LightMapedModel* model : models)
        unwrapers.push_back(new CModelUnwraper_Box(model, angle));
}

CUVPacker::~CUVPacker() = default;

HRESULT CUVPacker::Pack(float* density)
{
    Lumasolv::Print("pack开始\n");
    const auto start = std::chrono::steady_clock::now();
    Lumasolv::Print("unwraping...");
    charts.clear();
    retries = 0;
    float total = 0;
    for (auto& unwraper : unwrapers) {
        // A failed unwrap has printed its reason; the charts it made are packed as they
        // are (those without points collapse).
        unwraper->Unwrap();
        charts.insert(charts.end(), unwraper->charts.begin(), unwraper->charts.end());
        total += unwraper->totalArea;
    }
    // Large charts go first, while the tree still has large free cells; small ones can fill the
    // gaps. The order spans all models.
    SortByArea(charts);
    Lumasolv::Print("EstimateScaleRadio...\n");
    // A first scale that asks for four times the map: the retries shrink it to fit.
    m_current_uv_scale = total > 0 ? 2.0f * std::sqrt(1.0f / total) : 1.0f;
    Lumasolv::Print("Packing...\n");
    const float minimumArea = (minAreaFactor / lightmapsize) * (minAreaFactor / lightmapsize);
    root.Reset(lightmapsize);
    float remaining = total;
    for (std::size_t i = 0; i < charts.size();) {
        ADJACENT_TRIANGLE_GROUP& chart = *charts[i];
        if (chart.collapsed) {
            remaining -= chart.area;
            ++i;
            continue;
        }
        const float scale2 = m_current_uv_scale * m_current_uv_scale;
        // A chart whose area on the map is below the minimum gets no cell: with a factor of 0.5
        // and a size of 4 the limit is 0.125 squared, 0.015625. The scale only shrinks during the
        // loop, so a collapsed chart would stay below the limit and its flag holds through later
        // restarts.
        if (chart.area * scale2 < minimumArea) {
            for (UVPoint& p : chart.chartPoints)
                p = {0, 0};
            chart.position[0] = chart.position[1] = 0;
            chart.boundsMin[0] = chart.boundsMin[1] = chart.boundsMax[0] = chart.boundsMax[1] = 0;
            chart.turned = 0;
            chart.collapsed = 1;
            remaining -= chart.area;
            ++i;
            continue;
        }
        // Only the chart's extent follows the scale; the gutter keeps its width in texels however
        // often the scale shrinks.
        const float w = (chart.boundsMax[0] - chart.boundsMin[0]) * m_current_uv_scale + margin;
        const float h = (chart.boundsMax[1] - chart.boundsMin[1]) * m_current_uv_scale + margin;
        if (root.Insert(w, h, chart.position, chart.turned) == S_OK) {
            remaining -= chart.area;
            ++i;
            continue;
        }
        // The failing chart still counts in the remaining area. The factor is 0.9999 when
        // everything remains, 0.994725 at one half and close to 0.99 near the end, so a late
        // overflow shrinks the scale more.
        const float r = total > 0 ? remaining / total : 0.0f;
        m_current_uv_scale *= 0.99f + 0.009f * r + 0.0009f * r * r;
        Lumasolv::Printf(" 纹理坐标越界，重新计算 .m_current_uv_scale=%8.16f \n",
                         static_cast<double>(m_current_uv_scale));
        // The factor stays below 1, so this floor ends the retries when no usable scale fits.
        if (m_current_uv_scale <= 1e-9f) {
            Lumasolv::Print("Pack失败，纹理空间不足\n");
            return E_FAIL;
        }
        ++retries;
        // All charts are placed again, since cells made at the old scale no longer match. Each
        // successful Insert overwrites the chart's position and turned.
        root.Reset(lightmapsize);
        remaining = total;
        i = 0;
    }
    for (auto& chartRef : charts) {
        ADJACENT_TRIANGLE_GROUP& chart = *chartRef;
        chart.uvs = chart.chartPoints;
        // The gutter lies on the low side of the cell: the chart starts one margin in and ends at
        // the cell's upper edge, where the next cell begins with its own gutter.
        chart.position[0] += margin;
        chart.position[1] += margin;
        if (!chart.collapsed)
            for (UVPoint& uv : chart.uvs) {
                const float u = (uv.x - chart.boundsMin[0]) * m_current_uv_scale;
                const float v = (uv.y - chart.boundsMin[1]) * m_current_uv_scale;
                // A turned chart swaps its two coordinates to fit the h x w cell, which mirrors it
                // rather than rotating it.
                uv = chart.turned ? UVPoint{v + chart.position[0], u + chart.position[1]}
                                  : UVPoint{u + chart.position[0], v + chart.position[1]};
            }
        // The bounds change from chart space to map space here. This must wait until the loop
        // above has finished, as it subtracts the old minimum.
        chart.ComputeBounds(chart.uvs);
        for (std::size_t k = 0; k < chart.triangles.size(); ++k) {
            TRIANGLE_INDEX& t = *chart.triangles[k];
            if (!t.m_pmodel) {
                Lumasolv::Print("Pack():tri_index->m_pmodel返回无效");
                return E_FAIL;
            }
            // A chart left without points by a failed unwrap has no UVs to write: its
            // triangles keep (0, 0).
            if (3 * k + 2 >= chart.uvs.size())
                break;
            // A triangle listed more than once has equal points in each entry, so writing it again
            // gives the same UVs.
            const UVPoint* uv = &chart.uvs[3 * k];
            t.m_pmodel->SetTriangleLightmapUVs(t.index, uv[0].x, uv[0].y, uv[1].x, uv[1].y, uv[2].x,
                                               uv[2].y);
        }
    }
    Lumasolv::Printf("pack完成,耗时: %d\n", ElapsedMs(start));
    // World area per texel, leaving chartFactor aside: size 4 and scale 0.5 give (1 / 16) / 0.25 =
    // 0.25.
    if (density)
        *density = (1.0f / (static_cast<float>(lightmapsize) * lightmapsize)) /
                   (m_current_uv_scale * m_current_uv_scale);
    return S_OK;
}

} // namespace LumasolvSG
