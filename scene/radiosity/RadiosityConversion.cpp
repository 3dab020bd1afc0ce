/*
 * Turns OSG geometry into plain triangle lists, sorts wall faces into light-map receivers and
 * occluders, and mirrors a scene as the library's own graph. The stages lean on each other:
 * ConvertGeometry reduces the primitives it handles to DrawArrays triangles, the wall splitter
 * moves faces into world coordinates and joins the pieces of one face, and CSGBulider copies nodes
 * and arrays into library nodes. The occluder merge and CSGBulider both turn down a geometry
 * holding other primitives, so conversion has to come first. CSGBulider records the renderable
 * made for a geometry, and ApplyTexCoords later reads coordinates back through that record.
 * Geometries are changed in place.
 */
#include "scene/radiosity/RadiosityConversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <osg/CullFace>
#include <osg/Material>
#include <osg/Texture2D>
#include <osgUtil/IntersectionVisitor>
#include <osgUtil/LineSegmentIntersector>
#include <osgUtil/Tessellator>

#include "platform/CLocale.h"
#include "platform/Diagnostics.h"
#include "scene/objects/SceneChanges.h"

namespace Lumasolv_OSG {
namespace {

// The conversion's console texts: one diagnostic line each, without the newline.
void Say(std::string_view text)
{
    while (!text.empty() && text.back() == '\n')
        text.remove_suffix(1);
    Platform::Diag(text);
}

// The unit's Vec2 coordinate array, or null.
const osg::Vec2Array* Coordinates(const osg::Geometry& g, unsigned unit)
{
    return dynamic_cast<const osg::Vec2Array*>(g.getTexCoordArray(unit));
}

// A state whose material is less than opaque on its front.
bool IsSeeThrough(const osg::StateSet* state)
{
    const auto* material =
        state ? dynamic_cast<const osg::Material*>(state->getAttribute(osg::StateAttribute::MATERIAL))
              : nullptr;
    // An alpha of 0.5 counts as see-through and 1.0 does not; a missing state or material counts
    // as opaque. Only the material is looked at, so a texture's own alpha has no say here.
    return material && material->getDiffuse(osg::Material::FRONT).a() < 1.0f;
}

// The one primitive form that the occluder merge and CreateRenderable accept. The type is tested
// as well as the mode, because indexed triangles share the mode GL_TRIANGLES but their vertex list
// is not in drawing order.
bool IsDrawArraysTriangles(const osg::PrimitiveSet* set)
{
    return set && set->getType() == osg::PrimitiveSet::DrawArraysPrimitiveType &&
           set->getMode() == GL_TRIANGLES;
}

// The geometry's per-vertex arrays other than its vertices and texture coordinates:
// normals, colours, secondary colours, fog coordinates and vertex attributes bound per
// vertex. They must follow every change of the vertex list, or drawing reads past them.
std::vector<osg::Array*> OtherPerVertexArrays(osg::Geometry& g)
{
    std::vector<osg::Array*> arrays;
    auto take = [&](osg::Array* array) {
        // Overall and per-set bindings are left out on purpose: their entries are not counted by
        // vertex, so reordering them by vertex index would destroy them.
        if (array && array->getBinding() == osg::Array::BIND_PER_VERTEX)
            arrays.push_back(array);
    };
    take(g.getNormalArray());
    take(g.getColorArray());
    take(g.getSecondaryColorArray());
    take(g.getFogCoordArray());
    for (unsigned i = 0; i < g.getNumVertexAttribArrays(); ++i)
        take(g.getVertexAttribArray(i));
    return arrays;
}

// Address of element i as raw bytes, which lets the callers copy or swap elements without knowing
// the array's type. There is no range check; callers compare i with getNumElements first.
unsigned char* Element(osg::Array& array, unsigned i)
{
    return static_cast<unsigned char*>(const_cast<GLvoid*>(array.getDataPointer())) +
           std::size_t(i) * array.getElementSize();
}

// A copy of `source` with element order[k] at k; an index past the source gives a zero
// element.
osg::ref_ptr<osg::Array> Remapped(osg::Array& source, const std::vector<unsigned>& order)
{
    osg::ref_ptr<osg::Array> out = static_cast<osg::Array*>(source.cloneType());
    // cloneType gives an empty array of the same type, without the source's binding or normalize
    // flag. Without these two lines the copy would no longer be known as a per-vertex array.
    out->setBinding(source.getBinding());
    out->setNormalize(source.getNormalize());
    out->resizeArray(static_cast<unsigned>(order.size()));
    const unsigned size = source.getElementSize();
    for (std::size_t k = 0; k < order.size(); ++k) {
        unsigned char* to = Element(*out, static_cast<unsigned>(k));
        // With order {2, 0, 7} and a source of three elements the copy holds element 2, element 0
        // and a zero element, so its length matches the new vertex list even when an index was out
        // of range.
        if (order[k] < source.getNumElements())
            std::memcpy(to, Element(source, order[k]), size);
        else
            std::memset(to, 0, size);
    }
    return out;
}

// Replaces every per-vertex array of the geometry (but its vertices and texture
// coordinates) by its entries in `order`.
void RemapOtherPerVertexArrays(osg::Geometry& g, const std::vector<unsigned>& order)
{
    auto remap = [&](osg::Array* array) -> osg::ref_ptr<osg::Array> {
        // An array with another binding, or null, is handed back unchanged, so the setters below
        // can be called for all of them alike. The returned ref_ptr keeps a fresh copy alive until
        // the geometry has taken its own reference.
        return array && array->getBinding() == osg::Array::BIND_PER_VERTEX
                   ? Remapped(*array, order)
                   : osg::ref_ptr<osg::Array>(array);
    };
    g.setNormalArray(remap(g.getNormalArray()).get());
    g.setColorArray(remap(g.getColorArray()).get());
    g.setSecondaryColorArray(remap(g.getSecondaryColorArray()).get());
    g.setFogCoordArray(remap(g.getFogCoordArray()).get());
    for (unsigned i = 0; i < g.getNumVertexAttribArrays(); ++i)
        g.setVertexAttribArray(i, remap(g.getVertexAttribArray(i)).get());
}

// A receiving wall face, already in the world, and its normal there.
struct ReceivedFace {
    osg::ref_ptr<osg::Geometry> geometry;
    // Unit length in the world, or zero when the geometry has no overall normal. A zero normal
    // fails the test in SamePlane, so such a face is not joined with another.
    osg::Vec3 normal;
};

// A triangle list over all its vertices with nothing per vertex but positions and texture
// coordinates: what the conversion makes of a wall face.
bool IsPlainTriangleList(osg::Geometry& g)
{
    const auto* vertices = dynamic_cast<const osg::Vec3Array*>(g.getVertexArray());
    if (!vertices || !OtherPerVertexArrays(g).empty())
        return false;
    unsigned covered = 0;
    for (unsigned j = 0; j < g.getNumPrimitiveSets(); ++j) {
        const auto* set = dynamic_cast<const osg::DrawArrays*>(g.getPrimitiveSet(j));
        // The sets must follow one another from vertex 0 without gap or overlap: (0, 6) then (6,
        // 3) over nine vertices passes, (0, 6) then (3, 6) does not. AppendPiece replaces them all
        // by one set over the whole list, which draws the same triangles only under this
        // condition.
        if (!set || set->getMode() != GL_TRIANGLES || static_cast<unsigned>(set->getFirst()) != covered)
            return false;
        covered += static_cast<unsigned>(set->getCount());
    }
    if (covered != vertices->size())
        return false;
    // A unit without an array is allowed, since AppendPiece fills it with zeros. An array of
    // another type or length is not, because appending to it would shift the coordinates against
    // the vertices.
    for (unsigned unit = 0; unit < g.getNumTexCoordArrays(); ++unit)
        if (const osg::Array* coords = g.getTexCoordArray(unit))
            if (!dynamic_cast<const osg::Vec2Array*>(coords) || coords->getNumElements() != covered)
                return false;
    return true;
}

// The look a face shows of itself: its state without the design view's light map (the
// units above 0), which the library's map replaces.
osg::ref_ptr<osg::StateSet> OwnLook(const osg::StateSet* state)
{
    if (!state)
        return nullptr;
    // The shallow copy has its own attribute and mode lists but shares the attributes, so the
    // removals below leave the face's real state alone. The loops walk the source's lists because
    // removing from a list while walking it would invalidate the iterator.
    osg::ref_ptr<osg::StateSet> look = new osg::StateSet(*state, osg::CopyOp::SHALLOW_COPY);
    for (unsigned unit = 1; unit < state->getTextureAttributeList().size(); ++unit)
        for (const auto& [type, attribute] : state->getTextureAttributeList()[unit])
            look->removeTextureAttribute(unit, type.first);
    for (unsigned unit = 1; unit < state->getTextureModeList().size(); ++unit)
        for (const auto& [mode, value] : state->getTextureModeList()[unit])
            look->removeTextureMode(unit, mode);
    return look;
}

// Compares two states by what they show at unit 0 and outside texturing, so pieces that differ
// merely in their design light map still count as alike. A missing state matches only another
// missing one, not an empty state.
bool SameLook(const osg::StateSet* a, const osg::StateSet* b)
{
    if (a == b)
        return true;
    const osg::ref_ptr<osg::StateSet> lookA = OwnLook(a), lookB = OwnLook(b);
    if (!lookA || !lookB)
        return !lookA && !lookB;
    // The second argument compares attributes by content rather than by pointer, so deep copies
    // with equal materials and textures are found equal.
    return lookA->compare(*lookB, true) == 0;
}

// The pieces lie in one plane, facing one way.
bool SamePlane(const ReceivedFace& a, const ReceivedFace& b)
{
    const auto& va = static_cast<const osg::Vec3Array&>(*a.geometry->getVertexArray());
    const auto& vb = static_cast<const osg::Vec3Array&>(*b.geometry->getVertexArray());
    // A dot product above 0.9999 allows about 0.8 degrees between unit normals, and the first
    // vertex of one may lie less than 0.01 off the plane of the other. The two sides of a wall
    // give about -1 and stay apart. Both faces must already be in world coordinates, with a
    // non-empty Vec3 vertex list.
    return a.normal * b.normal > 0.9999f && std::fabs(a.normal * (vb[0] - va[0])) < 0.01f;
}

// Appends the triangles of `piece`, with their coordinates of every unit, to `face`.
void AppendPiece(osg::Geometry& face, const osg::Geometry& piece)
{
    auto& vertices = static_cast<osg::Vec3Array&>(*face.getVertexArray());
    const auto& more = static_cast<const osg::Vec3Array&>(*piece.getVertexArray());
    const std::size_t before = vertices.size();
    vertices.insert(vertices.end(), more.begin(), more.end());
    vertices.dirty();
    const unsigned units = std::max(face.getNumTexCoordArrays(), piece.getNumTexCoordArrays());
    for (unsigned unit = 0; unit < units; ++unit) {
        auto* coords = dynamic_cast<osg::Vec2Array*>(face.getTexCoordArray(unit));
        if (!coords) {
            // A unit that only the new piece has starts with zeros for the face's existing
            // vertices. With 6 vertices in the face and 3 in the piece, the array gets 6 zeros,
            // then the piece's 3 entries, and so stays level with the 9 vertices.
            coords = new osg::Vec2Array(before);
            face.setTexCoordArray(unit, coords, osg::Array::BIND_PER_VERTEX);
        }
        if (const auto* add = dynamic_cast<const osg::Vec2Array*>(piece.getTexCoordArray(unit)))
            coords->insert(coords->end(), add->begin(), add->end());
        else
            coords->resize(vertices.size());
        coords->dirty();
    }
    // One set over the joined list replaces the old ones, which leaves the face a plain triangle
    // list again, so IsPlainTriangleList accepts it when the next piece is compared.
    face.removePrimitiveSet(0, face.getNumPrimitiveSets());
    face.addPrimitiveSet(new osg::DrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size())));
    face.dirtyBound();
}

} // namespace

