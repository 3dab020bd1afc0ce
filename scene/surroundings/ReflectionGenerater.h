#pragma once
// The floor reflection: the walls, floors, furniture and lamps drawn a second time,
// mirrored about the plane z = 0.4 just above the floor level and clipped to what lies
// below it, then every textured floor face drawn over that image mixed by the floor's
// reflection value (part 0 of its record, in percent).
//
// Render thread only. The scene graph makes the generator once, when it builds its groups,
// and holds it (osg::ref_ptr) for its whole life; the generator owns the mirror nodes. The
// mirrored group holds the scene graph's own object groups, not copies, so every change to
// the scene shows in the mirror at once. The nodes are never rebuilt: Update only sets the
// floors' blending and shows or hides the mirror.
#include <osg/ClipNode>
#include <osg/Group>
#include <osg/MatrixTransform>
#include <osg/NodeVisitor>

#include "platform/Singleton.h"

namespace RENDERENGINE {

class CFloorSurface;

class CReflectionGenerater : public osg::NodeVisitor,
                             public Platform::Singleton<CReflectionGenerater> {
public:
    // Builds the mirror nodes (BuildMirror).
    CReflectionGenerater();

    // The plane the scene is mirrored about, 0.1 + 0.3 scene units (8 mm) above z = 0.
    static float MirrorHeight();

    // The top of the mirror nodes, which the scene graph adds to its root: face culling off
    // (mirroring turns every face's winding round), then the clip node (plane 0: keeps
    // z <= MirrorHeight), the mirroring transform and the mirrored group.
    osg::Group* GetReflectionRoot() const { return m_reflectionRoot.get(); }
    // What is drawn mirrored; the scene graph adds its wall, floor, furniture and lamp
    // groups to it.
    osg::Group* GetMirroredGroup() const { return m_mirroredGroup.get(); }

    // After the scene changed (the notice with bit 2) and after a view switch: gives every
    // floor face its blending and shows the mirror, except in the plan view and while the
    // scene graph's reflection is switched off. Changes nothing while there are no floors.
    void Update();

    // Visits the floor group's geodes for Update.
    void apply(osg::Geode& geode) override;

    // The floor face mixed with the mirror by `strength` (0 opaque, 1 only the mirror):
    // on unless `hidden` or the face shows no picture. True when the mixing is on.
    static bool SetFloorBlend(CFloorSurface* face, float strength, bool hidden);

protected:
    ~CReflectionGenerater() override;

private:
    void BuildMirror();

    osg::ref_ptr<osg::Group> m_mirroredGroup;
    osg::ref_ptr<osg::Group> m_reflectionRoot;
    // Whether this Update hides the mirror (plan view or reflection off).
    bool m_hidden = false;
    // Whether this Update mixed the mirror into some floor: otherwise every floor covers it
    // and it is not drawn at all.
    bool m_anyMixed = false;
};

} // namespace RENDERENGINE
