#include "scene/records/SceneUpdater.h"

#include <osg/MatrixTransform>

#include "platform/CLocale.h"
#include "platform/Diagnostics.h"
#include "scene/records/ComPara.h"
#include "scene/links/DesignToolsLink.h"
#include "scene/rooms/Floor.h"
#include "scene/furniture/InDoorObject.h"
#include "scene/links/InViewLink.h"
#include "scene/furniture/LightInDoorObject.h"
#include "scene/surroundings/OutdoorGround.h"
#include "scene/view/LightMapManager.h"
#include "scene/view/SceneGraph.h"
#include "scene/walls/Wall.h"
#include "scene/walls/WallLineRegistry.h"
#include "scene/links/WebClientLink.h"
#include "scene/objects/SceneChanges.h"

float g_totalPrice = 0.0f;

namespace SCENEUPDATER_INTERFACE {

namespace {

void Post(int code, const ObjInfo& info, int subType)
{
    osg::ref_ptr<CComPara> record = new CComPara;
    record->code = code;
    record->objInfo.CopyFrom(info);
    record->modifyType = subType;
    PostCommand(record);
}

} // namespace

AddSceneObject::AddSceneObject(ObjInfo info)
{
    Post(1, info, 0);
}

RemoveSceneObject::RemoveSceneObject(ObjInfo info)
{
    Post(2, info, 0);
}

ModifySceneObject::ModifySceneObject(ObjInfo info, int subType)
{
    Post(3, info, subType);
}

} // namespace SCENEUPDATER_INTERFACE

namespace {

using namespace RENDERENGINE;

constexpr int kWindowKind = 8;

osg::Group* GroupOfType(int type)
{
    CSceneGraph* graph = CSceneGraph::Instance();
    if (!graph)
        return nullptr;
    switch (type) {
    case 0: return graph->furnitureGroup.get();
    case 1: return graph->lightGroup.get();
    case 2: return graph->wallGroup.get();
    case 3: return graph->floorGroup.get();
    default: return nullptr;
    }
}

// The placement of a record. A window is stretched along its own axes first, then turned
// and moved, and keeps its scale as the model scale.
osg::Matrix PlacementMatrix(const ObjInfo& info, CSceneObject& object)
{
    osg::Matrixf matrix;
    if (object.GetKind() == kWindowKind) {
        object.SetModelScale(info.scale);
        ComposeObjectMatrix(matrix, info.position, osg::Vec3f(1.0f, 1.0f, 1.0f), info.rotation);
        return osg::Matrix::scale(osg::Vec3d(info.scale)) * osg::Matrix(matrix);
    }
    ComposeObjectMatrix(matrix, info.position, info.scale, info.rotation);
    return osg::Matrix(matrix);
}

// The transform at `id` of the type's group and the one scene object it holds.
CSceneObject* ObjectAt(osg::Group* group, int id, osg::MatrixTransform** transformOut)
{
    if (!group || id < 0 || static_cast<unsigned>(id) >= group->getNumChildren())
        return nullptr;
    auto* transform =
        dynamic_cast<osg::MatrixTransform*>(group->getChild(static_cast<unsigned>(id)));
    if (transformOut)
        *transformOut = transform;
    if (!transform || transform->getNumChildren() != 1)
        return nullptr;
    return dynamic_cast<CSceneObject*>(transform->getChild(0));
}

void RefreshPlanSymbols(int kind)
{
    DesignToolsLink().RebuildPlanViewSymbolsForObject(kind);
}

bool IsSamePart(const CSceneObjectPart& record, const ObjPartInfo& part)
{
    return record.materialId == part.materialId && record.reflection == part.reflection &&
           record.unitPrice == part.unitPrice && record.code == part.code;
}

// Parts 0 and 1 onto the floor and ceiling faces, each only when it differs from what the
// face carries: applying an unchanged part is not a no-op (a ceiling without material would
// turn from white to the grey of a cleared face).
void ApplyChangedFloorParts(CFloor& floor, const ObjInfo& info)
{
    CFloorSurface* faces[] = {floor.GetFloorSurface(), floor.GetRoofSurface()};
    for (std::size_t i = 0; i < 2 && i < info.parts.size(); ++i) {
        if (i < floor.partRecords.size() && IsSamePart(floor.partRecords[i], info.parts[i]))
            continue;
        floor.ModifySurface(faces[i], &info.parts[i]);
    }
}

float PartZeroPrice(const CSceneObject& object)
{
    return object.partRecords.empty() ? 0.0f : object.partRecords[0].unitPrice;
}

} // namespace

