#pragma once
// The face of a room's floor or of its ceiling: one horizontal polygon over the room
// outline, in a plain colour or textured with a catalogue picture from the model cache.
//
// Render thread only, like every face. Each room (CFloor) makes two of these and holds
// them as drawables (osg::ref_ptr). While its picture is being downloaded the face shows
// the download picture and waits for the file as the waiting object of the request; the
// download hand-over calls ModifyTexture(id, -1) when the picture has arrived.
#include <osg/Array>
#include <osg/Vec2f>
#include <osg/Vec3f>

#include "scene/objects/Surface.h"

namespace RENDERENGINE {

class CFloorSurface : public CSurface {
public:
    CFloorSurface() = default;

    // Gives every vertex of `outline` (the caller's array is changed) the height `z`,
    // then copies it into the face as one GL_POLYGON. A null outline does nothing.
    void SetOutline(osg::Vec3Array* outline, float z);
    // Sets z of every vertex of `vertices`; a null array does nothing.
    static void SetHeight(osg::Vec3Array* vertices, float z);

    // Material 0: grey and untextured. Otherwise shows the material's picture
    // (AppDir() + "modelfiles/<group>/<id>.png"), one picture pixel covering 0.2 scene
    // units from the outline's lower-left corner on, repeated. A missing picture shows
    // the download picture and is requested from the web client with this face waiting
    // for it. `code` 1..7 turns the pattern by code x 45 degrees, 0 leaves it unturned, a
    // negative code keeps the current turn. An unreadable picture writes "读入位图错误！"
    // and leaves the face as it was.
    //
    // A request this face was still waiting for stops waiting first: the newer look
    // must not be overwritten when the older file arrives.
    void ModifyTexture(int materialId, int code);
    // A packed colour 0x00BBGGRR; drops the texture. Like ModifyTexture, it ends the wait
    // for a picture still being downloaded.
    void SetColor(int packed);
    using CSurface::SetColor;

    // u = (x - min.x) x repeatsX / (max.x - min.x), v likewise with y.
    static osg::Vec2f ComputeTexCoord(const osg::Vec3f& vertex, const osg::Vec3f& min,
                                      const osg::Vec3f& max, float repeatsX, float repeatsY);

    // The plan area in square metres. A face of 1 square scene unit or less (also one
    // without vertices) gives 0 and false.
    bool GetAreaInSquareMeters(float& area) const;

protected:
    ~CFloorSurface() override = default;

private:
    // Ends the wait of a pending download request for this face, if there is one.
    void StopWaitingForDownload();
};

} // namespace RENDERENGINE