// Appends source vertex i to the new vertex list and one entry to the list of each unit, so all of
// them grow in step. A missing array or an index out of range adds zeros instead of nothing,
// because a skipped entry would shift all later ones. `order`, if given, receives i for remapping
// the other per-vertex arrays afterwards.
void CopyTexCoords(const osg::Geometry& source, unsigned i, osg::Vec3Array& vertices,
                   std::vector<osg::ref_ptr<osg::Vec2Array>>& texcoords,
                   std::vector<unsigned>* order)
{
    if (order)
        order->push_back(i);
    const auto* positions = dynamic_cast<const osg::Vec3Array*>(source.getVertexArray());
    vertices.push_back(positions && i < positions->size() ? (*positions)[i] : osg::Vec3());
    for (unsigned unit = 0; unit < texcoords.size(); ++unit) {
        const osg::Vec2Array* coords = Coordinates(source, unit);
        texcoords[unit]->push_back(coords && i < coords->size() ? (*coords)[i] : osg::Vec2());
    }
}

// Unrolls a non-indexed set into separate triangles at the end of the shared lists and returns how
// many it added, so the caller knows that 3 times that many vertices are new. Modes it does not
// handle add nothing and give 0.
int ProcessDrawArray(const osg::Geometry& source, const osg::PrimitiveSet* set,
                     osg::Vec3Array* vertices, std::vector<osg::ref_ptr<osg::Vec2Array>>& texcoords,
                     std::vector<unsigned>* order)
{
    if (!set || !vertices) {
        Say("ProcessDrawarray:!drawarray||!newarray ");
        return 0;
    }
    if (!dynamic_cast<const osg::Vec3Array*>(source.getVertexArray())) {
        Say("varray空\n");
        return 0;
    }
    unsigned first = 0, count = 0;
    if (const auto* arrays = dynamic_cast<const osg::DrawArrays*>(set)) {
        first = static_cast<unsigned>(arrays->getFirst());
        count = static_cast<unsigned>(arrays->getCount());
    } else if (const auto* lengths = dynamic_cast<const osg::DrawArrayLengths*>(set)) {
        first = static_cast<unsigned>(lengths->getFirst());
        // The lengths are simply summed, since the handled modes consist of independent groups of
        // three or four: quad lengths 4 and 8 read as one run of 12 vertices.
        for (int length : *lengths)
            count += static_cast<unsigned>(length);
    }
    int triangles = 0;
    switch (set->getMode()) {
    case GL_TRIANGLES:
        // Vertices left over at the end are dropped: a count of 7 gives the triangles at 0 and 3,
        // and the seventh vertex is not used.
        for (unsigned t = 0; t + 2 < count; t += 3, ++triangles)
            for (unsigned k = 0; k < 3; ++k)
                CopyTexCoords(source, first + t + k, *vertices, texcoords, order);
        break;
    case GL_QUADS:
        // A quad 0 1 2 3 becomes the triangles 0 1 2 and 2 3 0, which share the diagonal 0-2 and
        // keep the quad's winding. Eight vertices thus give 4 triangles and 12 new vertices.
        for (unsigned q = 0; q + 3 < count; q += 4, triangles += 2)
            for (unsigned k : {0u, 1u, 2u, 2u, 3u, 0u})
                CopyTexCoords(source, first + q + k, *vertices, texcoords, order);
        break;
    case GL_POINTS:
    case GL_LINES:
    case GL_LINE_LOOP: Say("drawarray LINE_LOOP,LINES ,POINTS未处理 cancel\n"); break;
    case GL_TRIANGLE_STRIP: Say("drawarray TRIANGLE_STRIP 未处理 cancel\n"); break;
    case GL_TRIANGLE_FAN: Say("drawarray TRIANGLE_FAN 未处理 cancel\n"); break;
    case GL_QUAD_STRIP: Say("drawarray QUAD_STRIP 未处理 cancel\n"); break;
    case GL_POLYGON:
        Say(Platform::FormatC("drawarray POLYGON 未处理,numpolygons:%d,numcount: %d \n",
                              static_cast<int>(set->getNumPrimitives()),
                              static_cast<int>(set->getNumIndices())));
        break;
    default: Say("unknow未处理 cancel\n"); break;
    }
    // The lists are shared by all sets of the geometry, so this message appears only while no set
    // has yielded a vertex so far, not whenever this one yields none.
    if (vertices->empty())
        Say("ProcessDrawarray 失败\n");
    return triangles;
}

