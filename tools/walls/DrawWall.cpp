/*
 * Lets the user draw walls by clicking in the plan view, with a live preview of the next wall.
 * handle() feeds pointer events into a two-state machine: while m_clickState is 0 a move updates
 * m_hover and a left press fixes m_start; after that a move updates m_end and a press builds a
 * wall from m_start to m_end. Wall building runs through AddWall, which creates the scene node,
 * cuts crossing walls, registers the middle line and optimises, and RecordNewWall then pushes the
 * step onto the roll-back list. The preview is one geode whose drawables are found by their
 * position in it, so the constructor's order of addition matters. On a move, snapping comes first,
 * then the rubber band and guides, and KeepLabelsApart last, because it reads the texts and lines
 * the others have set.
 */
#include "tools/walls/DrawWall.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <vector>

#include <osg/LineStipple>
#include <osg/LineWidth>
#include <osg/Plane>
#include <osg/Point>
#include <osgViewer/View>

#include "platform/CLocale.h"
#include "platform/Text.h"
#include "scene/objects/ColorPalette.h"
#include "scene/records/DesignState.h"
#include "scene/objects/GeometryMath.h"
#include "scene/links/InViewLink.h"
#include "scene/records/RollBackList.h"
#include "scene/view/SceneGraph.h"
#include "scene/objects/SceneObject.h"
#include "scene/view/SceneRenderer.h"
#include "scene/objects/UnitManager.h"
#include "scene/walls/Wall.h"
#include "scene/walls/WallSettings.h"
#include "scene/links/WebClientLink.h"
#include "tools/framework/DesignOperationManager.h"
#include "tools/placement/PushObjectOutOfWalls.h"
#include "tools/walls/WallContour.h"
#include "tools/walls/PlanPoints.h"

