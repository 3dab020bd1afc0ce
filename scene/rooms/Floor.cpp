/*
 * Builds a room's floor and ceiling faces from one outline, prices them together with the strips,
 * and writes the room back as a record. The outline comes from the text after '#' in a record's
 * name or from detection around the seed point; it is checked, copied into outlineCorners and
 * handed to both faces. Materials go through ModifySurface, which chooses texture or colour by the
 * part's code and stores the part in partRecords, where pricing and GetObjInfo read it. Faces must
 * be built before parts are applied, because building resets them.
 */
#include "scene/rooms/Floor.h"

#include <algorithm>

#include <osg/Material>
#include <osg/MatrixTransform>
#include <osgUtil/IntersectionVisitor>
#include <osgUtil/LineSegmentIntersector>

#include "platform/CLocale.h"
#include "platform/Diagnostics.h"
#include "platform/Text.h"
#include "scene/objects/ComputeAABBVisitor.h"
#include "scene/objects/UnitManager.h"
#include "scene/strips/RoomStrips.h"
#include "scene/strips/StripItem.h"
#include "scene/rooms/FloorGenerator.h"
#include "scene/view/SceneGraph.h"
#include "scene/walls/Wall.h"
#include "scene/walls/WallSettings.h"
#include "scene/links/WebClientLink.h"

