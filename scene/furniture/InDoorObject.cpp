/*
 * Builds a furniture object from a catalogue record and measures its distances to whatever stands
 * around it. Construction asks the file cache once, and that answer decides between attaching the
 * model, showing the placeholder while a download is queued, and leaving the object invalid. The
 * attach and texture steps are static because the hand-over of a finished download runs them again
 * on the same object. Placement is read back from the parent transform whenever it is needed.
 * Label updates clear the old marks, cast six rays together, then write labels and lines in the
 * object's own coordinates.
 */
#include "scene/furniture/InDoorObject.h"

#include <array>

#include <cmath>
#include <osg/Material>
#include <osg/MatrixTransform>
#include <osg/Uniform>
#include <osgUtil/IntersectionVisitor>
#include <osgUtil/LineSegmentIntersector>

#include "platform/CLocale.h"
#include "platform/Diagnostics.h"
#include "platform/Text.h"
#include "scene/objects/ComputeAABBVisitor.h"
#include "scene/objects/IndexedIntersectionVisitor.h"
#include "scene/furniture/DefaultBox.h"
#include "scene/furniture/LoadedFileCache.h"
#include "scene/objects/DrawableMerger.h"
#include "scene/furniture/ModelCache.h"
#include "scene/objects/ProcessingTextureVisitor.h"
#include "scene/view/SceneGraph.h"
#include "scene/view/SceneRenderer.h"
#include "scene/walls/WallSettings.h"
#include "scene/links/WebClientLink.h"

