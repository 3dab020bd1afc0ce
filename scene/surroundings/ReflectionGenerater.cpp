#include "scene/surroundings/ReflectionGenerater.h"

#include <osg/ClipPlane>
#include <osg/Geode>
#include <osg/Texture2D>

#include "platform/Diagnostics.h"
#include "scene/rooms/Floor.h"
#include "scene/view/SceneGraph.h"
#include "scene/view/SceneRenderer.h"

namespace RENDERENGINE {

CReflectionGenerater::CReflectionGenerater()
    : osg::NodeVisitor(osg::NodeVisitor::TRAVERSE_ALL_CHILDREN)
{
    BuildMirror();
}

CReflectionGenerater::~CReflectionGenerater()
{
    m_mirroredGroup = nullptr;
    m_reflectionRoot = nullptr;
}

float CReflectionGenerater::MirrorHeight()
{
    return 0.1f + 0.3f;
}

void CReflectionGenerater::BuildMirror()
{
    const float height = MirrorHeight();
    m_reflectionRoot = new osg::Group;
    // Nothing shows the mirror until an update mixes it into a floor.
    m_reflectionRoot->setNodeMask(0u);
    m_reflectionRoot->getOrCreateStateSet()->setMode(
        GL_CULL_FACE, osg::StateAttribute::OFF | osg::StateAttribute::OVERRIDE);

    // Only the mirrored geometry below the plane stays: what stood above it.
    osg::ref_ptr<osg::ClipNode> clip = new osg::ClipNode;
    clip->addClipPlane(new osg::ClipPlane(0, 0.0, 0.0, -1.0, height));
    m_reflectionRoot->addChild(clip.get());

    // z becomes 2 x height - z (row vectors: the left factor acts first).
    osg::ref_ptr<osg::MatrixTransform> mirror = new osg::MatrixTransform;
    mirror->setMatrix(osg::Matrix::translate(0.0, 0.0, -height) *
                      osg::Matrix::scale(1.0, 1.0, -1.0) *
                      osg::Matrix::translate(0.0, 0.0, height));
    clip->addChild(mirror.get());

    m_mirroredGroup = new osg::Group;
    mirror->addChild(m_mirroredGroup.get());
}

void CReflectionGenerater::Update()
{
    CSceneGraph* graph = CSceneGraph::Instance();
    if (!graph || graph->floorGroup->getNumChildren() == 0)
        return;
    const CSceneRenderer* renderer = CSceneRenderer::Instance();
    const int viewMode = renderer ? renderer->GetViewMode() : 0;
    m_hidden = viewMode == 2 || graph->reflectionOff;
    m_anyMixed = false;
    graph->floorGroup->accept(*this);
    // Drawn only where a floor lets it through: a mirror behind opaque floors (and the
    // ground) costs a second drawing of the scene for nothing.
    m_reflectionRoot->setNodeMask(!m_hidden && m_anyMixed ? 0xFFFFFFFFu : 0u);
}

void CReflectionGenerater::apply(osg::Geode& geode)
{
    auto* floor = dynamic_cast<CFloor*>(&geode);
    if (!floor)
        return;
    const int reflection = floor->partRecords.empty() ? 0 : floor->partRecords[0].reflection;
    const float strength = static_cast<float>(reflection) / 100.0f;
    if (floor->getNumDrawables() == 0)
        return;
    // The floor face counts only while the floor shows it.
    CFloorSurface* face = floor->GetFloorSurface();
    if (!face || !floor->containsDrawable(face)) {
        Platform::Diag("Reflection get floor drawable wrong");
        return;
    }
    if (SetFloorBlend(face, strength, m_hidden) && strength > 0.0f)
        m_anyMixed = true;
}

bool CReflectionGenerater::SetFloorBlend(CFloorSurface* face, float strength, bool hidden)
{
    if (!face)
        return false;
    // The face's look keeps the blending off while it shows no picture.
    const osg::Texture2D* texture = face->GetTexture();
    const bool textured = texture && texture->getImage();
    face->SetBlend(strength, !hidden && textured);
    return !hidden && textured;
}

} // namespace RENDERENGINE
