#pragma once
// Base of every placeable object of a design: walls, floors with ceilings, furniture,
// lamps and the scale-ruler handles.
//
// Render thread only: scene objects live in the scene graph and only the frame edits
// them. Each object is an osg::Geode that sits alone under its own osg::MatrixTransform
// in the group of its object type; the transform holds it by osg::ref_ptr, the object
// holds its drawables (its own faces or model geometry, the outline, the dimension lines
// and the six labels) the same way.
#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include <osg/Array>
#include <osg/Geode>
#include <osg/Vec3f>
#include <osgText/Text>

#include "scene/objects/AuxDrawable.h"
#include "scene/records/ObjInfo.h"

namespace RENDERENGINE {

// The material half of one part of an object, in the order of its record's parts; the
// geometric half (centre, size) is rebuilt from the drawables when a record is filled.
struct CSceneObjectPart {
    int materialId = 0;
    int reflection = 0;
    float unitPrice = 0.0f;
    int code = 0; // rotation or colour code, as ObjPartInfo::code
};

// Font file of the labels in the 3D view (GBK path); empty means osgText's built-in
// default font. Render thread.
extern std::string g_sceneLabelFont;

class CSceneObject;

// The six dimension texts of a scene object. A label is made, set up and added to its
// object the first time it is asked for once the object has its auxiliary drawables
// (CreateAuxDrawables): a text costs about 2 KiB even while empty, and most objects of a
// design never show one. Indexing and walking the labels through a non-const reference
// make what is missing (in the drawable place kept for it); Existing and the const accessors only look (a label not made yet
// is null there).
class CSceneObjectLabels {
public:
    using Slots = std::array<osg::ref_ptr<osgText::Text>, 6>;

    explicit CSceneObjectLabels(CSceneObject& owner) : m_owner(owner) {}
    CSceneObjectLabels(const CSceneObjectLabels&) = delete;
    CSceneObjectLabels& operator=(const CSceneObjectLabels&) = delete;

    osg::ref_ptr<osgText::Text>& operator[](std::size_t index);
    const osg::ref_ptr<osgText::Text>& operator[](std::size_t index) const { return m_slots[index]; }
    osgText::Text* Existing(std::size_t index) const { return m_slots[index].get(); }
    // Makes every label first.
    Slots::iterator begin();
    Slots::iterator end() { return m_slots.end(); }
    Slots::const_iterator begin() const { return m_slots.begin(); }
    Slots::const_iterator end() const { return m_slots.end(); }
    static constexpr std::size_t size() { return 6; }

private:
    friend class CSceneObject;
    CSceneObject& m_owner;
    bool m_enabled = false; // CreateAuxDrawables ran: labels are made when asked for
    Slots m_slots;
    std::array<osg::ref_ptr<osg::Drawable>, 6> m_places; // hold the places of labels not made
};

class CSceneObject : public osg::Geode {
public:
    // Data variance DYNAMIC; everything else at its initial value.
    CSceneObject();

    // Fills `info`: type from the class, id = index of the parent transform in its
    // group, kind, name, placement (DecomposeObjectMatrix of the parent transform) and
    // parts. False when the object is not under an osg::MatrixTransform inside a group
    // (the record is then incomplete).
    virtual bool GetObjInfo(ObjInfo& info) const = 0;
    // The record type: 0 furniture, 1 lamp, 2 wall (also the scale-ruler handles),
    // 3 floor.
    virtual int GetType() const = 0;
    // Recomputes the dimension lines and label texts from the current geometry and
    // placement.
    virtual void UpdateLabels() = 0;

    int GetKind() const { return kind; }
    void SetKind(int value) { kind = value; }
    std::string GetName() const { return name; }
    // Stores the name through MakeRecordName (ObjInfo.h): ';', '&' and ':' become '_'.
    void SetNameString(const std::string& value);
    osg::Vec3f GetModelScale() const { return modelScale; }
    void SetModelScale(const osg::Vec3f& value) { modelScale = value; }

    // Creates the outline (empty until ShowOutline), the dashed dark-grey dimension
    // lines and the places of six labels (empty red texts made when first used), adds
    // them to the object and computes the outline box. Subclasses call it once their geometry exists; calling it again replaces the
    // auxiliary drawables made before.
    void CreateAuxDrawables();
    // Stores the 24 vertices (12 edges) of the object's bounding box in its own frame,
    // grown by 0.1 except at the bottom, which lies 0.1 above the lowest point. An
    // object without extent stores no vertices.
    void ComputeOutlineBox();
    // Loads the stored outline vertices into the outline drawable; HideOutline empties
    // it. Both do nothing before CreateAuxDrawables.
    void ShowOutline();
    void HideOutline();
    // Empties the dimension lines and sets every existing label to "" at the origin.
    void ClearLabels();

    // Fields, shared with the subclasses and read by the design tools.
    std::vector<CSceneObjectPart> partRecords;         // one per record part, in order
    bool valid = false;                                // set by a subclass that built successfully
    int kind = 0;                                      // kind code (GetSceneObjectTypeName)
    std::string name;                                  // GBK name string; meaning per class
    osg::ref_ptr<CAuxDrawable> outline;                // selection outline (line segments)
    osg::ref_ptr<CAuxDrawable> dimensionLines;         // dashed dimension lines
    CSceneObjectLabels labels{*this};                  // dimension texts, made when used
    osg::ref_ptr<osg::Vec3Array> outlineVertices;      // 24 vertices, 12 segments
    bool openingReady = false;               // the model of a door, window or balcony is attached
    osg::Vec3f modelScale{1.0f, 1.0f, 1.0f}; // scale kept by the object (windows)

protected:
    ~CSceneObject() override = default;

    friend class CSceneObjectLabels;
    // Makes one empty red label and puts it in place of the `slotIndex`th occurrence of
    // `place` among the drawables (added at the end when there is none).
    osg::ref_ptr<osgText::Text> MakeLabel(osg::Drawable* place, unsigned slotIndex);

    // osg::Geode::removeDrawables, after the drawables that leave stopped waiting for a
    // pending download (walls and floors remove their faces through it).
    bool RemoveDrawablesStopWaiting(unsigned int first, unsigned int count);
};

// True for a drawable that leaves the frame while it is empty and keeps its own node mask
// (the outline, dimension lines and labels that CreateAuxDrawables makes); when one comes
// back, SelfHidingShownCount (AuxDrawable.h) moves.
bool IsSelfHiding(const osg::Node& node);

// Adds a soft shadow under `object`: a CShadowSurface quad over its bounding box (own
// frame) at 0.2 above its lowest point, textured with the shadow picture and drawn
// blended in the transparent bin. An object without extent, or a shadow picture that
// cannot be read, gets no quad.
void AddShadowQuad(osg::Geode* object);

// The shadow picture: AppDir() + "Data/shadow.tga" (GBK). SetShadowImageFile points it
// elsewhere (tests use a picture of their own); an empty path restores the default.
// Render thread.
const std::string& GetShadowImageFile();
void SetShadowImageFile(const std::string& gbkPath);

// Names of the catalogue item types 0..16 ("地上物体" .. "颜色") and of the kind codes
// of scene objects 0..14 ("地上物体" .. "地面"); "无效类型" for any other value. Any
// thread.
std::string GetItemTypeName(int itemType);
std::string GetSceneObjectTypeName(int kindCode);

// Writes "***Point : ( x, y, z )" to the diagnostic output.
void PrintPoint(const osg::Vec3f& point);

} // namespace RENDERENGINE