namespace DWELLIX {

using RENDERENGINE::CAuxDrawable;
using RENDERENGINE::CWall;

namespace {

// Used both for turning a typed length into world units and for the length label, so the number
// typed and the number shown are in the same unit.
constexpr int kMillimetres = 5; // CUnitManager unit type

osg::ref_ptr<CAuxDrawable> MakeAux(GLenum mode, const osg::Vec4& color)
{
    osg::ref_ptr<CAuxDrawable> drawable = new CAuxDrawable(static_cast<int>(mode));
    drawable->SetColor(color);
    return drawable;
}

void SetLineWidth(osg::Drawable* drawable, float width)
{
    drawable->getOrCreateStateSet()->setAttributeAndModes(new osg::LineWidth(width));
}

osg::ref_ptr<osgText::Text> MakeText(const osg::Vec4& color, float size,
                                     osgText::Text::AlignmentType alignment)
{
    osg::ref_ptr<osgText::Text> text = new osgText::Text;
    // The labels of the 3D view share one font; the program ships it in place of the
    // system's "Fonts\arial.ttf".
    if (!RENDERENGINE::g_sceneLabelFont.empty())
        text->setFont(Platform::ToFsPath(RENDERENGINE::g_sceneLabelFont));
    // The text changes while the scene is being viewed; DYNAMIC makes OSG finish drawing it before
    // the next update may alter it.
    text->setDataVariance(osg::Object::DYNAMIC);
    text->setCharacterSize(size, 1.0f);
    text->setAxisAlignment(osgText::Text::SCREEN);
    text->setAlignment(alignment);
    text->setColor(color);
    text->setText("");
    return text;
}

} // namespace

osg::Vec4 GetMagentaColor()
{
    return osg::Vec4(1.0f, 0.0f, 1.0f, 1.0f);
}

// The order of the addDrawable calls is a contract with AuxAt and TextAt: 0 rubber band, 1 snap
// marker, 2 crossing markers, 3 length label, 4 to 7 guide lines, 8 to 11 guide labels, 12 wall
// outline. A drawable inserted in between shifts the later ones and has to be matched in the index
// constants.
CDrawWall::CDrawWall() : m_overlay(new osg::Geode)
{
    // Room for 50 points without reallocation; it is not a limit.
    m_crossingPoints.reserve(50);
    CWallContourManager::Create();

    m_overlay->setDataVariance(osg::Object::DYNAMIC);
    osg::ref_ptr<CAuxDrawable> rubberBand = MakeAux(GL_LINES, CColorPalette::GetGreen());
    SetLineWidth(rubberBand.get(), 3.0f);
    m_overlay->addDrawable(rubberBand.get());

    osg::ref_ptr<CAuxDrawable> marker = MakeAux(GL_POINTS, CColorPalette::GetRed());
    marker->getOrCreateStateSet()->setAttributeAndModes(new osg::Point(6.0f));
    m_overlay->addDrawable(marker.get());

    osg::ref_ptr<CAuxDrawable> crossings = MakeAux(GL_POINTS, GetMagentaColor());
    crossings->getOrCreateStateSet()->setAttributeAndModes(new osg::Point(10.0f));
    m_overlay->addDrawable(crossings.get());

    m_overlay->addDrawable(MakeText(CColorPalette::GetGreen(), 20.0f, osgText::Text::LEFT_TOP));

    for (int i = 0; i < 4; ++i) {
        osg::ref_ptr<CAuxDrawable> guide = MakeAux(GL_LINES, CColorPalette::GetDarkGray());
        SetLineWidth(guide.get(), 2.0f);
        // The pattern alternates single bits and the factor 2 stretches each to two pixels, giving
        // dashes of two pixels with gaps of two.
        guide->getOrCreateStateSet()->setAttributeAndModes(new osg::LineStipple(2, 0xAAAA));
        m_overlay->addDrawable(guide.get());
    }
    // A second loop rather than part of the first, so that the four lines and the four labels each
    // stay contiguous and the same offset i picks a line and its label.
    for (int i = 0; i < 4; ++i)
        m_overlay->addDrawable(
            MakeText(CColorPalette::GetDarkGray(), 15.0f, osgText::Text::RIGHT_BOTTOM));

    osg::ref_ptr<CAuxDrawable> outline = MakeAux(GL_LINE_LOOP, CColorPalette::GetWhite());
    SetLineWidth(outline.get(), 2.0f);
    m_overlay->addDrawable(outline.get());

    if (RENDERENGINE::CSceneGraph* graph = RENDERENGINE::CSceneGraph::Instance())
        graph->toolDrawingGroup->addChild(m_overlay.get());
}

// The cast is unchecked: the index must be that of a CAuxDrawable, not of one of the text labels
// that share the geode.
CAuxDrawable* CDrawWall::AuxAt(int index) const
{
    return static_cast<CAuxDrawable*>(m_overlay->getDrawable(static_cast<unsigned>(index)));
}

osgText::Text* CDrawWall::TextAt(int index) const
{
    return static_cast<osgText::Text*>(m_overlay->getDrawable(static_cast<unsigned>(index)));
}

// Returns true when the event is consumed, which also keeps it from the camera. An event already
// handled is reported as consumed without touching the tool, and outside view mode 2 a half-drawn
// wall is dropped at the next event that gets this far.
bool CDrawWall::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    using Event = osgGA::GUIEventAdapter;
    if (ea.getHandled())
        return true;
    if (!DesignOperation::handle(ea, aa))
        return false;
    RENDERENGINE::CSceneRenderer* renderer = DesignOperationManager::Instance()->GetRenderer();
    if (renderer->GetViewMode() != 2) {
        ClearDrawingState();
        return false;
    }

