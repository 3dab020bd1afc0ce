#pragma once
// The room-building tool: turns a ring of walls into a room. In the plan view it outlines
// the room under the mouse; a left click asks the main frame for the room's name and
// then builds the room (a RENDERENGINE::CFloor with floor and ceiling) or, when the click
// lands on an existing room, renames that room and moves its label to the click. Each
// click is one undo record.
//
// Render thread only: the view's event traversal calls handle, the shell's command
// records call Reset/Execute/Cancel. Made and kept by DesignOperationManager
// (osg::ref_ptr); Instance() while it lives. The preview geode hangs under the scene
// graph's tool-drawing group for the tool's life; the rooms it makes belong to the floor
// group.
//
// The name is asked with a blocking WM_APP_ASK_ROOM_NAME to the window that hosts the 3D
// view (the main frame; the cursor set knows its handle): the request and the result
// flag live on this thread's stack while the window thread runs the dialog, and the
// render thread serves its own queue meanwhile.
#include <string>
#include <vector>

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Vec3f>
#include <osg/ref_ptr>

#include "platform/Singleton.h"
#include "tools/framework/DesignOperation.h"

namespace RENDERENGINE {
class CFloor;
}

namespace DWELLIX {

class CDrawFloor : public DesignOperation, public Platform::Singleton<CDrawFloor> {
public:
    using Platform::Singleton<CDrawFloor>::Instance;

    // The empty preview (a magenta line loop 6 pixels wide), added to the scene graph's
    // tool-drawing group when the graph exists.
    CDrawFloor();

    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    using DesignOperation::handle;

    // Ground point back to the origin, no preview.
    void Reset() override;
    void Execute() override { Reset(); }
    // The arrow cursor, then back to the selection tool (which resets this one).
    void Cancel() override { ReturnToSelection(); }

    // The outline of the room around `point` (ground plane), drawn at 1.2 x g_wallHeight;
    // no outline when no room is found there.
    void PreviewRoom(const osg::Vec3f& point);
    void ClearPreview();
    // The room whose floor face is first under window point (x, y); ceilings do not
    // count. Null for none.
    RENDERENGINE::CFloor* FindFloorUnderMouse(float x, float y) const;
    // The first scene object under window point (x, y) is a wall.
    bool IsWallUnderMouse(float x, float y) const;

    // The names of the rooms of the floor group, in group order (empty names included).
    static std::vector<std::string> CollectRoomNames();
    // A room name as it may be stored: the design string's separators ':', ';', '&' and
    // the floor name string's '#' become '_'.
    static std::string StorableRoomName(const std::string& typed);

    // --- State, read by tests ---
    const osg::Vec3f& GetGroundPoint() const { return m_groundPoint; }
    osg::Geometry* GetPreview() const { return m_preview.get(); }

protected:
    // Takes the preview out of the scene graph.
    ~CDrawFloor() override;

private:
    // The left release at window point (x, y): detection, the name, then a new room or
    // a renamed one. False when there is no room outline under the point.
    bool BuildOrRenameRoom(float x, float y, const osg::Vec3f& ground);
    // Asks the main frame; false when no name was confirmed.
    static bool RequestRoomName(const std::vector<std::string>& namesInUse, std::string& chosen);
    void RenameRoom(RENDERENGINE::CFloor* floor, const std::string& name, const osg::Vec3f& ground);
    void CreateRoom(const std::string& name, const osg::Vec3f& ground);

    osg::Vec3f m_groundPoint;
    osg::ref_ptr<osg::Geometry> m_preview;
    osg::ref_ptr<osg::Geode> m_previewGeode;
};

} // namespace DWELLIX
