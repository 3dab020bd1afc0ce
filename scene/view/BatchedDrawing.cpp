#include "scene/view/BatchedDrawing.h"

#include <atomic>
#include <map>
#include <typeinfo>

#include <osg/Billboard>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/MatrixTransform>
#include <osgUtil/CullVisitor>

#include "scene/objects/IndexedIntersectionVisitor.h"
#include "scene/objects/SceneChanges.h"
#include "scene/objects/SceneObject.h"
#include "scene/objects/ShadowSurface.h"
#include "scene/objects/Surface.h"
#include "scene/view/SceneWords.h"

namespace RENDERENGINE {
namespace {

// Objects per chunk: a change rebuilds the pieces of its chunk only.
constexpr unsigned kChunkObjects = 32;
// Stands for a hidden self-hiding drawable (above any node mask).
constexpr std::uint64_t kSelfHidden = std::uint64_t(1) << 40;

std::atomic<bool> g_enabled{true};

using SceneWords::Bits;

// The faces and parts of one look within a chunk, merged in the group's frame.
struct Piece {
    std::vector<osg::ref_ptr<osg::StateSet>> states; // outermost first, as the cull stacks them
    osg::ref_ptr<osg::Geode> geode;                  // the merged geometry, no state of its own
};

// What the merge reproduces: which arrays a geometry brings.
enum Layout : unsigned { kNormals = 1, kColours = 2, kTexCoords = 4 };

struct PieceBuilder {
    std::vector<osg::ref_ptr<osg::StateSet>> states;
    unsigned layout = 0;
    osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
    osg::ref_ptr<osg::Vec3Array> normals = new osg::Vec3Array;
    osg::ref_ptr<osg::Vec4Array> colours = new osg::Vec4Array;
    osg::ref_ptr<osg::Vec2Array> texCoords = new osg::Vec2Array;
    osg::ref_ptr<osg::DrawElementsUInt> triangles = new osg::DrawElementsUInt(GL_TRIANGLES);
};

// The arrays of a geometry the merge can copy; false for anything else.
bool Mergeable(const osg::Geometry& geometry, unsigned& layout)
{
    // Plain geometry and the faces and shadows of our own, which draw as plain geometry
    // does; any other kind may draw in a way of its own.
    if (typeid(geometry) != typeid(osg::Geometry) && !dynamic_cast<const CSurface*>(&geometry) &&
        !dynamic_cast<const CShadowSurface*>(&geometry))
        return false;
    if (geometry.getDrawCallback() || geometry.getCullCallback() ||
        geometry.getComputeBoundingBoxCallback() || !geometry.getCullingActive())
        return false;
    const auto* vertices = dynamic_cast<const osg::Vec3Array*>(geometry.getVertexArray());
    if (!vertices || vertices->getBinding() == osg::Array::BIND_OVERALL)
        return false;
    const std::size_t count = vertices->size();
    if (geometry.getSecondaryColorArray() || geometry.getFogCoordArray() ||
        geometry.getNumVertexAttribArrays() > 0 || geometry.getNumTexCoordArrays() > 1)
        return false;
    layout = 0;
    const auto fits = [count](const osg::Array* array) {
        if (array->getBinding() == osg::Array::BIND_OVERALL)
            return array->getNumElements() >= 1;
        return array->getBinding() == osg::Array::BIND_PER_VERTEX &&
               array->getNumElements() >= count;
    };
    if (const osg::Array* array = geometry.getNormalArray()) {
        if (!dynamic_cast<const osg::Vec3Array*>(array) || !fits(array))
            return false;
        layout |= kNormals;
    }
    if (const osg::Array* array = geometry.getColorArray()) {
        if (!dynamic_cast<const osg::Vec4Array*>(array) || !fits(array))
            return false;
        layout |= kColours;
    }
    if (const osg::Array* array = geometry.getTexCoordArray(0)) {
        if (!dynamic_cast<const osg::Vec2Array*>(array) ||
            array->getBinding() != osg::Array::BIND_PER_VERTEX || array->getNumElements() < count)
            return false;
        layout |= kTexCoords;
    }
    for (unsigned i = 0; i < geometry.getNumPrimitiveSets(); ++i) {
        const osg::PrimitiveSet* primitives = geometry.getPrimitiveSet(i);
        switch (primitives->getMode()) {
        case GL_TRIANGLES:
        case GL_TRIANGLE_STRIP:
        case GL_TRIANGLE_FAN:
        case GL_QUADS:
        case GL_QUAD_STRIP:
        case GL_POLYGON: break;
        default:
            // Lines and points draw with their own widths; an empty set of any mode draws
            // nothing either way.
            if (primitives->getNumIndices() > 0)
                return false;
        }
        if (primitives->getNumInstances() > 0)
            return false;
        switch (primitives->getType()) {
        case osg::PrimitiveSet::DrawArraysPrimitiveType:
        case osg::PrimitiveSet::DrawArrayLengthsPrimitiveType:
        case osg::PrimitiveSet::DrawElementsUBytePrimitiveType:
        case osg::PrimitiveSet::DrawElementsUShortPrimitiveType:
        case osg::PrimitiveSet::DrawElementsUIntPrimitiveType: break;
        default: return false;
        }
        for (unsigned k = 0; k < primitives->getNumIndices(); ++k)
            if (primitives->index(k) >= count)
                return false;
    }
    return true;
}

// Appends the triangles of one run of `n` vertices (indices through `at`) drawn in `mode`,
// with the winding GL gives them.
template <class At> void Triangulate(GLenum mode, unsigned n, At at, osg::DrawElementsUInt& out)
{
    const auto triangle = [&](unsigned a, unsigned b, unsigned c) {
        out.push_back(at(a));
        out.push_back(at(b));
        out.push_back(at(c));
    };
    switch (mode) {
    case GL_TRIANGLES:
        for (unsigned i = 0; i + 2 < n; i += 3)
            triangle(i, i + 1, i + 2);
        break;
    case GL_TRIANGLE_STRIP:
        for (unsigned i = 0; i + 2 < n; ++i) {
            if (i % 2 == 0)
                triangle(i, i + 1, i + 2);
            else
                triangle(i + 1, i, i + 2);
        }
        break;
    case GL_TRIANGLE_FAN:
    case GL_POLYGON:
        for (unsigned i = 2; i < n; ++i)
            triangle(0, i - 1, i);
        break;
    case GL_QUADS:
        for (unsigned i = 0; i + 3 < n; i += 4) {
            triangle(i, i + 1, i + 2);
            triangle(i, i + 2, i + 3);
        }
        break;
    case GL_QUAD_STRIP:
        for (unsigned i = 0; i + 3 < n; i += 2) {
            triangle(i, i + 1, i + 3);
            triangle(i, i + 3, i + 2);
        }
        break;
    default: break;
    }
}

void Merge(const osg::Geometry& geometry, const osg::Matrixd& matrix, PieceBuilder& piece)
{
    const auto& vertices = static_cast<const osg::Vec3Array&>(*geometry.getVertexArray());
    const unsigned base = static_cast<unsigned>(piece.vertices->size());
    for (const osg::Vec3f& v : vertices)
        piece.vertices->push_back(osg::Vec3f(osg::Vec3d(v) * matrix));
    if (piece.layout & kNormals) {
        // Normals go with the inverse transpose; GL's own normalisation follows later.
        const osg::Matrixd inverse = osg::Matrixd::inverse(matrix);
        const auto& normals = static_cast<const osg::Vec3Array&>(*geometry.getNormalArray());
        const bool overall = normals.getBinding() == osg::Array::BIND_OVERALL;
        for (std::size_t i = 0; i < vertices.size(); ++i)
            piece.normals->push_back(osg::Vec3f(
                osg::Matrixd::transform3x3(inverse, osg::Vec3d(normals[overall ? 0 : i]))));
    }
    if (piece.layout & kColours) {
        const auto& colours = static_cast<const osg::Vec4Array&>(*geometry.getColorArray());
        const bool overall = colours.getBinding() == osg::Array::BIND_OVERALL;
        for (std::size_t i = 0; i < vertices.size(); ++i)
            piece.colours->push_back(colours[overall ? 0 : i]);
    }
    if (piece.layout & kTexCoords) {
        const auto& coords = static_cast<const osg::Vec2Array&>(*geometry.getTexCoordArray(0));
        piece.texCoords->insert(piece.texCoords->end(), coords.begin(),
                                coords.begin() + static_cast<std::ptrdiff_t>(vertices.size()));
    }
    for (unsigned i = 0; i < geometry.getNumPrimitiveSets(); ++i) {
        const osg::PrimitiveSet* primitives = geometry.getPrimitiveSet(i);
        const GLenum mode = primitives->getMode();
        if (const auto* lengths = dynamic_cast<const osg::DrawArrayLengths*>(primitives)) {
            unsigned first = static_cast<unsigned>(lengths->getFirst());
            for (GLsizei length : *lengths) {
                Triangulate(
                    mode, static_cast<unsigned>(length),
                    [&](unsigned k) { return base + first + k; }, *piece.triangles);
                first += static_cast<unsigned>(length);
            }
            continue;
        }
        Triangulate(
            mode, primitives->getNumIndices(),
            [&](unsigned k) { return base + primitives->index(k); }, *piece.triangles);
    }
}

} // namespace

// One run of consecutive objects of the group: what its pieces were made from, the
// pieces, and the objects culled as they are.
struct CBatchedDrawing::Chunk {
    std::vector<std::uint64_t> tokens;
    // The state sets, arrays and primitive sets the tokens name, held so that none can be
    // freed and its address reused by another while the tokens still name it.
    std::vector<osg::ref_ptr<const osg::Referenced>> held;
    std::vector<Piece> pieces;
    std::vector<osg::Node*> asTheyAre; // compared by the tokens before each use
    // SelfHidingShownCount when the tokens were last found true: while it stays, the
    // hidden labels and lines they name are still hidden and need not be read.
    unsigned shownCount = 0;
};

namespace {

// Walks the objects of a chunk in one fixed order. Comparing, it checks each token
// against the chunk's and stops at the first that differs; recording, it writes the
// tokens, classifies the objects and gathers what the pieces are made of.
class ChunkWalk {
public:
    ChunkWalk(CBatchedDrawing::Chunk& chunk, bool record)
        : m_chunk(chunk), m_record(record), m_hiddenStayed(chunk.shownCount == SelfHidingShownCount())
    {
    }