// The indexed counterpart of ProcessDrawArray, with the same return value and the same shared
// lists. Vertices are copied once per index, so sharing is lost: a square of 4 vertices and 6
// indices becomes 6 vertices.
int ProcessDrawElement(const osg::Geometry& source, const osg::PrimitiveSet* set,
                       osg::Vec3Array* vertices,
                       std::vector<osg::ref_ptr<osg::Vec2Array>>& texcoords,
                       std::vector<unsigned>* order)
{
    const auto* elements = dynamic_cast<const osg::DrawElements*>(set);
    if (!elements || !vertices) {
        Say("ProcessDrawelement:!drawelements||!newarray ");
        return 0;
    }
    if (!dynamic_cast<const osg::Vec3Array*>(source.getVertexArray())) {
        Say("varray空\n");
        return 0;
    }
    const unsigned n = elements->getNumIndices();
    auto add = [&](unsigned a, unsigned b, unsigned c) {
        // a, b and c are positions in the index list; index() turns them into vertex numbers the
        // same way for byte, short and int indices.
        for (unsigned e : {a, b, c})
            CopyTexCoords(source, elements->index(e), *vertices, texcoords, order);
    };
    int triangles = 0;
    switch (set->getMode()) {
    case GL_TRIANGLES:
        for (unsigned t = 0; t + 2 < n; t += 3, ++triangles)
            add(t, t + 1, t + 2);
        break;
    case GL_TRIANGLE_STRIP:
        // Every second triangle of a strip is wound the other way, so its last two corners are
        // exchanged. Five indices give 0 1 2, then 1 3 2, then 2 3 4, all facing one way.
        for (unsigned q = 0; q + 2 < n; ++q, ++triangles)
            if (q % 2)
                add(q, q + 2, q + 1);
            else
                add(q, q + 1, q + 2);
        break;
    case GL_TRIANGLE_FAN:
        for (unsigned q = 0; q + 2 < n; ++q, ++triangles)
            add(0, q + 1, q + 2);
        break;
    case GL_POINTS:
    case GL_LINES:
    case GL_LINE_LOOP: Say("drawelements POINTS LINES LINE_LOOP 未处理 cancel\n"); break;
    case GL_QUADS:
    case GL_QUAD_STRIP: Say("drawelements quad 未处理 cancel\n"); break;
    default: Say("drawelements unknown 未处理 cancel\n"); break;
    }
    if (vertices->empty())
        Say("ProcessDrawelement 失败\n");
    return triangles;
}

