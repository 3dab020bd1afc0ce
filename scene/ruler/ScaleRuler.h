#pragma once
// The scale ruler of an imported plan picture: two handles joined by a line that the
// user drags onto two points of the plan whose real distance is known; from the typed
// distance the ruler gives the picture's new world width.
//
// Render thread only: the ruler's nodes hang under the scene graph's object root and
// only the frame edits them. The scene graph embeds the one CScaleRuler (Instance()
// while the graph lives) and calls AddToScene once while it builds itself. The ruler
// holds its handles, their transforms and the line geode by osg::ref_ptr; `selected`
// borrows one of the two handles.
#include <osg/Geode>
#include <osg/Group>
#include <osg/MatrixTransform>
#include <osg/Vec3f>
#include <osg/Vec4>
#include <osg/ref_ptr>
#include <osgText/Text>

#include "platform/Singleton.h"
#include "scene/objects/AuxDrawable.h"
#include "scene/objects/SceneObject.h"

namespace RENDERENGINE {

// One handle of the ruler: a square turned by 45 degrees with four arms, lying just
// above the wall tops. A scene object (type 2, kind 13) so that the selection tool
// picks and drags it; it has no record of its own and no labels.
class CScaleRulerNode : public CSceneObject {
public:
    // Builds the square (black) and the arms (blue) at z = g_wallHeight + 1 of now.
    CScaleRulerNode();

    // True; the record stays as it was given (a handle is no part of the design).
    bool GetObjInfo(ObjInfo& info) const override;
    int GetType() const override { return 2; }
    void UpdateLabels() override {}

    // The colour of the square.
    void SetColor(const osg::Vec4& color);

    osg::ref_ptr<CAuxDrawable> handleQuad;
    osg::ref_ptr<CAuxDrawable> handleArms;
    float handleSize = 8.0f;
    float armLength = 4.0f;

protected:
    ~CScaleRulerNode() override = default;
};

class CScaleRuler : public Platform::Singleton<CScaleRuler> {
public:
    // Both handles, the line (no vertices yet, line width 4) and its unused label; the
    // ruler is hidden (state 0).
    CScaleRuler();
    ~CScaleRuler() = default;

    // The first call puts both handle transforms (at x -25 and +25, hidden) and the
    // hidden line geode under `group`; a later call adds only the handle transforms.
    void AddToScene(osg::Group* group);

    // 1 shows the ruler with its handles back at x -25 and +25; any other value hides it.
    void SetState(int state);
    int GetState() const { return state; }

    // The handle being dragged turns red and the other black; null changes nothing.
    void SelectNode(CScaleRulerNode* node);
    // After a handle moved: the dragged handle snaps onto the other's x (or else y) when
    // it lies within 5 units of it, and the line joins the two at g_wallHeight + 1.
    // Without a dragged handle the line stays as it is.
    void AlignNodes();

    // The typed real length of the measured distance, millimetres.
    void SetRealLength(float millimetres) { realLength = millimetres; }
    // The picture's new world width: `pictureWidth` x real length / the line's length in
    // millimetres (measured in the ground plane). False, with a diagnostic line and
    // `newWidth` untouched, when no positive length was typed or the handles lie on one
    // point.
    bool ComputeScaledImageWorldWidth(float pictureWidth, float& newWidth) const;

    CScaleRulerNode* GetHandleA() const { return handleA.get(); }
    CScaleRulerNode* GetHandleB() const { return handleB.get(); }
    CScaleRulerNode* GetSelected() const { return selected; }
    CAuxDrawable* GetLine() const { return line.get(); }

private:
    osg::Vec3f WorldPosition(const osg::MatrixTransform* transform) const;
    void ResetPlacement();

    osg::ref_ptr<CScaleRulerNode> handleA;
    osg::ref_ptr<CScaleRulerNode> handleB;
    CScaleRulerNode* selected = nullptr;
    osg::ref_ptr<CAuxDrawable> line;
    float realLength = 0.0f;
    int state = 0;

    osg::ref_ptr<osg::MatrixTransform> transformA;
    osg::ref_ptr<osg::MatrixTransform> transformB;
    osg::ref_ptr<osg::Geode> lineGeode;
    osg::ref_ptr<osgText::Text> label;
    bool addedOnce = false;
};

} // namespace RENDERENGINE
