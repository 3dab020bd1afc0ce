/*
 * Lets the user draw, move and resize a rectangle on a wall face and then cut the wall along it.
 * Hovering chooses the mode (m_modifyType), a press fixes the wall or the drag anchor, and drags
 * change the two corners according to that mode. The corners are kept in the wall's own frame, and
 * the rectangle, its handles and the dimension labels are redrawn from them. Execute turns the
 * corners into world points, hands them to the wall cutter, records one undo step and resets the
 * tool. Dragging, measuring and cutting all need a target wall, which the press sets and Reset
 * drops.
 */
#include "tools/surfaces/CutSurface.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <osg/LineStipple>
#include <osg/LineWidth>
#include <osgText/Text>

#include "platform/CLocale.h"
#include "platform/Diagnostics.h"
#include "platform/Text.h"
#include "scene/links/InViewLink.h"
#include "scene/links/ShellLink.h"
#include "scene/objects/AuxDrawable.h"
#include "scene/objects/ColorPalette.h"
#include "scene/objects/GeometryMath.h"
#include "scene/objects/SceneObject.h"
#include "scene/objects/UnitManager.h"
#include "scene/records/DesignState.h"
#include "scene/records/RollBackList.h"
#include "scene/view/SceneGraph.h"
#include "scene/walls/Wall.h"
#include "scene/walls/WallSurface.h"
#include "tools/framework/DesignOperationManager.h"
#include "tools/placement/PickSceneObject.h"
#include "tools/walls/WallCutter.h"
#include "tools/framework/ToolScene.h"

