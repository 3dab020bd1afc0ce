#pragma once
// The main frame's holder of the floor-plan background node: it owns the node for the
// frame's life and loads, clears and names fonts for it.
//
// Render thread for everything that touches the node once it is in the scene (the plan
// import puts it under the scene's object root at the first import). Made with the main
// frame; Instance() while it lives.
#include <string>

#include <osg/ref_ptr>

#include "plans/import/DwgGraph.h"
#include "platform/Singleton.h"

class CDwgGraphHolder : public Platform::Singleton<CDwgGraphHolder> {
public:
    CDwgGraphHolder() : m_node(new DwgGeometry::CDwgGraph) {}

    DwgGeometry::CDwgGraph* GetNode() const { return m_node.get(); }
    // No imported drawing or picture remains.
    void ClearBackground() { m_node->Clear(); }
    void SetFontFile(const std::string& path) { m_node->SetFontFile(path); }
    // Clears the background, then imports the DWG drawing at `path` (GBK) into it (the
    // drawing toolkit started first: InitDwgToolkit).
    void LoadDwg(const std::string& path)
    {
        ClearBackground();
        m_node->ImportDwg(path);
    }
    // Clears the background, then loads the picture at `path` (GBK) into it.
    void LoadImage(const std::string& path)
    {
        ClearBackground();
        m_node->LoadBackgroundImage(path);
    }

private:
    osg::ref_ptr<DwgGeometry::CDwgGraph> m_node;
};

// Any thread: the scale ruler hidden and the plan background cleared, on the render
// thread (posted there; at once when there is no 3D view to post to). Before a design
// is loaded from the service.
void HidePlanBackground();