// Makes a triangle face the way of `normal` by exchanging its first and third corner when its own
// cross product points the other way. All per-vertex data has to move along with the positions, or
// the texture would be mirrored inside the triangle. The indices must be valid for the vertex
// array; the other arrays are checked here.
void FixWinding(osg::Geometry& geometry, unsigned i0, unsigned i1, unsigned i2,
                const osg::Vec3& normal)
{
    auto* vertices = dynamic_cast<osg::Vec3Array*>(geometry.getVertexArray());
    if (!vertices)
        return;
    osg::Vec3 face = ((*vertices)[i1] - (*vertices)[i0]) ^ ((*vertices)[i2] - (*vertices)[i0]);
    face.normalize();
    // A triangle without area has a zero cross product and is left as it is, as is one at right
    // angles to the normal.
    if (face * normal >= 0.0f)
        return;
    std::swap((*vertices)[i0], (*vertices)[i2]);
    for (unsigned unit = 0; unit < geometry.getNumTexCoordArrays(); ++unit)
        if (auto* coords = dynamic_cast<osg::Vec2Array*>(geometry.getTexCoordArray(unit)))
            if (i0 < coords->size() && i2 < coords->size())
                std::swap((*coords)[i0], (*coords)[i2]);
    for (osg::Array* array : OtherPerVertexArrays(geometry))
        if (i0 < array->getNumElements() && i2 < array->getNumElements()) {
            unsigned char* a = Element(*array, i0);
            unsigned char* b = Element(*array, i2);
            std::swap_ranges(a, a + array->getElementSize(), b);
            array->dirty();
        }
}