namespace DWELLIX {

using RENDERENGINE::CAuxDrawable;
using RENDERENGINE::CWall;
using Event = osgGA::GUIEventAdapter;

namespace {

constexpr int kLineCount = 4;
constexpr int kFirstLabel = 4;
constexpr int kLabelCount = 6;
constexpr float kProbeInset = 1.0f; // the cutter's probe points lie this far inside the edges
constexpr float kRoleChangeDistance = 2.0f; // an edge this close to the opposite one hands over
constexpr float kRectangleClickSlop = 1.0f; // pixels
constexpr float kNarrowGap = 20.0f;         // a side label this close moves to the edge
constexpr float kWallMargin = 0.1f;
constexpr float kLabelSize = 6.0f;
constexpr int kMillimetres = 5; // CUnitManager unit type
constexpr int kCuttingMenu = 2, kGeneralMenu = 0;
constexpr int kModifyStep = 5; // undo step code: the parts changed

// An empty font path leaves the text on osgText's default font. The text is marked dynamic because
// it changes while the scene is being drawn, and it starts empty so nothing shows before the first
// measurement.
osg::ref_ptr<osgText::Text> MakeLabel(const osg::Vec4& color,
                                      osgText::Text::AlignmentType alignment)
{
    osg::ref_ptr<osgText::Text> text = new osgText::Text;
    if (!RENDERENGINE::g_sceneLabelFont.empty())
        text->setFont(Platform::ToFsPath(RENDERENGINE::g_sceneLabelFont));
    text->setDataVariance(osg::Object::DYNAMIC);
    text->setCharacterSize(kLabelSize);
    text->setAlignment(alignment);
    text->setColor(color);
    text->setText("");
    return text;
}

// The axes are tested separately, so a shift of one pixel both across and down still counts as a
// click.
bool WithinClickSlop(const osg::Vec2f& a, const osg::Vec2f& b)
{
    return std::fabs(a.x() - b.x()) <= kRectangleClickSlop &&
           std::fabs(a.y() - b.y()) <= kRectangleClickSlop;
}

} // namespace

// The order in which drawables join m_dimensions is their address everywhere else: 0 to 3 the
// dashed lines, 4 to 7 the red labels of the gaps to the wall's borders, 8 the blue width and 9
// the blue height. A drawable inserted between them would break the unchecked casts in
// SetDimensionLine and SetDimensionLabel.
CCutSurface::CCutSurface()
    : m_rectangle(new CChangableRectangle), m_dimensions(new osg::Geode),
      m_transform(new osg::MatrixTransform)
{
    m_dimensions->setDataVariance(osg::Object::DYNAMIC);
    for (int i = 0; i < kLineCount; ++i) {
        osg::ref_ptr<CAuxDrawable> line = new CAuxDrawable(GL_LINES);
        line->SetColor(CColorPalette::GetRed());
        osg::StateSet* state = line->getOrCreateStateSet();
        state->setAttributeAndModes(new osg::LineWidth(2.0f));
        state->setAttributeAndModes(new osg::LineStipple(2, 0xAAAA));
        m_dimensions->addDrawable(line.get());
    }
    using T = osgText::Text;
    for (int i = 0; i < 4; ++i)
        m_dimensions->addDrawable(MakeLabel(CColorPalette::GetRed(), T::CENTER_TOP).get());
    m_dimensions->addDrawable(MakeLabel(CColorPalette::GetBlue(), T::CENTER_TOP).get());
    m_dimensions->addDrawable(MakeLabel(CColorPalette::GetBlue(), T::RIGHT_BOTTOM).get());

    m_transform->setDataVariance(osg::Object::DYNAMIC);
    // Rectangle and dimensions share one transform, so a single matrix set in
    // AttachRectangleToWall places both on the wall.
    m_transform->addChild(m_rectangle.get());
    m_transform->addChild(m_dimensions.get());
    if (RENDERENGINE::CSceneGraph* graph = Graph())
        graph->toolDrawingGroup->addChild(m_transform.get());
}

CCutSurface::~CCutSurface()
{
    if (RENDERENGINE::CSceneGraph* graph = Graph())
        graph->toolDrawingGroup->removeChild(m_transform.get());
}

// --- Events ---

bool CCutSurface::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    // An event that another handler has already consumed must not also draw or move the rectangle.
    if (ea.getHandled())
        return true;
    if (!DesignOperation::handle(ea, aa))
        return false;
    switch (ea.getEventType()) {
    case Event::PUSH:
        if (ea.getButton() == Event::LEFT_MOUSE_BUTTON) {
            OnLeftPress(ea);
            return true;
        }
        if (ea.getButton() == Event::RIGHT_MOUSE_BUTTON)
            m_rightPressPosition.set(ea.getX(), ea.getY());
        return false;
    case Event::MOVE: OnMove(ea); return true;
    case Event::DRAG:
        // The mask is compared as a whole: with a second button held down this is no left drag,
        // and the event is passed on unhandled.
        if (ea.getButtonMask() == Event::LEFT_MOUSE_BUTTON) {
            OnLeftDrag(ea);
            return true;
        }
        RENDERENGINE::InViewLink().HideOperationToolBar();
        return false;
    case Event::RELEASE:
        if (ea.getButton() == Event::LEFT_MOUSE_BUTTON) {
            OnLeftRelease(ea);
            return true;
        }
        if (ea.getButton() == Event::RIGHT_MOUSE_BUTTON) {
            OnRightRelease(ea);
            return true;
        }
        return false;
    case Event::KEYDOWN:
        if (ea.getKey() == Event::KEY_Escape) {
            Cancel();
            return true;
        }
        if (ea.getKey() == Event::KEY_Return) {
            Execute();
            return true;
        }
        return false;
    default: return false;
    }
}

bool CCutSurface::PickRectangle(float x, float y, osg::Vec3f& point) const
{
    RENDERENGINE::CSceneGraph* graph = Graph();
    Hit hit;
    // Only the tool-drawing group is searched, so a wall never hides the rectangle from this pick.
    // `point` is written on success alone, in the rectangle's frame, which is also the wall's.
    if (!graph || !PickSceneObjectAtMouse(x, y, hit, graph->toolDrawingGroup.get()) ||
        GetHitGeode(hit) != m_rectangle.get())
        return false;
    point = hit.getLocalIntersectPoint();
    return true;
}

