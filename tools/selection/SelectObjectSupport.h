#pragma once
// What the selection tool's files share: the object kinds, the pick and plane helpers, the
// placement matrices' rotation, the usage and undo records. Included only by the
// SelectObject*.cpp files of this folder; the names are file-local to each of them.
#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <osg/BoundingBox>
#include <osg/LineSegment>
#include <osg/Matrix>
#include <osg/MatrixTransform>
#include <osg/Plane>
#include <osg/Quat>

#include "scene/links/WebClientLink.h"
#include "scene/objects/ComputeAABBVisitor.h"
#include "scene/objects/GeometryMath.h"
#include "scene/objects/SceneObject.h"
#include "scene/records/DesignState.h"
#include "scene/records/ObjInfo.h"
#include "scene/records/RollBackList.h"
#include "scene/ruler/ScaleRuler.h"
#include "scene/view/SceneRenderer.h"
#include "tools/framework/ToolScene.h"
#include "tools/placement/PickSceneObject.h"

namespace DWELLIX {
namespace {

using RENDERENGINE::CSceneObject;
using E = osgGA::GUIEventAdapter;

constexpr float kPi = 3.14159265358979f;
constexpr float kClickSlop = 1.0f; // pixels

inline int ViewMode()
{
    RENDERENGINE::CSceneRenderer* renderer = Renderer();
    return renderer ? renderer->GetViewMode() : 0;
}

inline bool Pick(float x, float y, Hit& hit)
{
    osg::Node* root = ObjectRoot();
    return root && PickSceneObjectAtMouse(x, y, hit, root);
}

inline CSceneObject* AsObject(osg::Node* node)
{
    return dynamic_cast<CSceneObject*>(node);
}

inline bool KindIn(int kind, std::initializer_list<int> kinds)
{
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

inline osg::MatrixTransform* ParentTransform(osg::Node* node)
{
    return node && node->getNumParents() ? dynamic_cast<osg::MatrixTransform*>(node->getParent(0))
                                         : nullptr;
}

inline osg::BoundingBox BoxOf(osg::Node* node)
{
    RENDERENGINE::ComputeAABBVisitor visitor;
    node->accept(visitor);
    return visitor.getBoundingBox();
}

inline osg::ref_ptr<osg::LineSegment> Segment(const osg::Vec3& from, const osg::Vec3& to)
{
    return new osg::LineSegment(from, to);
}

inline osg::Vec3 OnPlane(float height, const osg::LineSegment& segment)
{
    return GeometryMath::IntersectLineWithPlane(
        osg::Plane(osg::Vec3(0.0f, 0.0f, 1.0f), osg::Vec3(0.0f, 0.0f, height)), segment);
}

// The rotation of a placement matrix as angle (0 to 2 pi) and axis, its scale left out.
inline void RotationOf(const osg::Matrix& matrix, double& angle, osg::Vec3d& axis)
{
    osg::Vec3d translation, scale;
    osg::Quat rotation, scaleOrientation;
    matrix.decompose(translation, rotation, scale, scaleOrientation);
    rotation.getRotate(angle, axis);
}

// `matrix` with its rotation replaced by `angle` about `axis`; scale and translation
// stay.
inline osg::Matrix WithRotation(const osg::Matrix& matrix, double angle, const osg::Vec3d& axis)
{
    osg::Vec3d translation, scale;
    osg::Quat rotation, scaleOrientation;
    matrix.decompose(translation, rotation, scale, scaleOrientation);
    return osg::Matrix::scale(scale) * osg::Matrix::rotate(angle, axis) *
           osg::Matrix::translate(translation);
}

inline void TextRecord(const std::string& what, const std::string& detail, int code)
{
    RENDERENGINE::WebClientLink().AddTextRecord(what, detail, code, "成功");
}

inline void PushRecord(const std::vector<ObjInfo>& before, const std::vector<ObjInfo>& after,
                       const std::vector<int>& steps)
{
    // The scale ruler's handles are no part of the design and give no record (type -1):
    // their moves are neither undone nor sent to partners.
    std::vector<ObjInfo> keptBefore, keptAfter;
    std::vector<int> keptSteps;
    if (before.size() == after.size() && after.size() == steps.size()) {
        for (std::size_t i = 0; i < after.size(); ++i) {
            if (before[i].type < 0 && after[i].type < 0)
                continue;
            keptBefore.push_back(before[i]);
            keptAfter.push_back(after[i]);
            keptSteps.push_back(steps[i]);
        }
        if (keptAfter.empty())
            return;
    } else {
        keptBefore = before;
        keptAfter = after;
        keptSteps = steps;
    }
    ROLL_BACK::CRollBackList::Instance()->Push(
        std::make_unique<ROLL_BACK::OperateObj>(keptBefore, keptAfter, keptSteps));
    // An undo record is an edit the design file must keep.
    g_designModified = true;
}

// The scale ruler while it is shown over an imported plan picture, else null.
inline RENDERENGINE::CScaleRuler* ShownRuler()
{
    RENDERENGINE::CScaleRuler* ruler = RENDERENGINE::CScaleRuler::Instance();
    return ruler && ruler->GetState() == 1 ? ruler : nullptr;
}

inline std::string FormatPoint(const char* label, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    return std::string(label) + text;
}

} // namespace
} // namespace DWELLIX
