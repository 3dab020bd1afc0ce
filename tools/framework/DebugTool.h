#pragma once
// The developer's keys of the 3D view: 'J' writes the whole scene, 'K' the selected
// objects, each to a fixed file in the program folder in the scene graph's native
// format (AppDir() + "scene.x3d", AppDir() + "obj.x3d"), and 'P' cycles the drawing of
// the walls through points, lines and filled faces.
//
// Render thread (the selection tool hands it every key it receives). Made on the stack
// for one key; the polygon-mode step is process-wide.
#include <string>

namespace osg {
class Node;
}

namespace DWELLIX {

class CDebugTool {
public:
    // Keys other than j/J, k/K and p/P do nothing.
    void OnKey(int key);

    // The scene's object group to `path` (GBK). A failed write is ignored.
    void WriteScene(const std::string& path);
    // The selected nodes, gathered under a new group, to `path`; nothing is written
    // while nothing is selected.
    void WriteSelection(const std::string& path);
    // Points, lines, filled faces, points, ... on the wall group's state set.
    void CyclePolygonMode();

    // Writes `node` in the native format under any file name; false when it cannot.
    static bool WriteNativeFile(const osg::Node& node, const std::string& path);
};

} // namespace DWELLIX
