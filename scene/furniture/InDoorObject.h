#pragma once
// The scene object of every catalogue item that is not a wall or a room: furniture,
// wall and ceiling items, stairs, doors, windows, balconies, platforms (kind codes 0 to
// 11) and, through CLightInDoorObject, lamps.
//
// Render thread only. The object sits alone under its own osg::MatrixTransform in the
// furniture group (lamps in the lamps group), which holds it by osg::ref_ptr; placement
// and size come only from that transform. The object shows its model from the model
// cache (its drawables are the model's), or a 30-unit placeholder box while the model is
// being downloaded: it then waits for the file as the waiting object of one download
// request (held weakly by the web client), and the download hand-over attaches the
// model to it when the file has arrived.
//
// A model file is read once (CLoadedFileCache): the objects of one catalogue id show the
// same drawables (a new set, sharing arrays and state, for every 256 objects). What is the object's own lives on the object itself (its state
// set: colour, uniforms), on drawables of its own (shadow quad, outline, dimension lines,
// labels) and in its transform; an operation that would change a shared model drawable
// gives the object its own copy of it first (CProcessingTextureVisitor).
#include <string>

#include <osg/Node>
#include <osg/Vec4>
#include <osg/ref_ptr>

#include "scene/objects/SceneObject.h"

namespace RENDERENGINE {

class CInDoorObject : public CSceneObject {
public:
    // An empty, not valid object (the resizable rectangle fills it itself).
    CInDoorObject();
    // Kind and name from `info`; the model is that of part 0's materialId. A cached model
    // is read and attached (doors, windows and balconies, kinds 7 to 10, are then ready
    // to be fitted into walls); a missing one is shown as the placeholder box and
    // requested from the web client. Either way the object then holds one part record
    // (part 0's material values) and is valid. A cached model that cannot be read leaves
    // the object without drawables and not valid, and so does a record without a part
    // (a damaged design string): it names no model.
    explicit CInDoorObject(const ObjInfo& info);

    // Name, kind, type 0, the id and placement from the transform (a window, kind 8,
    // reports its model scale instead of the transform's scale) and one part per part
    // record with zero centre and size. Name and kind are written and the parts cleared
    // also when the object is not under a transform in a group, which answers false.
    bool GetObjInfo(ObjInfo& info) const override;
    int GetType() const override { return 0; }
    // Up to six distance labels ("%3.2f M") with dimension lines to the nearest design
    // objects below, above and on the four sides, for kinds 0 to 11. An object outside
    // a transform is first put under a new one (appended to its former parent).
    void UpdateLabels() override;

    // The colours and textures of a model cannot be changed: does nothing.
    void ChangeParts(int code);
    // Colours the whole object through its own state set: a material (ambient and
    // diffuse, front and back, override) and the uniform "objcolor". The model's drawables,
    // shared with the other objects of the model, are not touched. Answers the uniform's
    // set.
    bool SetObjectColor(const osg::Vec4& colour);

    // The model's drawables replace the object's (the drawable merger); the object keeps
    // the model, which the model cache then keeps handing out. False when either is null.
    static bool AttachModelToObject(CInDoorObject* object, osg::Node* model);
    // Linear filtering for the textures of the object's drawables. False for null.
    static bool ProcessObjectTextures(CInDoorObject* object);
    // A model of the model cache (the scene graph's native binary format under the
    // extension ".x3d"), shared with every object showing it (CLoadedFileCache); null when
    // it cannot be read.
    static osg::ref_ptr<osg::Node> ReadModelFile(const std::string& gbkPath);

    bool modelAttached = false; // a model or the placeholder was attached

protected:
    ~CInDoorObject() override = default;

private:
    osg::ref_ptr<osg::Node> m_model; // the model (or placeholder) the drawables come from
};

} // namespace RENDERENGINE