    bool Differs() const { return m_differs; }

    // Walks the children [first, last) of the group.
    void Objects(osg::Group& group, unsigned first, unsigned last)
    {
        Put(last - first);
        for (unsigned i = first; i < last && !m_differs; ++i) {
            Prefetch(group, i + kPrefetchAhead, last);
            Object(*group.getChild(i));
        }
        if (!m_record && m_position != m_chunk.tokens.size())
            m_differs = true;
    }

    // Recording only: the pieces, in the order their looks first appeared.
    std::vector<PieceBuilder> builders;

private:
    void Object(osg::Node& object)
    {
        m_mergeable = true;
        m_path.clear();
        m_parts.clear();
        Node(object, osg::Matrixd::identity());
        if (!m_record)
            return;
        if (!m_mergeable) {
            m_chunk.asTheyAre.push_back(&object);
            return;
        }
        for (const Part& part : m_parts)
            Merge(*part.geometry, part.matrix, builders[part.builder]);
    }

    void Node(osg::Node& node, const osg::Matrixd& matrix)
    {
        if (m_differs)
            return;
        Put(Bits(&node));
        // Most labels and outlines are hidden: while none came back since the last
        // comparison, a hidden one named here is passed by without reading it.
        if (m_record) {
            if (node.getNodeMask() == 0u && IsSelfHiding(node)) {
                Put(kSelfHidden);
                return;
            }
        } else if (!m_differs && m_position < m_chunk.tokens.size() &&
                   m_chunk.tokens[m_position] == kSelfHidden) {
            if (m_hiddenStayed || node.getNodeMask() == 0u)
                ++m_position;
            else
                m_differs = true;
            return;
        }
        const unsigned mask = node.getNodeMask();
        Put(mask);
        if (mask == 0u)
            return; // not drawn; what it holds does not matter until it shows
        if (mask != ~0u)
            m_mergeable = false; // the camera's cull mask decides
        Put(Bits(node.getCullCallback()));
        if (node.getCullCallback() || !node.getCullingActive())
            m_mergeable = false;
        osg::StateSet* state = node.getStateSet();
        Hold(state);
        Put(Bits(state));

        if (osg::Drawable* drawable = node.asDrawable()) {
            Drawable(*drawable, matrix, state);
            return;
        }
        osg::Group* group = node.asGroup();
        if (!group) {
            m_mergeable = false;
            return;
        }
        osg::Matrixd inner = matrix;
        if (auto* transform = dynamic_cast<osg::MatrixTransform*>(group);
            transform && typeid(*transform) == typeid(osg::MatrixTransform)) {
            Put(transform->getReferenceFrame());
            if (transform->getReferenceFrame() != osg::Transform::RELATIVE_RF)
                m_mergeable = false;
            const osg::Matrixd& own = transform->getMatrix();
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    Put(Bits(own(r, c)));
            inner = own * matrix;
        } else if (!(group->asGeode() && !dynamic_cast<osg::Billboard*>(group)) &&
                   typeid(*group) != typeid(osg::Group)) {
            m_mergeable = false; // switches, levels of detail, lights, cameras ...
        }
        if (state)
            m_path.push_back(state);
        Put(group->getNumChildren());
        const unsigned children = group->getNumChildren();
        for (unsigned i = 0; i < children && !m_differs; ++i) {
            Prefetch(*group, i + kPrefetchAhead, children);
            Node(*group->getChild(i), inner);
        }
        if (state)
            m_path.pop_back();
    }

