#pragma once
// The placement tool: puts a catalogue item, or a copy of an object of the scene, into
// the design where the left button is released: on the floor or on the object under
// the pointer, under the ceiling, or in or on the wall under or nearest to the pointer,
// by the item's type. A floor or ceiling item must land inside a room. The new object
// is pushed out of walls, settled, priced and recorded as one undo step (which also
// goes to co-design partners). Outside copy mode the tool then returns to selection.
//
// Render thread only. Made and kept by DesignOperationManager; Instance() while it
// lives. Objects it places belong to the scene graph's groups.
#include <vector>

#include <osg/LineSegment>
#include <osg/MatrixTransform>
#include <osg/Vec3f>
#include <osg/observer_ptr>
#include <osg/ref_ptr>

#include "platform/Singleton.h"
#include "scene/records/ObjInfo.h"
#include "tools/framework/DesignOperation.h"
#include "tools/placement/PickSceneObject.h"

class CWallIntersection;

namespace RENDERENGINE {
class CSceneObject;
}

namespace DWELLIX {

class AddObject : public DesignOperation, public Platform::Singleton<AddObject> {
public:
    using Platform::Singleton<AddObject>::Instance;

    AddObject();

    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    using DesignOperation::handle;

    // No item pending, item type 0; the pending record itself stays.
    void Reset() override;
    void Execute() override {}
    // The arrow cursor, then back to the selection tool (which resets this one).
    void Cancel() override { ReturnToSelection(); }

    // Reset, then takes id, name, kind, placement and the first part's material values of
    // `item`; `type` is the catalogue item type (0 to 11 also become the kind).
    void SetItem(const ObjInfo& item, int type);
    // true: each left release places another copy until Esc, a right click or another
    // tool; false: one placement, then the selection tool.
    void SetCopyMode(bool copy) { m_copyMode = copy; }
    bool IsCopyMode() const { return m_copyMode; }
    bool IsItemPending() const { return m_itemPending; }
    const ObjInfo& GetItem() const { return m_item; }
    int GetItemType() const { return m_itemType; }

    // The new object's transform placed for window point (x, y) by the item type; false
    // when there is nothing to place it on.
    bool PlaceItemAt(float x, float y, RENDERENGINE::CSceneObject* object);
    void PlaceAtHit(RENDERENGINE::CSceneObject* object, const Hit& hit);
    void PlaceAtCeiling(RENDERENGINE::CSceneObject* object, const osg::Vec3f& point);
    // Faces (local +y) along `direction`; doors and balconies stand at 0.2, windows at
    // the sill height.
    void PlaceInWall(RENDERENGINE::CSceneObject* object, const osg::Vec3f& position,
                     const osg::Vec3f& direction);
    // Against the plain wall face nearest to `point`, facing out of it.
    bool PlaceOnWall(RENDERENGINE::CSceneObject* object, const osg::Vec3f& point,
                     const osg::LineSegment& segment);

    // A door, window or balcony this tool placed whose model has just arrived: set into
    // the wall it was placed on, as a placement does when the model is already there.
    // Objects this tool did not place (a loaded design's) are left alone.
    void OnModelAttached(RENDERENGINE::CSceneObject* object);

protected:
    ~AddObject() override;

private:
    bool PlacePending(float x, float y);
    // Slides a door, window or balcony along `wall` until it lies within the wall's
    // length, clear of the walls joined at its ends, when the wall is long enough.
    static void KeepWithinWall(RENDERENGINE::CSceneObject* object, osg::MatrixTransform* wall);
    // KeepWithinWall, then the opening is cut behind the object and it goes into the
    // wall (one undo step of its own).
    static void SetIntoWall(RENDERENGINE::CSceneObject* object, osg::MatrixTransform* wall);

    struct AwaitingModel {
        osg::observer_ptr<RENDERENGINE::CSceneObject> object;
        osg::observer_ptr<osg::MatrixTransform> wall;
    };

    ObjInfo m_item;
    int m_itemType = 0;
    bool m_itemPending = false;
    bool m_copyMode = false;
    osg::ref_ptr<CWallIntersection> m_wallIntersection;
    // The wall the last wall placement put its object in or on.
    osg::observer_ptr<osg::MatrixTransform> m_placedWall;
    // Placed doors, windows and balconies still showing their placeholder box.
    std::vector<AwaitingModel> m_awaitingModel;
};

} // namespace DWELLIX
