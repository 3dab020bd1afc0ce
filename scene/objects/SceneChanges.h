#pragma once
// One count for the whole scene that moves with every change made to the objects of a
// design: an object added, changed or removed by a record (and so by undo and redo), a
// design loaded, a finished download swapped in, a change that CIndexedChildChange
// announces (a drag step, a turn, outlines and labels), a face's look or shape, a light
// map, and every time an object group's bound is computed again (which the scene-graph
// library makes happen after any move, addition or removal below the group). Whoever
// keeps something made from the objects (the merged drawing) makes it again only when the
// count moved since it last looked.
//
// Render thread moves it (all changes to the live scene are made there); any thread may
// read it.
#include <atomic>

namespace RENDERENGINE {

namespace SceneChangesDetail {
inline std::atomic<unsigned> count{0};
} // namespace SceneChangesDetail

inline unsigned SceneChangeCount()
{
    return SceneChangesDetail::count.load(std::memory_order_relaxed);
}

inline void NoteSceneChange()
{
    SceneChangesDetail::count.fetch_add(1, std::memory_order_relaxed);
}

} // namespace RENDERENGINE
