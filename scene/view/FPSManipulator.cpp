#include "scene/view/FPSManipulator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <osg/Math>
#include <osg/MatrixTransform>
#include <osgUtil/IntersectionVisitor>
#include <osgUtil/LineSegmentIntersector>

#include "platform/CLocale.h"
#include "scene/links/InViewLink.h"
#include "scene/view/ManipulatorSupport.h"
#include "scene/links/ShellLink.h"
#include "scene/walls/Wall.h"
#include "scene/walls/WallSettings.h"
#include "scene/walls/WallSurface.h"

using namespace ManipulatorSupport;
using E = osgGA::GUIEventAdapter;

namespace {

constexpr double kThrowTime = 0.02;
constexpr double kHomeEyeHeight = 75.0;
// The eye stays this far above the floor and below the wall tops.
constexpr double kEyeMargin = 10.0;

// How far the start looks for the first wall ahead (2 km).
constexpr double kFarSight = 100000.0;
// How far the walk-through starts before the wall behind it (0.5 m).
constexpr double kBackToWall = 25.0;

double SignedPolygonArea(const std::vector<osg::Vec2d>& polygon)
{
    double twice = 0.0;
    for (std::size_t i = 0, n = polygon.size(); i < n; ++i) {
        const osg::Vec2d& a = polygon[i];
        const osg::Vec2d& b = polygon[(i + 1) % n];
        twice += a.x() * b.y() - b.x() * a.y();
    }
    return twice / 2.0;
}

// The area centroid; the vertices' mean for a degenerate outline.
osg::Vec2d PolygonCentroid(const std::vector<osg::Vec2d>& polygon)
{
    const double area = SignedPolygonArea(polygon);
    osg::Vec2d sum;
    if (std::abs(area) < 1e-9) {
        for (const osg::Vec2d& p : polygon)
            sum += p;
        return polygon.empty() ? sum : sum / double(polygon.size());
    }
    for (std::size_t i = 0, n = polygon.size(); i < n; ++i) {
        const osg::Vec2d& a = polygon[i];
        const osg::Vec2d& b = polygon[(i + 1) % n];
        const double cross = a.x() * b.y() - b.x() * a.y();
        sum += (a + b) * cross;
    }
    return sum / (6.0 * area);
}

// Even-odd rule; a point on the outline may count either way.
bool PolygonContains(const std::vector<osg::Vec2d>& polygon, const osg::Vec2d& p)
{
    bool inside = false;
    for (std::size_t i = 0, n = polygon.size(), j = n - 1; i < n; j = i++) {
        const osg::Vec2d& a = polygon[i];
        const osg::Vec2d& b = polygon[j];
        if ((a.y() > p.y()) != (b.y() > p.y()) &&
            p.x() < (b.x() - a.x()) * (p.y() - a.y()) / (b.y() - a.y()) + a.x())
            inside = !inside;
    }
    return inside;
}

// Where the way from `from` to `to` first passes through a hole in a wall that the walker
// cannot step through: a window's or any cut-out whose bottom stands more than
// kEyeMargin above the wall's foot. Such a hole draws nothing and so gives the wall group
// no hit of its own, yet nobody walks out through a window; a doorway, which reaches down
// to the floor, lets the walker through to the next room. False when none is crossed.
bool CrossesRaisedOpening(osg::Group* walls, const osg::Vec3d& from, const osg::Vec3d& to,
                          osg::Vec3d& hit)
{
    bool found = false;
    double nearest = std::numeric_limits<double>::infinity();
    for (unsigned i = 0; i < walls->getNumChildren(); ++i) {
        auto* holder = dynamic_cast<osg::MatrixTransform*>(walls->getChild(i));
        auto* wall = holder && holder->getNumChildren()
                         ? dynamic_cast<RENDERENGINE::CWall*>(holder->getChild(0))
                         : nullptr;
        if (!wall || wall->getParentalNodePaths().empty())
            continue;
        const osg::Matrixd toWorld = osg::computeLocalToWorld(wall->getParentalNodePaths().front());
        const osg::Matrixd toWall = osg::Matrixd::inverse(toWorld);
        const osg::Vec3d a = from * toWall, b = to * toWall;
        const double foot = wall->getBoundingBox().zMin();
        for (const RENDERENGINE::CWallFaceMap::Entry& entry : wall->faceMap) {
            const RENDERENGINE::CWallSurface* face = entry.face;
            if (!face || face->kind != 2)
                continue;
            osg::Vec3f min, max;
            face->GetExtents(min, max);
            if (min.z() - foot <= kEyeMargin)
                continue; // a doorway
            const double plane = min.y();
            const double da = a.y() - plane, db = b.y() - plane;
            if ((da > 0.0 && db > 0.0) || (da < 0.0 && db < 0.0) || da == db)
                continue;
            const osg::Vec3d p = a + (b - a) * (da / (da - db));
            if (p.x() < min.x() || p.x() > max.x() || p.z() < min.z() || p.z() > max.z())
                continue;
            const osg::Vec3d world = p * toWorld;
            const double distance = (world - from).length();
            if (distance < nearest) {
                nearest = distance;
                hit = world;
                found = true;
            }
        }
    }
    return found;
}

double WrapDegrees(double degrees)
{
    degrees = std::fmod(degrees, 360.0);
    return degrees < 0.0 ? degrees + 360.0 : degrees;
}

} // namespace