    // The walk reads one node after another from all over the heap: asking for the next
    // ones early lets their loads overlap.
    static constexpr unsigned kPrefetchAhead = 4;
    static void Prefetch(const osg::Group& group, unsigned index, unsigned end)
    {
        if (index >= end)
            return;
        const char* node = reinterpret_cast<const char*>(group.getChild(index));
        for (unsigned line = 0; line < sizeof(osg::Geode); line += 64)
            __builtin_prefetch(node + line);
    }

    void Drawable(osg::Drawable& drawable, const osg::Matrixd& matrix, osg::StateSet* state)
    {
        Put(Bits(drawable.getDrawCallback()));
        osg::Geometry* geometry = drawable.asGeometry();
        Put(Bits(geometry));
        if (!geometry) {
            m_mergeable = false; // texts with text and other drawables of their own kind
            return;
        }
        for (const void* part :
             {static_cast<const void*>(geometry->getVertexArray()),
              static_cast<const void*>(geometry->getNormalArray()),
              static_cast<const void*>(geometry->getTexCoordArray(0)),
              static_cast<const void*>(geometry->getNumPrimitiveSets()
                                           ? geometry->getPrimitiveSet(0)
                                           : nullptr)})
            if (part)
                __builtin_prefetch(part);
        Array(geometry->getVertexArray());
        Array(geometry->getNormalArray());
        Array(geometry->getColorArray());
        Put(geometry->getNumTexCoordArrays());
        for (unsigned unit = 0; unit < geometry->getNumTexCoordArrays(); ++unit)
            Array(geometry->getTexCoordArray(unit));
        Put(geometry->getNumVertexAttribArrays());
        Array(geometry->getSecondaryColorArray());
        Array(geometry->getFogCoordArray());
        Put(geometry->getNumPrimitiveSets());
        for (unsigned i = 0; i < geometry->getNumPrimitiveSets(); ++i) {
            const osg::PrimitiveSet* primitives = geometry->getPrimitiveSet(i);
            Hold(primitives);
            Put(Bits(primitives));
            Put(primitives->getModifiedCount());
            Put(primitives->getMode());
            Put(primitives->getNumIndices());
            if (const auto* arrays = dynamic_cast<const osg::DrawArrays*>(primitives))
                Put(static_cast<std::uint64_t>(arrays->getFirst()));
            else if (const auto* lengths = dynamic_cast<const osg::DrawArrayLengths*>(primitives))
                Put(static_cast<std::uint64_t>(lengths->getFirst()));
        }
        if (!m_record || !m_mergeable)
            return;
        unsigned layout = 0;
        if (!Mergeable(*geometry, layout)) {
            m_mergeable = false;
            return;
        }
        // The look: every state set on the way down, and the arrays the geometry brings.
        std::vector<const void*> key;
        for (osg::StateSet* outer : m_path)
            key.push_back(outer);
        if (state)
            key.push_back(state);
        key.push_back(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(layout)));
        auto [found, added] = m_looks.emplace(key, builders.size());
        if (added) {
            builders.emplace_back();
            PieceBuilder& piece = builders.back();
            piece.layout = layout;
            for (osg::StateSet* outer : m_path)
                piece.states.push_back(outer);
            if (state)
                piece.states.push_back(state);
        }
        m_parts.push_back({geometry, matrix, found->second});
    }