namespace RENDERENGINE {

namespace {

const osg::Vec4 kGrey(128.0f / 255.0f, 128.0f / 255.0f, 128.0f / 255.0f, 1.0f);
const osg::Vec4 kFloorWhite(1.0f, 1.0f, 1.0f, 1.0f);
constexpr std::size_t kFieldLimit = 255; // the reader's fixed field size

// The value of `list` from `pos` up to the next '@' (all of the rest when there is none),
// as atof reads it; `pos` moves past the value and its '@'.
float TakeValue(std::string_view list, std::size_t& pos)
{
    // For "1.5@2@" the first call reads "1.5" and leaves pos at 4; the second reads "2" and leaves
    // pos at 6, the list's size, which ends the caller's loop.
    const std::size_t at = list.find('@', pos);
    const std::size_t end = at == std::string_view::npos ? list.size() : at;
    const std::string token = Platform::TruncateGbk(list.substr(pos, end - pos), kFieldLimit);
    pos = at == std::string_view::npos ? list.size() : at + 1;
    double value = 0.0;
    // A field that holds no number counts as 0 and still takes its place, so the x and y order of
    // later values does not shift.
    if (Platform::ScanC(token.c_str(), "%lf", &value) != 1)
        value = 0.0;
    return static_cast<float>(value);
}

// Which side of the line through a and b the point c lies on: > 0 left, < 0 right, 0 on
// it. The coordinates are floats, so their differences and products are nearly exact in
// double.
double Orientation(const osg::Vec3f& a, const osg::Vec3f& b, const osg::Vec3f& c)
{
    // The z of the cross product (b - a) x (c - a). With a (0,0), b (2,0), c (1,3) it is 2*3 - 0*1
    // = 6, so c is on the left.
    return (double(b.x()) - a.x()) * (double(c.y()) - a.y()) -
           (double(b.y()) - a.y()) * (double(c.x()) - a.x());
}

// Whether the edges a-b and c-d cross at a point inside both (a touch at an end or along
// a common line is no crossing).
bool EdgesCross(const osg::Vec3f& a, const osg::Vec3f& b, const osg::Vec3f& c,
                const osg::Vec3f& d)
{
    // Both tests are needed, since a line can part two points that its edge never reaches. With a
    // (0,0), b (1,0), c (5,-1), d (5,1) this one passes with -1 and 1, but the second gives 10 and
    // 8, the same sign, so there is no crossing. The strict signs make an end lying on the line
    // (0) fail.
    const double abc = Orientation(a, b, c), abd = Orientation(a, b, d);
    if (!((abc < 0 && abd > 0) || (abc > 0 && abd < 0)))
        return false;
    const double cda = Orientation(c, d, a), cdb = Orientation(c, d, b);
    return (cda < 0 && cdb > 0) || (cda > 0 && cdb < 0);
}

} // namespace

CFloor::CFloor(const ObjInfo* info)
    : floorSurface(new CFloorSurface), roofSurface(new CFloorSurface)
{
    // Must precede SetFloorByObjInfo: the modify methods write records 0 and 1 by index, and
    // GetTotalPrice reads up to index 4 without a size check. Likewise `valid` is set first so
    // that a failed build can clear it.
    partRecords.assign(5, CSceneObjectPart{});
    kind = 14;
    valid = true;
    // A record whose outline cannot make a room leaves the floor invalid, and the add
    // record skips it.
    if (info)
        SetFloorByObjInfo(info);
}

void CFloor::SetFloorByObjInfo(const ObjInfo* info)
{
    if (!info) {
        Platform::Diag("SetFloorByObjInfo() 参数无效！");
        return;
    }
    kind = info->kind;
    // Takes the strips away along with the faces. The two faces survive because the floor holds
    // its own references, and the build below attaches them again; the strips need a separate
    // GenerateStripDrawable call.
    removeDrawables(0, getNumDrawables());
    if (!info->parts.empty())
        seedPoint = info->parts[0].centre;
    GenerateFloorAndRoofDrawable(info);
}

void CFloor::GenerateFloorAndRoofDrawable(const ObjInfo* info)
{
    osg::ref_ptr<osg::Vec3Array> outline = new osg::Vec3Array;
    if (info) {
        std::string roomName;
        ParseVertexString(info->name, roomName, outline.get());
        // Only the part before '#' is kept as the name, because GetObjInfo appends '#' and the
        // corners again.
        SetNameString(roomName);
        if (!IsBuildableOutline(*outline)) {
            Platform::Diag("CFloor::GenerateFloorAndRoofDrawable()地板轮廓无效！");
            valid = false;
            return;
        }
    } else {
        CFloorGenerator generator;
        if (!generator.DetectFloor(seedPoint, *outline)) {
            Platform::Diag("CFloor::GenerateFloorAndRoofDrawable()没有识别出地板！");
            valid = false;
            return;
        }
    }
    // A separate copy, so nothing the faces do with `outline` can reach the corners that are
    // written back to records.
    outlineCorners = new osg::Vec3Array(outline->begin(), outline->end());
    for (osg::Vec3f& corner : *outlineCorners)
        corner.z() = 0.0f;
    // Each face is built before its part is applied, since building resets it and gives it a plain
    // colour. A face without a part in the record keeps that colour: grey floor, white ceiling.
    GenerateFloorDrawable(outline.get());
    if (info && info->parts.size() > 0)
        ModifySurface(floorSurface.get(), &info->parts[0]);
    GenerateRoofDrawable(outline.get());
    if (info && info->parts.size() > 1)
        ModifySurface(roofSurface.get(), &info->parts[1]);
    valid = true;
}

void CFloor::GenerateFloorDrawable(osg::Vec3Array* outline)
{
    floorSurface->Reset();
    floorSurface->SetOutline(outline, 0.1f);
    floorSurface->SetNormal(osg::Vec3f(0.0f, 0.0f, 1.0f));
    // The base version is named explicitly because it takes a colour vector, while CFloorSurface's
    // own SetColor is called with a colour number in ModifySurfaceColor.
    floorSurface->CSurface::SetColor(kGrey);
    floorSurface->SetCullFaceMode(GL_BACK);
    floorSurface->Tessellate();
    // A rebuild may find the face still attached; adding it again would list the same drawable
    // twice.
    if (!containsDrawable(floorSurface.get()))
        addDrawable(floorSurface.get());
}

void CFloor::GenerateRoofDrawable(osg::Vec3Array* outline)
{
    // Same outline as the floor, but just under the wall tops, with the normal pointing down into
    // the room and the opposite cull mode.
    roofSurface->Reset();
    roofSurface->SetOutline(outline, g_wallHeight - 0.1f);
    roofSurface->SetNormal(osg::Vec3f(0.0f, 0.0f, -1.0f));
    roofSurface->CSurface::SetColor(kFloorWhite);
    roofSurface->SetEmission(osg::Vec4(0.5f, 0.5f, 0.5f, 1.0f));
    roofSurface->SetCullFaceMode(GL_FRONT);
    roofSurface->Tessellate();
    if (!containsDrawable(roofSurface.get()))
        addDrawable(roofSurface.get());
}

bool CFloor::GetObjInfo(ObjInfo& info) const
{
    auto* transform =
        getNumParents() > 0 ? dynamic_cast<const osg::MatrixTransform*>(getParent(0)) : nullptr;
    info.name = name;
    info.kind = kind;
    // A floor outside the scene has no id or placement, so the result is false, though name and
    // kind are already filled in.
    if (!transform || transform->getNumParents() == 0)
        return false;
    info.type = 3;
    // The id is the transform's current position in its group, so it holds only until an earlier
    // sibling is inserted or removed.
    info.id = static_cast<int>(transform->getParent(0)->getChildIndex(transform));
    DecomposeObjectMatrix(osg::Matrixf(transform->getMatrix()), info.position, info.scale,
                          info.rotation);
    info.parts.assign(5, ObjPartInfo{});
    for (std::size_t i = 0; i < 5 && i < partRecords.size(); ++i) {
        info.parts[i].materialId = partRecords[i].materialId;
        info.parts[i].reflection = partRecords[i].reflection;
        info.parts[i].unitPrice = partRecords[i].unitPrice;
        info.parts[i].code = partRecords[i].code;
    }
    // Three values without fields of their own travel in unused part fields: the seed point in
    // part 0's centre and the waist and top line heights in the size x of parts 3 and 4.
    // SetFloorByObjInfo reads the seed point back from there.
    info.parts[0].centre = seedPoint;
    info.parts[3].size.x() = GetMiddleLineHeight();
    info.parts[4].size.x() = GetTopLineHeight();
    std::string vertices;
    ConvertVertexToString(vertices);
    info.name += "#" + vertices;
    return true;
}

int CFloor::RecordIndex(const CFloorSurface* face) const
{
    if (face && face == floorSurface.get())
        return 0;
    if (face && face == roofSurface.get())
        return 1;
    return -1;
}

void CFloor::ModifySurface(CFloorSurface* face, const ObjPartInfo* part)
{
    if (!part)
        return;
    // Codes 0 to 7 are textures and 10 upwards are colours. Negative codes and 8 and 9 change
    // neither the face nor its record.
    if (part->code >= 0 && part->code <= 7)
        ModifySurfaceTexture(face, part);
    else if (part->code > 9)
        ModifySurfaceColor(face, part);
}

void CFloor::ApplyFloorPart(const ObjInfo* info)
{
    if (!info)
        return;
    if (info->parts.size() > 0)
        ModifySurface(floorSurface.get(), &info->parts[0]);
    if (info->parts.size() > 1)
        ModifySurface(roofSurface.get(), &info->parts[1]);
}

void CFloor::ModifySurfaceTexture(CFloorSurface* face, const ObjPartInfo* part)
{
    if (!part)
        return;
    // Looked up before the face is used: a null face or one of another room gives -1 and is turned
    // away here.
    const int index = RecordIndex(face);
    if (index < 0) {
        Platform::Diag("CFloor::ModifySurfaceTexture() 中发现不明地板或天花板绘制指针！");
        return;
    }
    // Must come before ModifyTexture, because setting the base colour also drops the texture.
    face->CSurface::SetColor(kFloorWhite);
    face->ModifyTexture(part->materialId, part->code);
    CSceneObjectPart& record = partRecords[static_cast<std::size_t>(index)];
    record.materialId = part->materialId;
    record.reflection = part->reflection;
    record.unitPrice = part->unitPrice;
    record.code = part->code;
}

void CFloor::ModifySurfaceColor(CFloorSurface* face, const ObjPartInfo* part)
{
    if (!part || !face)
        return;
    // The colour number is the code less 10, so code 12 selects colour 2. A face that is not one
    // of this room's two is still coloured, but no record is written for it.
    face->SetColor(part->code - 10);
    const int index = RecordIndex(face);
    if (index < 0)
        return;
    CSceneObjectPart& record = partRecords[static_cast<std::size_t>(index)];
    record.materialId = part->materialId;
    record.reflection = part->reflection;
    record.unitPrice = part->unitPrice;
    record.code = part->code;
}

void CFloor::RemoveFurniture(CFloorSurface* face)
{
    if (!face)
        return;
    // The ceiling turns grey here too, not back to the white it was built with.
    face->CSurface::SetColor(kGrey); // also drops the texture
    const int index = RecordIndex(face);
    if (index < 0) {
        Platform::Diag("CFloor::RemoveFurniture() 中发现不明地板或天花板绘制指针！");
        return;
    }
    // Pricing and GetObjInfo read the record, not the face, so the removal reaches them only
    // through this clearing.
    partRecords[static_cast<std::size_t>(index)] = CSceneObjectPart{};
    WebClientLink().AddTextRecord(
        (index == 0 ? std::string("去除地板贴图/颜色：") : std::string("去除天花板贴图/颜色：")) +
            name,
        "", -1, "成功");
}

float CFloor::GetMiddleLineHeight() const
{
    // The first strip found answers for the whole kind; a room without that kind reports 0.
    for (unsigned int i = 0; i < getNumDrawables(); ++i)
        if (const auto* strip = dynamic_cast<const CMiddleLineItem*>(getDrawable(i)))
            return strip->height;
    return 0.0f;
}

float CFloor::GetTopLineHeight() const
{
    for (unsigned int i = 0; i < getNumDrawables(); ++i)
        if (const auto* strip = dynamic_cast<const CTopLineItem*>(getDrawable(i)))
            return strip->height;
    return 0.0f;
}

float CFloor::GetPrice(const CFloorSurface* face) const
{
    const int index = RecordIndex(face);
    if (index < 0) {
        Platform::Diag("CFloor::GetPrice()出现异常！");
        return 0.0f;
    }
    float area = 0.0f;
    face->GetAreaInSquareMeters(area);
    return area * partRecords[static_cast<std::size_t>(index)].unitPrice;
}

float CFloor::GetTotalPrice() const
{
    // Faces are priced by area, strips by length. A 12 square metre floor at 50, an unpriced
    // ceiling and 14 metres of skirting at 10 give 600 + 0 + 140 = 740. Callers that keep
    // g_totalPrice subtract this before changing the room and add it again afterwards.
    float total = GetPrice(floorSurface.get()) + GetPrice(roofSurface.get());
    for (int kindIndex = 2; kindIndex <= 4; ++kindIndex)
        total += GetStripLengthByMeter(kindIndex) *
                 partRecords[static_cast<std::size_t>(kindIndex)].unitPrice;
    return total;
}

float CFloor::GetStripLengthByMeter(int kindIndex) const
{
    if (kindIndex < 2 || kindIndex > 4) {
        Platform::Diag("CFloor::GetStripLengthByMeter()发现不支持类型！");
        return 0.0f;
    }
    float length = 0.0f;
    for (unsigned int i = 0; i < getNumDrawables(); ++i)
        if (const auto* strip = dynamic_cast<const CStripItem*>(getDrawable(i));
            strip && StripPartIndex(strip) == kindIndex)
            length += strip->GetLength();
    // The lengths are summed in scene units and converted once at the end.
    return CUnitManager::GetUnitValue(length, 4);
}

int CFloor::GetStripImageNum(int kindIndex) const
{
    if (kindIndex < 2 || kindIndex > 4) {
        Platform::Diag("CFloor::GetStripImageNum()发现不支持类型！");
        return 0;
    }
    int count = 0;
    for (unsigned int i = 0; i < getNumDrawables(); ++i)
        if (const auto* strip = dynamic_cast<const CStripItem*>(getDrawable(i));
            strip && StripPartIndex(strip) == kindIndex)
            count += strip->GetImageNum();
    return count;
}

bool CFloor::ConvertVertexToString(std::string& out) const
{
    // The faces' vertex arrays end with the points the tessellator added where the
    // outline touches itself; written back as corners they would make the next load's
    // outline cross itself where it only touched.
    if (!outlineCorners) {
        Platform::Diag("CFloor::ConvertVertexToString()中地板顶点为零");
        return false;
    }
    out.clear();
    // Only an estimate: "123.456789@" is 11 characters, so a corner of that size needs 22. Longer
    // numbers just make the string grow.
    out.reserve(outlineCorners->size() * 24);
    for (const osg::Vec3f& v : *outlineCorners)
        out += Platform::FormatC("%0.6f@%0.6f@", v.x(), v.y());
    return !out.empty();
}

bool CFloor::ParseVertexString(std::string text, std::string& roomName,
                               osg::Vec3Array* vertices) const
{
    // The text is rebuilt from the plain name and outlineCorners, so the code below handles it
    // like any record's name.
    if (text.empty() && !name.empty()) {
        std::string current;
        ConvertVertexToString(current);
        text = name + "#" + current;
    }
    const std::size_t hash = text.find('#');
    if (hash == std::string::npos)
        return false;
    roomName = Platform::TruncateGbk(text.substr(0, hash), kFieldLimit);
    if (!vertices)
        return true;
    // Corners are appended to whatever the caller's array holds, so success is judged by growth,
    // not by the array being non-empty.
    const std::size_t before = vertices->size();
    const bool whole = ReadOutline(std::string_view(text).substr(hash + 1), *vertices);
    return whole && !roomName.empty() && vertices->size() > before;
}

bool CFloor::ReadOutline(std::string_view list, osg::Vec3Array& vertices)
{
    std::size_t corners = 0;
    // "0@0@4@0@7@" gives (0,0) and (4,0); the 7 is read as an x, the list ends, and it is dropped.
    // The limit counts the corners of this call, not those already in the array.
    for (std::size_t pos = 0; pos < list.size();) {
        const float x = TakeValue(list, pos);
        if (pos >= list.size())
            break; // an odd value at the end: no half vertex
        const float y = TakeValue(list, pos);
        if (++corners > kMaxOutlineCorners)
            return false;
        vertices.push_back(osg::Vec3f(x, y, 0.0f));
    }
    return true;
}

bool CFloor::IsBuildableOutline(const osg::Vec3Array& outline)
{
    const std::size_t n = outline.size();
    if (n > kMaxOutlineCorners)
        return false;
    // Every pair of edges that are not neighbours; the last edge closes the outline.
    // Corners are bounded, so the pairs are too.
    std::size_t crossings = 0;
    // Written as i + 2 < n because n - 2 would wrap around for fewer than two corners. With four
    // corners only edges 0-2 and 1-3 are compared; a bow tie has one crossing and passes. At the
    // limit of 1024 corners there are about half a million pairs.
    for (std::size_t i = 0; i + 2 < n; ++i) {
        const osg::Vec3f& a = outline[i];
        const osg::Vec3f& b = outline[i + 1];
        const float minX = std::min(a.x(), b.x()), maxX = std::max(a.x(), b.x());
        const float minY = std::min(a.y(), b.y()), maxY = std::max(a.y(), b.y());
        for (std::size_t j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1)
                continue; // the closing edge meets the first at corner 0
            const osg::Vec3f& c = outline[j];
            const osg::Vec3f& d = outline[(j + 1) % n];
            // Edges whose bounding boxes lie apart cannot cross, which spares most of the
            // arithmetic on spread-out outlines. Boxes that merely touch go on to the exact test.
            if (std::max(c.x(), d.x()) < minX || std::min(c.x(), d.x()) > maxX ||
                std::max(c.y(), d.y()) < minY || std::min(c.y(), d.y()) > maxY)
                continue;
            // The counter rises only when the edges do cross, and the search stops at crossing n +
            // 1.
            if (EdgesCross(a, b, c, d) && ++crossings > n)
                return false;
        }
    }
    return true;
}

