/*
 * Builds and edits simple line and point geometry while keeping its vertex array, draw count and
 * node mask in agreement. A constructor leaves one DrawArrays in slot 0, or none when it refuses
 * the mode, and later vertex edits read the mode back from that slot. Those edits end in
 * DirtyGeometry, which drops the GL objects and the bound, notes a scene change and then updates
 * the mask. A look handed in from outside stays shared until SetColor replaces it with a private
 * copy.
 */
#include "scene/objects/AuxDrawable.h"

#include <osg/LineWidth>
#include <osg/Material>

#include <atomic>

#include "platform/CLocale.h"
#include "platform/Diagnostics.h"
#include "scene/objects/ColorPalette.h"
#include "scene/objects/SceneChanges.h"

namespace RENDERENGINE {
namespace {

// Relaxed access is enough because no other data is published through this counter. It wraps on
// overflow, so compare an old reading for inequality, not for order.
std::atomic<unsigned> g_selfHidingShown{0};

// The result has no reference yet, so the caller must hand it to an owner at once.
osg::Vec3Array* CopyOf(const osg::Vec3Array* points)
{
    return points ? new osg::Vec3Array(points->begin(), points->end()) : new osg::Vec3Array;
}

} // namespace

CAuxDrawable::CAuxDrawable(int mode, const osg::Vec3Array* points)
{
    setDataVariance(osg::Object::DYNAMIC);
    // A refused mode, such as 10, returns before a primitive set is added, and that absence is
    // what SetVertices and ClearVertices test.
    if (mode < GL_POINTS || mode > GL_POLYGON) {
        Platform::Diag(Platform::FormatC("CAuxDrawable()不支持 %d 种类型的图元！", mode));
        return;
    }

    osg::Vec3Array* vertices = CopyOf(points);
    setVertexArray(vertices);
    addPrimitiveSet(
        new osg::DrawArrays(static_cast<GLenum>(mode), 0, static_cast<GLsizei>(vertices->size())));

    osg::ref_ptr<osg::Vec3Array> normals = new osg::Vec3Array;
    normals->push_back(osg::Vec3(0.0f, 0.0f, 1.0f));
    // Bound explicitly: writers of the native format refuse an undefined binding.
    setNormalArray(normals.get(), osg::Array::BIND_OVERALL);

    osg::StateSet* state = getOrCreateStateSet();
    osg::ref_ptr<osg::Material> material = new osg::Material;
    // With this mode lighting takes ambient and diffuse from the current vertex colour. Emission
    // is not tracked, so it still shows the material's own colour.
    material->setColorMode(osg::Material::AMBIENT_AND_DIFFUSE);
    const osg::Vec4 red = CColorPalette::GetRed();
    material->setAmbient(osg::Material::FRONT_AND_BACK, red);
    material->setDiffuse(osg::Material::FRONT_AND_BACK, red);
    material->setEmission(osg::Material::FRONT_AND_BACK, red);
    state->setAttributeAndModes(material.get(), osg::StateAttribute::ON);
    state->setAttributeAndModes(new osg::LineWidth(2.0f), osg::StateAttribute::ON);
}

CAuxDrawable::CAuxDrawable(int mode, osg::StateSet* look, osg::Vec3Array* normal)
{
    setDataVariance(osg::Object::DYNAMIC);
    if (mode < GL_POINTS || mode > GL_POLYGON) {
        Platform::Diag(Platform::FormatC("CAuxDrawable()不支持 %d 种类型的图元！", mode));
        return;
    }
    setVertexArray(new osg::Vec3Array);
    addPrimitiveSet(new osg::DrawArrays(static_cast<GLenum>(mode), 0, 0));
    // The normal and the look are held by reference, not copied, so writing into either in place
    // would change the other drawables that use it.
    setNormalArray(normal, osg::Array::BIND_OVERALL);
    setStateSet(look);
    m_sharedLook = look != nullptr;
}

void CAuxDrawable::SetVertices(const osg::Vec3Array* points)
{
    // A drawable refused at construction has no primitive set and stays empty.
    if (getNumPrimitiveSets() == 0)
        return;
    // A fresh array, so passing this drawable's own vertex array is safe.
    osg::Vec3Array* vertices = CopyOf(points);
    // Read before slot 0 is replaced, since the mode is stored nowhere else.
    const GLenum mode = getPrimitiveSet(0)->getMode();
    setVertexArray(vertices);
    setPrimitiveSet(0, new osg::DrawArrays(mode, 0, static_cast<GLsizei>(vertices->size())));
    DirtyGeometry();
}

void CAuxDrawable::ClearVertices()
{
    if (getNumPrimitiveSets() == 0)
        return;
    if (auto* vertices = dynamic_cast<osg::Vec3Array*>(getVertexArray())) {
        vertices->clear();
        vertices->dirty();
    }
    // The draw count goes with the vertices: a count above the array's size would make
    // GL read past its end.
    const GLenum mode = getPrimitiveSet(0)->getMode();
    setPrimitiveSet(0, new osg::DrawArrays(mode, 0, 0));
    DirtyGeometry();
}

void CAuxDrawable::SetColor(const osg::Vec4& color)
{
    NoteSceneChange();
    // The deep copy includes the material. A shallow one would still point at the shared material,
    // and the setters below would recolour its other users. The flag then drops, so later calls
    // edit the private copy directly.
    if (m_sharedLook) {
        // The shared look stays as the others draw it.
        setStateSet(new osg::StateSet(*getStateSet(), osg::CopyOp::DEEP_COPY_STATEATTRIBUTES));
        m_sharedLook = false;
    }
    osg::StateSet* state = getOrCreateStateSet();
    osg::ref_ptr<osg::Material> material =
        dynamic_cast<osg::Material*>(state->getAttribute(osg::StateAttribute::MATERIAL));
    if (!material)
        material = new osg::Material;
    material->setColorMode(osg::Material::AMBIENT_AND_DIFFUSE);
    material->setAmbient(osg::Material::FRONT_AND_BACK, color);
    material->setDiffuse(osg::Material::FRONT_AND_BACK, color);
    material->setEmission(osg::Material::FRONT_AND_BACK, color);
    state->setAttributeAndModes(material.get(), osg::StateAttribute::ON);
}

// Installs a new array because the present one may be shared. The bound depends on vertices alone,
// so DirtyGeometry is not needed.
void CAuxDrawable::SetNormal(const osg::Vec3& normal)
{
    osg::ref_ptr<osg::Vec3Array> normals = new osg::Vec3Array;
    normals->push_back(normal);
    setNormalArray(normals.get(), osg::Array::BIND_OVERALL);
    NoteSceneChange();
}

void CAuxDrawable::SetHiddenWhileEmpty(bool hidden)
{
    m_hiddenWhileEmpty = hidden;
    UpdateEmptyMask();
}

void CAuxDrawable::DirtyGeometry()
{
    dirtyGLObjects();
    dirtyBound();
    NoteSceneChange();
    UpdateEmptyMask();
}

// Must run after the vertices have changed. Going from no points to four turns mask 0 into ~0u,
// notes a scene change and moves the shown count; going back to none notes only the scene change.
// While hiding is on, a mask the owner set is overwritten.
void CAuxDrawable::UpdateEmptyMask()
{
    if (!m_hiddenWhileEmpty)
        return;
    const osg::Array* vertices = getVertexArray();
    const unsigned mask = vertices && vertices->getNumElements() > 0 ? ~0u : 0u;
    if (mask != getNodeMask()) {
        NoteSceneChange();
        if (mask != 0u)
            NoteSelfHidingShown();
    }
    setNodeMask(mask);
}

unsigned SelfHidingShownCount()
{
    return g_selfHidingShown.load(std::memory_order_relaxed);
}

void NoteSelfHidingShown()
{
    g_selfHidingShown.fetch_add(1, std::memory_order_relaxed);
}

} // namespace RENDERENGINE
