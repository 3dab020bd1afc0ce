#pragma once
// Keeps the plan-view inset's picture from one frame to the next. The inset draws the
// whole design from above, every face and model part, which costs a large share of a
// frame, while what it shows changes only when the design or the inset's camera does.
//
// After each cull of the inset's camera its render stage is compared with the stage whose
// picture is kept: the bins and their leaves in order (each drawable, its matrices, its
// geometry's arrays and primitive sets with their modification counts and sizes, its
// bound), the contents of every state set on the way (attributes compared by value, the
// pictures of textures and the uniforms by modification count), the positioned lights
// and other positional attributes with their matrices, the stage's viewport and clear
// values, and the scene's change count (SceneChanges.h). When everything matches, the
// kept colour, depth and stencil are copied back into the inset's rectangle instead of
// drawing the design; otherwise the design is drawn as always and its picture kept. A
// stage holding what cannot be compared (a drawable that is not geometry, a draw
// callback, a shader program, a render stage inside) is drawn every frame and keeps
// nothing; so is every frame on a window whose buffers cannot be copied (multisampled).
//
// The walk-through's view fan changes every frame: it lives in a bin of its own
// (kFanBin), after everything else, is left out of the comparison and is drawn over the
// design or the kept picture, depth-tested against either.
//
// Threads: render thread only (the inset's cull and draw, single-threaded viewer).
// Ownership: the view link holds this and puts Node() among the inset camera's
// children; the node's cull hooks this into the camera's render stage.
#include <osg/Node>
#include <osg/Referenced>
#include <osg/ref_ptr>

namespace RENDERENGINE {

class CInsetPicture : public osg::Referenced {
public:
    // The render bin of the view fan, drawn last.
    static constexpr int kFanBin = 1 << 20;

    CInsetPicture();

    // To be added to the inset camera's children.
    osg::Node* Node() const { return m_node.get(); }

    // Process-wide switch: off, the inset is drawn every frame (tests compare the two).
    // On at start. Render thread.
    static void SetEnabled(bool enabled);
    static bool IsEnabled();

    // Frames that drew the design, and frames that copied the kept picture back; tests
    // and the frame benchmark watch them.
    unsigned GetDrawCount() const;
    unsigned GetReuseCount() const;

    struct State; // shared with the hooks, which the render stage may keep longer

protected:
    ~CInsetPicture() override;

private:
    osg::ref_ptr<State> m_state;
    osg::ref_ptr<osg::Node> m_node;
};

} // namespace RENDERENGINE
