#pragma once
// Writes a scene-graph subtree in the ray tracer's scene language: every geometry a
// declared mesh2 object with its texture block, every geode, group and matrix transform
// a declared union of its children, and the root placed with one object statement.
//
// Render thread (it walks the live scene graph). One writer is opened on one file, fed
// one or more trees and closed; the names given in one writer's life never repeat, so
// the trees of one scene file may share subtrees.
#include <fstream>
#include <map>
#include <osg/Array>
#include <osg/Geometry>
#include <osg/Matrixd>
#include <osg/Node>
#include <osg/StateSet>
#include <string>
#include <vector>

namespace OFFLINE_RENDER {

// An output file stream that starts its lines with the current indentation.
class COutput : public std::ofstream {
public:
    // Opens `path` (GBK) for output, truncating it.
    void Open(const char* path);
    std::ostream& Indent();
    void IncreaseIndent() { m_indent += m_step; }
    void DecreaseIndent() { m_indent = m_indent > m_step ? m_indent - m_step : 0; }
    const std::string& Path() const { return m_path; }

private:
    int m_indent = 0;
    int m_step = 2;
    std::string m_path;
};

class BasicTreeExport {
public:
    BasicTreeExport();
    virtual ~BasicTreeExport();
    BasicTreeExport(const BasicTreeExport&) = delete;
    BasicTreeExport& operator=(const BasicTreeExport&) = delete;

    void Open(const char* path);
    void Close();
    // Writes the subtree and the statement that places it; flushes.
    bool WriteTree(osg::ref_ptr<osg::Node> root);

    // The name the writer gave `object`, empty when it has none.
    std::string NameOf(const osg::Object* object) const;

    // Triangles of one index list drawn in `mode` (only the triangle modes and quads
    // give any); appended to `faces` as index triples.
    static void Triangulate(GLenum mode, std::vector<unsigned>& faces,
                            const std::vector<unsigned>& indices);

protected:
    virtual bool WriteImagePigment(osg::Image*) { return false; }
    // The texture block after a mesh; the scene writer supplies it.
    virtual bool WriteTexture(osg::Object* drawable, osg::StateSet* state);
    virtual bool WriteUVVectors(const osg::Geometry::ArrayList& coords, float uOffset,
                                float vOffset);

    bool ExportNode(osg::Object* node, osg::StateSet* inherited);
    bool WriteGroup(osg::Group* group, osg::StateSet* state);
    bool WriteTransform(osg::MatrixTransform* transform, osg::StateSet* state);
    bool WriteGeode(osg::Geode* geode, osg::StateSet* state);
    bool WriteGeometry(osg::Geometry* geometry, osg::StateSet* state);
    bool WriteMatrix(const osg::Matrixd& m);
    bool WriteVertexVectors(osg::Array* array);
    bool WriteNormalVectors(osg::Array* array);
    bool WriteFaceIndices(const osg::Geometry::PrimitiveSetList& sets);
    static osg::ref_ptr<osg::StateSet> MergeStateSet(osg::StateSet* inherited, osg::StateSet* own);
    std::string AssignUniqueName(osg::Object* object) const;
    void RegisterName(osg::Object* object, const std::string& name);
    void RemoveName(osg::Object* object) { m_names.erase(object); }

    COutput* m_out;
    std::map<const osg::Object*, std::string> m_names;
};

// The class name the writer goes by: the scene-graph library's, also for our scene
// classes that derive from its geodes and geometries.
std::string TreeClassName(const osg::Object* object);

} // namespace OFFLINE_RENDER