    switch (ea.getEventType()) {
    case Event::PUSH:
        if (ea.getButton() != Event::LEFT_MOUSE_BUTTON)
            return false;
        return HandleLeftPress(ea);
    case Event::RELEASE:
        if (ea.getButton() == Event::LEFT_MOUSE_BUTTON) {
            RENDERENGINE::InViewLink().ShowConfirmBar(static_cast<float>(ea.getWindowWidth()),
                                                      static_cast<float>(ea.getWindowHeight()),
                                                      ea.getX(), ea.getY());
            g_designModified = true;
            return true;
        }
        if (ea.getButton() == Event::RIGHT_MOUSE_BUTTON) {
            // The menu gets 1 while a wall is under way and 0 when no start point has been set.
            RENDERENGINE::InViewLink().ShowContextMenu(m_clickState == 1 ? 1 : 0, ea.getX(),
                                                       ea.getY());
            return true;
        }
        return false;
    // The mask is compared as a whole, so a drag with the middle and another button held together
    // is still consumed here.
    case Event::DRAG:
        // Only a middle-button drag may pan the camera behind the tool.
        return ea.getButtonMask() != Event::MIDDLE_MOUSE_BUTTON;
    case Event::MOVE: HandleMove(ea); return true;
    case Event::KEYDOWN:
        if (ea.getKey() == Event::KEY_Escape || ea.getKey() == Event::KEY_Return) {
            Cancel();
            return true;
        }
        // The switch takes effect at the next move or press, as both read m_autoAlign before
        // aligning the start point.
        if (ea.getKey() == Event::KEY_F7) {
            m_autoAlign = !m_autoAlign;
            return true;
        }
        return false;
    default: return false;
    }
}

// Gives the world segment under the pointer, from the near point to the far one. On false the ray
// has not been set, so callers must not use it.
bool CDrawWall::PointerRay(const osgGA::GUIEventAdapter& ea, osg::LineSegment& ray) const
{
    const DesignOperationManager* manager = DesignOperationManager::Instance();
    RENDERENGINE::CSceneRenderer* renderer = manager ? manager->GetRenderer() : nullptr;
    osg::Vec3 nearPoint, farPoint;
    if (!renderer || !renderer->ScreenToWorld(ea.getX(), ea.getY(), nearPoint, farPoint))
        return false;
    ray.set(nearPoint, farPoint);
    return true;
}

// The plane equation is z - g_wallDrawingPlaneZ = 0, so for a value of 130.5 the pointer is
// projected onto the horizontal plane z = 130.5.
osg::Vec3f CDrawWall::OnDrawingPlane(const osg::LineSegment& ray)
{
    return GeometryMath::IntersectLineWithPlane(osg::Plane(0.0, 0.0, 1.0, -g_wallDrawingPlaneZ),
                                                ray);
}

// The first press sets the start, from the snapped hover point if there is one and otherwise from
// the ray. Later presses ignore the ray and use m_end as the last move left it, so the wall built
// ends where the preview showed it.
bool CDrawWall::HandleLeftPress(const osgGA::GUIEventAdapter& ea)
{
    osg::ref_ptr<osg::LineSegment> ray = new osg::LineSegment;
    const bool hasRay = PointerRay(ea, *ray);
    // Must precede the calls to OnDrawingPlane below, which read it. It is refreshed at each press
    // to follow the current wall height: a height of 130 puts the plane at 130.5, just above the
    // tops of such walls.
    g_wallDrawingPlaneZ = g_wallHeight + 0.5f;
    if (m_clickState == 0) {
        if (m_snapKind != 0)
            m_start = m_hover;
        else if (hasRay)
            m_start = OnDrawingPlane(*ray);
        else
            return true;
        m_clickState = 1;
        return true;
    }

    // Too short a wall is ignored and the start is kept: with a thickness of 10, a length of 5 or
    // less builds nothing. This also absorbs a second press without a move in between, where m_end
    // still equals m_start.
    if ((m_end - m_start).length() <= g_wallThickness / 2.0f)
        return true;
    // RecordNewWall appends to these lists, so entries left from the previous wall would otherwise
    // be pushed again with this one.
    ClearRecords();
    if (m_snapKind == 1 && m_autoAlign)
        AlignStartPoint(m_start, m_end, true);
    HideRubberBand();
    CWall* wall = AddWall(m_start, m_end, g_wallThickness, g_wallHeight);
    RecordNewWall(wall);
    // The next wall continues from this end; m_clickState stays 1, so the chain goes on until the
    // drawing state is cleared.
    m_start = m_end;
    return true;
}