bool CFloor::NearestHitIsThis(const osg::Vec3d& from, const osg::Vec3d& to,
                              const osg::Node* group) const
{
    CSceneGraph* graph = CSceneGraph::Instance();
    if (!graph)
        return false;
    osg::ref_ptr<osgUtil::LineSegmentIntersector> intersector =
        new osgUtil::LineSegmentIntersector(from, to);
    osgUtil::IntersectionVisitor visitor(intersector.get());
    // The choice of group decides what can block the probe: with the floor group only rooms can be
    // hit, with the whole design whatever stands in between is hit first. Both end points must
    // already be in scene coordinates, which is why the callers apply the object's transform.
    const_cast<osg::Node*>(group ? group : graph->objectRoot.get())->accept(visitor);
    if (!intersector->containsIntersections())
        return false;
    // Hits are sorted by distance from the segment's start, so swapping `from` and `to` would
    // change the answer.
    const osgUtil::LineSegmentIntersector::Intersection& hit = intersector->getFirstIntersection();
    // The path ends at the hit drawable; its geode is the object that was hit.
    for (const osg::Node* node : hit.nodePath)
        if (node == this)
            return true;
    return false;
}

bool CFloor::IsInFloor(const CWallSurface* face) const
{
    const auto* vertices =
        face ? dynamic_cast<const osg::Vec3Array*>(face->getVertexArray()) : nullptr;
    if (!vertices) {
        Platform::Diag("CFloor::IsInFloor()无法获得墙面顶点！");
        return false;
    }
    osg::Vec3f min, max;
    face->GetExtents(min, max);
    osg::Vec3f centre = (min + max) / 2.0f;
    // Steps one unit away from the wall's middle plane, in the wall's own coordinates: a face at y
    // 12 is probed at 13, one at y -12 at -13. Without the step the probe would run down inside
    // the face itself.
    centre.y() = min.y() > 0.0f ? min.y() + 1.0f : min.y() - 1.0f;
    const osg::Node* wall = face->getNumParents() > 0 ? face->getParent(0) : nullptr;
    auto* transform = wall && wall->getNumParents() > 0
                          ? dynamic_cast<const osg::MatrixTransform*>(wall->getParent(0))
                          : nullptr;
    if (!transform)
        return false;
    const osg::Matrix& matrix = transform->getMatrix();
    // Ends a whole wall height below zero, so the probe passes through the floor face. From the
    // middle of a face 280 high it would run from z 140 to -280.
    const osg::Vec3d below(centre.x(), centre.y(), -g_wallHeight);
    // Only the rooms are asked: a picture or a shelf hung in front of the face is not
    // what the face stands in.
    CSceneGraph* graph = CSceneGraph::Instance();
    return graph && NearestHitIsThis(osg::Vec3d(centre) * matrix, below * matrix,
                                     graph->floorGroup.get());
}