    void Array(const osg::Array* array)
    {
        Hold(array);
        Put(Bits(array));
        if (!array)
            return;
        Put(array->getModifiedCount());
        Put(array->getNumElements());
        Put(array->getBinding());
    }

    void Hold(const osg::Referenced* object)
    {
        if (m_record && object)
            m_chunk.held.push_back(object);
    }

    void Put(std::uint64_t token)
    {
        if (m_record) {
            m_chunk.tokens.push_back(token);
            return;
        }
        if (m_position >= m_chunk.tokens.size() || m_chunk.tokens[m_position] != token)
            m_differs = true;
        ++m_position;
    }

    struct Part {
        osg::Geometry* geometry;
        osg::Matrixd matrix;
        std::size_t builder;
    };

    CBatchedDrawing::Chunk& m_chunk;
    const bool m_record;
    const bool m_hiddenStayed;
    bool m_differs = false;
    std::size_t m_position = 0;
    bool m_mergeable = true;
    std::vector<osg::StateSet*> m_path;
    std::vector<Part> m_parts;
    std::map<std::vector<const void*>, std::size_t> m_looks;
};

void Rebuild(CBatchedDrawing::Chunk& chunk, osg::Group& group, unsigned first, unsigned last)
{
    chunk.tokens.clear();
    chunk.held.clear();
    chunk.pieces.clear();
    chunk.asTheyAre.clear();
    chunk.shownCount = SelfHidingShownCount();
    ChunkWalk walk(chunk, true);
    walk.Objects(group, first, last);
    for (PieceBuilder& builder : walk.builders) {
        if (builder.triangles->empty())
            continue;
        osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
        geometry->setVertexArray(builder.vertices.get());
        if (builder.layout & kNormals)
            geometry->setNormalArray(builder.normals.get(), osg::Array::BIND_PER_VERTEX);
        if (builder.layout & kColours)
            geometry->setColorArray(builder.colours.get(), osg::Array::BIND_PER_VERTEX);
        if (builder.layout & kTexCoords)
            geometry->setTexCoordArray(0, builder.texCoords.get(), osg::Array::BIND_PER_VERTEX);
        geometry->addPrimitiveSet(builder.triangles.get());
        Piece piece;
        piece.states = std::move(builder.states);
        piece.geode = new osg::Geode;
        piece.geode->addDrawable(geometry.get());
        chunk.pieces.push_back(std::move(piece));
    }
}

} // namespace