void CDrawWall::HandleMove(const osgGA::GUIEventAdapter& ea)
{
    osg::ref_ptr<osg::LineSegment> ray = new osg::LineSegment;
    if (!PointerRay(ea, *ray))
        return;
    if (m_clickState == 0) {
        m_hover = OnDrawingPlane(*ray);
        RENDERENGINE::CSceneGraph* graph = RENDERENGINE::CSceneGraph::Instance();
        // With no walls in the scene there is nothing to snap to or to draw guides from.
        if (graph && graph->wallGroup->getNumChildren() > 0) {
            SnapPoint(m_hover);
            ShowGuides(m_hover);
            KeepLabelsApart();
        }
        return;
    }
    m_end = OnDrawingPlane(*ray);
    SnapPoint(m_end);
    // The preview aligns a copy of the start. m_start stays as clicked, so each move is aligned
    // afresh from it rather than from the previous move's result; the press is what aligns m_start
    // itself.
    osg::Vec3f s = m_start;
    const osg::Vec3f e = m_end;
    if (m_snapKind == 1 && m_autoAlign)
        AlignStartPoint(s, e, false);
    UpdateRubberBand(s, e);
    ShowGuides(e);
    KeepLabelsApart();
}

void CDrawWall::Reset()
{
    ClearDrawingState();
    RENDERENGINE::InViewLink().HideOperationToolBar();
}

void CDrawWall::Execute()
{
    Reset();
}

// Drops just the pending segment and its preview. Walls already built stay in the scene, each with
// its own roll-back step.
void CDrawWall::Cancel()
{
    Reset();
    ReturnToSelection();
}

// Also runs for events outside view mode 2, so it has to be harmless when repeated. It leaves
// m_autoAlign and the drawing plane's height as they are.
void CDrawWall::ClearDrawingState()
{
    m_start = m_end = m_hover = osg::Vec3f();
    m_clickState = 0;
    m_snapKind = 0;
    m_crossingPoints.clear();
    AuxAt(kCrossingMarkers)->ClearVertices();
    HideSnapMarker();
    HideGuides();
    HideRubberBand();
}

// Keeps the direction of the rubber band and replaces its length. From (0, 0) with the pointer at
// (30, 40), the direction is (0.6, 0.8), and a length of 100 world units moves the end to (60,
// 80). The new end then becomes the start of the next wall, as after a click.
void CDrawWall::AddWallWithLength(float millimetres)
{
    ClearRecords();
    osg::Vec3f d = m_end - m_start;
    // The length is measured in plan, so a height difference between the two points must not
    // shorten it.
    d.z() = 0.0f;
    const float length = CUnitManager::GetWorldValue(millimetres, kMillimetres);
    // Without a rubber-band direction, or with a length of zero, there is no wall to
    // make: a wall of no length has no direction and no placement.
    if (d.length() == 0.0f || length == 0.0f)
        return;
    d.normalize();
    m_end = m_start + d * length;
    CWall* wall = AddWall(m_start, m_end, g_wallThickness, g_wallHeight);
    m_start = m_end;
    RecordNewWall(wall);
}

// The wall has to be in the scene before the later steps work on it, and its middle line is
// registered after the crossing walls are cut and before the optimisation. Returns null, with none
// of those steps done, when there is no scene graph.
CWall* CDrawWall::AddWall(const osg::Vec3f& start, const osg::Vec3f& end, float thickness,
                          float height)
{
    CWall* wall = CreateWall(start, end, thickness, height);
    if (!wall)
        return nullptr;
    CutCrossingWalls(wall);
    RegisterWallMiddleLine(wall);
    OptimizeWall(wall);
    return wall;
}