// Rewrites a geometry in place as DrawArrays triangles over an unshared vertex list. The new lists
// are filled from the old arrays first and installed together afterwards, because the Process
// functions read the geometry's current vertices and coordinates by index. Winding is corrected
// last, when all arrays follow the new vertex order.
void ConvertGeometry(osg::Geometry& geometry)
{
    RENDERENGINE::NoteSceneChange();
    osgUtil::Tessellator tessellator;
    // Tessellation comes first since the Process functions turn GL_POLYGON down. It can replace
    // primitive sets and add vertices, so the counts and arrays are read only after it.
    tessellator.retessellatePolygons(geometry);
    if (geometry.getNumPrimitiveSets() == 0) {
        Say("model.getNumPrimitiveSets()==0\n");
        return;
    }
    if (auto* colours = dynamic_cast<osg::Vec4Array*>(geometry.getColorArray())) {
        colours->clear();
        // With the binding off, the emptied colour array is no longer taken for a per-vertex one,
        // so the later remap does not fill it with zero colours.
        geometry.setColorBinding(osg::Geometry::BIND_OFF);
    }
    osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
    std::vector<osg::ref_ptr<osg::Vec2Array>> texcoords;
    for (unsigned unit = 0; unit < geometry.getNumTexCoordArrays(); ++unit)
        texcoords.push_back(new osg::Vec2Array);
    // The new sets replace the old ones only when something was converted: a geometry
    // left with no triangle keeps its own primitives and vertices.
    std::vector<osg::ref_ptr<osg::PrimitiveSet>> sets;
    // The source vertex of every new vertex, for the other per-vertex arrays.
    std::vector<unsigned> order;
    for (unsigned j = 0; j < geometry.getNumPrimitiveSets(); ++j) {
        const osg::PrimitiveSet* set = geometry.getPrimitiveSet(j);
        const unsigned before = vertices->size();
        int triangles = 0;
        switch (set->getType()) {
        case osg::PrimitiveSet::DrawArraysPrimitiveType:
        case osg::PrimitiveSet::DrawArrayLengthsPrimitiveType:
            triangles = ProcessDrawArray(geometry, set, vertices.get(), texcoords, &order);
            break;
        case osg::PrimitiveSet::DrawElementsUBytePrimitiveType:
        case osg::PrimitiveSet::DrawElementsUShortPrimitiveType:
        case osg::PrimitiveSet::DrawElementsUIntPrimitiveType:
            triangles = ProcessDrawElement(geometry, set, vertices.get(), texcoords, &order);
            break;
        default: Say("未知类型的primitiveset\n"); break;
        }
        // Each old set gets exactly one new one, even if it is empty, so that setPrimitiveSet(j)
        // below replaces all of them. A quad of 4 vertices followed by a single triangle gives the
        // ranges (0, 6) and (6, 3).
        sets.push_back(
            new osg::DrawArrays(GL_TRIANGLES, static_cast<GLint>(before), 3 * triangles));
        if (osg::StateSet* state = geometry.getStateSet())
            if (auto* cull = dynamic_cast<osg::CullFace*>(
                    state->getAttribute(osg::StateAttribute::CULLFACE)))
                if (cull->getMode() == osg::CullFace::FRONT)
                    cull->setMode(osg::CullFace::BACK);
    }
    if (vertices->empty()) {
        Say("未处理的geometry\n");
        return;
    }
    for (unsigned j = 0; j < sets.size(); ++j)
        geometry.setPrimitiveSet(j, sets[j].get());
    // The remap and the new vertices belong together: `order` has one entry for each new vertex.
    // FixWinding below swaps elements by new index and so needs both done.
    RemapOtherPerVertexArrays(geometry, order);
    geometry.setVertexArray(vertices.get());
    for (unsigned unit = 0; unit < texcoords.size(); ++unit)
        geometry.setTexCoordArray(unit, texcoords[unit].get(), osg::Array::BIND_PER_VERTEX);

    const auto* normals = dynamic_cast<const osg::Vec3Array*>(geometry.getNormalArray());
    for (unsigned j = 0; j < geometry.getNumPrimitiveSets(); ++j) {
        // Winding can be checked only against a single normal for the whole geometry. With another
        // binding the triangles keep the winding they had.
        if (geometry.getNormalBinding() != osg::Geometry::BIND_OVERALL || !normals ||
            normals->empty()) {
            Say("其他的binding方式\n");
            continue;
        }
        const auto* arrays = dynamic_cast<const osg::DrawArrays*>(geometry.getPrimitiveSet(j));
        if (!arrays) {
            Say("没有成功转换\n");
            continue;
        }
        const osg::Vec3 n = (*normals)[0];
        const unsigned first = static_cast<unsigned>(arrays->getFirst());
        for (unsigned t = 0; 3 * t < static_cast<unsigned>(arrays->getCount()); ++t) {
            const unsigned i0 = first + 3 * t;
            if (i0 + 2 >= vertices->size()) {
                Say("drawarray索引越界\n");
                break;
            }
            FixWinding(geometry, i0, i0 + 1, i0 + 2, n);
        }
    }
    geometry.dirtyBound();
}

// Converts the geode's geometries one by one; other drawables are reported and left as they are.
void convert::apply(osg::Geode& geode)
{
    for (unsigned i = 0; i < geode.getNumDrawables(); ++i) {
        osg::Geometry* geometry = geode.getDrawable(i)->asGeometry();
        if (!geometry) {
            Say("非Geometry\n");
            continue;
        }
        ConvertGeometry(*geometry);
    }
}

// Splitting the walls ----------------------------------------------------------------

splitToMainSurfaceAndOccluder::splitToMainSurfaceAndOccluder(osg::Group* walls, osg::Group* floors)
    : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN), wallsRoot(walls), mainSurfaces(new osg::Geode),
      occluders(new osg::Geometry), floorsRoot(floors)
{
    // The merge casts this array without a test, so it must exist before the walls are walked,
    // even if no occluder turns up.
    occluders->setVertexArray(new osg::Vec3Array);
}

void splitToMainSurfaceAndOccluder::run()
{
    if (wallsRoot)
        wallsRoot->accept(*this);
}

// Tells whether a floor lies within 1000 units straight below a world point. This separates a wall
// face turned to a room from one turned outdoors. Without floors the answer is no, which leaves
// only the sides of openings as receivers.
bool splitToMainSurfaceAndOccluder::IsOverFloor(const osg::Vec3& point) const
{
    if (!floorsRoot)
        return false;
    osg::ref_ptr<osgUtil::LineSegmentIntersector> probe =
        new osgUtil::LineSegmentIntersector(point, point + osg::Vec3(0, 0, -1000));
    osgUtil::IntersectionVisitor visitor(probe.get());
    floorsRoot->accept(visitor);
    return probe->containsIntersections();
}