CBatchedDrawing::CBatchedDrawing() = default;
CBatchedDrawing::~CBatchedDrawing() = default;

bool CBatchedDrawing::ObjectsAsSeen(const osg::Group& group) const
{
    const unsigned objects = group.getNumChildren();
    if (objects != m_seen.objects.size())
        return false;
    for (unsigned i = 0; i < objects; ++i) {
        const osg::Node* object = group.getChild(i);
        const SeenObject& seen = m_seen.objects[i];
        if (object != seen.node || object->getNodeMask() != seen.mask ||
            object->getStateSet() != seen.state)
            return false;
    }
    return true;
}

void CBatchedDrawing::NoteObjects(const osg::Group& group)
{
    m_seen.objects.resize(group.getNumChildren());
    for (unsigned i = 0; i < group.getNumChildren(); ++i) {
        const osg::Node* object = group.getChild(i);
        m_seen.objects[i] = {object, object->getNodeMask(), object->getStateSet()};
    }
}

void CBatchedDrawing::SetEnabled(bool enabled)
{
    g_enabled = enabled;
}

bool CBatchedDrawing::IsEnabled()
{
    return g_enabled;
}

void CBatchedDrawing::operator()(osg::Node* node, osg::NodeVisitor* visitor)
{
    osgUtil::CullVisitor* cull = visitor ? visitor->asCullVisitor() : nullptr;
    osg::Group* group = node ? node->asGroup() : nullptr;
    // A camera with a cull mask of its own chooses drawables by their masks: as they are.
    if (!cull || !group || !g_enabled || cull->getTraversalMask() != ~0u ||
        cull->getNodeMaskOverride() != 0u) {
        m_seen.valid = false; // whatever changed meanwhile was not looked for
        traverse(node, visitor);
        return;
    }
    std::lock_guard<std::mutex> lock(m_lock);
    // With the bound keeper on the group, any move, addition or removal below it makes
    // the library compute the group's bound again, which moves SceneChangeCount; the
    // bound is brought up to date here (the cull may not have asked for it), so such a
    // change is counted before the count is read.
    const bool boundCounted = KeepIndexedBound(group);
    group->getBound();
    // The graph only changes between frames: once a frame's first cull has compared the
    // chunks, the other cameras of that frame (the plan-view inset) draw them unchecked.
    const osg::FrameStamp* stamp = visitor->getFrameStamp();
    // The camera that compared them culling again means another pass: compared again.
    // Within one pass (the reflection culls the groups a second time, mirrored) nothing
    // can have changed either.
    const osg::Camera* camera = cull->getCurrentCamera();
    const unsigned pass = CCullPassCounter::CurrentPass();
    const bool checked = stamp && stamp == m_checkedStamp &&
                         stamp->getFrameNumber() == m_checkedFrame &&
                         (camera != m_checkedCamera || (pass != 0 && pass == m_checkedPass)) &&
                         group->getNumChildren() == m_checkedObjects;
    if (!checked) {
        m_checkedStamp = stamp;
        m_checkedFrame = stamp ? stamp->getFrameNumber() : 0;
        m_checkedCamera = camera;
        m_checkedObjects = group->getNumChildren();
        m_checkedPass = pass;
    }
    // Nothing announced a change since the last comparison, no bound was computed again,
    // no hidden label came back and the objects themselves are the same, shown or hidden
    // as they were: the chunks are as they were made, and the walk is spared.
    bool unchanged = false;
    if (!checked) {
        unchanged = boundCounted && m_seen.valid && m_seen.changes == SceneChangeCount() &&
                    m_seen.shown == SelfHidingShownCount() && ObjectsAsSeen(*group);
        if (!unchanged) {
            // Read before the comparison: a change during it is looked for next frame.
            m_seen.changes = SceneChangeCount();
            m_seen.shown = SelfHidingShownCount();
            m_seen.valid = boundCounted;
            NoteObjects(*group);
            ++m_comparisons;
        }
    }
    const unsigned objects = group->getNumChildren();
    const unsigned chunks = (objects + kChunkObjects - 1) / kChunkObjects;
    if (m_chunks.size() > chunks)
        m_chunks.resize(chunks);
    while (m_chunks.size() < chunks)
        m_chunks.push_back(std::make_unique<Chunk>());
    for (unsigned c = 0; c < chunks; ++c) {
        Chunk& chunk = *m_chunks[c];
        const unsigned first = c * kChunkObjects;
        const unsigned last = std::min(objects, first + kChunkObjects);
        bool differs = chunk.tokens.empty();
        if (!checked && !unchanged && !differs) {
            ChunkWalk compare(chunk, false);
            compare.Objects(*group, first, last);
            differs = compare.Differs();
            if (!differs)
                chunk.shownCount = SelfHidingShownCount();
        }
        if (differs) {
            Rebuild(chunk, *group, first, last);
            ++m_rebuilds;
        }
        for (const Piece& piece : chunk.pieces) {
            for (const osg::ref_ptr<osg::StateSet>& state : piece.states)
                cull->pushStateSet(state.get());
            piece.geode->accept(*cull);
            for (std::size_t i = 0; i < piece.states.size(); ++i)
                cull->popStateSet();
        }
        for (osg::Node* object : chunk.asTheyAre)
            object->accept(*cull);
    }
}

namespace {
std::atomic<unsigned> g_cullPass{0};
} // namespace

void CCullPassCounter::operator()(osg::Node* node, osg::NodeVisitor* visitor)
{
    if (visitor && visitor->asCullVisitor()) {
        // 0 stays "not counted".
        if (g_cullPass.fetch_add(1) + 1 == 0)
            g_cullPass.fetch_add(1);
    }
    traverse(node, visitor);
}

unsigned CCullPassCounter::CurrentPass()
{
    return g_cullPass.load();
}

CBatchedDrawing* InstallBatchedDrawing(osg::Group* group)
{
    if (!group)
        return nullptr;
    if (auto* existing = dynamic_cast<CBatchedDrawing*>(group->getCullCallback()))
        return existing;
    if (group->getCullCallback())
        return nullptr;
    osg::ref_ptr<CBatchedDrawing> callback = new CBatchedDrawing;
    group->setCullCallback(callback.get());
    return callback.get();
}

} // namespace RENDERENGINE
