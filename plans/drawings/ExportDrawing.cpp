/*
 * Produces one of three dimensioned page pictures of the current scene in two stages that meet in
 * a file on disk. Export checks that walls and rooms exist, gathers the node groups the drawing
 * shows and asks for an off-screen view, handing over a paint callback. Frames later the callback
 * reads that view back, computes the page from the walls as they then stand, collects outlines,
 * symbols and labels in page pixels, paints them in layers and saves over the same path.
 * Everything is placed relative to one world centre and one page centre, so picture, marks and
 * dimensions line up.
 */
#include "plans/drawings/ExportDrawing.h"

#include <QImage>
#include <QString>
#include <cmath>
#include <osg/Group>
#include <osg/MatrixTransform>

#include "hud/boxes/ModeBox.h"
#include "platform/Diagnostics.h"
#include "platform/PageDC.h"
#include "platform/CLocale.h"
#include "platform/Text.h"
#include "plans/capture/RenderNodeToImage.h"
#include "plans/drawings/DrawingFrame.h"
#include "scene/objects/ComputeAABBVisitor.h"
#include "scene/records/ComPara.h"
#include "scene/objects/GeometryMath.h"
#include "scene/rooms/Floor.h"
#include "scene/view/SceneGraph.h"
#include "scene/view/SceneRenderer.h"
#include "scene/walls/Wall.h"
#include "tools/placement/PickSceneObject.h"