namespace RENDERENGINE {

namespace {

constexpr int kModelFile = 0; // file type of a download request for a ".x3d"
constexpr int kPlanView = 2;

bool IsOpeningKind(int kind)
{
    return kind >= 7 && kind <= 10;
}

// Items hung on walls measure from their own position and turn; the others from their box.
bool IsWallMountedKind(int kind)
{
    return kind == 1 || kind == 4 || kind == 7 || kind == 8 || kind == 9 || kind == 10;
}

// The transform that holds `object` alone; an object outside one is put under a new
// transform, which takes its place as the last child of its former parent.
osg::MatrixTransform* GetOrCreateOwnTransform(CSceneObject& object)
{
    if (object.getNumParents() > 0) {
        // A transform with other children is refused: placing this object through it would move
        // them too.
        auto* transform = dynamic_cast<osg::MatrixTransform*>(object.getParent(0));
        if (transform && transform->getNumChildren() == 1)
            return transform;
    }
    osg::ref_ptr<osg::MatrixTransform> transform = new osg::MatrixTransform;
    transform->setDataVariance(osg::Object::DYNAMIC);
    // removeChild drops the parent's reference, which may be the last one; without this hold the
    // object would be deleted before it reaches the new transform.
    osg::ref_ptr<CSceneObject> keep = &object;
    if (object.getNumParents() > 0) {
        osg::ref_ptr<osg::Group> parent = object.getParent(0);
        parent->removeChild(&object);
        parent->addChild(transform.get());
    }
    transform->addChild(&object);
    return transform.get();
}

struct RayHit {
    osg::Vec3d point; // scene coordinates
    bool own = false; // on one of the object's own drawables
};

// Hits of each segment with the design objects, nearest first. All segments go through
// the scene in one traversal: the labels of an object being dragged are measured at
// every pointer move, and the traversal, not the segment tests, is what grows with
// the design.
template <std::size_t N>
std::array<std::vector<RayHit>, N> CastRays(const std::array<osg::Vec3d, N>& from,
                                            const std::array<osg::Vec3d, N>& to,
                                            const CSceneObject& object, bool nearestOnly)
{
    std::array<std::vector<RayHit>, N> hits;
    CSceneGraph* graph = CSceneGraph::Instance();
    // Without a scene each list stays empty, which the caller reads as a ray that met nothing.
    if (!graph || !graph->objectRoot)
        return hits;
    osg::ref_ptr<osgUtil::IntersectorGroup> group = new osgUtil::IntersectorGroup;
    std::array<osg::ref_ptr<osgUtil::LineSegmentIntersector>, N> intersectors;
    for (std::size_t i = 0; i < N; ++i) {
        intersectors[i] = new osgUtil::LineSegmentIntersector(from[i], to[i]);
        // Only the nearest hit is measured to: the segment stops at each hit found, so
        // the objects behind it are passed by.
        if (nearestOnly)
            intersectors[i]->setIntersectionLimit(osgUtil::Intersector::LIMIT_NEAREST);
        group->addIntersector(intersectors[i].get());
    }
    CIndexedIntersectionVisitor visitor(group.get());
    graph->objectRoot->accept(visitor);
    for (std::size_t i = 0; i < N; ++i) {
        // The intersector keeps its hits sorted by distance along the segment, and the copy
        // preserves that order; UpdateLabels relies on it when it picks hits by index.
        for (const auto& intersection : intersectors[i]->getIntersections()) {
            RayHit hit;
            hit.point = intersection.getWorldIntersectPoint();
            // The node path runs from the root down to what was hit, so finding the object
            // anywhere in it marks the hit as its own.
            for (const osg::Node* node : intersection.nodePath)
                hit.own = hit.own || node == &object;
            hits[i].push_back(hit);
        }
    }
    return hits;
}

} // namespace

CInDoorObject::CInDoorObject() = default;

CInDoorObject::CInDoorObject(const ObjInfo& info)
{
    // Stays false through both early returns below; only a construction that reaches the end sets
    // it.
    valid = false;
    kind = info.kind;
    name = info.name;
    if (info.parts.empty())
        return;
    const ObjPartInfo& part = info.parts.front();

    // One look at the file tells whether it is there and reads it (or finds it read).
    bool cached = false;
    // `cached` and a null model mean different things: not cached leads to the placeholder and a
    // download, while cached with a null model is an unreadable file and ends at the null check
    // below.
    osg::ref_ptr<osg::Node> model =
        CLoadedFileCache::Model(ModelCacheFile(part.materialId, "x3d"), cached);
    if (!cached) {
        model = CDefaultBox::Shared();
        // No ref_ptr holds the object during its constructor, so a temporary one taken on `this`
        // here would bring the count back to zero and delete it.
        WebClientLink().QueueModelDownload(part.materialId, kModelFile, this);
    } else if (IsOpeningKind(kind)) {
        // Not set for a placeholder, whose size says nothing about the opening; SwapInModel sets
        // it once the real model is attached.
        openingReady = true;
    }
    if (!model)
        return;
    AttachModelToObject(this, model.get());
    // Runs after the attach, since the visitor works on the drawables the object has by then.
    ProcessObjectTextures(this);
    // Exactly one record is kept, even when `info` lists more parts, and a placeholder gets it as
    // well.
    partRecords.assign(
        1, CSceneObjectPart{part.materialId, part.reflection, part.unitPrice, part.code});
    modelAttached = true;
    if (part.code != 0)
        ChangeParts(part.code);
    valid = true;
}

osg::ref_ptr<osg::Node> CInDoorObject::ReadModelFile(const std::string& gbkPath)
{
    bool exists = false;
    // `exists` is dropped: callers see null for a missing file and for an unreadable one alike.
    return CLoadedFileCache::Model(gbkPath, exists);
}

bool CInDoorObject::GetObjInfo(ObjInfo& info) const
{
    info.parts.clear();
    info.name = name;
    info.kind = kind;
    const auto* transform =
        getNumParents() > 0 ? dynamic_cast<const osg::MatrixTransform*>(getParent(0)) : nullptr;
    if (!transform || transform->getNumParents() == 0)
        return false;
    const osg::Group* group = transform->getParent(0);
    info.type = 0;
    // The id is the position among the group's children, so the third child reports 2, and
    // removing an earlier sibling shifts it.
    info.id = static_cast<int>(group->getChildIndex(transform));
    DecomposeObjectMatrix(osg::Matrixf(transform->getMatrix()), info.position, info.scale,
                          info.rotation);
    if (kind == 8)
        info.scale = modelScale;
    for (const CSceneObjectPart& record : partRecords) {
        ObjPartInfo part;
        part.materialId = record.materialId;
        part.unitPrice = record.unitPrice;
        part.reflection = record.reflection;
        part.code = record.code;
        info.parts.push_back(part);
    }
    return true;
}

void CInDoorObject::ChangeParts(int /*code*/)
{
}

bool CInDoorObject::SetObjectColor(const osg::Vec4& colour)
{
    osg::StateSet* state = getOrCreateStateSet();
    osg::ref_ptr<osg::Material> material = new osg::Material;
    // With colour mode OFF the material's own colours count and vertex colours do not replace
    // them.
    material->setColorMode(osg::Material::OFF);
    material->setAmbient(osg::Material::FRONT_AND_BACK, colour);
    material->setDiffuse(osg::Material::FRONT_AND_BACK, colour);
    // OVERRIDE makes this material win over those set further down on the shared model drawables,
    // unless they are protected. A repeated call replaces the previous material.
    state->setAttributeAndModes(material.get(),
                                osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE);
    osg::Uniform* uniform = state->getUniform("objcolor");
    if (!uniform) {
        uniform = new osg::Uniform("objcolor", osg::Vec4(1.0f, 1.0f, 1.0f, 1.0f));
        state->addUniform(uniform, osg::StateAttribute::ON);
    }
    return uniform->set(colour);
}

bool CInDoorObject::AttachModelToObject(CInDoorObject* object, osg::Node* model)
{
    if (!object || !model)
        return false;
    visitor_DrawableMerger merger(object);
    model->accept(merger);
    // Assigned after the merge; when a download finishes, this also lets go of the placeholder
    // held until then.
    object->m_model = model;
    return true;
}

bool CInDoorObject::ProcessObjectTextures(CInDoorObject* object)
{
    if (!object)
        return false;
    CProcessingTextureVisitor visitor;
    object->accept(visitor);
    return true;
}

void CInDoorObject::UpdateLabels()
{
    {
        // The labels leave the rays' way first (their glyphs could be met).
        CIndexedChildChange change(this);
        // The enclosing block ends `change` before any ray is cast; a second one is opened after
        // the casting for the new positions.
        if (dimensionLines)
            dimensionLines->ClearVertices();
        for (const osg::ref_ptr<osgText::Text>& label : labels) {
            if (!label)
                continue;
            label->setPosition(osg::Vec3(0.0f, 0.0f, 0.0f));
            label->setAxisAlignment(osgText::Text::SCREEN);
        }
    }
    const CSceneRenderer* renderer = CSceneRenderer::Instance();
    const bool planView = renderer && renderer->GetViewMode() == kPlanView;
    // Tested only after the clearing above, so higher kinds lose their old marks but are not
    // measured.
    if (kind > 11)
        return;

    osg::MatrixTransform* transform = GetOrCreateOwnTransform(*this);
    const osg::Matrixd matrix = transform->getMatrix();
    const osg::Matrixd inverse = osg::Matrixd::inverse(matrix);
    const bool wallMounted = IsWallMountedKind(kind);

    // The frame of the rays: the scene, or for wall items their position and turn about
    // the vertical axis without their scale. `toOwn` takes its points into the object's.
    osg::Matrixd rayFrame;
    osg::BoundingBox box;
    osg::Vec3d centre;
    if (wallMounted) {
        osg::Vec3f position, scale;
        osg::Vec2f rotation;
        DecomposeObjectMatrix(osg::Matrixf(matrix), position, scale, rotation);
        // OSG multiplies points from the left, so the turn is applied first and the move second.
        rayFrame = osg::Matrixd::rotate(osg::DegreesToRadians(double(rotation[0])), 0.0, 0.0, 1.0) *
                   osg::Matrixd::translate(position);
        ComputeAABBVisitor visitor;
        transform->accept(visitor);
        box = visitor.getBoundingBox();
        centre = osg::Vec3d(0.0, 0.5, 0.0);
    } else {
        if (getNumParents() == 0) {
            Platform::Diag("this->getParent(0)空");
            return;
        }
        ComputeAABBVisitor visitor;
        getParent(0)->accept(visitor);
        box = visitor.getBoundingBox();
        centre = box.center();
    }
    // For wall items this goes from the ray frame to the scene and on into the object. If the
    // transform is scale, turn and move, only the inverse scale remains: at scale 2, an x of 100
    // becomes 50.
    const osg::Matrixd toOwn = wallMounted ? rayFrame * inverse : inverse;
    if (!box.valid())
        return; // nothing to measure from
    const osg::Vec3d extents(box.xMax() - box.xMin(), box.yMax() - box.yMin(),
                             box.zMax() - box.zMin());

    // Rays 0..5: -y, +y, -x, +x, -z, +z.
    static const int kAxis[6] = {1, 1, 0, 0, 2, 2};
    static const double kSign[6] = {-1.0, 1.0, -1.0, 1.0, -1.0, 1.0};
    static const osg::Vec3d kWallLabelOffset[6] = {{0, -10, 0}, {0, 30, 0},   {-10, 10, 0},
                                                   {30, 10, 0}, {0, 10, -20}, {0, 10, 20}};
    std::array<osg::Vec3d, 6> nearPoints, from, to;
    for (int ray = 0; ray < 6; ++ray) {
        const int axis = kAxis[ray];
        osg::Vec3d nearPoint = centre, farPoint = centre;
        // Starts one unit beyond the half extent: a box 30 wide centred on x = 0 sends its +x ray
        // from 16. The far end lies 999 from the centre, so anything beyond that gets no label.
        nearPoint[axis] += kSign[ray] * (extents[axis] / 2.0 + 1.0);
        farPoint[axis] += kSign[ray] * 999.0;
        nearPoints[ray] = nearPoint;
        from[ray] = wallMounted ? nearPoint * rayFrame : nearPoint;
        to[ray] = wallMounted ? farPoint * rayFrame : farPoint;
    }
    // Wall items ask for all hits, because the nearest may be their own and a later one is then
    // needed.
    const std::array<std::vector<RayHit>, 6> allHits = CastRays(from, to, *this, !wallMounted);
    CIndexedChildChange change(this);
    osg::ref_ptr<osg::Vec3Array> points = new osg::Vec3Array;
    for (int ray = 0; ray < 6; ++ray) {
        const int axis = kAxis[ray];
        const osg::Vec3d& nearPoint = nearPoints[ray];
        const std::vector<RayHit>& hits = allHits[ray];
        if (hits.empty())
            continue;

        osg::Vec3d hitPoint;
        osg::Vec3d labelPosition;
        if (wallMounted) {
            // The first hit is used unless it lies on the object itself. Then the second is taken,
            // but only if the ray has at least three hits; with one or two, this side is left out.
            std::size_t chosen = 0;
            if (hits[0].own) {
                if (hits.size() < 3)
                    continue;
                chosen = 1;
            }
            hitPoint = hits[chosen].point * inverse;
            labelPosition = (nearPoint + kWallLabelOffset[ray]) * toOwn;
        } else {
            hitPoint = hits[0].point;
            // In plan view the label height comes from the walls instead of the object, which
            // lifts side labels above the wall tops.
            const double z = planView ? double(g_wallHeight) + 10.0 : nearPoint.z() + 10.0;
            static const osg::Vec3d kOffset[6] = {{0, -20, 0}, {0, 20, 0},  {-20, 0, 0},
                                                  {20, 0, 0},  {0, 0, -20}, {0, 0, 10}};
            labelPosition = osg::Vec3d(nearPoint.x(), nearPoint.y(), z) + kOffset[ray];
            // Converted after the offset is added, so the gap between object and label stays in
            // scene units whatever the object's scale.
            labelPosition = labelPosition * toOwn;
        }
        // One unit is 20 mm, hence 0.02 for metres. For a free-standing object with its near point
        // at x = 16 and a hit at x = 116, the label reads 2.00 M.
        const double distance = std::fabs(hitPoint[axis] - nearPoint[axis]) * 0.02;
        if (labels[ray]) {
            labels[ray]->setText(Platform::FormatC("%3.2f M", distance));
            labels[ray]->setPosition(labelPosition);
        }
        // Points go in as pairs, start then hit, so the array holds two for each measured side,
        // twelve at the most.
        points->push_back(nearPoint * toOwn);
        points->push_back(wallMounted ? hitPoint : hitPoint * inverse);
    }
    // An array without points is passed on too when no side was measured.
    if (dimensionLines)
        dimensionLines->SetVertices(points.get());
}

} // namespace RENDERENGINE