// Sorts one wall geode in three passes: it picks the receiving faces and moves them into the
// world, joins the pieces of one face, and then merges what is left in the geode into the
// occluders.
void splitToMainSurfaceAndOccluder::apply(osg::Geode& geode)
{
    RENDERENGINE::NoteSceneChange();
    const osg::Matrix world = osg::computeLocalToWorld(getNodePath());
    std::vector<ReceivedFace> received;
    for (unsigned i = 0; i < geode.getNumDrawables(); ++i) {
        osg::Geometry* geometry = geode.getDrawable(i)->asGeometry();
        if (!geometry) {
            Say("splitToMainSurfaceAndOccluder::apply::发现非Geometry的drawable，忽略\n");
            continue;
        }
        auto* vertices = dynamic_cast<osg::Vec3Array*>(geometry->getVertexArray());
        const bool side = openingSides.count(geometry) > 0;
        // Candidates are drawables named "0" and the listed sides of openings. Whatever is skipped
        // here stays in the geode and becomes an occluder in the last loop.
        if ((geometry->getName() != "0" && !side) || !vertices || vertices->empty())
            continue;
        osg::Vec3 centre;
        for (const osg::Vec3& v : *vertices)
            centre += v;
        // The average is taken over triangle corners, so a rectangle split into 0 1 2 and 2 3 0
        // counts corners 0 and 2 twice. Both diagonals have the same midpoint, so the result is
        // still its centre.
        centre = (centre / static_cast<float>(vertices->size())) * world;
        osg::Vec3 normal;
        const auto* normals = dynamic_cast<const osg::Vec3Array*>(geometry->getNormalArray());
        if (geometry->getNormalBinding() == osg::Geometry::BIND_OVERALL && normals &&
            !normals->empty()) {
            // The face's normal is in its wall's frame, like its vertices: the test point
            // lies in front of the face in the world only with the normal turned as the
            // wall is (a wall along y has its sides facing along x).
            normal = osg::Matrix::transform3x3(osg::Matrix::inverse(world), (*normals)[0]);
            normal.normalize();
        }
        // The sides of an opening through an outer wall are seen from the room even
        // where no floor lies in front of them.
        if (!side && !IsOverFloor(centre + normal * 0.1f))
            continue;
        // The positions are overwritten with world ones, so the receivers no longer depend on the
        // wall's transform, and SamePlane can compare faces in one frame.
        for (osg::Vec3& v : *vertices)
            v = v * world;
        vertices->dirty();
        geometry->dirtyBound();
        received.push_back({geometry, normal});
    }
    // The pieces of one face (a window, a door or a cut-out splits it) become one
    // receiver, the first piece with the others' triangles: the library charts the
    // adjacent triangles of one model together, so the light map runs on across the
    // cuts instead of each piece having a map of its own, with a seam along every cut.
    std::vector<ReceivedFace> faces;
    for (const ReceivedFace& piece : received) {
        osg::Geometry& g = *piece.geometry;
        ReceivedFace* face = nullptr;
        // The plain-list test has to pass on both sides before SamePlane and AppendPiece, which
        // cast the arrays without checking. A face that fails it becomes a receiver of its own.
        if (IsPlainTriangleList(g))
            for (ReceivedFace& f : faces)
                if (IsPlainTriangleList(*f.geometry) && SamePlane(f, piece) &&
                    SameLook(f.geometry->getStateSet(), g.getStateSet())) {
                    face = &f;
                    break;
                }
        if (face)
            AppendPiece(*face->geometry, g);
        else
            faces.push_back(piece);
    }
    for (const ReceivedFace& face : faces)
        mainSurfaces->addDrawable(face.geometry.get());
    // Removal waits until the first loop is done, since it would shift the indices there, and
    // comes before the merge, so that a receiver is not also an occluder. `received` still holds
    // references, so pieces already joined into another face stay valid here.
    for (const ReceivedFace& piece : received)
        geode.removeDrawable(piece.geometry.get());
    for (unsigned i = 0; i < geode.getNumDrawables(); ++i)
        if (osg::Geometry* geometry = geode.getDrawable(i)->asGeometry())
            mergetooccluders(*geometry, world);
}

// Adds one geometry's triangles, in world coordinates, to the single occluder geometry. Only
// positions are taken over; texture, normals and state are dropped. All sets are checked before
// anything is copied, so a refused geometry leaves no part of itself behind.
void splitToMainSurfaceAndOccluder::mergetooccluders(osg::Geometry& geometry,
                                                     const osg::Matrix& world)
{
    if (geometry.getNumPrimitiveSets() == 0) {
        Say("发现PrimitiveSet为0的Geometry,忽略\n");
        return;
    }
    for (unsigned j = 0; j < geometry.getNumPrimitiveSets(); ++j) {
        const osg::PrimitiveSet* set = geometry.getPrimitiveSet(j);
        if (!IsDrawArraysTriangles(set)) {
            Say("splitToMainSurfaceAndOccluder::mergetooccluders()，非drawarray-triangles类型的"
                "priset，Geometry将被忽略\n");
            return;
        }
        if (set->getNumIndices() == 0) {
            Say("splitToMainSurfaceAndOccluder::mergetooccluders()，发现空的primitiveset,"
                "Geometry将被忽略\n");
            return;
        }
    }
    const auto* vertices = dynamic_cast<const osg::Vec3Array*>(geometry.getVertexArray());
    auto* target = static_cast<osg::Vec3Array*>(occluders->getVertexArray());
    if (!vertices)
        return;
    // The whole vertex list is appended without looking at the ranges of the sets. This relies on
    // ConvertGeometry's layout, where the sets together cover the list in order.
    for (const osg::Vec3& v : *vertices)
        target->push_back(v * world);
    target->dirty();
    // The one set is made anew over the full list: 12 vertices already there and 6 added give the
    // range 0 to 18.
    osg::ref_ptr<osg::DrawArrays> all =
        new osg::DrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(target->size()));
    if (occluders->getNumPrimitiveSets() == 0)
        occluders->addPrimitiveSet(all.get());
    else
        occluders->setPrimitiveSet(0, all.get());
    occluders->dirtyBound();
}

