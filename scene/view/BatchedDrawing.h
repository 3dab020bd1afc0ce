#pragma once
// Draws the scene objects of one object group in few, large pieces of geometry while the
// objects themselves stay as they are.
//
// A design holds thousands of faces and model parts, each its own drawable under its
// object's transform, so that picking, records, looks and cuts reach each one. Drawn one
// by one, every frame would pay the cull and the draw call of each. As the group's cull
// callback, this draws instead, for every run of consecutive objects (a chunk), one
// merged geometry per look: the faces that share their state sets (the state sets of the
// transform, the object and the face, in this order) are copied into the group's frame
// and drawn together under those same state sets, so a change inside a state set shows
// at once. In a frame after a change, the chunk's objects are compared with what its
// pieces were made from (children, node masks, matrices, state-set and array identities,
// array and primitive modification counts); a chunk that differs is made again from the
// objects before it is drawn. A frame after none skips that walk: a change is seen by the
// scene's change count (SceneChanges.h: records, loads, downloads, announced changes, the
// looks and shapes of faces, and every new computation of the group's bound, which any
// move, addition or removal below the group causes) or, for an object hidden, shown or
// given another state set as a whole, by the group's children themselves. Whatever else
// changes an object inside (a node mask or state set deep in it, an array's contents)
// must move the count with NoteSceneChange. Objects the merge cannot reproduce exactly (lines, points, texts
// with text, callbacks, other node types or masks) are culled as they are.
//
// Only the cull sees the merged pieces: they are not in the scene graph, so every other
// visitor (picking, bounds, records, the writers) still meets the objects themselves.
//
// Threads: cull only (the render thread; a lock guards the chunks should several cull
// threads share the group). Ownership: the group holds its callback (osg::ref_ptr); the
// callback owns the merged pieces and holds the state sets and arrays it compares by
// identity, never the objects.
#include <memory>
#include <mutex>
#include <vector>

#include <osg/Camera>
#include <osg/FrameStamp>
#include <osg/Group>
#include <osg/NodeCallback>

namespace RENDERENGINE {

class CBatchedDrawing : public osg::NodeCallback {
public:
    CBatchedDrawing();

    void operator()(osg::Node* node, osg::NodeVisitor* visitor) override;

    // Process-wide switch: off, every group is culled object by object as without this
    // callback (tests compare the two). On at start. Render thread.
    static void SetEnabled(bool enabled);
    static bool IsEnabled();

    // How many times a chunk was made (again); tests watch it follow the objects.
    unsigned GetRebuildCount() const { return m_rebuilds; }
    // How many times the chunks were compared with the objects; a frame after no change
    // leaves it.
    unsigned GetComparisonCount() const { return m_comparisons; }

    struct Chunk;

protected:
    ~CBatchedDrawing() override;

private:
    std::mutex m_lock;
    std::vector<std::unique_ptr<Chunk>> m_chunks;
    unsigned m_rebuilds = 0;
    unsigned m_comparisons = 0;
    // The frame whose first cull last compared the chunks (the stamp is only compared).
    const osg::FrameStamp* m_checkedStamp = nullptr;
    unsigned m_checkedFrame = 0;
    const osg::Camera* m_checkedCamera = nullptr;
    unsigned m_checkedObjects = 0;
    unsigned m_checkedPass = 0; // CCullPassCounter's pass of that comparison

    // What the last comparison saw: the scene's change counts and the group's objects
    // (compared by identity, node mask and state set: the changes a caller may make to
    // an object without telling anyone). The addresses are only compared, never followed:
    // the group's current children are read, not these.
    struct SeenObject {
        const osg::Node* node;
        unsigned mask;
        const osg::StateSet* state;
    };
    struct Seen {
        bool valid = false;
        unsigned changes = 0;
        unsigned shown = 0;
        std::vector<SeenObject> objects;
    } m_seen;
    bool ObjectsAsSeen(const osg::Group& group) const;
    void NoteObjects(const osg::Group& group);
};

// Cull callback of a scene root: counts the cull passes through it, so object groups that
// one pass culls twice (the floor reflection draws them mirrored) compare their chunks
// only once in it.
class CCullPassCounter : public osg::NodeCallback {
public:
    void operator()(osg::Node* node, osg::NodeVisitor* visitor) override;
    // The current pass; 0 while no counted root was culled.
    static unsigned CurrentPass();

protected:
    ~CCullPassCounter() override = default;
};

// Puts a CBatchedDrawing on `group` as its cull callback (replacing none other: a group
// that already has one keeps it) and returns it; null for a null group.
CBatchedDrawing* InstallBatchedDrawing(osg::Group* group);

} // namespace RENDERENGINE