namespace EXPORTER {

namespace {

// The scene object of an object group's child (a transform whose first child it is).
RENDERENGINE::CSceneObject* DrawingObjectOf(osg::Node* child)
{
    osg::Group* transform = child ? child->asGroup() : nullptr;
    if (!transform || transform->getNumChildren() == 0)
        return nullptr;
    // The cast gives null for a first child that is no scene object, so callers have to test the
    // result before asking for its kind.
    return dynamic_cast<RENDERENGINE::CSceneObject*>(transform->getChild(0));
}

osg::BoundingBox DrawingOwnBox(osg::Node* node)
{
    // The visitor starts at the node itself, so the box is in the node's own frame and leaves out
    // the transform above it. Callers apply that transform to the corners separately.
    RENDERENGINE::ComputeAABBVisitor visitor;
    node->accept(visitor);
    return visitor.getBoundingBox();
}

osg::MatrixTransform* DrawingPlacementOf(osg::Node* object)
{
    // Takes the first parent only. Null comes back for a detached object or a parent of another
    // type, and callers skip such objects before they read the matrix.
    return object && object->getNumParents() ? dynamic_cast<osg::MatrixTransform*>(object->getParent(0))
                                              : nullptr;
}

osg::BoundingBox DrawingWallBox(RENDERENGINE::CSceneGraph& graph)
{
    // A default box is invalid, so a missing wall group is turned down by ComputePageLayout in the
    // same way as a group without geometry.
    return graph.wallGroup ? DrawingOwnBox(graph.wallGroup.get()) : osg::BoundingBox();
}

// The user is told in an in-view box. The pages are saved inside the viewer's draw, where
// the in-view widgets must not change: the box opens in a later frame's event handling.
void TellUser(const std::string& text)
{
    Platform::Diag("CDrawingPaintCallback() " + text);
    // The text is captured by value because the task runs after this call has returned and the
    // caller's string may be gone.
    PostRenderTask([text] { USERINTERFACE::ShowAFX_MB(text, "提示"); });
}

} // namespace

// Each box corner is mapped through the object's transform separately, so a turned piece keeps its
// slanted outline. Sizes are measured after mapping: the limit of 125 page pixels is 50 scene
// units at 2.5 pixels a unit.
FurnitureMarks CollectFurnitureMarks(RENDERENGINE::CSceneGraph& graph, const DrawingPage& page)
{
    FurnitureMarks marks;
    if (!graph.furnitureGroup)
        return marks;
    for (unsigned i = 0; i < graph.furnitureGroup->getNumChildren(); ++i) {
        RENDERENGINE::CSceneObject* object = DrawingObjectOf(graph.furnitureGroup->getChild(i));
        if (!object || (object->GetKind() != 0 && object->GetKind() != 6) || !DrawingPlacementOf(object))
            continue;
        const osg::BoundingBox box = DrawingOwnBox(object);
        if (!box.valid())
            continue;
        ObjectToPage map;
        map.matrix = DrawingPlacementOf(object)->getMatrix();
        map.worldCentre = page.worldCentre;
        // Lengths must be laid out at this fixed factor, since FurnitureSizeText turns them back
        // into millimetres at 2.5 pixels a unit. The layout's own scale is derived from a whole
        // number of pixels and can differ slightly.
        map.factor = static_cast<float>(kDrawingPixelsPerUnit);
        map.cx = page.layout.cx;
        map.cy = page.layout.cy;
        const float z = page.worldCentre.z();
        // The corners go round the box in the order d, e, f, g, so neighbouring pairs are its
        // sides. The mapping uses only x and y of the result, so z matters only if the transform
        // tilts the object.
        const osg::Vec2 d = map({box.xMax(), box.yMax(), z}), e = map({box.xMin(), box.yMax(), z}),
                        f = map({box.xMin(), box.yMin(), z}), g = map({box.xMax(), box.yMin(), z});
        const osg::Vec2 middle = (d + f) / 2;
        const float width = (d - e).length(), depth = (d - g).length();
        // One long side is enough for the whole outline, while each size line needs its own side
        // to be long. A piece of 60 by 40 units maps to 150 by 100 pixels: it gets an outline and
        // a width line, but no depth line.
        if (width >= 125 || depth >= 125)
            for (auto [a, b] : {std::pair{d, e}, std::pair{e, f}, std::pair{f, g}, std::pair{g, d}})
                marks.outlines->push_back(osg::Vec4(a.x(), a.y(), b.x(), b.y()));
        if (width >= 125) {
            // Puts the width line a quarter of the way up from yMin: for yMin 0 and yMax 80 it
            // runs at 20. The depth line uses the same quarter in x, so the two cross away from
            // the piece's middle.
            const float yW = box.yMin() * 3 / 4 + box.yMax() / 4;
            const osg::Vec2 a = map({box.xMin(), yW, z}), b = map({box.xMax(), yW, z});
            marks.sizeLines->push_back(osg::Vec4(a.x(), a.y(), b.x(), b.y()));
            // Every size line is pushed together with one middle. PlaceSizeTexts reads both lists
            // with the same index, so they must stay equally long, and a piece with two lines
            // enters its middle twice.
            marks.middles.push_back(middle);
        }
        if (depth >= 125) {
            const float xD = box.xMin() * 3 / 4 + box.xMax() / 4;
            // Runs from yMax to yMin, which is down the page for an unturned piece, so its text
            // gets the direction of 90 degrees.
            const osg::Vec2 a = map({xD, box.yMax(), z}), b = map({xD, box.yMin(), z});
            marks.sizeLines->push_back(osg::Vec4(a.x(), a.y(), b.x(), b.y()));
            marks.middles.push_back(middle);
        }
    }
    return marks;
}

// Works on one line at a time: the line gives the angle, the angle gives the font, the font gives
// the extent, and the extent decides the position. The texts already placed are not among the
// obstacles, only the segments in `drawn`.
std::vector<PlacedSizeText> PlaceSizeTexts(Platform::CDC& dc, PageFonts& fonts,
                                           const FurnitureMarks& marks,
                                           const std::vector<const osg::Vec4Array*>& drawn)
{
    std::vector<PlacedSizeText> placed;
    for (std::size_t i = 0; i < marks.sizeLines->size(); ++i) {
        const osg::Vec4& line = (*marks.sizeLines)[i];
        SizeText text = FurnitureSizeText(line);
        Platform::CFont turned;
        turned.CreateFontIndirect(fonts.Turned(text.angle));
        dc.SelectObject(&turned);
        const Platform::CSize extent = dc.GetTextExtent(Platform::FormatC("%d", text.value));
        // The turned font dies at the end of this pass, so another font has to be selected before
        // then.
        dc.SelectObject(&fonts.horizontal);
        PlaceSizeText(text, line, marks.middles[i], extent.cx, extent.cy, drawn);
        placed.push_back({text, BoxOfSizeText(text, extent.cx, extent.cy)});
    }
    return placed;
}

const char* DrawingTitle(DrawingKind kind)
{
    switch (kind) {
    case DrawingKind::Plane: return "平面布置图";
    case DrawingKind::Light: return "灯位布置图";
    case DrawingKind::Floor: return "地面布置图";
    }
    return "";
}

std::string DrawingRefusal(DrawingKind kind)
{
    RENDERENGINE::CSceneGraph* graph = RENDERENGINE::CSceneGraph::Instance();
    // Serves only to learn whether a page is possible. The paint callback computes its own layout
    // later.
    PageLayout layout;
    // Without walls the page has no size to be laid out by.
    if (!graph || !ComputePageLayout(DrawingWallBox(*graph), layout))
        return "没有墙体，无法导出" + std::string(DrawingTitle(kind)) + "。";
    if (!graph->floorGroup || graph->floorGroup->getNumChildren() == 0)
        return "没有房间，无法导出" + std::string(DrawingTitle(kind)) + "。";
    return {};
}

std::string DrawingWrittenNotice(DrawingKind kind, const std::string& path)
{
    return std::string(DrawingTitle(kind)) + "已导出：" + path;
}

std::string DrawingFailedNotice(DrawingKind kind, const std::string& path)
{
    return std::string(DrawingTitle(kind)) + "导出失败，无法写入：" + path;
}

osg::Vec2 DrawingPage::ToPage(const osg::Vec3& p) const
{
    // Expects a point in the same frame as worldCentre and applies no matrix. With scale 2.5, cx
    // 620 and a centre at x 100, a point at x 140 lands on 620 + 40 * 2.5 = 720. The y term is
    // subtracted because page rows grow downwards.
    return osg::Vec2(static_cast<float>(layout.cx + (p.x() - worldCentre.x()) * layout.scale),
                     static_cast<float>(layout.cy - (p.y() - worldCentre.y()) * layout.scale));
}

bool ComputeDrawingPage(RENDERENGINE::CSceneGraph& graph, DrawingPage& page)
{
    const osg::BoundingBox wallBox = DrawingWallBox(graph);
    if (!ComputePageLayout(wallBox, page.layout))
        return false;
    // Reached only with a valid wall box, which means the wall group exists and can be
    // dereferenced. The matrix is taken relative to objectRoot.
    page.wallMatrix = GeometryMath::GetNodeWorldMatrix(graph.wallGroup.get(), graph.objectRoot.get());
    page.worldCentre = wallBox.center() * page.wallMatrix;
    return true;
}

// Looks straight down through the edge's midpoint, so the answer depends on that one point: a wall
// covering only an end of the edge counts as absent. Zero stands for no wall as well as for no
// scene.
float GetWallThicknessUnderEdge(osg::Vec3 a, osg::Vec3 b)
{
    RENDERENGINE::CSceneGraph* graph = RENDERENGINE::CSceneGraph::Instance();
    if (!graph || !graph->wallGroup)
        return 0;
    const osg::Vec3 m = (a + b) / 2;
    osg::ref_ptr<osg::LineSegment> segment =
        new osg::LineSegment(osg::Vec3(m.x(), m.y(), -999), osg::Vec3(m.x(), m.y(), 999));
    // Only the first wall hit counts, and only if its geode really is a wall object. Anything
    // outside the range of -999 to 999 in z is not met.
    DWELLIX::HitList hits;
    DWELLIX::Hit hit;
    if (!DWELLIX::IntersectLineSegment(*segment, graph->wallGroup.get(), hits) ||
        !DWELLIX::GetFirstWallHit(hits, hit))
        return 0;
    auto* wall = dynamic_cast<RENDERENGINE::CWall*>(DWELLIX::GetHitGeode(hit));
    return wall ? wall->GetWallWidth() : 0;
}

// Works in the XY plane and ignores z. An edge from (0, 0) to (3, 4) gives (-4, 3), normalized to
// (-0.8, 0.6). An edge shorter than the tolerance in both directions gives the zero vector, which
// callers must test for.
osg::Vec3 GetEdgeLeftNormal(osg::Vec3 a, osg::Vec3 b)
{
    const float dx = b.x() - a.x(), dy = b.y() - a.y(), tol = 0.01f;
    if (std::fabs(dx) <= tol && std::fabs(dy) <= tol)
        return osg::Vec3();
    // An edge within 0.01 of an axis gets the exact axis normal, so small deviations in the
    // vertices do not tilt the offset lines built from it.
    if (std::fabs(dx) <= tol)
        return dy > tol ? osg::Vec3(-1, 0, 0) : osg::Vec3(1, 0, 0);
    if (std::fabs(dy) <= tol)
        return dx > tol ? osg::Vec3(0, 1, 0) : osg::Vec3(0, -1, 0);
    osg::Vec3 n(-dy, dx, 0);
    n.normalize();
    return n;
}

// Tests only the position in plan: a vertical segment through x and y replaces the point, so its
// own height plays no part.
bool IsPointOverNode(osg::Vec3 p, osg::Node* node)
{
    if (!node)
        return false;
    osg::ref_ptr<osg::LineSegment> segment =
        new osg::LineSegment(osg::Vec3(p.x(), p.y(), -999), osg::Vec3(p.x(), p.y(), 999));
    DWELLIX::HitList hits;
    return DWELLIX::IntersectLineSegment(*segment, node, hits);
}

// The corner is written only on paths that return true. False tells the caller to leave this
// corner out of the outline altogether.
bool MoveCornerToWallFace(osg::Vec3& corner, osg::Vec3 previous, osg::Vec3 next, osg::Node* floor)
{
    const float t1 = GetWallThicknessUnderEdge(previous, corner);
    const float t2 = GetWallThicknessUnderEdge(corner, next);
    // With no wall under either edge there is no face to move to, so the corner is kept where it
    // is.
    if (t1 == 0 && t2 == 0)
        return true;
    // Only the incoming edge has a wall, so the corner slides along the outgoing edge by half that
    // wall's thickness: 12 units for a wall of 24. At a right angle this puts it exactly on the
    // wall's face.
    if (t2 == 0) {
        osg::Vec3 d = next - corner;
        d.normalize();
        corner += d * (t1 / 2);
        return true;
    }
    if (t1 == 0) {
        osg::Vec3 d = previous - corner;
        d.normalize();
        corner += d * (t2 / 2);
        return true;
    }
    const osg::Vec3 nPrev = GetEdgeLeftNormal(previous, corner);
    const osg::Vec3 nNext = GetEdgeLeftNormal(corner, next);
    // A zero normal means that a neighbour coincides with this corner, and no direction can be
    // taken from such an edge.
    if (nPrev.length2() == 0 || nNext.length2() == 0)
        return false;
    // Parallel edges have no single crossing point, so a vertex in the middle of a straight run is
    // dropped and its neighbours are joined directly.
    if (GeometryMath::IsParallel(nPrev, nNext, 0.1f))
        return false;
    // Shifts both edges to their left, then to their right, and takes the first crossing that lies
    // over the floor, so the winding of the vertices need not be known. Take previous (0, 100),
    // corner (0, 0), next (100, 0) and walls of 24 and 20: the left side gives the lines x = 12
    // and y = 10, crossing at (12, 10) inside the room.
    for (float side : {1.0f, -1.0f}) {
        const osg::Vec3 oa = nPrev * (side * t1 / 2), ob = nNext * (side * t2 / 2);
        osg::ref_ptr<osg::LineSegment> lineA = new osg::LineSegment(previous + oa, corner + oa);
        osg::ref_ptr<osg::LineSegment> lineB = new osg::LineSegment(corner + ob, next + ob);
        osg::Vec3f crossing;
        if (GeometryMath::IntersectLinesXY(*lineA, *lineB, 0.01f, crossing) == 1 &&
            IsPointOverNode(crossing, floor)) {
            corner = crossing;
            return true;
        }
    }
    return false;
}

std::vector<RoomLabel> CollectRoomLabels(RENDERENGINE::CSceneGraph& graph, const DrawingPage& page)
{
    std::vector<RoomLabel> labels;
    for (unsigned i = 0; i < graph.floorGroup->getNumChildren(); ++i) {
        auto* floor = dynamic_cast<RENDERENGINE::CFloor*>(DrawingObjectOf(graph.floorGroup->getChild(i)));
        if (!floor)
            continue;
        // Stays zero for a floor without a surface, and the room is still labelled.
        float area = 0;
        if (floor->GetFloorSurface())
            floor->GetFloorSurface()->GetAreaInSquareMeters(area);
        const osg::BoundingBox box = DrawingOwnBox(floor);
        // The text is drawn rightwards from its anchor, so the anchor moves left of the middle by
        // a sixth of the width: 20 units for a room 120 wide. An invalid box leaves the anchor at
        // the origin.
        osg::Vec3 anchor = box.valid() ? box.center() : osg::Vec3();
        if (box.valid())
            anchor.x() -= (box.xMax() - box.xMin()) / 6;
        // The offset keeps y pointing up. The painting code subtracts it from the page centre to
        // turn it over.
        const osg::Vec3 offset =
            (anchor * page.wallMatrix - page.worldCentre) * static_cast<float>(page.layout.scale);
        labels.push_back({FloorLabelText(floor->GetName(), area), offset.x(), offset.y()});
    }
    return labels;
}

void CollectRoomOutlines(RENDERENGINE::CSceneGraph& graph, const DrawingPage& page,
                         osg::Vec4Array& outlines, osg::Vec2Array& corners)
{
    if (!graph.floorGroup)
        return;
    for (unsigned i = 0; i < graph.floorGroup->getNumChildren(); ++i) {
        auto* floor = dynamic_cast<RENDERENGINE::CFloor*>(DrawingObjectOf(graph.floorGroup->getChild(i)));
        RENDERENGINE::CFloorSurface* face = floor ? floor->GetFloorSurface() : nullptr;
        auto* vertices = face ? dynamic_cast<osg::Vec3Array*>(face->getVertexArray()) : nullptr;
        if (!vertices)
            continue;
        // Holds one room's surviving corners, so the outline is closed over these and not over the
        // dropped ones. A new list for each room keeps rooms from being joined to each other.
        std::vector<osg::Vec2> kept;
        const size_t n = vertices->size();
        for (size_t j = 0; j < n; ++j) {
            // Works on a copy, and the neighbours below are read from the untouched array, so no
            // corner's result depends on one already moved. Adding n before the modulo keeps the
            // index from wrapping below zero: for n = 4 and j = 0 the previous vertex is 3.
            osg::Vec3 corner = (*vertices)[j];
            if (MoveCornerToWallFace(corner, (*vertices)[(j + n - 1) % n], (*vertices)[(j + 1) % n], floor))
                kept.push_back(page.ToPage(corner));
        }
        for (size_t j = 0; j < kept.size(); ++j) {
            // Joins each corner to the one before it. The first pass therefore draws the closing
            // segment from the last corner to the first.
            const osg::Vec2& a = kept[(j + kept.size() - 1) % kept.size()];
            outlines.push_back(osg::Vec4(a.x(), a.y(), kept[j].x(), kept[j].y()));
            corners.push_back(kept[j]);
        }
    }
}

bool CExportDrawing::Export()
{
    m_notice = DrawingRefusal(m_kind);
    if (!m_notice.empty()) {
        Platform::Diag("CExportDrawing::Export() " + m_notice);
        return false;
    }
    RENDERENGINE::CSceneGraph* graph = RENDERENGINE::CSceneGraph::Instance();
    // Both stay zero if the renderer, its graphics context or the traits are missing, so the size
    // check below covers those cases too.
    float width = 0, height = 0;
    if (RENDERENGINE::CSceneRenderer* renderer = RENDERENGINE::CSceneRenderer::Instance())
        if (osg::GraphicsContext* context = renderer->GetViewLink().GetGraphicsContext())
            if (const osg::GraphicsContext::Traits* traits = context->getTraits()) {
                width = static_cast<float>(traits->width);
                height = static_cast<float>(traits->height);
            }
    // The off-screen render takes no view under 10 pixels a side: nothing would be written.
    if (width < 10 || height < 10) {
        m_notice = DrawingFailedNotice(m_kind, m_path);
        Platform::Diag("CExportDrawing::Export() " + m_notice);
        return false;
    }

    // A temporary parent for the render. The groups are shared, not copied, and remain in the
    // scene.
    osg::ref_ptr<osg::Group> content = new osg::Group;
    content->addChild(graph->wallGroup.get());
    content->addChild(graph->floorGroup.get());
    osg::ref_ptr<osg::Camera::DrawCallback> callback;
    switch (m_kind) {
    case DrawingKind::Plane:
        callback = new CExportPlane::PaintCallback(m_path);
        for (unsigned i = 0; i < graph->furnitureGroup->getNumChildren(); ++i) {
            osg::Node* child = graph->furnitureGroup->getChild(i);
            RENDERENGINE::CSceneObject* object = DrawingObjectOf(child);
            // A child without a scene object counts as kind 0 and is therefore kept in the view,
            // whereas the lamp loop below leaves such a child out.
            const int kind = object ? object->GetKind() : 0;
            if (kind != 1 && kind != 2 && kind != 11)
                content->addChild(child);
        }
        for (unsigned i = 0; i < graph->lightGroup->getNumChildren(); ++i) {
            osg::Node* child = graph->lightGroup->getChild(i);
            RENDERENGINE::CSceneObject* lamp = DrawingObjectOf(child);
            // The same kind is the only one the callback marks on this plan, so the rendered lamps
            // and the symbols agree.
            if (lamp && lamp->GetKind() == 3)
                content->addChild(child);
        }
        break;
    case DrawingKind::Light:
        callback = new CExportLight::PaintCallback(m_path);
        content->addChild(graph->lightGroup.get());
        break;
    // Adds neither furniture nor lamps to the view: the doors and windows of this plan are drawn
    // as symbols by the callback.
    case DrawingKind::Floor:
        callback = new CExportFloor::PaintCallback(m_path);
        break;
    }
    RenderNodeToImage(content.get(), m_path, width, height, callback.get());
    return true;
}

void CDrawingPaintCallback::OnPictureNotWritten() const
{
    TellUser(DrawingFailedNotice(m_kind, m_path));
}

void CDrawingPaintCallback::operator()(osg::RenderInfo& renderInfo) const
{
    // Taking itself out of the camera releases this object, which the library still reads
    // after the call: it stays alive until a later draw.
    RetireDrawCallback(this);
    osg::Camera* camera = renderInfo.getCurrentCamera();
    RENDERENGINE::CSceneGraph* graph = RENDERENGINE::CSceneGraph::Instance();
    DrawingPage framing;
    // The page is worked out anew because the scene can have changed since Export checked it. This
    // early way out must also tell the user and empty the camera.
    if (!graph || !ComputeDrawingPage(*graph, framing)) {
        Platform::Diag("CDrawingPaintCallback() 没有墙体，不绘制图纸：" + m_path);
        TellUser(DrawingFailedNotice(m_kind, m_path));
        EmptyCaptureCamera(camera);
        return;
    }
    // The pixels are loaded into memory here, before SavePage writes the finished page over the
    // same file.
    const QImage picture(QString::fromStdString(Platform::ToFsPath(m_path)));
    const PageLayout& layout = framing.layout;
    const osg::Vec3 C = framing.worldCentre;
    const double s = layout.scale;
    const int cx = layout.cx, cy = layout.cy;

    QImage page = Platform::MakePage(layout.pageWidth, layout.pageHeight);
    {
        // The context lives only inside this block, so painting on the page has ended before the
        // page is saved.
        Platform::CDC dc(page);
        Platform::CBrush white(Platform::RGB(255, 255, 255));
        // Brushes, pens and fonts declared after the context are destroyed before it. The earlier
        // selection is kept so that it can be put back before that happens.
        Platform::CBrush* oldBrush = dc.SelectObject(&white);
        dc.Rectangle(0, 0, layout.pageWidth, layout.pageHeight);
        // Stretches the view over the plan rectangle, whose middle is (cx, cy). The marks are
        // offset from that same point, which is what lays them over the picture.
        dc.DrawPicture(picture, 120, 120, layout.planWidth, layout.planHeight);

        // Room outlines and their corners.
        osg::ref_ptr<osg::Vec4Array> outlines = new osg::Vec4Array;
        osg::ref_ptr<osg::Vec2Array> corners = new osg::Vec2Array;
        CollectRoomOutlines(*graph, framing, *outlines, *corners);
        const DimensionChains chains = CollectDimensionChains(*corners, cx, cy);

        // The drawing's own symbols.
        auto objectMap = [&](osg::Node* object, float factor) {
            // Dereferences the object's placement without a test, so each loop below checks it
            // before calling.
            ObjectToPage map;
            map.matrix = DrawingPlacementOf(object)->getMatrix();
            map.worldCentre = C;
            map.factor = factor;
            map.cx = cx;
            map.cy = cy;
            return map;
        };
        // Lists that a drawing kind does not fill stay empty, so they can be passed to
        // DrawSegments below without a further test of the kind.
        FurnitureMarks marks;
        if (m_kind == DrawingKind::Plane)
            marks = CollectFurnitureMarks(*graph, framing);
        osg::ref_ptr<osg::Vec4Array> thick = new osg::Vec4Array, thin = new osg::Vec4Array,
                                     arcs = new osg::Vec4Array;
        osg::ref_ptr<osg::Vec2Array> lamps[3] = {new osg::Vec2Array, new osg::Vec2Array, new osg::Vec2Array};
        std::vector<RoomLabel> labels;
        if (m_kind != DrawingKind::Floor) {
            for (unsigned i = 0; i < graph->lightGroup->getNumChildren(); ++i) {
                RENDERENGINE::CSceneObject* lamp = DrawingObjectOf(graph->lightGroup->getChild(i));
                if (!lamp || !DrawingPlacementOf(lamp))
                    continue;
                const int kind = lamp->GetKind();
                if (m_kind == DrawingKind::Plane && kind != 3)
                    continue;
                const osg::BoundingBox box = DrawingOwnBox(lamp);
                if (!box.valid())
                    continue;
                const osg::Vec2 at = objectMap(lamp, static_cast<float>(kDrawingPixelsPerUnit))(box.center());
                // Slot 0 takes kind 3, slot 1 kind 4 and slot 2 every other kind. They are painted
                // red, green and blue in that order.
                lamps[kind == 3 ? 0 : kind == 4 ? 1 : 2]->push_back(at);
            }
        }
        if (m_kind == DrawingKind::Floor) {
            // Two passes over the same group put the lines of kind 8 ahead of those of kind 7 in
            // the shared lists.
            for (int wanted : {8, 7}) {
                for (unsigned i = 0; i < graph->furnitureGroup->getNumChildren(); ++i) {
                    RENDERENGINE::CSceneObject* object = DrawingObjectOf(graph->furnitureGroup->getChild(i));
                    if (!object || object->GetKind() != wanted || !DrawingPlacementOf(object))
                        continue;
                    const osg::BoundingBox box = DrawingOwnBox(object);
                    if (!box.valid())
                        continue;
                    // These symbols use the page's scale, like the room outlines they sit in, and
                    // not the fixed 2.5 of the furniture marks.
                    const ObjectToPage map = objectMap(object, static_cast<float>(s));
                    if (wanted == 8)
                        CollectWindowSymbol(box, map, *thick, *thin);
                    else
                        CollectDoorSymbol(box, map, *thick, *thin, *arcs);
                }
            }
            labels = CollectRoomLabels(*graph, framing);
        }

        // Drawing, in the order the marks lie over each other.
        dc.SetBkMode(Platform::TRANSPARENT);
        {
            Platform::CPen red(Platform::PS_SOLID, 2, Platform::RGB(255, 0, 0));
            Platform::CPen* old = dc.SelectObject(&red);
            // Circles 8 pixels across, painted before the outlines so that the black lines run
            // over them.
            for (const osg::Vec2& p : *corners)
                dc.Ellipse(static_cast<int>(p.x() - 4), static_cast<int>(p.y() - 4),
                           static_cast<int>(p.x() + 4), static_cast<int>(p.y() + 4));
            dc.SelectObject(old);
        }
        Platform::CPen black2(Platform::PS_SOLID, 2, Platform::RGB(0, 0, 0));
        Platform::CPen black3(Platform::PS_SOLID, 3, Platform::RGB(0, 0, 0));
        Platform::CPen black1(Platform::PS_SOLID, 1, Platform::RGB(0, 0, 0));
        Platform::CPen* oldPen = dc.SelectObject(&black2);
        DrawSegments(&dc, outlines.get());
        DrawSegments(&dc, marks.outlines.get());
        if (m_kind == DrawingKind::Floor) {
            dc.SelectObject(&black3);
            DrawSegments(&dc, thick.get());
            dc.SelectObject(&black1);
            DrawSegments(&dc, thin.get());
            DrawDoorArcs(dc, *arcs);
        }
        dc.SelectObject(&black1);
        DrawDimensionLines(dc, chains);
        DrawSegments(&dc, marks.sizeLines.get());
        // The three black pens are finished with. The lamp symbols bring their own pen.
        dc.SelectObject(oldPen);
        if (m_kind == DrawingKind::Plane) {
            DrawLampSymbols(&dc, lamps[0].get(), osg::Vec4(255, 0, 0, 0));
        } else if (m_kind == DrawingKind::Light) {
            DrawLampSymbols(&dc, lamps[0].get(), osg::Vec4(255, 0, 0, 0));
            DrawLampSymbols(&dc, lamps[1].get(), osg::Vec4(0, 255, 0, 0));
            DrawLampSymbols(&dc, lamps[2].get(), osg::Vec4(0, 0, 255, 0));
        }

        // Must outlive every use of its fonts by the context, so it stays in scope until the old
        // font is selected again.
        PageFonts fonts(dc);
        Platform::CFont* oldFont = dc.SelectObject(&fonts.horizontal);
        if (m_kind == DrawingKind::Floor) {
            dc.SetTextColor(Platform::RGB(255, 0, 0));
            for (const RoomLabel& label : labels) {
                const Platform::CSize extent = dc.GetTextExtent(label.text);
                // Raises the text by half its height to centre it on the anchor: with cy 500, v 80
                // and a height of 16 the top is at 412.
                dc.TextOut(static_cast<int>(cx + label.u), static_cast<int>(cy - label.v - extent.cy / 2),
                           label.text);
            }
        }
        DrawDimensionTexts(dc, chains, cx, cy, s, fonts);
        if (m_kind == DrawingKind::Plane) {
            dc.SetTextColor(Platform::RGB(255, 0, 0));
            // The segments the size texts try to keep clear of. Corner circles are not among them,
            // so a text may lie over one.
            const std::vector<const osg::Vec4Array*> drawn = {
                outlines.get(),          marks.outlines.get(),    marks.sizeLines.get(),
                chains.extensions.get(), chains.dimensions.get(), chains.ticks.get()};
            for (const PlacedSizeText& placed : PlaceSizeTexts(dc, fonts, marks, drawn)) {
                Platform::CFont turned;
                // Built from the same angle as the font that measured the text, so the drawn text
                // fills the box for which its place was chosen.
                turned.CreateFontIndirect(fonts.Turned(placed.text.angle));
                dc.SelectObject(&turned);
                dc.TextOut(placed.text.x, placed.text.y, Platform::FormatC("%d", placed.text.value));
                dc.SelectObject(&fonts.horizontal);
            }
        }
        dc.SetTextColor(Platform::RGB(0, 0, 0));
        DrawTitleBlock(dc, cx, cy, DrawingTitle(m_kind), fonts);
        // Has to come before the end of the block, where the page's fonts are destroyed while the
        // context still exists.
        dc.SelectObject(oldFont);
        dc.SelectObject(oldBrush);
    }
    TellUser(Platform::SavePage(page, m_path) ? DrawingWrittenNotice(m_kind, m_path)
                                               : DrawingFailedNotice(m_kind, m_path));
    // Comes after saving and on the early way out as well, so the camera does not keep hold of the
    // scene's groups.
    EmptyCaptureCamera(camera);
}

} // namespace EXPORTER