void ExecuteAddSceneObject(ObjInfo info)
{
    RENDERENGINE::NoteSceneChange();
    osg::Group* group = GroupOfType(info.type);
    if (!group)
        return;
    osg::ref_ptr<CSceneObject> object;
    switch (info.type) {
    case 0: object = new CInDoorObject(info); break;
    case 1: object = new CLightInDoorObject(info); break;
    case 2: object = new CWall(&info); break;
    case 3: object = new CFloor(&info); break;
    default: return;
    }
    if (!object->valid)
        return;
    osg::ref_ptr<osg::MatrixTransform> transform = new osg::MatrixTransform;
    transform->setMatrix(PlacementMatrix(info, *object));
    transform->addChild(object.get());
    if (info.id < 0 || static_cast<unsigned>(info.id) >= group->getNumChildren())
        group->addChild(transform.get());
    else
        group->insertChild(static_cast<unsigned>(info.id), transform.get());

    switch (info.type) {
    case 0:
    case 1:
        if (!info.parts.empty())
            g_totalPrice += info.parts[0].unitPrice;
        break;
    case 2: {
        auto* wall = static_cast<CWall*>(object.get());
        wall->UpdateJointFlags();
        g_totalPrice += wall->GetTotalPrice();
        break;
    }
    case 3: {
        auto* floor = static_cast<CFloor*>(object.get());
        floor->GenerateStripDrawable(&info);
        g_totalPrice += floor->GetTotalPrice();
        RENDERENGINE::RequestOutdoorGroundUpdate();
        break;
    }
    default: break;
    }
    InViewLink().UpdatePriceLabel();
    RefreshPlanSymbols(object->GetKind());
}

void ExecuteRemoveSceneObject(ObjInfo info)
{
    RENDERENGINE::NoteSceneChange();
    osg::Group* group = GroupOfType(info.type);
    osg::ref_ptr<CSceneObject> object = ObjectAt(group, info.id, nullptr);
    if (!object)
        return;
    WebClientLink().DetachDownloadOwner(object.get());
    const unsigned index = static_cast<unsigned>(info.id);
    switch (info.type) {
    case 0:
    case 1:
        g_totalPrice -= PartZeroPrice(*object);
        group->removeChildren(index, 1);
        // The last lamp gone: the next light-map update switches every map off.
        if (info.type == 1 && group->getNumChildren() == 0)
            CLightMapManager::Instance()->SetUpdateFlag(1);
        break;
    case 2: {
        auto* wall = static_cast<CWall*>(object.get());
        g_totalPrice -= wall->GetTotalPrice();
        wall->RemoveFromScene();
        break;
    }
    case 3:
        g_totalPrice -= static_cast<CFloor*>(object.get())->GetTotalPrice();
        group->removeChildren(index, 1);
        RENDERENGINE::RequestOutdoorGroundUpdate();
        break;
    default: break;
    }
    switch (object->GetKind()) {
    case 7: DesignToolsLink().RebuildDoorSymbols(); break;
    case 8: DesignToolsLink().RebuildWindowSymbols(); break;
    case 14: DesignToolsLink().RebuildRoomAreaLabels(); break;
    default: break;
    }
    InViewLink().UpdatePriceLabel();
}

void ExecuteModifySceneObject(ObjInfo info, int subType)
{
    RENDERENGINE::NoteSceneChange();
    osg::Group* group = GroupOfType(info.type);
    osg::MatrixTransform* transform = nullptr;
    CSceneObject* object = ObjectAt(group, info.id, &transform);
    if (!transform) {
        Platform::Diag(Platform::FormatC("无法找到更改的物体！！%d", info.id));
        return;
    }
    if (!object)
        return;
    switch (subType) {
    case 2:
        transform->setMatrix(PlacementMatrix(info, *object));
        if (auto* wall = dynamic_cast<CWall*>(object))
            UpdateWallMiddleLine(wall);
        break;
    case 1:
        if (info.type == 2 && dynamic_cast<CWall*>(object))
            object->SetKind(info.kind);
        break;
    case 0:
        // Floors and walls keep only their plain name; the rest of their name string is
        // rebuilt from their geometry whenever a record is written.
        if (object->GetType() == 3 || dynamic_cast<CWall*>(object))
            object->SetNameString(info.name.substr(0, info.name.find('#')));
        else
            object->SetNameString(info.name);
        break;
    case 3:
        if (auto* wall = dynamic_cast<CWall*>(object)) {
            g_totalPrice -= wall->GetTotalPrice();
            wall->SetWallByObjInfo(&info);
            // New parts can move the wall's ends (a resized or joined wall given back by
            // undo): its registered middle line follows them.
            UpdateWallMiddleLine(wall);
            g_totalPrice += wall->GetTotalPrice();
            InViewLink().UpdatePriceLabel();
        } else if (auto* floor = dynamic_cast<CFloor*>(object)) {
            g_totalPrice -= floor->GetTotalPrice();
            // The seed point, where the room's label stands, travels as part 0's centre:
            // a room renamed at another place gets its label back with undo, and the
            // partners see it move.
            if (!info.parts.empty())
                floor->seedPoint = info.parts[0].centre;
            ApplyChangedFloorParts(*floor, info);
            floor->UpdateStripDrawable(&info);
            g_totalPrice += floor->GetTotalPrice();
            InViewLink().UpdatePriceLabel();
        }
        break;
    default: break;
    }
    RefreshPlanSymbols(object->GetKind());
}