void CCutSurface::OnLeftPress(const osgGA::GUIEventAdapter& ea)
{
    osg::Vec3f onRectangle;
    // A press on the rectangle begins a move or a resize in the mode the last hover chose. The
    // anchor is what MoveRectangle measures its first step from.
    if (PickRectangle(ea.getX(), ea.getY(), onRectangle)) {
        m_rectangle->UpdateHandles();
        m_dragAnchor = onRectangle;
    } else if (RENDERENGINE::CSceneGraph* graph = Graph()) {
        Hit hit;
        if (PickSceneObjectAtMouse(ea.getX(), ea.getY(), hit, graph->wallGroup.get())) {
            auto* wall = dynamic_cast<CWall*>(GetHitGeode(hit));
            auto* face = dynamic_cast<const RENDERENGINE::CWallSurface*>(hit.drawable.get());
            // A new rectangle starts only on a face of kind 0 and only in idle mode. The mode
            // stays idle, so the drags that follow set the second corner.
            if (wall && face && face->kind == 0 && (m_modifyType & kIdle)) {
                // The transform takes the wall's matrix before any points are drawn, because
                // corner A is given in that wall's frame. The old rectangle is emptied, and the
                // new one appears with the second corner.
                AttachRectangleToWall(wall);
                m_cornerA = hit.getLocalIntersectPoint();
                m_pressPosition.set(ea.getX(), ea.getY());
                m_rectangle->Clear();
            }
        }
    }
    RENDERENGINE::InViewLink().HideOperationToolBar();
}

void CCutSurface::OnMove(const osgGA::GUIEventAdapter& ea)
{
    osg::Vec3f point;
    int region = 0;
    if (PickRectangle(ea.getX(), ea.getY(), point)) {
        // The handles are tested before the body, since they belong to the same object and a hit
        // on one would otherwise count as a move. The y of the hit tells which side of the wall
        // the rectangle is on.
        if (m_rectangle->HitRegion(point, region)) {
            SetCurrentModifyTypeByModifyRegionType(region, point.y());
            SetCursorByCurrentModifyType();
        } else if (!(m_modifyType & kMove)) {
            m_modifyType = kMove;
            SetCursorByCurrentModifyType();
        }
    } else {
        m_modifyType = kIdle;
        SetCursorByCurrentModifyType();
    }
    // Before a wall has been pressed this does nothing, as TargetBounds answers false.
    UpdateDimensions();
}

void CCutSurface::OnLeftDrag(const osgGA::GUIEventAdapter& ea)
{
    RENDERENGINE::CSceneGraph* graph = Graph();
    Hit hit;
    // The pick goes to the wall group, so the rectangle lying in front does not catch it. When the
    // pointer leaves the target wall or another wall covers it, the rectangle keeps its last
    // place.
    if (!graph || !m_target.valid() ||
        !PickSceneObjectAtMouse(ea.getX(), ea.getY(), hit, graph->wallGroup.get()) ||
        GetHitGeode(hit) != m_target.get())
        return;
    const osg::Vec3f point = hit.getLocalIntersectPoint();
    if (m_modifyType & kIdle)
        SetSecondCorner(point);
    else if (m_modifyType & kMove)
        MoveRectangle(point);
    else
        ResizeRectangle(point);
    UpdateDimensions();
}

void CCutSurface::OnLeftRelease(const osgGA::GUIEventAdapter& ea)
{
    // While a move is under way the rectangle may overhang the wall; it is pulled back only here,
    // when the button goes up.
    if (m_modifyType & kMove)
        KeepRectangleInsideWall();
    RENDERENGINE::InViewLink().ShowConfirmBar(static_cast<float>(ea.getWindowWidth()),
                                              static_cast<float>(ea.getWindowHeight()), ea.getX(),
                                              ea.getY());
    RENDERENGINE::ShellLink().NotifySceneChanged(1);
    // A click places the default rectangle; without a wall under the press there is
    // nothing to place it on.
    if (m_target.valid() && WithinClickSlop(osg::Vec2f(ea.getX(), ea.getY()), m_pressPosition)) {
        // The offset has no y part, so both corners stay in the plane of the pressed face.
        SetSecondCorner(m_cornerA + osg::Vec3f(kClickSize, 0.0f, kClickSize));
        UpdateDimensions();
    }
}

void CCutSurface::OnRightRelease(const osgGA::GUIEventAdapter& ea)
{
    // A right button that travelled further than the click slop was a drag and opens no menu.
    if (!WithinClickSlop(osg::Vec2f(ea.getX(), ea.getY()), m_rightPressPosition))
        return;
    osg::Vec3f point;
    const int menu = PickRectangle(ea.getX(), ea.getY(), point) ? kCuttingMenu : kGeneralMenu;
    RENDERENGINE::InViewLink().ShowContextMenu(menu, ea.getX(), ea.getY());
}

// --- The rectangle ---