// Takes the texture of one unit off the drawables' own states. A texture set on the geode or on a
// node above it is not touched.
void clear_tex::apply(osg::Geode& geode)
{
    RENDERENGINE::NoteSceneChange();
    for (unsigned i = 0; i < geode.getNumDrawables(); ++i)
        if (osg::StateSet* state = geode.getDrawable(i)->getStateSet())
            state->removeTextureAttribute(m_unit, osg::StateAttribute::TEXTURE);
}

// The library's scene graph ----------------------------------------------------------

CSGBulider::~CSGBulider() = default;

// Returns the library's copy of the tree under `node`, or null for a null node or when some part
// could not be built. m_stack holds the path from the root to the node at hand, and pushes and
// pops must stay paired on every way out.
LumasolvSG::ref_ptr<LumasolvSG::SGNode> CSGBulider::Build(osg::Node* node)
{
    if (!node)
        return {};
    m_stack.push_back(node);
    LumasolvSG::ref_ptr<LumasolvSG::SGNode> counterpart = CreateNode(*node);
    int result = counterpart ? BuildChildren(*counterpart, *node) : -1;
    m_stack.pop_back();
    if (result != 0)
        return {};
    return counterpart;
}

// Builds the children of `node` depth first under `counterpart`; 0 means success. The first
// failure is passed up through all levels, and Build then returns nothing rather than a partial
// scene.
int CSGBulider::BuildChildren(LumasolvSG::SGNode& counterpart, osg::Node& node)
{
    // A geode's drawables are its counterpart's children already.
    osg::Group* group = node.asGroup();
    // A geode can also present itself as a group, so it is ruled out explicitly; otherwise its
    // drawables would be added a second time as plain nodes.
    if (!group || node.asGeode())
        return 0;
    for (unsigned i = 0; i < group->getNumChildren(); ++i) {
        osg::Node* child = group->getChild(i);
        if (!child) {
            Say("CSGBulider::Build");
            return -1;
        }
        m_stack.push_back(child);
        LumasolvSG::ref_ptr<LumasolvSG::SGNode> copy = CreateNode(*child);
        if (!copy) {
            m_stack.pop_back();
            return -1;
        }
        const int result = BuildChildren(*copy, *child);
        m_stack.pop_back();
        if (result != 0) {
            Say("CSGBulider::Build");
            return result;
        }
        // A child is attached only after its own subtree is complete, so a failure below never
        // leaves a half-built child in the tree.
        counterpart.addChild(copy);
    }
    return 0;
}

// Geodes and matrix transforms have their own conversion; any other node becomes a plain one that
// carries just its state and, through BuildChildren, its children.
LumasolvSG::SGNode* CSGBulider::CreateNode(osg::Node& node)
{
    if (osg::Geode* geode = node.asGeode())
        return CreateGeode(*geode);
    if (auto* transform = dynamic_cast<osg::MatrixTransform*>(&node))
        return CreateTransform(*transform);
    auto* plain = new LumasolvSG::SGNode;
    plain->stateset = ConvertStateSet(node.getStateSet());
    return plain;
}

LumasolvSG::SGTransformNode* CSGBulider::CreateTransform(osg::MatrixTransform& transform)
{
    auto* node = new LumasolvSG::SGTransformNode;
    const osg::Matrixd& m = transform.getMatrix();
    // Elements keep their row and column, so a translation stays in row 3 as OSG has it; only the
    // precision drops from double to float.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            node->matrix.m[r][c] = static_cast<float>(m(r, c));
    node->stateset = ConvertStateSet(transform.getStateSet());
    return node;
}

LumasolvSG::SGNode* CSGBulider::CreateGeode(osg::Geode& geode)
{
    auto* node = new LumasolvSG::SGNode;
    for (unsigned i = 0; i < geode.getNumDrawables(); ++i) {
        osg::Geometry* geometry = geode.getDrawable(i)->asGeometry();
        if (!geometry)
            continue;
        // Transparency may be set on the drawable or on the geode around it, so both are asked. A
        // geometry left out gets no renderable and therefore no coordinates back from
        // ApplyTexCoords.
        if (leaveOutSeeThrough &&
            (IsSeeThrough(geometry->getStateSet()) || IsSeeThrough(geode.getStateSet())))
            continue;
        if (LumasolvSG::SGRenderable_Triangles* renderable = CreateRenderable(*geometry))
            node->addChild(renderable);
        else
            Say(Platform::FormatC("geometry解析失败,name: %s\n", geometry->getName().c_str()));
    }
    LumasolvSG::CopyName(node->name, geode.getName().empty() ? "unnamed" : geode.getName().c_str());
    node->stateset = ConvertStateSet(geode.getStateSet());
    return node;
}

