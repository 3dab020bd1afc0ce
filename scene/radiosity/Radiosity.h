#pragma once
// The photo-level walk-through: the design lit by radiosity light maps from the Lumasolv
// library, which the program loads at run time. On the way in CRadiosity makes deep
// copies of the design's geometry, converts them into the library's scene graph, calls
// the library, lays the returned light map onto the copies and shows them in place of the
// live scene; on the way out it drops the copies and gives the live scene back to the view.
//
// Render thread only. One instance (made by the shell on first use); it owns the copies,
// and borrows the scene graph and the view.
#include <memory>
#include <set>
#include <string>

#include <osg/Group>
#include <osg/Image>
#include <osg/ref_ptr>

#include "platform/Singleton.h"
#include "radiosity/interface/RadiosityParam.h"

namespace RENDERENGINE {

class CRadiosity : public Platform::Singleton<CRadiosity> {
public:
    // Takes the main view's scene data as the live root (none without a renderer).
    CRadiosity();
    virtual ~CRadiosity();

    // In when the photo-level flag is clear (Generate), else out (RemoveLightMaps, then
    // the flag flips).
    void ToggleLightMaps();
    // The whole computation; sets the flag only on success.
    void Generate();
    // Empties the copies, gives floor-standing objects their shadow quads back and the
    // main view its live root.
    void RemoveLightMaps();

    osg::Group* FloorsCopy() const { return m_floors.get(); }
    osg::Group* WallsCopy() const { return m_walls.get(); }
    osg::Group* FurnitureCopy() const { return m_furniture.get(); }
    osg::Group* LampsCopy() const { return m_lamps.get(); }

private:
    void PrepareCopies();
    void ShowLightMappedScene(osg::Group* receivers);

    osg::ref_ptr<osg::Group> m_floors;
    osg::ref_ptr<osg::Group> m_walls;
    osg::ref_ptr<osg::Group> m_furniture;
    osg::ref_ptr<osg::Group> m_lamps;
    // The copies of the faces that line the walls' openings (held by m_walls).
    std::set<const osg::Drawable*> m_openingSides;
    osg::Node* m_liveRoot = nullptr;
};

class CLightInDoorObject;

// The light source of a lamp by its kind (0 point, 1 spot, 2 directional; null for
// another), at the lamp's world position and along its world direction (PlaceLamps sets
// both), colour with a fourth component 1. On or off, a lamp gives its light.
std::unique_ptr<Local_LightSource> MakeLampLightSource(const CLightInDoorObject& lamp);

// Flips the photo-level walk-through flag.
void ToggleLightMapFlag();

// The library's entry in the module at `modulePath`, found by its mangled name; null
// after the box "libLumasolv.so没有找到" ("文件丢失") for a missing module or
// "获取接口失败" ("generateradiosity") for a missing entry. The module stays loaded.
GenerateRadiosityFn LoadLumasolvEntry(const std::string& modulePath);
// The library in the program folder.
std::string LumasolvModulePath();

// Converts the groups into the library's scene, calls it with the parameter record and
// the allocation callback, and on success copies the light map into `image` (size x size,
// RGBA bytes) and writes the light-map coordinates of `unit` back into the receivers'
// geometries. The library's status otherwise ("生成失败" on the diagnostic output), or
// E_FAIL when the library cannot be loaded (nothing is changed then).
HRESULT GenerateRadiosityLightMap(osg::Group* occluders, osg::Group* receivers, int unit,
                                  osg::Image* image, CLightSourceManager* lights, osg::Group* extra,
                                  const std::string& modulePath = LumasolvModulePath());

// Lays `image` onto `receivers` at texture `unit`: the texture there, and a combiner that
// multiplies each face's own colour by it, at units 0 and `unit`, all ON | OVERRIDE.
void ApplyRadiosityLightMap(osg::Group* receivers, osg::Image* image, unsigned unit);

} // namespace RENDERENGINE