FPSManipulator::FPSManipulator() = default;
FPSManipulator::~FPSManipulator() = default;

void FPSManipulator::setByMatrix(const osg::Matrixd&)
{
}

void FPSManipulator::setByInverseMatrix(const osg::Matrixd& matrix)
{
    setByMatrix(osg::Matrixd::inverse(matrix));
}

osg::Matrixd FPSManipulator::getMatrix() const
{
    return osg::Matrixd::rotate(osg::DegreesToRadians(m_Pitch + 90.0), osg::X_AXIS) *
           osg::Matrixd::rotate(osg::DegreesToRadians(m_Heading - 90.0), osg::Z_AXIS) *
           osg::Matrixd::translate(m_Eye);
}

osg::Matrixd FPSManipulator::getInverseMatrix() const
{
    return osg::Matrixd::translate(-m_Eye) *
           osg::Matrixd::rotate(-osg::DegreesToRadians(m_Heading - 90.0), osg::Z_AXIS) *
           osg::Matrixd::rotate(-osg::DegreesToRadians(m_Pitch + 90.0), osg::X_AXIS);
}

void FPSManipulator::setNode(osg::Node* node)
{
    m_Node = node;
    home(0.0);
}

void FPSManipulator::home(double)
{
    m_Placed = false;
    m_Eye.set(0.0, 0.0, kHomeEyeHeight);
    m_Heading = 0.0;
    m_Pitch = 0.0;
    osg::BoundingBox box;
    if (GetWallBox(m_WallGroup.get(), box)) {
        m_Eye.x() = box.center().x();
        m_Eye.y() = box.center().y();
    }
}

void FPSManipulator::StandInsideWalls(const std::vector<std::vector<osg::Vec2d>>& rooms)
{
    const bool placed = m_Placed;
    m_Placed = true;
    const osg::Vec2d eye(m_Eye.x(), m_Eye.y());
    if (placed && std::any_of(rooms.begin(), rooms.end(), [&](const std::vector<osg::Vec2d>& room) {
            return PolygonContains(room, eye);
        }))
        return;
    if (StandInLargestRoom(rooms))
        return;
    osg::BoundingBox box;
    if (!GetWallBox(m_WallGroup.get(), box))
        return;
    // 0.4 m from the outer bounds, less for a very narrow design.
    const double margin =
        std::min({40.0, (box.xMax() - box.xMin()) / 2.0, (box.yMax() - box.yMin()) / 2.0});
    const bool inside = m_Eye.x() > box.xMin() + margin && m_Eye.x() < box.xMax() - margin &&
                        m_Eye.y() > box.yMin() + margin && m_Eye.y() < box.yMax() - margin;
    // The height and the look direction stay the user's, as a click in the inset keeps them.
    if (!inside) {
        m_Eye.x() = box.center().x();
        m_Eye.y() = box.center().y();
    }
}