// Copies positions and Vec2 coordinates into flat float arrays, 3 and 2 values per vertex, which
// the renderable then carries. Null for other primitives than DrawArrays triangles or without Vec3
// vertices; both are tested before anything is allocated.
LumasolvSG::SGRenderable_Triangles* CSGBulider::CreateRenderable(osg::Geometry& geometry)
{
    for (unsigned j = 0; j < geometry.getNumPrimitiveSets(); ++j)
        if (!IsDrawArraysTriangles(geometry.getPrimitiveSet(j))) {
            Say("CreateNode legalPrimitivesets\n");
            return nullptr;
        }
    const auto* vertices = dynamic_cast<const osg::Vec3Array*>(geometry.getVertexArray());
    if (!vertices)
        return nullptr;
    auto* renderable = new LumasolvSG::SGRenderable_Triangles;
    const int n = static_cast<int>(vertices->size());
    renderable->m_numvertexes = n;
    renderable->m_vertices = new float[n > 0 ? 3 * n : 1];
    for (int v = 0; v < n; ++v)
        for (int k = 0; k < 3; ++k)
            renderable->m_vertices[3 * v + k] = (*vertices)[v][k];
    for (unsigned unit = 0;
         unit < geometry.getNumTexCoordArrays() && unit < LumasolvSG::kTextureUnits; ++unit) {
        const osg::Vec2Array* coords = Coordinates(geometry, unit);
        if (!coords)
            continue;
        // The trailing () sets the channel to zero, so when a coordinate array is shorter than the
        // vertex list the remaining vertices have (0, 0) instead of random memory. The size of at
        // least one covers an empty list.
        float* channel = new float[n > 0 ? 2 * n : 1]();
        for (int v = 0; v < n && v < static_cast<int>(coords->size()); ++v) {
            channel[2 * v] = (*coords)[v].x();
            channel[2 * v + 1] = (*coords)[v].y();
        }
        renderable->m_texcoords[unit] = channel;
    }
    LumasolvSG::CopyName(renderable->name,
                         geometry.getName().empty() ? "unnamed" : geometry.getName().c_str());
    renderable->stateset = ConvertStateSet(geometry.getStateSet());
    // ApplyTexCoords finds its way back through this entry. A geometry met twice keeps a single
    // entry, that of the renderable made last.
    m_renderables[&geometry] = renderable;
    return renderable;
}

// Takes over the images of 2D textures and the front diffuse colour; other attributes are not
// passed on. A null state gives null, while a state with neither texture nor material gives an
// empty one. Nothing is cached, so a state shared by two geometries is converted twice.
LumasolvSG::SGStateSet* CSGBulider::ConvertStateSet(const osg::StateSet* state)
{
    if (!state)
        return nullptr;
    auto* converted = new LumasolvSG::SGStateSet;
    const auto& units = state->getTextureAttributeList();
    for (unsigned unit = 0; unit < units.size() && unit < LumasolvSG::kTextureUnits; ++unit)
        for (const auto& entry : units[unit]) {
            const auto* texture = dynamic_cast<const osg::Texture2D*>(entry.second.first.get());
            const osg::Image* image = texture ? texture->getImage() : nullptr;
            if (!image)
                continue;
            LumasolvSG::ref_ptr<LumasolvSG::SGTextureImage> copy = new LumasolvSG::SGTextureImage;
            LumasolvSG::CopyName(copy->name, image->getFileName().c_str());
            // A format the library does not take leaves the texture out (the library has
            // shown its box); nothing is copied into a buffer that is not there.
            if (copy->AllocateImage(image->s(), image->t(), image->getInternalTextureFormat(),
                                    static_cast<int>(image->getPixelFormat()),
                                    static_cast<int>(image->getDataType()), 0) != S_OK)
                continue;
            // The smaller of the two sizes is copied, because the library's buffer and OSG's image
            // can differ in size, for example through row padding or mipmaps.
            const std::size_t bytes = std::min<std::size_t>(
                static_cast<std::size_t>(copy->image.ByteSize()), image->getTotalSizeInBytes());
            if (image->data() && bytes > 0)
                std::memcpy(copy->image.pixels, image->data(), bytes);
            copy->flags = LumasolvSG::kAttributeOverride;
            converted->textures[unit] = copy.get();
        }
    if (const auto* material = dynamic_cast<const osg::Material*>(
            state->getAttribute(osg::StateAttribute::MATERIAL))) {
        auto* colour = new LumasolvSG::SGMaterial;
        const osg::Vec4 diffuse = material->getDiffuse(osg::Material::FRONT);
        for (int i = 0; i < 4; ++i)
            colour->color[i] = diffuse[i];
        colour->flags = LumasolvSG::kAttributeOverride;
        converted->SetMaterial(colour);
    }
    return converted;
}

// Brings the coordinates of one unit from the renderables back to the geometries they were made
// from. Entry v belongs to vertex v, so the vertex lists must not change between Build and this
// call. A unit the library cannot hold is ignored, and a renderable without that channel leaves
// its geometry as it is.
void CSGBulider::ApplyTexCoords(unsigned unit)
{
    RENDERENGINE::NoteSceneChange();
    if (unit >= static_cast<unsigned>(LumasolvSG::kTextureUnits))
        return;
    for (auto& [geometry, renderable] : m_renderables) {
        const float* channel = renderable->m_texcoords[unit];
        if (!channel)
            continue;
        // A new array is set instead of writing into the old one, so another geometry sharing the
        // old array keeps its coordinates.
        osg::ref_ptr<osg::Vec2Array> coords = new osg::Vec2Array;
        for (int v = 0; v < renderable->m_numvertexes; ++v)
            coords->push_back(osg::Vec2(channel[2 * v], channel[2 * v + 1]));
        geometry->setTexCoordArray(unit, coords.get(), osg::Array::BIND_PER_VERTEX);
    }
}

} // namespace Lumasolv_OSG
