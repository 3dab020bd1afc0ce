/*
 * Turns single keys into two scene dumps and a switch of how the walls are drawn. OnKey picks the
 * action by letter. Both dumps fetch their nodes from a singleton, return quietly when it has
 * nothing to give, and end in WriteNativeFile; the polygon mode goes straight onto the wall
 * group's state set.
 */
#include "tools/framework/DebugTool.h"

#include <fstream>
#include <osg/Group>
#include <osg/PolygonMode>
#include <osgDB/Registry>

#include "platform/AppDir.h"
#include "platform/Text.h"
#include "scene/view/SceneGraph.h"
#include "tools/selection/SelectObject.h"

namespace DWELLIX {

namespace {

// Index of the mode the next P applies, 0 to 2; kept outside the class because a CDebugTool lives
// for one key only.
int g_polygonStep = 0;

} // namespace

void CDebugTool::OnKey(int key)
{
    switch (key) {
    case 'J':
    case 'j':
        WriteScene(Platform::AppDir() + "scene.x3d");
        break;
    case 'K':
    case 'k':
        WriteSelection(Platform::AppDir() + "obj.x3d");
        break;
    case 'P':
    case 'p':
        CyclePolygonMode();
        break;
    default:
        break;
    }
}

bool CDebugTool::WriteNativeFile(const osg::Node& node, const std::string& path)
{
    // The cache's model files are the binary native format under the extension ".x3d";
    // its writer takes a stream whatever the file is called.
    osgDB::ReaderWriter* writer = osgDB::Registry::instance()->getReaderWriterForExtension("ive");
    // Checked before the stream opens, so a missing writer leaves an existing file untouched
    // instead of truncated.
    if (!writer)
        return false;
    std::ofstream out(Platform::ToFsPath(path), std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    return writer->writeNode(node, out).success() && out.good();
}

void CDebugTool::WriteScene(const std::string& path)
{
    RENDERENGINE::CSceneGraph* graph = RENDERENGINE::CSceneGraph::Instance();
    if (!graph || !graph->objectRoot)
        return;
    WriteNativeFile(*graph->objectRoot, path);
}

void CDebugTool::WriteSelection(const std::string& path)
{
    SelectObject* select = SelectObject::Instance();
    if (!select || !select->HasSelection())
        return;
    // An extra parent for each selected node while it is written; the nodes stay in place.
    osg::ref_ptr<osg::Group> group = new osg::Group;
    // Entries without a node are skipped; if none has one, an empty group is still written.
    for (const SelectObject::SelectedEntry& entry : select->GetSelection())
        if (entry.node)
            group->addChild(entry.node.get());
    WriteNativeFile(*group, path);
    group->removeChildren(0, group->getNumChildren());
}

void CDebugTool::CyclePolygonMode()
{
    static const osg::PolygonMode::Mode modes[3] = {osg::PolygonMode::POINT, osg::PolygonMode::LINE,
                                                     osg::PolygonMode::FILL};
    // The mode is read before the step moves on: steps 0, 1, 2 give points, lines, fill, and the
    // third press takes the step from 3 back to 0.
    const osg::PolygonMode::Mode mode = modes[g_polygonStep % 3];
    if (++g_polygonStep >= 3)
        g_polygonStep -= 3;
    RENDERENGINE::CSceneGraph* graph = RENDERENGINE::CSceneGraph::Instance();
    if (!graph || !graph->wallGroup)
        return;
    // A state set holds one attribute of this type, so each press replaces the mode set before.
    graph->wallGroup->getOrCreateStateSet()->setAttributeAndModes(
        new osg::PolygonMode(osg::PolygonMode::FRONT_AND_BACK, mode), osg::StateAttribute::ON);
}

} // namespace DWELLIX
