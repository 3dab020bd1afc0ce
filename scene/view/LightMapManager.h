#pragma once
// The owner of the interactive view's lighting. Every frame it sets up scene lights 0 to
// 4: a rig that follows the camera, or, while the user's lighting switch is on, a
// uniformly dim set-up. After scene changes it recomputes on the CPU a 32 x 32 light map
// for every plain wall face and every floor and ceiling face from the lamps of the
// design, shown on texture unit 1 of the face and added to its colour.
//
// Render thread (the switch is flipped by a menu command and read by the menu's check
// mark, both inside the viewer's frame; the stale flag is set by the lamp removal and the
// selection tool's delete, which run there too). Instance() is the one object of the
// process, made by InitRenderEngine and kept until exit. It keeps no list of its own: it
// works on the groups and lights of CSceneGraph::Instance() and does nothing without one.
//
// The room of a lamp or face is the index of its floor's transform in the floor group;
// -1 is no room.
#include <osg/Array>
#include <osg/Matrixd>
#include <osg/Vec3f>

#include "scene/lighting/LightMapBuffer.h"

namespace RENDERENGINE {

class CFloorSurface;
class CSurface;
class CWallSurface;

class CLightMapManager {
public:
    static CLightMapManager* Instance();

    int GetLightingSwitch() const { return m_lightingSwitch; }
    // 0 becomes 1, anything else 0.
    void FlipLightingSwitch() { m_lightingSwitch = m_lightingSwitch == 0 ? 1 : 0; }
    // The stale flag. 1: a lamp or wall went and the light maps are rebuilt, or with no
    // lamp left removed, on the next update; cleared by every Update.
    int GetUpdateFlag() const { return m_updateFlag; }
    void SetUpdateFlag(int flag) { m_updateFlag = flag; }

    // With lamps: places them, then recomputes the light map of every plain wall face and
    // of every floor and ceiling face. Without lamps: switches every light map off when
    // the stale flag is set, else does nothing. Clears the stale flag.
    void Update();

    // Per frame, one of the two (the renderer picks by the lighting switch); both switch
    // GL_LIGHT0 to GL_LIGHT4 on at the scene root. The rig around the camera of
    // `viewMatrix` (the main view's manipulator's): light 0 80 units behind the eye at
    // grey 0.5, lights 1 and 2 10000 units to either side of the look-at point at 0.25,
    // lights 3 and 4 10000 units above and below it at 0.2, all positional.
    void SetupHeadLights(const osg::Matrixd& viewMatrix);
    // All five at grey 0.2 where they were last placed.
    void SetupDimLights();

    // World position, world direction and room of every lamp, from its transform and the
    // floor under it; a lamp over no floor keeps the room it had.
    void PlaceLamps();
    // Switch texture unit 1 off on every plain wall face, and on every floor and ceiling
    // face; the textures, coordinates and combiners stay.
    void RemoveWallLightMaps();
    void RemoveFloorLightMaps();

    // The room in front of a wall face: the floor 5 units in front of the middle of its
    // corners c0 and c2 (local -y for a face on the wall's -y side, else +y), found by a
    // vertical probe; -1 over no floor.
    int FindRoomOfWallFace(const osg::Vec3f corners[4], const osg::Matrixd& wallMatrix,
                           bool negativeSide) const;
    // One face's map. A wall face over no room keeps whatever it has.
    void UpdateWallFaceLightMap(CWallSurface* face, const osg::Matrixd& wallMatrix);
    void UpdateFloorFaceLightMap(CFloorSurface* face, int room);
    void UpdateCeilingFaceLightMap(CFloorSurface* face, int room);

private:
    // The floor under the point (x, y): the index of the first floor hit between z = 10
    // and z = -10, or -1.
    int FindRoomAt(float x, float y) const;
    // Lights `quad` into the buffer and shows the result on unit 1 of `face`, with
    // `coords` as the unit-1 coordinates; `lighting` also switches lighting on in the
    // face's state. The face keeps what it had when the map cannot be made.
    void ApplyLightMap(CSurface* face, const osg::Vec3f quad[4], const osg::Vec3f& normal,
                       int room, osg::Vec2Array* coords, bool lighting);
    void UpdateHorizontalFaceLightMap(CFloorSurface* face, const osg::Vec3f& normal, int room);

    int m_lightingSwitch = 0;
    int m_updateFlag = 0;
    CLightMapBuffer m_buffer;
};

} // namespace RENDERENGINE
