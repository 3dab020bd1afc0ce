/*
 * Turns a scene-graph subtree into text declarations for the ray tracer, each child declared
 * before the union that refers to it. ExportNode names an object in m_names, merges the state it
 * inherits with its own and passes both to the writer of its kind. That map is also the record of
 * what has been visited, so a shared child is declared once and referred to by name afterwards. A
 * geometry that is left out loses its name again, and the unions list only children that still
 * have one. WriteTree places the finished root, and derived writers add the texture through
 * WriteTexture.
 */
#include "plans/raytracer/BasicTreeExport.h"

#include <cmath>
#include <osg/Geode>
#include <osg/MatrixTransform>

#include "platform/Diagnostics.h"
#include "platform/Text.h"
#include "scene/objects/ShadowSurface.h"
#include "scene/rooms/Floor.h"
#include "scene/rooms/FloorSurface.h"
#include "scene/strips/StripItem.h"
#include "scene/view/SceneRenderer.h"
#include "scene/walls/WallSurface.h"

namespace OFFLINE_RENDER {

void COutput::Open(const char* path)
{
    m_path = path ? path : "";
    open(Platform::ToFsPath(m_path), std::ios::out | std::ios::trunc);
}

// Only text chained onto the returned stream starts at the current indentation; writing to the
// stream directly continues the line.
std::ostream& COutput::Indent()
{
    for (int i = 0; i < m_indent; ++i)
        put(' ');
    return *this;
}

// ExportNode chooses the writer by this string, so a scene class whose className() is not the
// library's needs a case here, as the strips have, or it is left out.
std::string TreeClassName(const osg::Object* object)
{
    // The strips name their own classes; for the writer they are geometries like the rest.
    if (dynamic_cast<const RENDERENGINE::CStripItem*>(object))
        return "Geometry";
    return object->className();
}

BasicTreeExport::BasicTreeExport() : m_out(new COutput) {}

BasicTreeExport::~BasicTreeExport()
{
    // Closing again after Close only sets the stream's fail bit, so both orders of use work.
    m_out->close();
    delete m_out;
}

void BasicTreeExport::Open(const char* path)
{
    m_out->Open(path);
}

void BasicTreeExport::Close()
{
    m_out->close();
}

// Looks up with find, because operator[] would insert an empty name: ExportNode would then take
// the object for one already written, and the count behind the next unique name would shift.
std::string BasicTreeExport::NameOf(const osg::Object* object) const
{
    auto it = m_names.find(object);
    return it == m_names.end() ? std::string() : it->second;
}

bool BasicTreeExport::WriteTree(osg::ref_ptr<osg::Node> root)
{
    // The root starts with no inherited state. All declarations must be out before the object
    // statement below, since the scene language knows a name only after its declaration.
    ExportNode(root.get(), nullptr);
    COutput& out = *m_out;
    out << "\n\n";
    out.Indent() << "//the following contains the scene tree\n\n";
    out.Indent() << "object {\n";
    out.IncreaseIndent();
    out.Indent() << NameOf(root.get()) << "\n";
    out.DecreaseIndent();
    out.Indent() << "}\n";
    out.flush();
    return true;
}

// The number is the count of names held before this one is registered: with two names held, a
// geode becomes UniqueID_Geode2. RemoveName is called here only for the object named last, before
// anything is written under its name, so reusing that number cannot clash.
std::string BasicTreeExport::AssignUniqueName(osg::Object* object) const
{
    return "UniqueID_" + TreeClassName(object) + std::to_string(m_names.size());
}

void BasicTreeExport::RegisterName(osg::Object* object, const std::string& name)
{
    m_names[object] = name;
}

// Builds a fresh set so that the scene's own state sets stay untouched. The object's own state is
// merged second and so replaces inherited entries of the same kind, subject to the library's
// override flags. Either argument may be null; two nulls give an empty set.
osg::ref_ptr<osg::StateSet> BasicTreeExport::MergeStateSet(osg::StateSet* inherited,
                                                           osg::StateSet* own)
{
    osg::ref_ptr<osg::StateSet> merged = new osg::StateSet;
    if (inherited)
        merged->merge(*inherited);
    if (own)
        merged->merge(*own);
    return merged;
}

// Null and already named objects count as done. A shared object is therefore written with the
// state of the first path that reaches it; later paths only refer to its name.
bool BasicTreeExport::ExportNode(osg::Object* node, osg::StateSet* inherited)
{
    if (!node || m_names.count(node))
        return true;
    RegisterName(node, AssignUniqueName(node));
    const std::string kind = TreeClassName(node);
    if (kind == "Geometry") {
        // The kind is only a string, so the casts confirm that there really is a geometry before
        // it is used.
        auto* geometry = node->asDrawable() ? node->asDrawable()->asGeometry() : nullptr;
        if (!geometry) {
            RemoveName(node);
            return true;
        }
        // The reference is held here for the whole call, because the writers receive a bare
        // pointer.
        osg::ref_ptr<osg::StateSet> state = MergeStateSet(inherited, geometry->getStateSet());
        WriteGeometry(geometry, state.get());
    } else if (kind == "MatrixTransform" || kind == "Group" || kind == "Geode") {
        osg::Node* asNode = node->asNode();
        osg::ref_ptr<osg::StateSet> state = MergeStateSet(inherited, asNode->getStateSet());
        if (kind == "MatrixTransform")
            WriteTransform(asNode->asTransform()->asMatrixTransform(), state.get());
        else if (kind == "Group")
            WriteGroup(asNode->asGroup(), state.get());
        else
            WriteGeode(asNode->asGeode(), state.get());
    } else {
        // Any other kind is passed over together with everything below it; without a name no union
        // mentions it.
        RemoveName(node);
    }
    return true;
}

namespace {

bool IsLeftOutOfUnion(const osg::Node* child)
{
    const std::string kind = child->className();
    return kind == "PositionAttitudeTransform" || kind == "LightSource";
}

} // namespace

// Works in two passes: the first declares the children, the second lists them in the union. One
// pass would put the children's declarations inside the union's braces.
bool BasicTreeExport::WriteGroup(osg::Group* group, osg::StateSet* state)
{
    for (unsigned i = 0; i < group->getNumChildren(); ++i) {
        ExportNode(group->getChild(i), state);
        Platform::Diag("write Object :" + std::to_string(i));
    }
    COutput& out = *m_out;
    out.Indent() << "# declare " << NameOf(group) << " = union {\n";
    out.IncreaseIndent();
    for (unsigned i = 0; i < group->getNumChildren(); ++i) {
        const osg::Node* child = group->getChild(i);
        const std::string name = NameOf(child);
        if (!name.empty() && !IsLeftOutOfUnion(child))
            out.Indent() << "object { " << name << " }\n";
    }
    out.DecreaseIndent();
    out.Indent() << "}\n";
    return true;
}

// Works as WriteGroup does, with the matrix as the last entry of the union, so that it moves all
// the children together.
bool BasicTreeExport::WriteTransform(osg::MatrixTransform* transform, osg::StateSet* state)
{
    for (unsigned i = 0; i < transform->getNumChildren(); ++i)
        ExportNode(transform->getChild(i), state);
    COutput& out = *m_out;
    out.Indent() << "# declare " << NameOf(transform) << " = union {\n";
    out.IncreaseIndent();
    for (unsigned i = 0; i < transform->getNumChildren(); ++i) {
        const osg::Node* child = transform->getChild(i);
        const std::string name = NameOf(child);
        if (!name.empty() && !IsLeftOutOfUnion(child))
            out.Indent() << "object { " << name << " }\n";
    }
    out.DecreaseIndent();
    WriteMatrix(transform->getMatrix());
    out.Indent() << "}\n";
    return true;
}

// Writes the first three columns of the four rows; the scene language takes the fourth column as
// 0, 0, 0, 1. The library keeps the translation in row 3, which is where the language expects it:
// a shift by 5 along x gives 1,0,0, 0,1,0, 0,0,1, 5,0,0.
bool BasicTreeExport::WriteMatrix(const osg::Matrixd& m)
{
    COutput& out = *m_out;
    out.IncreaseIndent();
    out.Indent() << "matrix < " << m(0, 0) << "," << m(0, 1) << "," << m(0, 2) << ","
                 << m(1, 0) << "," << m(1, 1) << "," << m(1, 2) << "," << m(2, 0) << ","
                 << m(2, 1) << "," << m(2, 2) << "," << m(3, 0) << "," << m(3, 1) << ","
                 << m(3, 2) << ">\n";
    out.DecreaseIndent();
    return true;
}

bool BasicTreeExport::WriteGeode(osg::Geode* geode, osg::StateSet* state)
{
    for (unsigned i = 0; i < geode->getNumDrawables(); ++i)
        ExportNode(geode->getDrawable(i), state);
    COutput& out = *m_out;
    out.Indent() << "#declare " << NameOf(geode) << " = union {\n";
    out.IncreaseIndent();
    for (unsigned i = 0; i < geode->getNumDrawables(); ++i) {
        const std::string name = NameOf(geode->getDrawable(i));
        if (!name.empty())
            out.Indent() << "object { " << name << " }\n";
    }
    out.DecreaseIndent();
    out.Indent() << "}\n";
    return true;
}

namespace {

// A room's ceiling is left out of the perspective design view, which looks in from above.
bool IsCeilingHiddenInView(osg::Geometry* geometry)
{
    auto* face = dynamic_cast<RENDERENGINE::CFloorSurface*>(geometry);
    // A face without a parent cannot be matched to a room, so it is kept.
    if (!face || geometry->getNumParents() == 0)
        return false;
    auto* floor = dynamic_cast<RENDERENGINE::CFloor*>(geometry->getParent(0));
    if (!floor || floor->GetRoofSurface() != face)
        return false;
    RENDERENGINE::CSceneRenderer* renderer = RENDERENGINE::CSceneRenderer::Instance();
    // With no renderer to ask, the ceiling is left out just as in mode 0.
    return !renderer || renderer->GetViewMode() == 0;
}

} // namespace

// Every reason to leave a geometry out is tested before the first output, and each one takes the
// name back; a name left behind would make the parent's union refer to a mesh that was never
// declared. False means there is nothing to draw, true that the mesh is written or left out on
// purpose. ExportNode goes on in either case.
bool BasicTreeExport::WriteGeometry(osg::Geometry* geometry, osg::StateSet* state)
{
    if (geometry->getNumPrimitiveSets() == 0) {
        RemoveName(geometry);
        return false;
    }
    if (dynamic_cast<RENDERENGINE::CShadowSurface*>(geometry)) {
        RemoveName(geometry);
        return true;
    }
    if (auto* wallFace = dynamic_cast<RENDERENGINE::CWallSurface*>(geometry);
        wallFace && wallFace->kind == 2) {
        RemoveName(geometry);
        return true;
    }
    if (IsCeilingHiddenInView(geometry)) {
        RemoveName(geometry);
        return true;
    }
    osg::Array* vertices = geometry->getVertexArray();
    if (!vertices || vertices->getNumElements() < 3) {
        RemoveName(geometry);
        return false;
    }
    COutput& out = *m_out;
    out.Indent() << "# declare " << NameOf(geometry) << " = object {\n";
    out.Indent() << "mesh2 {\n";
    WriteVertexVectors(vertices);
    // The mesh block matches normals to vertices by position, so normals with another binding,
    // such as one for the whole geometry, are not written.
    osg::Array* normals = geometry->getNormalArray();
    if (normals && normals->getBinding() == osg::Array::BIND_PER_VERTEX)
        WriteNormalVectors(normals);
    WriteUVVectors(geometry->getTexCoordArrayList(), 0.0f, 0.0f);
    WriteFaceIndices(geometry->getPrimitiveSetList());
    out.Indent() << "}\n";
    // The texture stands after the mesh block but inside the enclosing object, so it covers the
    // whole mesh.
    WriteTexture(geometry, state);
    out.Indent() << "}\n";
    return true;
}

namespace {

// Writes nothing and returns false for null or for an array that does not hold float triples. The
// count has to come before the vectors.
bool WriteVec3Block(COutput& out, const char* title, osg::Array* array)
{
    auto* vectors = dynamic_cast<osg::Vec3Array*>(array);
    if (!vectors)
        return false;
    out.Indent() << title << " {\n";
    out.IncreaseIndent();
    out.Indent() << vectors->size() << ",\n";
    for (const osg::Vec3& v : *vectors)
        out.Indent() << "<" << v.x() << ", " << v.y() << ", " << v.z() << ">\n";
    out.DecreaseIndent();
    out.Indent() << "}\n";
    return true;
}

} // namespace

bool BasicTreeExport::WriteVertexVectors(osg::Array* array)
{
    return WriteVec3Block(*m_out, "vertex_vectors", array);
}

bool BasicTreeExport::WriteNormalVectors(osg::Array* array)
{
    return WriteVec3Block(*m_out, "normal_vectors", array);
}

// Uses the coordinates of texture unit 0 only.
bool BasicTreeExport::WriteUVVectors(const osg::Geometry::ArrayList& coords, float uOffset,
                                     float vOffset)
{
    auto* uv = coords.empty() ? nullptr : dynamic_cast<osg::Vec2Array*>(coords[0].get());
    if (!uv || uv->empty())
        return false;
    COutput& out = *m_out;
    out.Indent() << "uv_vectors {\n";
    out.IncreaseIndent();
    out.Indent() << uv->size() << ",\n";
    for (const osg::Vec2& t : *uv) {
        // A NaN cannot be written as a number in the scene text. The entry is replaced by the
        // offset rather than dropped, so that the count and the match with the vertices hold.
        if (std::isnan(t.x()) || std::isnan(t.y()))
            out.Indent() << "<" << uOffset << ", " << vOffset << ">\n";
        else
            out.Indent() << "<" << t.x() + uOffset << ", " << t.y() + vOffset << ">\n";
    }
    out.DecreaseIndent();
    out.Indent() << "}\n";
    return true;
}

bool BasicTreeExport::WriteTexture(osg::Object*, osg::StateSet*)
{
    return true;
}

// Fewer than three indices add nothing, and indices left over at the end are ignored: seven
// indices in GL_TRIANGLES give two triangles.
void BasicTreeExport::Triangulate(GLenum mode, std::vector<unsigned>& faces,
                                  const std::vector<unsigned>& indices)
{
    const std::size_t n = indices.size();
    if (n < 3)
        return;
    auto add = [&faces](unsigned a, unsigned b, unsigned c) {
        faces.push_back(a);
        faces.push_back(b);
        faces.push_back(c);
    };
    switch (mode) {
    case GL_TRIANGLES:
        for (std::size_t k = 0; k + 3 <= n; k += 3)
            add(indices[k], indices[k + 1], indices[k + 2]);
        break;
    case GL_TRIANGLE_STRIP:
        // Indices 0 1 2 3 give the triangles 0 1 2 and 1 2 3.
        for (std::size_t k = 0; k + 2 < n; ++k)
            add(indices[k], indices[k + 1], indices[k + 2]);
        break;
    case GL_TRIANGLE_FAN:
    case GL_POLYGON:
        // Indices 0 1 2 3 give 0 1 2 and 0 2 3. For a polygon this fan covers the right area only
        // when the polygon is convex, which OpenGL requires anyway.
        for (std::size_t k = 0; k + 2 < n; ++k)
            add(indices[0], indices[k + 1], indices[k + 2]);
        break;
    case GL_QUADS:
        for (std::size_t k = 0; k + 4 <= n; k += 4) {
            // Each quad is cut along the diagonal from its first to its third corner.
            add(indices[k], indices[k + 1], indices[k + 2]);
            add(indices[k], indices[k + 2], indices[k + 3]);
        }
        break;
    default:
        break;
    }
}

bool BasicTreeExport::WriteFaceIndices(const osg::Geometry::PrimitiveSetList& sets)
{
    // The triangles of all sets are gathered first, because the block starts with their total.
    std::vector<unsigned> faces;
    for (const auto& set : sets) {
        if (!set)
            continue;
        const GLenum mode = set->getMode();
        std::vector<unsigned> indices;
        if (auto* arrays = dynamic_cast<const osg::DrawArrays*>(set.get())) {
            // The set stores a range instead of indices: first 4 and count 3 stand for 4, 5, 6.
            for (GLint i = 0; i < arrays->getCount(); ++i)
                indices.push_back(static_cast<unsigned>(arrays->getFirst() + i));
            Triangulate(mode, faces, indices);
        } else if (auto* lengths = dynamic_cast<const osg::DrawArrayLengths*>(set.get())) {
            // Each length is a primitive of its own and is triangulated separately, so a strip or
            // fan never runs on into the next. From 0, the lengths 4 and 3 cover vertices 0 to 3
            // and 4 to 6.
            unsigned start = static_cast<unsigned>(lengths->getFirst());
            for (GLsizei length : *lengths) {
                indices.clear();
                for (GLsizei i = 0; i < length; ++i)
                    indices.push_back(start + static_cast<unsigned>(i));
                Triangulate(mode, faces, indices);
                start += static_cast<unsigned>(length);
            }
        } else if (auto* elements = set->getDrawElements()) {
            for (unsigned i = 0; i < elements->getNumIndices(); ++i)
                indices.push_back(elements->index(i));
            Triangulate(mode, faces, indices);
        }
    }
    COutput& out = *m_out;
    out.Indent() << "face_indices {\n";
    out.IncreaseIndent();
    out.Indent() << faces.size() / 3 << ",\n";
    for (std::size_t k = 0; k + 3 <= faces.size(); k += 3)
        out.Indent() << "<" << faces[k] << ", " << faces[k + 1] << ", " << faces[k + 2] << ">\n";
    out.DecreaseIndent();
    out.Indent() << "}\n";
    return true;
}

} // namespace OFFLINE_RENDER