CWall* CDrawWall::CreateWall(const osg::Vec3f& start, const osg::Vec3f& end, float thickness,
                             float height)
{
    RENDERENGINE::CSceneGraph* graph = RENDERENGINE::CSceneGraph::Instance();
    if (!graph)
        return nullptr;
    RENDERENGINE::WebClientLink().AddTextRecord("画墙", "", -1, "成功");
    osg::ref_ptr<osg::MatrixTransform> transform = new osg::MatrixTransform;
    transform->setDataVariance(osg::Object::DYNAMIC);
    PlaceWallTransform(start, end, height, transform.get());
    osg::ref_ptr<CWall> wall = new CWall;
    wall->BuildWallGeometry(start, end, thickness, height);
    transform->addChild(wall.get());
    graph->wallGroup->addChild(transform.get());
    wall->CreateAuxDrawables();
    // The raw pointer outlives the local references because wallGroup holds the transform and the
    // transform holds the wall. Callers do not own it.
    return wall.get();
}

// The wall's local origin is its centre, so half the height as z stands it on z = 0 whatever the z
// of the two points. A wall from (0, 0) to (300, 0) of height 130 is placed at (150, 0, 65).
void CDrawWall::PlaceWallTransform(const osg::Vec3f& start, const osg::Vec3f& end, float height,
                                   osg::MatrixTransform* transform)
{
    osg::Vec3f position = (start + end) / 2.0f;
    position.z() = height / 2.0f;
    osg::Matrixf matrix;
    ComposeObjectMatrix(matrix, position, osg::Vec3f(1.0f, 1.0f, 1.0f),
                        osg::Vec2f(GetDirectionAngle(start, end), 0.0f));
    transform->setMatrix(matrix);
}

// Angle in degrees from the +x axis to the direction a to b, in the range -180 to 180. The points
// must differ, since the dot product is divided by their distance. A cosine of -0.999 or less
// counts as -1, so directions within about 2.6 degrees of -x give a half turn.
float CDrawWall::GetDirectionAngle(const osg::Vec3f& a, const osg::Vec3f& b)
{
    const osg::Vec3f v = b - a;
    float c = (osg::Vec3f(1.0f, 0.0f, 0.0f) * v) / v.length();
    if (c >= 1.0f) // also the rounding just above 1, where acos has no value
        c = 1.0f;
    else if (c <= -0.999f)
        c = -1.0f;
    float angle = std::acos(c);
    // acos yields 0 to 180 and cannot tell up from down, so the sign comes from y: (0, 0) to (0,
    // 300) gives 90, and (0, 0) to (0, -300) gives -90.
    if (a.y() > b.y())
        angle = -angle;
    return osg::RadiansToDegrees(angle);
}

// A null wall, which AddWall returns on failure, leaves no roll-back step. The empty ObjInfo and
// the code 0 are the counterparts of the wall's own entry in the other two lists.
void CDrawWall::RecordNewWall(CWall* wall)
{
    if (!wall)
        return;
    AppendObjInfo(wall, m_beforeRecords);
    m_afterRecords.push_back(ObjInfo());
    m_stepCodes.push_back(0);
    ROLL_BACK::CRollBackList::Instance()->Push(
        std::make_unique<ROLL_BACK::OperateObj>(m_beforeRecords, m_afterRecords, m_stepCodes));
}

void CDrawWall::ClearRecords()
{
    m_beforeRecords.clear();
    m_afterRecords.clear();
    m_stepCodes.clear();
}

void CDrawWall::UpdateRubberBand(const osg::Vec3f& s, const osg::Vec3f& e)
{
    osg::ref_ptr<osg::Vec3Array> band = MakePoints({s, e});
    AuxAt(kRubberBand)->SetVertices(band.get());

    const osg::Vec3f d = e - s;
    // The direction turned by 90 degrees in plan and scaled to half the thickness. For a band from
    // (0, 0) to (300, 0) and a thickness of 10 it is (0, 5), so the outline runs (0, 5), (0, -5),
    // (300, -5), (300, 5). The corners must go round in this order, because the outline is drawn
    // as a closed loop.
    osg::Vec3f n(-d.y(), d.x(), 0.0f);
    n.normalize();
    n *= g_wallThickness / 2.0f;
    osg::ref_ptr<osg::Vec3Array> outline = MakePoints({s + n, s - n, e - n, e + n});
    AuxAt(kWallOutline)->SetVertices(outline.get());

    osgText::Text* label = TextAt(kLengthLabel);
    label->setPosition(osg::Vec3((s.x() + e.x()) / 2.0f, (s.y() + e.y()) / 2.0f, s.z()));
    label->setText(
        Platform::FormatC("L:%0.0fmm", CUnitManager::GetUnitValue(d.length(), kMillimetres)));
}