void CCutSurface::AttachRectangleToWall(CWall* wall)
{
    // Picks on the wall give points in the wall's local frame. Copying the matrix of the wall's
    // first parent makes those points valid for the rectangle without conversion; a wall without a
    // transform above it is taken to stand in the identity frame.
    const auto* parent = wall->getNumParents() > 0
                             ? dynamic_cast<const osg::MatrixTransform*>(wall->getParent(0))
                             : nullptr;
    m_transform->setMatrix(parent ? parent->getMatrix() : osg::Matrix::identity());
    m_target = wall;
}

void CCutSurface::RedrawWithHandles()
{
    // SetCorners comes first because the handles are placed around the face as drawn, not around
    // the stored corners.
    m_rectangle->SetCorners(m_cornerA, m_cornerB);
    m_rectangle->UpdateHandles();
}

void CCutSurface::SetSecondCorner(const osg::Vec3f& point)
{
    // The second corner may lie on any side of the first, as drawing and measuring sort the two.
    // Handles are left out while the rectangle is being spanned.
    m_cornerB = point;
    m_rectangle->SetCorners(m_cornerA, m_cornerB);
}

void CCutSurface::MoveRectangle(const osg::Vec3f& point)
{
    // Each event moves the rectangle by the step since the last one, so the anchor has to follow
    // the pointer. The y part is dropped: the first anchor lies on the drawn face, 0.1 in front of
    // the wall, and would otherwise pull the rectangle out of its plane.
    const osg::Vec3f d = point - m_dragAnchor;
    m_dragAnchor = point;
    const osg::Vec3f shift(d.x(), 0.0f, d.z());
    m_cornerA += shift;
    m_cornerB += shift;
    RedrawWithHandles();
}

void CCutSurface::ResizeRectangle(const osg::Vec3f& p)
{
    osg::Vec3f m, M;
    // `m` and `M` are working copies that the table below points into. They reach the stored
    // corners only at the end of the method.
    GeometryMath::GetMinMax(m_cornerA, m_cornerB, m, M);
    // Each dragged edge follows the point, but stops kMinExtent from the opposite edge;
    // pushed to within kRoleChangeDistance of it, the drag passes to the opposite edge
    // from the next event on.
    struct Edge {
        unsigned bit, opposite;
        float distance; // from the opposite edge, towards the dragged one
        float* moving;  // the coordinate the edge sets
        float limit;    // the coordinate kMinExtent from the opposite edge
        float target;
    };
    // All distances are taken before an edge moves. A corner drag has one bit for x and one for z
    // set, so two rows apply and each changes its own axis.
    const Edge edges[] = {
        {kTopEdge, kBottomEdge, p.z() - m.z(), &M.z(), m.z() + kMinExtent, p.z()},
        {kBottomEdge, kTopEdge, M.z() - p.z(), &m.z(), M.z() - kMinExtent, p.z()},
        {kMinXEdge, kMaxXEdge, M.x() - p.x(), &m.x(), M.x() - kMinExtent, p.x()},
        {kMaxXEdge, kMinXEdge, p.x() - m.x(), &M.x(), m.x() + kMinExtent, p.x()},
    };
    for (const Edge& edge : edges) {
        if (!(m_modifyType & edge.bit))
            continue;
        if (edge.distance < kRoleChangeDistance) {
            // Example: the bottom edge is at z 10 and the top edge is dragged to z 11. The
            // distance is 1, so the top bit gives way to the bottom bit; when the pointer goes on
            // to z 5, the bottom edge follows it there.
            m_modifyType = (m_modifyType & ~edge.bit) | edge.opposite;
            // Leaving here discards the working copies, so in a corner drag the other axis also
            // waits for the next event.
            return;
        }
        if (edge.distance > kRoleChangeDistance && edge.distance < kMinExtent)
            *edge.moving = edge.limit;
        else if (edge.distance > kMinExtent)
            *edge.moving = edge.target;
    }
    // From here on corner A holds the minimum and corner B the maximum, whichever way the
    // rectangle was first drawn.
    m_cornerA = m;
    m_cornerB = M;
    RedrawWithHandles();
}

bool CCutSurface::TargetBounds(osg::BoundingBox& box) const
{
    // Without a target `box` is left as it was, and a wall without faces gives an empty one; both
    // answer false, so callers must check before reading it.
    const CWall* wall = m_target.get();
    if (!wall)
        return false;
    // The faces alone: the wall's outline and labels are not part of its extent.
    box.init();
    for (unsigned i = 0; i < wall->getNumDrawables(); ++i)
        if (const auto* face =
                dynamic_cast<const RENDERENGINE::CWallSurface*>(wall->getDrawable(i)))
            box.expandBy(face->getBoundingBox());
    return box.valid();
}

