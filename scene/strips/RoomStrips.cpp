// CFloor's strips: which walls border the room, which of their faces get a strip, the
// program-wide strip sizes, the strips' pictures, building, re-texturing and removing the
// strips, the waist line's wall cut and the user's one-step strip command.
#include "scene/strips/RoomStrips.h"

#include <cmath>
#include <memory>

#include <osg/MatrixTransform>
#include <osgUtil/IntersectionVisitor>
#include <osgUtil/LineSegmentIntersector>

#include "platform/Diagnostics.h"
#include "scene/furniture/LoadedFileCache.h"
#include "scene/furniture/ModelCache.h"
#include "scene/links/DesignToolsLink.h"
#include "scene/links/WebClientLink.h"
#include "scene/objects/ComputeAABBVisitor.h"
#include "scene/objects/UnitManager.h"
#include "scene/records/DesignState.h"
#include "scene/records/RollBackList.h"
#include "scene/records/SceneUpdater.h"
#include "scene/rooms/Floor.h"
#include "scene/strips/StripItem.h"
#include "scene/view/SceneGraph.h"
#include "scene/walls/Wall.h"
#include "scene/walls/WallSettings.h"
#include "scene/walls/WallSurface.h"

namespace RENDERENGINE {

namespace {

constexpr int kPicturePixelUnit = 2;       // CUnitManager: a picture pixel
constexpr float kDefaultPicturePixels = 10.0f;
constexpr float kFit = 0.1f;        // how closely a face must reach a strip's edges

// Catalogue type code of a floor part index (2 skirting 14, 3 waist line 13, 4 top line 12).
int TypeCodeOfPart(int partIndex)
{
    return 16 - partIndex;
}

osg::BoundingBox WallBounds(CWall* wall)
{
    ComputeAABBVisitor visitor;
    wall->accept(visitor);
    return visitor.getBoundingBox();
}

osg::MatrixTransform* TransformOf(const osg::Node* node)
{
    return node && node->getNumParents() > 0
               ? dynamic_cast<osg::MatrixTransform*>(const_cast<osg::Group*>(node->getParent(0)))
               : nullptr;
}

// Whether the wall still stands in the scene: under its transform in a group.
bool IsInScene(const CWall* wall)
{
    const osg::MatrixTransform* transform = TransformOf(wall);
    return transform && transform->getNumParents() > 0;
}

osg::ref_ptr<CStripItem> NewStrip(int partIndex)
{
    switch (partIndex) {
    case 2: return new CBottomLineItem;
    case 3: return new CMiddleLineItem;
    case 4: return new CTopLineItem;
    default: return nullptr;
    }
}

// Whether a plain face of the room takes a strip of the kind (bounds in the wall frame).
bool FaceTakesStrip(int partIndex, const osg::Vec3f& min, const osg::Vec3f& max,
                    const osg::BoundingBox& wall)
{
    switch (partIndex) {
    case 2:
        return std::fabs(min.z() - wall.zMin()) <= kFit &&
               (max.z() - min.z()) - BottomLineSize >= kFit;
    case 3:
        return min.z() - wall.zMin() - MiddleLineHeight <= kFit &&
               max.z() - wall.zMin() - MiddleLineHeight - MiddleLineSize >= kFit;
    case 4:
        return std::fabs(max.z() - wall.zMax()) <= kFit &&
               (max.z() - min.z()) - std::tan(TopLineAngle) * TopLineSize >= kFit;
    default: return false;
    }
}

// Reads a cache picture; `exists` tells whether the file is there.
osg::ref_ptr<osg::Image> ReadPicture(const std::string& path, bool& exists)
{
    return CLoadedFileCache::Picture(path, exists);
}

} // namespace

int StripPartIndex(const osg::Drawable* drawable)
{
    if (dynamic_cast<const CBottomLineItem*>(drawable))
        return 2;
    if (dynamic_cast<const CMiddleLineItem*>(drawable))
        return 3;
    if (dynamic_cast<const CTopLineItem*>(drawable))
        return 4;
    return -1;
}

// --- From records ---

void CFloor::GenerateStripDrawable(const ObjInfo* info)
{
    if (!info) {
        Platform::Diag("GenerateStripDrawable() 函数参数无效！");
        return;
    }
    bool anyStrip = false;
    for (std::size_t i = 2; i <= 4 && i < info->parts.size(); ++i)
        anyStrip = anyStrip || info->parts[i].materialId != 0;
    // Without a strip part the walls need not be walked (every room of a loaded design
    // comes through here).
    if (!anyStrip)
        return;
    for (int i = 2; i <= 4 && static_cast<std::size_t>(i) < info->parts.size(); ++i) {
        const ObjPartInfo& part = info->parts[static_cast<std::size_t>(i)];
        if (part.materialId == 0)
            continue;
        if (i == 3)
            MiddleLineHeight = part.size.x();
        else if (i == 4)
            TopLineHeight = part.size.x();
        SetStripSize(TypeCodeOfPart(i), part);
        CreateStrips(i, part);
    }
}

void CFloor::UpdateStripDrawable(const ObjInfo* info)
{
    if (!info) {
        Platform::Diag("UpdateStripDrawable() 函数参数无效！");
        return;
    }
    for (int i = 2; i <= 4 && static_cast<std::size_t>(i) < info->parts.size(); ++i) {
        const ObjPartInfo& part = info->parts[static_cast<std::size_t>(i)];
        const CSceneObjectPart& record = partRecords[static_cast<std::size_t>(i)];
        if (part.materialId == 0) {
            RemoveStripsOfPart(i);
            continue;
        }
        if (part.materialId == record.materialId)
            continue; // a changed height or price alone is not applied
        if (i == 3)
            MiddleLineHeight = part.size.x();
        else if (i == 4)
            TopLineHeight = part.size.x();
        // The record's own price, reflection and code: a kind given back by undo (or by a
        // partner) comes with the values it had, not with those of a cleared record.
        SetStripSize(TypeCodeOfPart(i), part);
        CreateStrips(i, part);
    }
}

// --- Re-texturing ---

void CFloor::SetStripTexture(int partIndex, int materialId)
{
    const CSceneObjectPart& record = partRecords[static_cast<std::size_t>(partIndex)];
    ObjPartInfo part;
    part.materialId = materialId;
    part.unitPrice = record.unitPrice;
    part.reflection = record.reflection;
    part.code = record.code;
    SetStripSize(TypeCodeOfPart(partIndex), part);
    CreateStrips(partIndex, part);
}

void CFloor::SetBottomLineTexture(int materialId)
{
    SetStripTexture(2, materialId);
}

void CFloor::SetMiddleLineTexture(int materialId)
{
    SetStripTexture(3, materialId);
}

void CFloor::SetTopLineTexture(int materialId)
{
    SetStripTexture(4, materialId);
}

void CFloor::UpdateStrip(osg::Drawable* strip, int materialId)
{
    CFloor* floor = strip && strip->getNumParents() > 0
                        ? dynamic_cast<CFloor*>(strip->getParent(0))
                        : nullptr;
    const int partIndex = StripPartIndex(strip);
    if (!floor || partIndex < 0) {
        Platform::Diag("CFloor::UpdateStrip()出现异常！");
        return;
    }
    floor->SetStripTexture(partIndex, materialId);
}

// --- Removal ---

void CFloor::RemoveStripsOfPart(int partIndex)
{
    std::vector<osg::ref_ptr<osg::Drawable>> doomed;
    for (unsigned int i = 0; i < getNumDrawables(); ++i)
        if (StripPartIndex(getDrawable(i)) == partIndex)
            doomed.emplace_back(getDrawable(i));
    for (const osg::ref_ptr<osg::Drawable>& strip : doomed)
        removeDrawable(strip.get());
    partRecords[static_cast<std::size_t>(partIndex)] = CSceneObjectPart{};
}

void CFloor::RemoveBottomLineStrips()
{
    RemoveStripsOfPart(2);
}

void CFloor::RemoveMiddleLineStrips()
{
    RemoveStripsOfPart(3);
}

void CFloor::RemoveTopLineStrips()
{
    RemoveStripsOfPart(4);
}

void CFloor::RemoveAllStrips()
{
    RemoveBottomLineStrips();
    RemoveMiddleLineStrips();
    RemoveTopLineStrips();
}

void CFloor::RemoveFurniture(CStripItem* strip)
{
    const char* what = nullptr;
    switch (StripPartIndex(strip)) {
    case 2: what = "踢脚线"; break;
    case 3: what = "腰线"; break;
    case 4: what = "石膏线"; break;
    default:
        Platform::Diag("CFloor::RemoveFurniture() 中发现不明地板或天花板绘制指针！");
        return;
    }
    WebClientLink().AddTextRecord("删除房间" + name, what, -1, "成功");
    RemoveStripsOfPart(StripPartIndex(strip));
}

// --- Sizes and pictures ---

void CFloor::SetStripSize(int typeCode, const ObjPartInfo& part)
{
    float pixels = kDefaultPicturePixels;
    bool exists = false;
    const std::string path = ModelCacheFile(part.materialId, "png");
    if (CacheFileExists(path)) {
        if (osg::ref_ptr<osg::Image> picture = ReadPicture(path, exists))
            pixels = static_cast<float>(picture->t());
    }
    const float size = CUnitManager::GetWorldValue(pixels, kPicturePixelUnit);
    switch (typeCode) {
    case 14: BottomLineSize = size; break;
    case 13: MiddleLineSize = size; break;
    case 12: TopLineSize = size / std::tan(TopLineAngle); break;
    default: Platform::Diag("CFloor::SetStripSize()发现不支持的带状家具类型！"); break;
    }
}

osg::ref_ptr<osg::Image> CFloor::LoadStripImage(CStripItem* strip, int materialId,
                                                bool& downloading)
{
    if (materialId == 0)
        return nullptr;
    downloading = false;
    std::string path = ModelCacheFile(materialId, "png");
    if (!CacheFileExists(path)) {
        path = DownloadPlaceholderFile();
        WebClientLink().QueueModelDownload(materialId, 1, strip);
        downloading = true;
    }
    bool exists = false;
    return ReadPicture(path, exists);
}

// --- Bordering walls ---

void CFloor::UpdateSurroundingWalls()
{
    // Along the room's own edges, not the face's vertices with the tessellation's points.
    const osg::Vec3Array* vertices = outlineCorners.get();
    if (!vertices || vertices->empty())
        return;
    borderingWalls.clear();
    for (std::size_t i = 0; i + 1 < vertices->size(); ++i)
        CollectWallsAlongEdge((*vertices)[i], (*vertices)[i + 1], borderingWalls);
    CollectWallsAlongEdge(vertices->back(), vertices->front(), borderingWalls);
}

void CFloor::CollectWallsAlongEdge(const osg::Vec3f& start, const osg::Vec3f& end,
                                   BorderingWalls& map) const
{
    CSceneGraph* graph = CSceneGraph::Instance();
    if (!graph)
        return;
    osg::Group* walls = graph->wallGroup.get();
    for (unsigned int i = 0; i < walls->getNumChildren(); ++i) {
        auto* transform = dynamic_cast<osg::MatrixTransform*>(walls->getChild(i));
        CWall* wall = transform && transform->getNumChildren() > 0
                          ? dynamic_cast<CWall*>(transform->getChild(0))
                          : nullptr;
        if (!wall)
            continue;
        const osg::LineSegment* middle = wall->WorldMiddleLinePtr();
        if (!middle)
            continue;
        osg::ref_ptr<osg::LineSegment> edge = new osg::LineSegment(
            osg::Vec3d(start.x(), start.y(), middle->start().z()),
            osg::Vec3d(end.x(), end.y(), middle->end().z()));
        const float thickness = wall->GetWallWidth();
        if (!IsEdgeAlongWall(*edge, wall, thickness))
            continue;
        const osg::BoundingBox bounds = WallBounds(wall);
        const osg::Matrix& matrix = transform->getMatrix();
        // The edge's stretch along the wall: a face that runs on past the room (a wall
        // that another wall meets on its way) is probed where it lies beside the edge.
        const osg::Matrix back = osg::Matrix::inverse(matrix);
        const float edgeX0 = static_cast<float>((edge->start() * back).x());
        const float edgeX1 = static_cast<float>((edge->end() * back).x());
        const float alongMin = std::min(edgeX0, edgeX1), alongMax = std::max(edgeX0, edgeX1);
        for (const CWallFaceMap::Entry& entry : wall->faceMap) {
            osg::Vec3f min, max;
            entry.face->GetExtents(min, max);
            if (std::fabs(min.z() - bounds.zMin()) > thickness * 0.5f)
                continue;
            const float from = std::max(min.x(), alongMin), to = std::min(max.x(), alongMax);
            // Straight down, half a thickness outside the face, in the middle of the part of
            // the face beside the edge (of the whole face when the edge does not reach it).
            const float probeX = from < to ? (from + to) / 2.0f : (min.x() + max.x()) / 2.0f;
            const osg::Vec3d top(probeX, 2.0f * min.y(), max.z() * 0.5f);
            const osg::Vec3d bottom = top - osg::Vec3d(0.0, 0.0, g_wallHeight);
            osg::ref_ptr<osgUtil::LineSegmentIntersector> intersector =
                new osgUtil::LineSegmentIntersector(top * matrix, bottom * matrix);
            osgUtil::IntersectionVisitor visitor(intersector.get());
            graph->floorGroup->accept(visitor);
            if (!intersector->containsIntersections())
                continue;
            bool hitsThis = false;
            for (const osg::Node* node : intersector->getFirstIntersection().nodePath)
                hitsThis = hitsThis || node == this;
            if (!hitsThis)
                continue;
            bool present = false;
            for (const auto& known : map)
                present = present || known.first.get() == wall;
            if (!present)
                map.emplace_back(wall, entry.face);
        }
    }
}

bool CFloor::IsEdgeAlongWall(const osg::LineSegment& segment, const CWall* wall, float tolerance)
{
    const osg::MatrixTransform* transform = TransformOf(wall);
    if (!wall || !transform)
        return false;
    const osg::BoundingBox bounds = WallBounds(const_cast<CWall*>(wall));
    const osg::Matrix back = osg::Matrix::inverse(transform->getMatrix());
    const auto across = [&](const osg::Vec3d& p) {
        const double y = (p * back).y();
        return bounds.yMin() - tolerance <= y && y <= bounds.yMax() + tolerance;
    };
    return across(segment.start()) && across(segment.end());
}

// --- Building ---

void CFloor::CreateStrips(int partIndex, const ObjPartInfo& part)
{
    // Walls may have come, gone or been cut since the map was last made (a picture that
    // arrives late, a room style applied to a room nobody dressed before).
    UpdateSurroundingWalls();
    SplitWallsAtCorners();
    RemoveStripsOfPart(partIndex);
    CSceneObjectPart& record = partRecords[static_cast<std::size_t>(partIndex)];
    record.materialId = part.materialId;
    record.unitPrice = part.unitPrice;
    record.reflection = part.reflection;
    record.code = part.code;

    osg::ref_ptr<osg::Image> picture;
    bool first = true;
    bool downloading = false;
    int made = 0;
    for (const auto& [wallRef, firstFace] : borderingWalls) {
        osg::ref_ptr<CWall> wall;
        if (!wallRef.lock(wall) || !IsInScene(wall.get()))
            continue;
        const osg::BoundingBox bounds = WallBounds(wall.get());
        std::vector<CWallSurface*> faces;
        for (const CWallFaceMap::Entry& entry : wall->faceMap) {
            if (entry.face->kind != 0 || !IsInFloor(entry.face))
                continue;
            osg::Vec3f min, max;
            entry.face->GetExtents(min, max);
            if (FaceTakesStrip(partIndex, min, max, bounds))
                faces.push_back(entry.face);
        }
        for (CWallSurface* face : faces) {
            osg::ref_ptr<CStripItem> strip = NewStrip(partIndex);
            if (first) {
                picture = LoadStripImage(strip.get(), part.materialId, downloading);
                first = false;
            }
            strip->GenerateDrawable(face);
            strip->ModifyTexture(picture.get());
            strip->TransformDrawable(face);
            addDrawable(strip.get());
            ++made;
        }
    }

    // The waist line splits the walls at its height, so each part can be dressed on its
    // own. Not while the picture is on its way: its arrival rebuilds the strips and cuts.
    if (partIndex != 3 || made == 0 || downloading)
        return;
    for (const auto& entry : borderingWalls) {
        osg::ref_ptr<CWall> wall;
        if (!entry.first.lock(wall) || !IsInScene(wall.get()))
            continue;
        osg::Vec3f point = osg::Vec3f(0.0f, 0.0f, 0.0f) * TransformOf(wall.get())->getMatrix();
        point.z() = MiddleLineHeight;
        DesignToolsLink().HorizontalCutWallByWorldPoint(wall.get(), point, 0);
    }
}

void CFloor::SplitWallsAtCorners()
{
    const osg::Vec3Array* corners = outlineCorners.get();
    if (!corners)
        return;
    for (const auto& [wallRef, firstFace] : borderingWalls) {
        osg::ref_ptr<CWall> wall;
        osg::ref_ptr<CWallSurface> face;
        if (!wallRef.lock(wall) || !IsInScene(wall.get()) || !firstFace.lock(face))
            continue;
        const float side = face->FirstVertex().y() > 0.0f ? 1.0f : -1.0f;
        const float thickness = wall->GetWallWidth();
        osg::ref_ptr<osg::LineSegment> middle = new osg::LineSegment;
        wall->LocalMiddleLine(*middle);
        const float start = static_cast<float>(std::min(middle->start().x(), middle->end().x()));
        const float end = static_cast<float>(std::max(middle->start().x(), middle->end().x()));
        const osg::Matrix& matrix = TransformOf(wall.get())->getMatrix();
        const osg::Matrix back = osg::Matrix::inverse(matrix);
        for (const osg::Vec3f& corner : *corners) {
            // The corner in the wall's frame, at the wall's own mid-height.
            const osg::Vec3d onPlan(corner.x(), corner.y(), matrix.getTrans().z());
            const osg::Vec3d local = onPlan * back;
            // On the wall's middle line, and not at one of its ends (a corner of the wall
            // itself); as the wall tool splits a wall that another wall meets.
            if (std::fabs(local.y()) > thickness / 2.0f || local.x() - start <= thickness ||
                end - local.x() <= thickness)
                continue;
            const osg::Vec3d cut(local.x(), side * thickness / 2.0f, 0.0);
            DesignToolsLink().VerticalCutWallByWorldPoint(wall.get(), osg::Vec3f(cut * matrix), 0, 0);
        }
    }
}

void CFloor::CreateBottomLineStrips(const ObjPartInfo& part)
{
    CreateStrips(2, part);
}

void CFloor::CreateMiddleLineStrips(const ObjPartInfo& part)
{
    CreateStrips(3, part);
}

void CFloor::CreateTopLineStrips(const ObjPartInfo& part)
{
    CreateStrips(4, part);
}

// --- The user's command ---

void CFloor::CreateStripRoundFloorByUser(int typeCode, const ObjPartInfo& part)
{
    if (typeCode < 12 || typeCode > 14) {
        Platform::Diag("CFloor::CreateStripRoundFloorByUser()发现不支持的带状家具类型！");
        return;
    }
    UpdateSurroundingWalls();
    SetStripSize(typeCode, part);

    // The walls go into the step too: strips split them at the room's corners, the waist
    // line at its height.
    std::vector<osg::ref_ptr<CWall>> walls;
    for (const auto& entry : borderingWalls) {
        osg::ref_ptr<CWall> wall;
        if (entry.first.lock(wall))
            walls.push_back(wall);
    }
    std::vector<ObjInfo> before, after;
    ObjInfo record;
    GetObjInfo(record);
    before.push_back(record);
    for (const osg::ref_ptr<CWall>& wall : walls) {
        ObjInfo wallRecord;
        wall->GetObjInfo(wallRecord);
        before.push_back(wallRecord);
    }

    switch (typeCode) {
    case 12: CreateTopLineStrips(part); break;
    case 13: CreateMiddleLineStrips(part); break;
    default: CreateBottomLineStrips(part); break;
    }

    ObjInfo changed;
    GetObjInfo(changed);
    after.push_back(changed);
    for (const osg::ref_ptr<CWall>& wall : walls) {
        ObjInfo wallRecord;
        wall->GetObjInfo(wallRecord);
        after.push_back(wallRecord);
    }
    const std::vector<int> steps(before.size(), 5);
    ROLL_BACK::CRollBackList::Instance()->Push(
        std::make_unique<ROLL_BACK::OperateObj>(before, after, steps));
    g_designModified = true;
}

// --- A wall that is deleted ---

void RemoveStripsBesideWall(CWall* wall, std::vector<ObjInfo>& before, std::vector<ObjInfo>& after,
                            std::vector<int>& codes)
{
    if (!wall)
        return;
    const float thickness = wall->GetWallWidth();
    CFloor* done = nullptr;
    for (const float offset : {thickness, -thickness}) {
        CSceneObject* found = nullptr;
        if (!wall->GetFloorAtLocalOffset(offset, found))
            continue;
        auto* room = dynamic_cast<CFloor*>(found);
        if (!room || room == done)
            continue;
        done = room;
        ObjInfo record;
        room->GetObjInfo(record);
        before.push_back(record);
        g_totalPrice -= room->GetTotalPrice();
        room->RemoveAllStrips();
        g_totalPrice += room->GetTotalPrice();
        room->GetObjInfo(record);
        after.push_back(record);
        codes.push_back(5);
    }
}

} // namespace RENDERENGINE