bool FPSManipulator::StandInLargestRoom(const std::vector<std::vector<osg::Vec2d>>& rooms)
{
    const std::vector<osg::Vec2d>* largest = nullptr;
    double largestArea = 0.0;
    for (const std::vector<osg::Vec2d>& room : rooms) {
        const double area = std::abs(SignedPolygonArea(room));
        if (area > largestArea) {
            largestArea = area;
            largest = &room;
        }
    }
    if (!largest)
        return false;
    // A room bent round a corner may have its centroid outside itself: then the middle
    // of its bounds, and when that is outside too the walls' rule.
    osg::Vec2d middle = PolygonCentroid(*largest);
    if (!PolygonContains(*largest, middle)) {
        osg::BoundingBox bounds;
        for (const osg::Vec2d& p : *largest)
            bounds.expandBy(osg::Vec3(p.x(), p.y(), 0.0f));
        middle.set(bounds.center().x(), bounds.center().y());
        if (!PolygonContains(*largest, middle))
            return false;
    }
    m_Eye.x() = middle.x();
    m_Eye.y() = middle.y();
    m_Pitch = 0.0;
    // The view with the most room ahead: of the plan's four axis directions, the one
    // whose first wall is farthest away (the first of equals).
    const auto sight = [this](double heading) {
        const double h = osg::DegreesToRadians(heading);
        const osg::Vec3d ahead = m_Eye + osg::Vec3d(std::cos(h), std::sin(h), 0.0) * kFarSight;
        osg::Vec3d hit;
        return HitWall(ahead, hit) ? (hit - m_Eye).length() : kFarSight;
    };
    double farthest = -1.0;
    for (const double heading : {0.0, 90.0, 180.0, 270.0}) {
        const double distance = sight(heading);
        if (distance > farthest + 1e-6) {
            farthest = distance;
            m_Heading = heading;
        }
    }
    // From the middle, a wall fills the view; stepped back towards the wall behind (to
    // kBackToWall before it) the user looks across the whole room.
    const double behind = sight(m_Heading + 180.0);
    if (behind < kFarSight && behind > kBackToWall) {
        const double h = osg::DegreesToRadians(m_Heading);
        m_Eye -= osg::Vec3d(std::cos(h), std::sin(h), 0.0) * (behind - kBackToWall);
    }
    return true;
}

void FPSManipulator::ShowEyeHeight()
{
    RENDERENGINE::ShellLink().SetHintText(
        Platform::FormatC("当前视点高度：%.2fm", m_Eye.z() / 50.0));
}

bool FPSManipulator::HitWall(const osg::Vec3d& target, osg::Vec3d& hit) const
{
    osg::Group* walls = m_WallGroup.get();
    if (!HasWalls(walls))
        return false;
    osg::ref_ptr<osgUtil::LineSegmentIntersector> intersector =
        new osgUtil::LineSegmentIntersector(m_Eye, target);
    osgUtil::IntersectionVisitor visitor(intersector.get());
    walls->accept(visitor);
    osg::Vec3d opening;
    const bool throughOpening = CrossesRaisedOpening(walls, m_Eye, target, opening);
    if (!intersector->containsIntersections()) {
        if (throughOpening)
            hit = opening;
        return throughOpening;
    }
    hit = intersector->getFirstIntersection().getWorldIntersectPoint();
    if (throughOpening && (opening - m_Eye).length() < (hit - m_Eye).length())
        hit = opening;
    return true;
}

void FPSManipulator::WalkTo(const osg::Vec3d& target)
{
    osg::Vec3d hit;
    if (!HitWall(target, hit))
        m_Eye = target;
}

bool FPSManipulator::OnKey(int key)
{
    const double h = osg::DegreesToRadians(m_Heading);
    const double step = 5.0 * m_MoveSpeed;
    const osg::Vec3d forward(std::cos(h), std::sin(h), 0.0);
    const osg::Vec3d left(-std::sin(h), std::cos(h), 0.0);
    switch (key) {
    case 'W':
    case 'w':
    case E::KEY_Up: WalkTo(m_Eye + forward * step); return true;
    case 'S':
    case 's':
    case E::KEY_Down: WalkTo(m_Eye - forward * step); return true;
    case 'A':
    case 'a':
    case E::KEY_Left: WalkTo(m_Eye + left * step); return true;
    case 'D':
    case 'd':
    case E::KEY_Right: WalkTo(m_Eye - left * step); return true;
    // Key turns are clamped, not wrapped: holding E at heading 0 stays at 0.
    case 'Q':
    case 'q':
    case E::KEY_Home: m_Heading = std::clamp(m_Heading + m_TurnSpeed, 0.0, 360.0); return true;
    case 'E':
    case 'e':
    case E::KEY_End: m_Heading = std::clamp(m_Heading - m_TurnSpeed, 0.0, 360.0); return true;
    case 'Z':
    case 'z':
    case E::KEY_Page_Up: m_Pitch = std::clamp(m_Pitch + m_TurnSpeed, -90.0, 90.0); return true;
    case 'C':
    case 'c':
    case E::KEY_Page_Down: m_Pitch = std::clamp(m_Pitch - m_TurnSpeed, -90.0, 90.0); return true;
    default: return false;
    }
}