// The empty text and cleared vertices also tell KeepLabelsApart to skip the length label.
void CDrawWall::HideRubberBand()
{
    AuxAt(kRubberBand)->ClearVertices();
    AuxAt(kWallOutline)->ClearVertices();
    TextAt(kLengthLabel)->setText("");
}

// Greedy placement: room names and walls are fixed obstacles, then the length label is placed,
// then the guide labels in index order. Each label placed becomes an obstacle to those after it,
// so the length label has first choice. A guide label that finds no room is blanked, while its
// line stays.
void CDrawWall::KeepLabelsApart()
{
    // The labels turn to face the screen, so they are laid out in the screen's plane:
    // along the camera's right and up directions in the world.
    osg::Vec3f right(1.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f);
    const DesignOperationManager* manager = DesignOperationManager::Instance();
    RENDERENGINE::CSceneRenderer* renderer = manager ? manager->GetRenderer() : nullptr;
    if (osgViewer::View* view = renderer ? renderer->GetViewLink().GetView(0) : nullptr) {
        // The inverse view matrix takes the camera's axes into the world. transform3x3 leaves out
        // the translation, as these are directions, and normalising removes any scale.
        const osg::Matrixd toWorld = osg::Matrixd::inverse(view->getCamera()->getViewMatrix());
        right = osg::Matrixd::transform3x3(osg::Vec3d(1.0, 0.0, 0.0), toWorld);
        up = osg::Matrixd::transform3x3(osg::Vec3d(0.0, 1.0, 0.0), toWorld);
        right.normalize();
        up.normalize();
    }
    // The products are dot products: a point's coordinates along right and up.
    const auto onScreen = [&](const osg::Vec3f& p) { return osg::Vec2f(p * right, p * up); };

    struct Box {
        float x0, x1, y0, y1;
        bool Meets(const Box& other) const
        {
            // Strict comparisons, so boxes that merely share an edge do not meet.
            return x0 < other.x1 && other.x0 < x1 && y0 < other.y1 && other.y0 < y1;
        }
    };
    // The box a label's glyphs cover with its anchor at `at`, in screen-plane units,
    // grown by a small gap. The text's own box is laid out unturned in its x-y plane,
    // which the turn to the screen maps onto right and up.
    const auto boxAt = [&](const osgText::Text* text, const osg::Vec3f& at) {
        // The bounds depend on the label's present alignment and position. Subtracting the anchor
        // leaves the offsets of the glyphs from it, which can then be applied at any trial point;
        // the alignment must therefore be set before this is called.
        const osg::BoundingBox& bound = text->getBoundingBox();
        const osg::Vec3f anchor = text->getPosition();
        const float gap = 0.1f * text->getCharacterHeight();
        const float u = at * right, v = at * up;
        return Box{u + bound.xMin() - anchor.x() - gap, u + bound.xMax() - anchor.x() + gap,
                   v + bound.yMin() - anchor.y() - gap, v + bound.yMax() - anchor.y() + gap};
    };

    // What no label may cover: the room names of the plan and the walls, each wall as
    // the four corners of its footprint on the screen.
    std::vector<Box> placed;
    RENDERENGINE::CSceneGraph* graph = RENDERENGINE::CSceneGraph::Instance();
    if (graph && graph->planAidGroup && graph->planAidGroup->getNumChildren() > 2)
        if (const osg::Geode* names = graph->planAidGroup->getChild(2)->asGeode())
            for (unsigned i = 0; i < names->getNumDrawables(); ++i) {
                const auto* name = dynamic_cast<const osgText::Text*>(names->getDrawable(i));
                if (name && !name->getText().empty() && name->getBoundingBox().valid())
                    placed.push_back(boxAt(name, name->getPosition()));
            }
    using Quad = std::array<osg::Vec2f, 4>;
    std::vector<Quad> walls;
    for (const RENDERENGINE::WallLineEntry& entry : RegisteredWallLines()) {
        const osg::Vec3f a = Flat(entry.segment->start()), b = Flat(entry.segment->end());
        osg::Vec3f n(a.y() - b.y(), b.x() - a.x(), 0.0f);
        // normalize returns the former length, so a line of no length, which has no side
        // direction, is skipped along with entries that have no wall.
        if (n.normalize() == 0.0f || !entry.wall)
            continue;
        n *= entry.wall->GetWallWidth() / 2.0f;
        walls.push_back({onScreen(a + n), onScreen(b + n), onScreen(b - n), onScreen(a - n)});
    }
    // Separating axes: the box's own two and the footprint's two edge normals.
    const auto meetsWall = [&](const Box& box) {
        const Quad corners{osg::Vec2f(box.x0, box.y0), osg::Vec2f(box.x1, box.y0),
                           osg::Vec2f(box.x1, box.y1), osg::Vec2f(box.x0, box.y1)};
        const auto apart = [](const Quad& p, const Quad& q, const osg::Vec2f& axis) {
            float p0 = 1e30f, p1 = -1e30f, q0 = 1e30f, q1 = -1e30f;
            for (int k = 0; k < 4; ++k) {
                p0 = std::min(p0, p[k] * axis);
                p1 = std::max(p1, p[k] * axis);
                q0 = std::min(q0, q[k] * axis);
                q1 = std::max(q1, q[k] * axis);
            }
            return p1 <= q0 || q1 <= p0;
        };
        return std::any_of(walls.begin(), walls.end(), [&](const Quad& wall) {
            // One axis with a gap proves that the two shapes are apart; they overlap only if none
            // of the four has one. Two edges of the footprint are enough because opposite edges
            // stay parallel on the screen, even when a tilted view skews the rectangle.
            const osg::Vec2f e1 = wall[1] - wall[0], e2 = wall[3] - wall[0];
            for (const osg::Vec2f& axis :
                 {osg::Vec2f(1.0f, 0.0f), osg::Vec2f(0.0f, 1.0f), osg::Vec2f(-e1.y(), e1.x()),
                  osg::Vec2f(-e2.y(), e2.x())})
                if (apart(corners, wall, axis))
                    return false;
            return true;
        });
    };
    const auto clearAt = [&](const osgText::Text* text, const osg::Vec3f& at) {
        const Box box = boxAt(text, at);
        return !meetsWall(box) && std::none_of(placed.begin(), placed.end(),
                                               [&](const Box& other) { return box.Meets(other); });
    };
    // Tries the anchor on the line from a to b, nearest its middle first and alternately
    // towards either end, with each alignment in turn (the text then stands on that side
    // of the line); the first clear place is kept and true. Only where the line has no
    // clear place and runs along a wall (its middle inside the wall's footprint) does the
    // anchor step off it, to either side, by about half a wall's thickness at a time, so
    // that the label stands beside the wall. Otherwise the first alignment is back and
    // false.
    using Alignment = osgText::Text::AlignmentType;
    const auto placeBeside = [&](osgText::Text* label, const osg::Vec3f& a, const osg::Vec3f& b,
                                 std::initializer_list<Alignment> alignments) {
        constexpr int kSteps = 20;
        osg::Vec3f across(a.y() - b.y(), b.x() - a.x(), 0.0f);
        across.normalize();
        // The size of one sideways step. With a thickness of 10 and a character height of 20 it is
        // 5 + 4 = 9, so the offsets tried are 0, 9, -9, 18 and -18.
        across *= g_wallThickness / 2.0f + 0.2f * label->getCharacterHeight();
        const osg::Vec2f middle = onScreen((a + b) / 2.0f);
        // A box of 0.02 by 0.02 serves as a point test for the middle of the line.
        const bool alongWall = meetsWall(
            Box{middle.x() - 0.01f, middle.x() + 0.01f, middle.y() - 0.01f, middle.y() + 0.01f});
        for (const int off : {0, 1, -1, 2, -2})
            for (const Alignment alignment : alignments) {
                if (off != 0 && !alongWall)
                    break;
                label->setAlignment(alignment);
                for (int step = 0; step <= kSteps; ++step)
                    for (int side : {1, -1}) {
                        // Step 0 gives 0.5, step 1 gives 0.525 and then 0.475, and step 20 reaches
                        // the ends 1 and 0.
                        const float f = 0.5f + side * 0.5f * static_cast<float>(step) / kSteps;
                        const osg::Vec3f at = a + (b - a) * f + across * static_cast<float>(off);
                        if (clearAt(label, at)) {
                            placed.push_back(boxAt(label, at));
                            label->setPosition(at);
                            return true;
                        }
                        // At step 0 both sides give the same middle point, so the second would
                        // repeat the test.
                        if (step == 0)
                            break;
                    }
            }
        label->setAlignment(*alignments.begin());
        return false;
    };

    // The length label beside its rubber band; where the band has no clear place it
    // stays at the band's middle, since the length is what the user draws by.
    osgText::Text* length = TextAt(kLengthLabel);
    // The cast yields null when there is no vertex array, and the size test below rejects anything
    // but a two-point band.
    const auto* band = dynamic_cast<const osg::Vec3Array*>(AuxAt(kRubberBand)->getVertexArray());
    if (!length->getText().empty() && length->getBoundingBox().valid() && band &&
        band->size() == 2) {
        const osg::Vec3f a = (*band)[0], b = (*band)[1];
        const osg::Vec3f middle(((a + b) / 2.0f).x(), ((a + b) / 2.0f).y(), a.z());
        if (!placeBeside(length, osg::Vec3f(a.x(), a.y(), a.z()), osg::Vec3f(b.x(), b.y(), a.z()),
                         {osgText::Text::LEFT_TOP, osgText::Text::RIGHT_BOTTOM,
                          osgText::Text::LEFT_BOTTOM, osgText::Text::RIGHT_TOP})) {
            length->setPosition(middle);
            placed.push_back(boxAt(length, middle));
        }
    }

    // Runs after the length label so that its box is already among the obstacles. Guides without
    // text, without a two-point line or without valid bounds are passed over.
    for (int i = 0; i < 4; ++i) {
        osgText::Text* label = TextAt(kFirstGuideLabel + i);
        const auto* ends =
            dynamic_cast<const osg::Vec3Array*>(AuxAt(kFirstGuideLine + i)->getVertexArray());
        if (label->getText().empty() || !ends || ends->size() < 2 ||
            !label->getBoundingBox().valid())
            continue;
        // Above the line first, as every guide label stands, then below it, then to
        // either side of its end, which a short line across the screen's height needs.
        if (!placeBeside(label, (*ends)[0], (*ends)[1],
                         {osgText::Text::RIGHT_BOTTOM, osgText::Text::RIGHT_TOP,
                          osgText::Text::LEFT_BOTTOM, osgText::Text::LEFT_TOP}))
            label->setText("");
    }
}

// Draws from a copy of m_crossingPoints, so a later change to the list shows up only after another
// call.
void CDrawWall::RedrawCrossingMarkers()
{
    osg::ref_ptr<osg::Vec3Array> points =
        new osg::Vec3Array(m_crossingPoints.begin(), m_crossingPoints.end());
    AuxAt(kCrossingMarkers)->SetVertices(points.get());
}

} // namespace DWELLIX