void CCutSurface::KeepRectangleInsideWall()
{
    osg::BoundingBox bounds;
    if (!TargetBounds(bounds))
        return;
    // At both ends in x the rectangle keeps clear of half the wall's thickness plus the margin; in
    // z the margin alone applies. Example: a wall from x 0 to 300, 24 thick, ends at 287.9 for the
    // rectangle, so one from 250 to 300 moves by -12.1 to 237.9 to 287.9.
    const float h = m_target->GetWallWidth() / 2.0f;
    osg::Vec3f m, M;
    GeometryMath::GetMinMax(m_cornerA, m_cornerB, m, M);
    float dx = 0.0f, dz = 0.0f;
    if (M.x() >= bounds.xMax() - kWallMargin - h)
        dx = (bounds.xMax() - kWallMargin - h) - M.x();
    else if (m.x() <= bounds.xMin() + kWallMargin + h)
        dx = (bounds.xMin() + kWallMargin + h) - m.x();
    if (M.z() >= bounds.zMax() - kWallMargin)
        dz = (bounds.zMax() - kWallMargin) - M.z();
    else if (m.z() <= bounds.zMin() + kWallMargin)
        dz = (bounds.zMin() + kWallMargin) - m.z();
    // Both corners take the same shift, so the rectangle is moved but never resized.
    const osg::Vec3f shift(dx, 0.0f, dz);
    m_cornerA += shift;
    m_cornerB += shift;
    RedrawWithHandles();
}

void CCutSurface::SetCurrentModifyTypeByModifyRegionType(int region, float sideValue)
{
    // Seen from the +y side, x runs from right to left. The mirrored corner bits therefore also
    // make SetCursorByCurrentModifyType choose the diagonal that matches the corner on screen.
    const bool negativeSide = sideValue < 0.0f;
    switch (region) {
    case 2: m_modifyType = kMinXEdge; break;
    case 3: m_modifyType = kMaxXEdge; break;
    case 4: m_modifyType = kBottomEdge; break;
    case 5: m_modifyType = kTopEdge; break;
    // On the +y face a corner's x bit names the opposite edge; the first drag step hands
    // the drag over to the edge under the pointer.
    case 6: m_modifyType = negativeSide ? kMinXEdge | kTopEdge : kMaxXEdge | kTopEdge; break;
    case 7: m_modifyType = negativeSide ? kMaxXEdge | kBottomEdge : kMinXEdge | kBottomEdge; break;
    case 8: m_modifyType = negativeSide ? kMinXEdge | kBottomEdge : kMaxXEdge | kBottomEdge; break;
    // Example on the +y face: a drag at the largest x starts with the kMinXEdge bit. The pointer
    // is then almost no distance from the largest x, less than kRoleChangeDistance, so
    // ResizeRectangle swaps the bit to kMaxXEdge.
    case 9: m_modifyType = negativeSide ? kMaxXEdge | kTopEdge : kMinXEdge | kTopEdge; break;
    default:
        // An unknown region is only reported; the mode stays what it was.
        Platform::Diag("CCutSurface::SetCurrentModifyTypeByModifyRegionType()使用错误！");
        break;
    }
}

void CCutSurface::SetCursorByCurrentModifyType() const
{
    const unsigned t = m_modifyType;
    // Demands all the given bits. The corner pairs are tested before the single edges, because a
    // corner mode would also pass the looser edge tests below.
    auto has = [t](unsigned bits) { return (t & bits) == bits; };
    if (has(kMinXEdge | kBottomEdge) || has(kMaxXEdge | kTopEdge))
        SetToolCursor(kCursorRightUp);
    else if (has(kMinXEdge | kTopEdge) || has(kMaxXEdge | kBottomEdge))
        SetToolCursor(kCursorLeftUp);
    else if (t & (kMinXEdge | kMaxXEdge))
        SetToolCursor(kCursorLeftRight);
    else if (t & (kTopEdge | kBottomEdge))
        SetToolCursor(kCursorUpDown);
    else if (t & kMove)
        SetToolCursor(kCursorHand);
    else if (t & kIdle)
        SetToolCursor(m_cutType == 0 ? kCursorCutWall : kCursorMakeHole);
    else
        Platform::Diag("CCutSurface::SetCursorByCurrentModifyType()出现异常！");
}

