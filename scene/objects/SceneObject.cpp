#include "scene/objects/SceneObject.h"

#include <osg/LineStipple>
#include <osg/LineWidth>
#include <osg/Material>
#include <osg/Texture2D>
#include <osgDB/FileUtils>
#include <osgDB/ReadFile>
#include <utility>

#include "platform/AppDir.h"
#include "platform/CLocale.h"
#include "platform/Diagnostics.h"
#include "platform/Text.h"
#include "scene/objects/ColorPalette.h"
#include "scene/objects/ComputeAABBVisitor.h"
#include "scene/objects/IndexedIntersectionVisitor.h"
#include "scene/objects/SceneChanges.h"
#include "scene/objects/ShadowSurface.h"
#include "scene/links/WebClientLink.h"

namespace RENDERENGINE {

std::string g_sceneLabelFont;

namespace {

// Set by SetShadowImageFile; empty means the program's own picture.
std::string g_shadowImageOverride;

// The box of `object` in its own frame. The object is measured whatever its own node
// mask says: a hidden object still has an extent.
osg::BoundingBox OwnBoundingBox(osg::Geode& object)
{
    ComputeAABBVisitor visitor;
    visitor.apply(object);
    return visitor.getBoundingBox();
}

// A dimension label that leaves the frame while its text is empty (node mask 0): most
// objects keep their six labels empty until they are selected or measured, and an empty
// text would still be culled and drawn with its own state every frame. Every change of
// the text (and of the size or font) rebuilds the glyphs, which is where the mask
// follows. While empty it holds no state set either: the texts share one state set, and
// a state set's list of parents is searched from its start for every parent that leaves,
// so thousands of idle labels in it would make freeing a design quadratic. Reports itself
// as a plain osgText::Text to the writers and readers.
class CSceneLabel : public osgText::Text {
public:
    CSceneLabel()
    {
        setNodeMask(0u);
        setStateSet(nullptr);
    }
    CSceneLabel(const CSceneLabel& other, const osg::CopyOp& copy) : osgText::Text(other, copy) {}
    osg::Object* cloneType() const override { return new CSceneLabel; }
    osg::Object* clone(const osg::CopyOp& copy) const override
    {
        return new CSceneLabel(*this, copy);
    }

protected:
    ~CSceneLabel() override = default;
    void assignStateSet() override
    {
        if (_text.empty()) {
            if (getStateSet())
                setStateSet(nullptr);
            return;
        }
        osgText::Text::assignStateSet();
    }
    void computeGlyphRepresentation() override
    {
        osgText::Text::computeGlyphRepresentation();
        if (_text.empty() == (getStateSet() != nullptr))
            assignStateSet();
        const unsigned mask = _text.empty() ? 0u : ~0u;
        if (mask != getNodeMask()) {
            NoteSceneChange();
            if (mask != 0u)
                NoteSelfHidingShown();
        }
        setNodeMask(mask);
    }
};

// Holds a label's place among its object's drawables until the label is first used, so
// the drawables keep their order and count; it draws nothing and never enters the frame.
// It is a small fraction of an empty text's size.
class CLabelSlot : public osg::Drawable {
public:
    CLabelSlot() { setNodeMask(0u); }
    CLabelSlot(const CLabelSlot& other, const osg::CopyOp& copy) : osg::Drawable(other, copy) {}
    META_Object(RENDERENGINE, CLabelSlot)
    void drawImplementation(osg::RenderInfo&) const override {}

protected:
    ~CLabelSlot() override = default;
};

// Drawables of one look share their state set and their one normal, in groups of at
// most kShareParents: a state set's list of parents is searched from its start for every
// parent that leaves, so a set shared by all objects of a large design would make freeing
// it quadratic. The same holds for the label slots. Per thread, like the objects that ask.
constexpr unsigned kShareParents = 64;

enum class AuxLook { outline, dashed };

osg::StateSet* SharedAuxLook(AuxLook look)
{
    thread_local osg::ref_ptr<osg::StateSet> current[2];
    osg::ref_ptr<osg::StateSet>& state = current[look == AuxLook::outline ? 0 : 1];
    if (state && state->getNumParents() < kShareParents)
        return state.get();
    state = new osg::StateSet;
    // As CAuxDrawable makes its own look: red, width 2; the dimension lines dark grey and
    // dashed.
    const osg::Vec4 color =
        look == AuxLook::outline ? CColorPalette::GetRed() : CColorPalette::GetDarkGray();
    osg::ref_ptr<osg::Material> material = new osg::Material;
    material->setColorMode(osg::Material::AMBIENT_AND_DIFFUSE);
    material->setAmbient(osg::Material::FRONT_AND_BACK, color);
    material->setDiffuse(osg::Material::FRONT_AND_BACK, color);
    material->setEmission(osg::Material::FRONT_AND_BACK, color);
    state->setAttributeAndModes(material.get(), osg::StateAttribute::ON);
    state->setAttributeAndModes(new osg::LineWidth(2.0f), osg::StateAttribute::ON);
    if (look == AuxLook::dashed)
        state->setAttributeAndModes(new osg::LineStipple(2, 0xAAAA), osg::StateAttribute::ON);
    return state.get();
}

osg::Vec3Array* SharedAuxNormal()
{
    thread_local osg::ref_ptr<osg::Vec3Array> normal;
    if (!normal) {
        normal = new osg::Vec3Array;
        normal->push_back(osg::Vec3(0.0f, 0.0f, 1.0f));
    }
    return normal.get();
}

// One slot holds the places of the labels of several objects (six places each).
osg::Drawable* SharedLabelSlot()
{
    thread_local osg::ref_ptr<CLabelSlot> slot;
    if (!slot || slot->getNumParents() + CSceneObjectLabels::size() > kShareParents)
        slot = new CLabelSlot;
    return slot.get();
}

} // namespace

bool IsSelfHiding(const osg::Node& node)
{
    if (dynamic_cast<const CSceneLabel*>(&node) || dynamic_cast<const CLabelSlot*>(&node))
        return true;
    const auto* aux = dynamic_cast<const CAuxDrawable*>(&node);
    return aux && aux->IsHiddenWhileEmpty();
}

CSceneObject::CSceneObject()
{
    setDataVariance(osg::Object::DYNAMIC);
}

void CSceneObject::SetNameString(const std::string& value)
{
    name = MakeRecordName(value);
}

void CSceneObject::CreateAuxDrawables()
{
    // A second call must not leave the first call's drawables behind (they would be
    // drawn twice and widen the outline box).
    const auto detach = [this](osg::Drawable* drawable) {
        if (drawable && containsDrawable(drawable))
            removeDrawable(drawable);
    };
    detach(outline.get());
    detach(dimensionLines.get());
    for (std::size_t i = 0; i < labels.size(); ++i) {
        detach(labels.m_slots[i].get());
        detach(labels.m_places[i].get());
        labels.m_slots[i] = nullptr;
        labels.m_places[i] = nullptr;
    }

    // The outline and the dimension lines stay out of the frame until they get points.
    outline = new CAuxDrawable(GL_LINES, SharedAuxLook(AuxLook::outline), SharedAuxNormal());
    outline->SetHiddenWhileEmpty(true);
    addDrawable(outline.get());
    ComputeOutlineBox();

    dimensionLines = new CAuxDrawable(GL_LINES, SharedAuxLook(AuxLook::dashed), SharedAuxNormal());
    dimensionLines->SetHiddenWhileEmpty(true);
    addDrawable(dimensionLines.get());

    // The labels are made when first used; until then a slot holds each one's place.
    osg::Drawable* slot = SharedLabelSlot();
    for (osg::ref_ptr<osg::Drawable>& place : labels.m_places) {
        place = slot;
        addDrawable(place.get());
    }
    labels.m_enabled = true;
}

osg::ref_ptr<osgText::Text> CSceneObject::MakeLabel(osg::Drawable* place, unsigned slotIndex)
{
    osg::ref_ptr<osgText::Text> label = new CSceneLabel;
    if (!g_sceneLabelFont.empty())
        label->setFont(Platform::ToFsPath(g_sceneLabelFont));
    label->setCharacterSize(6.0f, 1.0f);
    label->setColor(CColorPalette::GetRed());
    label->setText("");
    label->setDataVariance(osg::Object::DYNAMIC);
    // The slot stands in several places: the label takes the `slotIndex`th of them.
    if (place) {
        unsigned seen = 0;
        for (unsigned i = 0; i < getNumDrawables(); ++i) {
            if (getDrawable(i) != place)
                continue;
            if (seen++ == slotIndex) {
                setDrawable(i, label.get());
                return label;
            }
        }
    }
    addDrawable(label.get());
    return label;
}

osg::ref_ptr<osgText::Text>& CSceneObjectLabels::operator[](std::size_t index)
{
    osg::ref_ptr<osgText::Text>& slot = m_slots[index];
    if (!slot && m_enabled) {
        // The places of the labels not made yet come in label order.
        unsigned before = 0;
        for (std::size_t i = 0; i < index; ++i)
            before += m_places[i] ? 1u : 0u;
        slot = m_owner.MakeLabel(m_places[index].get(), before);
        m_places[index] = nullptr;
    }
    return slot;
}

CSceneObjectLabels::Slots::iterator CSceneObjectLabels::begin()
{
    for (std::size_t i = 0; i < m_slots.size(); ++i)
        (*this)[i];
    return m_slots.begin();
}

void CSceneObject::ComputeOutlineBox()
{
    outlineVertices = new osg::Vec3Array;
    const osg::BoundingBox box = OwnBoundingBox(*this);
    if (!box.valid())
        return;

    const float xMin = box.xMin() - 0.1f, yMin = box.yMin() - 0.1f, zMin = box.zMin() + 0.1f;
    const float xMax = box.xMax() + 0.1f, yMax = box.yMax() + 0.1f, zMax = box.zMax() + 0.1f;
    const osg::Vec3 corners[8] = {
        {xMin, yMin, zMin}, {xMax, yMin, zMin}, {xMax, yMax, zMin}, {xMin, yMax, zMin},
        {xMin, yMin, zMax}, {xMax, yMin, zMax}, {xMax, yMax, zMax}, {xMin, yMax, zMax},
    };
    // Bottom ring, top ring, then the four uprights.
    static const int edges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                     {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    for (const auto& edge : edges) {
        outlineVertices->push_back(corners[edge[0]]);
        outlineVertices->push_back(corners[edge[1]]);
    }
}

void CSceneObject::ShowOutline()
{
    CIndexedChildChange change(this);
    if (outline && outlineVertices)
        outline->SetVertices(outlineVertices.get());
}

void CSceneObject::HideOutline()
{
    CIndexedChildChange change(this);
    if (outline)
        outline->ClearVertices();
}

void CSceneObject::ClearLabels()
{
    CIndexedChildChange change(this);
    if (dimensionLines)
        dimensionLines->ClearVertices();
    // Labels not made yet are empty at the origin already.
    for (const osg::ref_ptr<osgText::Text>& label : std::as_const(labels)) {
        if (!label)
            continue;
        label->setText("");
        label->setPosition(osg::Vec3(0.0f, 0.0f, 0.0f));
    }
}

void AddShadowQuad(osg::Geode* object)
{
    if (!object)
        return;
    const osg::BoundingBox box = OwnBoundingBox(*object);
    if (!box.valid())
        return; // nothing to cast a shadow

    // One picture, texture and state set for every quad (null: no readable picture).
    osg::ref_ptr<osg::StateSet> state = CShadowSurface::SharedState();
    if (!state)
        return;

    osg::ref_ptr<CShadowSurface> quad = new CShadowSurface;
    const float z = box.zMin() + 0.2f;
    osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
    vertices->push_back(osg::Vec3(box.xMin(), box.yMin(), z));
    vertices->push_back(osg::Vec3(box.xMax(), box.yMin(), z));
    vertices->push_back(osg::Vec3(box.xMax(), box.yMax(), z));
    vertices->push_back(osg::Vec3(box.xMin(), box.yMax(), z));
    quad->setVertexArray(vertices.get());
    quad->setNormalArray(CShadowSurface::SharedNormals(), osg::Array::BIND_OVERALL);
    quad->addPrimitiveSet(new osg::DrawArrays(GL_QUADS, 0, 4));
    quad->setTexCoordArray(0, CShadowSurface::SharedTexCoords());
    quad->setStateSet(state.get());

    object->addDrawable(quad.get());
}

const std::string& GetShadowImageFile()
{
    static const std::string programPicture = Platform::AppDir() + "Data/shadow.tga";
    return g_shadowImageOverride.empty() ? programPicture : g_shadowImageOverride;
}

void SetShadowImageFile(const std::string& gbkPath)
{
    g_shadowImageOverride = gbkPath;
}

std::string GetItemTypeName(int itemType)
{
    static const char* const names[] = {
        "地上物体", "墙上物体", "顶上物体", "地灯",   "墙灯", "顶灯",   "楼梯", "门",   "窗",
        "阳台",     "L型阳台",  "地台",     "石膏线", "腰线", "踢脚线", "贴图", "颜色",
    };
    if (itemType < 0 || itemType >= static_cast<int>(std::size(names)))
        return "无效类型";
    return names[itemType];
}

std::string GetSceneObjectTypeName(int kindCode)
{
    static const char* const names[] = {
        "地上物体", "墙上物体", "顶上物体", "地灯", "墙灯",   "顶灯",     "楼梯", "门",
        "窗",       "阳台",     "L型阳台",  "地台", "承重墙", "非承重墙", "地面",
    };
    if (kindCode < 0 || kindCode >= static_cast<int>(std::size(names)))
        return "无效类型";
    return names[kindCode];
}

void PrintPoint(const osg::Vec3f& point)
{
    Platform::Diag(Platform::FormatC("***Point : ( %g, %g, %g )", point.x(), point.y(), point.z()));
}

bool CSceneObject::RemoveDrawablesStopWaiting(unsigned int first, unsigned int count)
{
    for (unsigned int i = first; i < first + count && i < getNumDrawables(); ++i)
        WebClientLink().DetachDownloadOwner(getDrawable(i));
    return osg::Geode::removeDrawables(first, count);
}

} // namespace RENDERENGINE