void FPSManipulator::ResetMotion()
{
    m_DeltaX = m_DeltaY = 0.0;
    m_LastEvent = nullptr;
}

bool FPSManipulator::handle(const osgGA::GUIEventAdapter& event, osgGA::GUIActionAdapter&)
{
    if (event.getEventType() == E::FRAME && m_IsThrown && m_LastEvent)
        ApplyMouseMotion();
    if (event.getHandled())
        return true;

    switch (event.getEventType()) {
    case E::KEYDOWN: return OnKey(event.getKey());
    case E::SCROLL: {
        const double h = osg::DegreesToRadians(m_Heading);
        const osg::Vec3d step = osg::Vec3d(std::cos(h), std::sin(h), 0.0) * 10.0 * m_MoveSpeed;
        if (event.getScrollingMotion() == E::SCROLL_UP) {
            WalkTo(m_Eye + step);
            return true;
        }
        if (event.getScrollingMotion() == E::SCROLL_DOWN) {
            WalkTo(m_Eye - step);
            return true;
        }
        return false;
    }
    case E::MOVE: m_IsDragging = false; return false;
    case E::PUSH: {
        const unsigned button = static_cast<unsigned>(event.getButton());
        if (button != kLeft && button != kMiddle && button != kRight)
            return false;
        m_IsDragging = true;
        ResetMotion();
        const osg::Vec2d p = NormalisedPointer(event);
        m_LastX = p.x();
        m_LastY = p.y();
        m_LastEvent = &event;
        RENDERENGINE::InViewLink().HideOperationBar();
        m_IsThrown = false;
        return true;
    }
    case E::DRAG: {
        if (!m_IsDragging)
            return false;
        const osg::Vec2d p = NormalisedPointer(event);
        m_DeltaX = p.x() - m_LastX;
        m_DeltaY = p.y() - m_LastY;
        m_LastEvent = &event;
        m_IsThrown = false;
        m_LastX = p.x();
        m_LastY = p.y();
        return ApplyMouseMotion();
    }
    case E::RELEASE: {
        m_IsDragging = false;
        if (event.getButtonMask() == 0) {
            const double dt = m_LastEvent ? event.getTime() - m_LastEvent->getTime()
                                          : std::numeric_limits<double>::infinity();
            if (dt > kThrowTime) {
                ResetMotion();
                m_IsThrown = false;
            }
            if (m_DeltaX != 0.0 || m_DeltaY != 0.0) {
                m_IsThrown = true;
                return true;
            }
        }
        ResetMotion();
        m_IsThrown = false;
        return true;
    }
    default: return false;
    }
}

bool FPSManipulator::ApplyMouseMotion()
{
    const double dx = m_DeltaX, dy = m_DeltaY;
    if (dx == 0.0 && dy == 0.0)
        return false;
    const unsigned buttons = m_LastEvent ? m_LastEvent->getButtonMask() : 0u;
    if (buttons == kRight) {
        // Mouse turns wrap: a drag past 0 goes on at 359 and below.
        m_Heading = WrapDegrees(m_Heading - m_TurnSpeed * 60.0 * dx);
        m_Pitch = std::clamp(m_Pitch + m_TurnSpeed * 20.0 * dy, -90.0, 90.0);
        return true;
    }
    if (buttons == kLeft || buttons == kMiddle) {
        const double h = osg::DegreesToRadians(m_Heading);
        osg::Vec3d target =
            m_Eye + osg::Vec3d(std::sin(h), -std::cos(h), 0.0) * (m_MoveSpeed * 60.0 * dx);
        // The ceiling limit never falls below the floor limit, however low the walls.
        const double top = std::max(kEyeMargin, double(g_wallHeight) - kEyeMargin);
        target.z() = std::clamp(m_Eye.z() + m_MoveSpeed * 60.0 * dy, kEyeMargin, top);
        osg::Vec3d hit;
        if (HitWall(target, hit))
            return true;
        const bool heightChanged = target.z() != m_Eye.z();
        m_Eye = target;
        if (heightChanged)
            ShowEyeHeight(); // the new height
        return true;
    }
    return false;
}