void CCutSurface::GetRectangleSize(float& width, float& height) const
{
    osg::Vec3f m, M;
    GeometryMath::GetMinMax(m_cornerA, m_cornerB, m, M);
    width = M.x() - m.x();
    height = M.z() - m.z();
}

void CCutSurface::SetRectangleSize(float width, float height)
{
    if (!m_target.valid())
        return;
    // The size grows or shrinks around the centre: centre x 100 and width 40 give 80 to 120. The
    // centre is taken before either corner changes, and each corner keeps its y. The dimension
    // lines follow at the next UpdateDimensions.
    const osg::Vec3f c = (m_cornerA + m_cornerB) / 2.0f;
    m_cornerA.set(c.x() - width / 2.0f, m_cornerA.y(), c.z() - height / 2.0f);
    m_cornerB.set(c.x() + width / 2.0f, m_cornerB.y(), c.z() + height / 2.0f);
    RedrawWithHandles();
    // The new size may reach past the wall's borders, so the rectangle is shifted back and drawn
    // again if needed.
    KeepRectangleInsideWall();
}

// --- Dimensions ---

void CCutSurface::SetDimensionLine(int index, const osg::Vec3f& from, const osg::Vec3f& to)
{
    osg::ref_ptr<osg::Vec3Array> points = new osg::Vec3Array;
    points->push_back(from);
    points->push_back(to);
    static_cast<CAuxDrawable*>(m_dimensions->getDrawable(unsigned(index)))
        ->SetVertices(points.get());
}

void CCutSurface::SetDimensionLabel(int index, const osg::Vec3f& position, int axisAlignment,
                                    float value, int alignment)
{
    auto* text = static_cast<osgText::Text*>(m_dimensions->getDrawable(unsigned(index)));
    text->setPosition(position);
    text->setAxisAlignment(static_cast<osgText::Text::AxisAlignment>(axisAlignment));
    text->setAlignment(static_cast<osgText::Text::AlignmentType>(alignment));
    // `value` is in scene units; it is converted to millimetres and rounded to a whole number for
    // display.
    text->setText(Platform::FormatC("%0.0fmm", CUnitManager::GetUnitValue(value, kMillimetres)));
}