bool CFloor::IsObjectInFloor(const CSceneObject* object) const
{
    if (!object || object->getNumParents() == 0)
        return false;
    auto* transform = dynamic_cast<const osg::MatrixTransform*>(object->getParent(0));
    if (!transform)
        return false;
    ComputeAABBVisitor visitor;
    const_cast<CSceneObject*>(object)->accept(visitor);
    // An object without geometry has no box, and so no centre to probe from.
    if (!visitor.getBoundingBox().valid())
        return false;
    const osg::Vec3d centre =
        osg::Vec3d(visitor.getBoundingBox().center()) * transform->getMatrix();
    // The lower end is derived from the already transformed centre, so the probe is vertical in
    // the scene however the object is turned; -10 lies below the floor face.
    return NearestHitIsThis(centre, osg::Vec3d(centre.x(), centre.y(), -10.0));
}

bool CFloor::removeDrawables(unsigned int first, unsigned int count)
{
    // Single and range removals both end here, so the clearing in SetFloorByObjInfo takes the same
    // path as removing one strip.
    return RemoveDrawablesStopWaiting(first, count);
}

bool CFloor::removeDrawable(osg::Drawable* drawable)
{
    return removeDrawables(getDrawableIndex(drawable), 1);
}

} // namespace RENDERENGINE
