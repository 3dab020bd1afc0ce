#pragma once
// A headless in-view interface for the box tests: the interface object with its window
// manager (no view, so no picking: boxes are driven through their buttons and keys), a
// recording shell link and the command records the boxes post.
#include <gtest/gtest.h>

#include <osg/ref_ptr>
#include <osgGA/GUIEventAdapter>
#include <osgViewer/View>
#include <string>
#include <vector>

#include "hud/boxes/ModeBox.h"
#include "hud/links/FrameLink.h"
#include "hud/manager/Compass.h"
#include "hud/widgets/WidgetMouseEventHandler.h"
#include "scene/records/ComPara.h"

namespace HudTest {

// Records what the boxes ask of the shell, in order.
struct RecordingFrame : USERINTERFACE::IFrameLink {
    std::vector<std::string> calls;
    void SaveDesignFile(const std::string& path) override { calls.push_back("save " + path); }
    void OpenDesignFile(int useGiven, const std::string& path, const std::string& ext) override
    {
        calls.push_back("open " + std::to_string(useGiven) + " " + path + " " + ext);
    }
    void NewDesign() override { calls.push_back("new design"); }
    void SetDesignHouseId(int id) override { calls.push_back("id " + std::to_string(id)); }
    void AddUsageRecord(int region, int group, int type) override
    {
        calls.push_back("log " + std::to_string(region) + " " + std::to_string(group) + " " +
                        std::to_string(type));
    }
    bool IsSidePanelShown() override { return sidePanelShown; }
    void ShowSidePanel(bool show) override
    {
        sidePanelShown = show;
        calls.push_back(show ? "show panel" : "hide panel");
    }
    bool sidePanelShown = false;
};

class Interface : public ::testing::Test {
protected:
    void SetUp() override
    {
        USERINTERFACE::RegisterFrameLink(&frame);
        SetPostCommandHook([this](osg::ref_ptr<CComPara> record) {
            posted.push_back(record->code);
            return true;
        });
        compass = new USERINTERFACE::CCompass;
        compass->CreateInterface(nullptr);
        compass->SetProjectionSize(1024, 768);
        handler = new USERINTERFACE::WidgetMouseEventHandler(compass->GetWindowManager());
        USERINTERFACE::ExitBoxShown = false;
    }
    void TearDown() override
    {
        handler = nullptr;
        compass = nullptr;
        SetPostCommandHook(nullptr);
        USERINTERFACE::RegisterFrameLink(nullptr);
    }

    // A key as the view delivers it; answers what the widget handler answered.
    bool Key(int key)
    {
        osg::ref_ptr<osgGA::GUIEventAdapter> event = new osgGA::GUIEventAdapter;
        event->setEventType(osgGA::GUIEventAdapter::KEYDOWN);
        event->setKey(key);
        osg::ref_ptr<osgViewer::View> view = new osgViewer::View;
        return handler->handle(*event, *view, nullptr, nullptr);
    }
    // A release of `button` after a push of `mask` (left 1, middle 2, right 4).
    static void Click(USERINTERFACE::MB_Button* button, int mask = 1)
    {
        ASSERT_NE(button, nullptr);
        button->pressedMask = mask;
        button->mouseRelease(0, 0, nullptr);
    }
    template <typename Box>
    Box* Modal() const
    {
        return dynamic_cast<Box*>(compass->GetModalBox());
    }

    RecordingFrame frame;
    std::vector<int> posted;
    osg::ref_ptr<USERINTERFACE::CCompass> compass;
    osg::ref_ptr<USERINTERFACE::WidgetMouseEventHandler> handler;
};

} // namespace HudTest