void CCutSurface::UpdateDimensions()
{
    osg::BoundingBox b;
    if (!TargetBounds(b))
        return;
    using T = osgText::Text;
    // Half the wall's thickness is taken off both side gaps, as in KeepRectangleInsideWall,
    // although the dashed lines run on to the wall's border. The gaps above and below are measured
    // to the border itself.
    const float h = m_target->GetWallWidth() / 2.0f;
    osg::Vec3f m, M;
    GeometryMath::GetMinMax(m_cornerA, m_cornerB, m, M);
    const float y = m.y();
    const float midX = (m.x() + M.x()) / 2.0f, midZ = (m.z() + M.z()) / 2.0f;
    auto at = [](float x, float yy, float z) { return osg::Vec3f(x, yy, z); };

    SetDimensionLine(0, at(midX, y, M.z()), at(midX, y, b.zMax()));
    SetDimensionLine(1, at(midX, y, m.z()), at(midX, y, b.zMin()));
    SetDimensionLine(2, at(m.x(), y, midZ), at(b.xMin(), y, midZ));
    SetDimensionLine(3, at(M.x(), y, midZ), at(b.xMax(), y, midZ));

    // The labels stand 1 in front of the face, readable from its side.
    const bool negative = y < 0.0f;
    const float ly = negative ? y - 1.0f : y + 1.0f;
    // The reversed plane turns the text round for a viewer on the +y side, who would otherwise
    // read it mirrored.
    const int axis = negative ? T::XZ_PLANE : T::REVERSED_XZ_PLANE;

    // Example: a wall starting at x 0, 24 thick, and a rectangle starting at x 50 give 38, with
    // the label in the middle of the line. Starting at x 30 gives 18, which is too narrow: the
    // label then hangs from the rectangle's edge and runs inwards over the rectangle.
    const float minGap = (m.x() - b.xMin()) - h;
    if (minGap <= kNarrowGap)
        SetDimensionLabel(4, at(m.x(), ly, midZ), axis, minGap,
                          negative ? T::LEFT_TOP : T::RIGHT_TOP);
    else
        SetDimensionLabel(4, at((m.x() + b.xMin()) / 2.0f, ly, midZ), axis, minGap, T::CENTER_TOP);
    const float maxGap = (b.xMax() - M.x()) - h;
    // The alignments are the reverse of those for the other gap, so this label too runs inwards
    // from its edge.
    if (maxGap <= kNarrowGap)
        SetDimensionLabel(5, at(M.x(), ly, midZ), axis, maxGap,
                          negative ? T::RIGHT_TOP : T::LEFT_TOP);
    else
        SetDimensionLabel(5, at((M.x() + b.xMax()) / 2.0f, ly, midZ), axis, maxGap, T::CENTER_TOP);
    SetDimensionLabel(6, at(midX, ly, (M.z() + b.zMax()) / 2.0f), axis, b.zMax() - M.z(),
                      T::CENTER_TOP);
    SetDimensionLabel(7, at(midX, ly, (m.z() + b.zMin()) / 2.0f), axis, m.z() - b.zMin(),
                      T::CENTER_TOP);
    SetDimensionLabel(8, at(midX, ly, M.z() + 1.0f), axis, M.x() - m.x(), T::CENTER_TOP);
    SetDimensionLabel(9, at(m.x() - 1.0f, ly, midZ), axis, M.z() - m.z(), T::RIGHT_BOTTOM);

    // Near the wall's top or ends, or on a small rectangle, those places let labels lie
    // on top of each other (the gap above over the width, a side gap over the height).
    // Then a label moves along what it measures, the edge or its dimension line, to the
    // first place there clear of the labels placed before it: the rectangle's own size
    // first, then the gaps. Labels that stand clear stay where they are.
    struct Measured {
        int label;
        osg::Vec3f from, to;
    };
    // The order is the priority: an earlier label claims its place and later ones have to avoid
    // it. The side gaps end half a wall thickness before the border, so a moved label stays within
    // the stretch its number measures.
    const Measured measured[] = {
        {8, at(m.x(), ly, M.z()), at(M.x(), ly, M.z())},
        {9, at(m.x(), ly, m.z()), at(m.x(), ly, M.z())},
        {6, at(midX, ly, M.z()), at(midX, ly, b.zMax())},
        {7, at(midX, ly, m.z()), at(midX, ly, b.zMin())},
        {4, at(m.x(), ly, midZ), at(b.xMin() + h, ly, midZ)},
        {5, at(M.x(), ly, midZ), at(b.xMax() - h, ly, midZ)},
    };
    struct Box {
        float x0, x1, z0, z1;
        // The comparisons are strict, so boxes that merely touch do not count as overlapping. y is
        // left out, as all labels stand in one plane.
        bool Meets(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && z0 < o.z1 && o.z0 < z1; }
    };
    const auto boxOf = [](const osgText::Text* text) {
        const osg::BoundingBox& box = text->getBoundingBox();
        return Box{box.xMin(), box.xMax(), box.zMin(), box.zMax()};
    };
    std::vector<Box> placed;
    for (const Measured& item : measured) {
        auto* text = static_cast<osgText::Text*>(m_dimensions->getDrawable(unsigned(item.label)));
        // Reads the box afresh on every call, since each trial below changes the text's position
        // or alignment and with it the box.
        const auto clear = [&] {
            const Box box = boxOf(text);
            return std::none_of(placed.begin(), placed.end(),
                                [&](const Box& other) { return box.Meets(other); });
        };
        if (!clear()) {
            const osg::Vec3f nominal = text->getPosition();
            const auto nominalAlignment = text->getAlignment();
            bool found = false;
            // Tries the middle first, then the quarters, then the ends, each with eight
            // alignments, so at most 40 trials. On an edge from x 10 to 50 the places are 30, 20,
            // 40, 10 and 50.
            for (const float f : {0.5f, 0.25f, 0.75f, 0.0f, 1.0f}) {
                for (const auto alignment :
                     {T::CENTER_TOP, T::CENTER_BOTTOM, T::LEFT_CENTER, T::RIGHT_CENTER, T::LEFT_TOP,
                      T::RIGHT_TOP, T::LEFT_BOTTOM, T::RIGHT_BOTTOM}) {
                    text->setPosition(item.from + (item.to - item.from) * f);
                    text->setAlignment(alignment);
                    // The assignment is intended: it keeps the result for the outer loop, and the
                    // text stays at the place just tried.
                    if ((found = clear()))
                        break;
                }
                if (found)
                    break;
            }
            // With no free place the label returns to where it stood and the overlap is accepted.
            if (!found) {
                text->setPosition(nominal);
                text->setAlignment(nominalAlignment);
            }
        }
        // Recorded even when it still overlaps, so that later labels keep clear of it too.
        placed.push_back(boxOf(text));
    }
}

