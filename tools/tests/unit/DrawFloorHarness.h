#pragma once
// The room tool in the wall tool's plan view: walls drawn with the wall tool by scripted
// events, then the room tool made current and driven the same way. A stand-in of the main
// frame hosts the view's cursors and takes the room-name question; what it answers is the
// test's choice (the app tests pass the frame's own AskRoomName, whose dialog the modal
// test hook answers).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <osg/MatrixTransform>
#include <osgText/Text>

#include "platform/Window.h"
#include "scene/links/CoDesignLink.h"
#include "scene/records/DesignState.h"
#include "scene/rooms/Floor.h"
#include "scene/rooms/RoomNameRequest.h"
#include "scene/view/SceneGraph.h"
#include "scene/links/ShellMessages.h"
#include "scene/tests/unit/WallTestSupport.h"
#include "tools/framework/CursorManager.h"
#include "tools/rooms/DrawFloor.h"
#include "tools/tests/unit/DrawWallHarness.h"

namespace DrawFloorTest {

// The main frame as the room tool meets it.
class FrameStandIn : public Platform::CWindow {
public:
    using Ask = std::function<void(RoomNameRequest*, int*)>;

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == WM_APP_SET_CURSOR) {
            if (CCursorManager* cursors = CCursorManager::Instance())
                cursors->SetCursor(reinterpret_cast<HCURSOR>(wParam));
            return 0;
        }
        if (msg != WM_APP_ASK_ROOM_NAME)
            return CWindow::WindowProc(msg, wParam, lParam);
        auto* request = reinterpret_cast<RoomNameRequest*>(wParam);
        auto* result = reinterpret_cast<int*>(lParam);
        offered.push_back(request->namesInUse);
        flagBefore.push_back(*result);
        if (ask)
            ask(request, result);
        return 0;
    }

    Ask ask;                                       // none: the question stays unanswered
    std::vector<std::vector<std::string>> offered; // names in use, per question
    std::vector<int> flagBefore;                   // the result flag as it arrived
};

// Records the steps sent to co-design partners, as records with their sub-types.
class RecordingPartners : public RENDERENGINE::ICoDesignLink {
public:
    RecordingPartners() { RENDERENGINE::RegisterCoDesignLink(this); }
    ~RecordingPartners() override { RENDERENGINE::RegisterCoDesignLink(nullptr); }
    unsigned GetFlags() override
    {
        return RENDERENGINE::kCoDesignSession | RENDERENGINE::kCoDesignRightHeld;
    }
    void SendModifyObject(int, const ObjInfo& record, int subType, bool last) override
    {
        modified.push_back({record, subType, last});
    }
    struct Modified {
        ObjInfo record;
        int subType;
        bool last;
    };
    std::vector<Modified> modified;
};

class RoomHarness : public DrawWallTest::Harness {
public:
    explicit RoomHarness(FrameStandIn::Ask ask = {})
    {
        frame.ask = std::move(ask);
        frame.Create();
        cursors = std::make_unique<CCursorManager>(frame.GetSafeHwnd(), nullptr);
        g_designModified = false;
    }
    ~RoomHarness() { g_designModified = false; }

    // Two rooms side by side: a 400 x 200 ring of walls around the origin, split by a
    // wall at x = 0. Middle lines: west room x -200..0, east room 0..200, y -100..100.
    void DrawTwoRooms()
    {
        for (const auto& [x, y] : std::vector<std::pair<float, float>>{
                 {-200, -100}, {200, -100}, {200, 100}, {-200, 100}, {-200, -100}})
            Click(x, y);
        Key(osgGA::GUIEventAdapter::KEY_Escape);
        StartDrawing();
        Click(0, -100);
        Click(0, 100);
        Key(osgGA::GUIEventAdapter::KEY_Escape);
        ROLL_BACK::CRollBackList::Instance()->Clear();
        g_designModified = false;
    }

    // The shell's command "建房".
    void StartRooms() { Manager().SetCurrentOperation(DWELLIX::CDrawFloor::Instance()); }
    DWELLIX::CDrawFloor& Rooms() const { return *DWELLIX::CDrawFloor::Instance(); }

    osg::Group* Floors() const { return RENDERENGINE::CSceneGraph::Instance()->floorGroup.get(); }
    unsigned int RoomCount() const { return Floors()->getNumChildren(); }
    RENDERENGINE::CFloor* RoomAt(unsigned int index) const
    {
        return static_cast<RENDERENGINE::CFloor*>(
            Floors()->getChild(index)->asGroup()->getChild(0));
    }
    // The room labels of the plan view, in room order.
    std::vector<const osgText::Text*> Labels() const
    {
        auto* geode = static_cast<osg::Geode*>(
            RENDERENGINE::CSceneGraph::Instance()->planAidGroup->getChild(2));
        std::vector<const osgText::Text*> labels;
        for (unsigned int i = 0; i < geode->getNumDrawables(); ++i)
            labels.push_back(static_cast<const osgText::Text*>(geode->getDrawable(i)));
        return labels;
    }
    // A left click released at a world point, after the pointer moved there.
    bool ClickRoom(float x, float y)
    {
        Move(x, y);
        Press(x, y);
        return Release(x, y);
    }
    std::size_t UndoCount() const { return ROLL_BACK::CRollBackList::Instance()->UndoCount(); }

    FrameStandIn frame;
    std::unique_ptr<CCursorManager> cursors;
    WallTest::RecordingDownloads log; // the usage log's text records
};

} // namespace DrawFloorTest