void CCutSurface::ClearDimensions()
{
    // The rectangle goes as well, face, outline and handles, not just the dimensions. Labels are
    // set to empty text instead of being removed, which keeps the drawable indices valid.
    m_rectangle->Clear();
    for (int i = 0; i < kLineCount; ++i)
        static_cast<CAuxDrawable*>(m_dimensions->getDrawable(unsigned(i)))->ClearVertices();
    for (int i = kFirstLabel; i < kFirstLabel + kLabelCount; ++i)
        static_cast<osgText::Text*>(m_dimensions->getDrawable(unsigned(i)))->setText("");
}

// --- Reset and the cut ---

void CCutSurface::Reset()
{
    // Without a target, drags and measurements do nothing until the next press on a wall. The cut
    // type is left alone, so the same kind of cut can be drawn again.
    m_target = nullptr;
    ClearDimensions();
    m_cornerA = m_cornerB = m_dragAnchor = osg::Vec3f();
    m_modifyType = kIdle;
    RENDERENGINE::InViewLink().HideOperationToolBar();
}

void CCutSurface::Execute()
{
    if (m_cutType == 0 || m_cutType == 1) {
        if (m_cutType == 0)
            SplitFaces();
        else
            CutOpening();
        g_designModified = true;
    } else {
        Platform::Diag("出现不支持的切分操作类型！");
    }
    // Comes after the cut because CutTarget still needs the target and both corners. It also runs
    // for an unsupported type, which drops the rectangle without cutting.
    Reset();
    RENDERENGINE::ShellLink().NotifySceneChanged(1);
}

void CCutSurface::SplitFaces()
{
    CutTarget(false);
}

void CCutSurface::CutOpening()
{
    CutTarget(true);
}

void CCutSurface::CutTarget(bool opening)
{
    // Only a wall still in the scene is cut.
    osg::ref_ptr<CWall> wall = m_target.get();
    RENDERENGINE::CSceneGraph* graph = Graph();
    ROLL_BACK::CRollBackList* undo = ROLL_BACK::CRollBackList::Instance();
    // A wall without parents has been taken out of the scene graph. The undo list is required up
    // front, so no cut is made that could not be recorded.
    if (!wall || !graph || !undo || wall->getNumParents() == 0)
        return;
    // The cutter finds the pieces inside through points 1 inside each edge: a rectangle
    // of 2 or less across (a short drag, a size typed as 0) would have it split the faces
    // into bands across the whole wall instead.
    float width = 0.0f, height = 0.0f;
    GetRectangleSize(width, height);
    if (width <= kProbeInset * 2.0f || height <= kProbeInset * 2.0f)
        return;
    // The record has to be taken before the cutter changes the wall, since it is what undo goes
    // back to.
    ObjInfo before;
    wall->GetObjInfo(before);
    // The corners are in the wall's frame while the cutter takes world points. The rectangle's
    // matrix serves for the conversion because AttachRectangleToWall gave its transform the wall's
    // matrix.
    const osg::Matrix world =
        GeometryMath::GetSceneObjectWorldMatrix(m_rectangle.get(), graph->toolDrawingGroup.get());
    const osg::Vec3f a = m_cornerA * world, b = m_cornerB * world;
    if (opening)
        CWallCutter::CutRectangleByWorldPoints(wall.get(), a, b);
    else
        CWallCutter::CutRectangleOnFaces(wall.get(), a, b, 0);
    ClearDimensions();
    ObjInfo after;
    wall->GetObjInfo(after);
    // The step holds one record from before and one from after the cut, with one code for the
    // pair. The three lists run in parallel and the undo list takes ownership of the step.
    undo->Push(std::make_unique<ROLL_BACK::OperateObj>(
        std::vector<ObjInfo>{before}, std::vector<ObjInfo>{after}, std::vector<int>{kModifyStep}));
}

} // namespace DWELLIX
