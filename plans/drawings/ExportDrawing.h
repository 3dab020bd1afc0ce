#pragma once
// The construction drawings of a design, each saved as one page picture (PNG or BMP by
// the path's extension): the furniture plan, the lamp plan and the floor-covering plan.
// Export asks for an off-screen top view of the drawing's part of the scene; in the
// frame after it the view is written to the path, and in the frame after that the
// drawing's PaintCallback frames it on a page (room outlines, corner markers, dimension
// chains, the drawing's symbols, a title block) and saves the page over the same file.
//
// Render thread: Export inside a frame's command handling, the callbacks inside the
// viewer's draw. An exporter is made for one Export and deleted; the callback it hands to
// the off-screen camera is owned by that camera and releases itself after its one run.
#include <string>
#include <vector>

#include <osg/Array>
#include <osg/Camera>
#include <osg/Matrix>

#include "plans/capture/RenderNodeToImage.h"
#include "plans/drawings/DrawingFrame.h"

namespace RENDERENGINE {
class CSceneGraph;
}

namespace EXPORTER {

// Where a drawing's page puts the scene: the page of the wall box, the wall group's
// world transform and the box's centre C in the world. Render thread (reads the scene).
struct DrawingPage {
    PageLayout layout;
    osg::Matrix wallMatrix;
    osg::Vec3 worldCentre;
    // A scene point on the page at the page's scale: C on the plan's centre, +y up.
    osg::Vec2 ToPage(const osg::Vec3& p) const;
};
// False when the walls give no page (see ComputePageLayout).
bool ComputeDrawingPage(RENDERENGINE::CSceneGraph& graph, DrawingPage& page);
// Every room's outline with its corners moved onto the faces of the walls under its
// edges (MoveCornerToWallFace): the outline's segments, room after room, and the corner
// list of all rooms, in page pixels.
void CollectRoomOutlines(RENDERENGINE::CSceneGraph& graph, const DrawingPage& page,
                         osg::Vec4Array& outlines, osg::Vec2Array& corners);

// The floor plan's room labels: each room's name and area (FloorLabelText) and where its
// text begins, in page pixels from the page's centre (u to the right, v up).
struct RoomLabel {
    std::string text;
    float u, v;
};
std::vector<RoomLabel> CollectRoomLabels(RENDERENGINE::CSceneGraph& graph, const DrawingPage& page);

// The furniture plan's marks of the floor-standing pieces and stairs that measure 125
// pixels or more at 2.5 pixels a unit: their outlines, their size lines, and for each
// size line the middle of its piece, in page pixels.
struct FurnitureMarks {
    osg::ref_ptr<osg::Vec4Array> outlines = new osg::Vec4Array;
    osg::ref_ptr<osg::Vec4Array> sizeLines = new osg::Vec4Array;
    std::vector<osg::Vec2> middles;
};
FurnitureMarks CollectFurnitureMarks(RENDERENGINE::CSceneGraph& graph, const DrawingPage& page);

// The red size texts of the marks as the page draws them: each text beside its line
// (PlaceSizeText), clear of the `drawn` segments where it can be, with the box it covers
// in the page's font for it. Selects fonts into `dc` and leaves the horizontal one.
struct PlacedSizeText {
    SizeText text;
    SizeTextBox box;
};
std::vector<PlacedSizeText> PlaceSizeTexts(Platform::CDC& dc, PageFonts& fonts,
                                           const FurnitureMarks& marks,
                                           const std::vector<const osg::Vec4Array*>& drawn);

enum class DrawingKind { Plane, Light, Floor };

// The drawing's title ("平面布置图", "灯位布置图", "地面布置图").
const char* DrawingTitle(DrawingKind kind);
// Why the design cannot have the drawing, as the user is told (no walls to lay the page
// out by, no room); "" when it can. Render thread.
std::string DrawingRefusal(DrawingKind kind);
// What the user is told once a drawing's page is saved at `path`, or could not be.
std::string DrawingWrittenNotice(DrawingKind kind, const std::string& path);
std::string DrawingFailedNotice(DrawingKind kind, const std::string& path);

// The page drawn after the off-screen view of a drawing has been written: runs once, as
// the post-draw callback of that camera, then empties the camera.
class CDrawingPaintCallback : public CCaptureFollowUp {
public:
    CDrawingPaintCallback(DrawingKind kind, std::string path) : m_kind(kind), m_path(std::move(path)) {}
    void operator()(osg::RenderInfo& renderInfo) const override;
    // The off-screen view could not be written at the path: the page never comes.
    void OnPictureNotWritten() const override;

private:
    DrawingKind m_kind;
    std::string m_path;
};

class CExportDrawing {
public:
    CExportDrawing(DrawingKind kind, std::string path) : m_kind(kind), m_path(std::move(path)) {}
    virtual ~CExportDrawing() = default;
    // Asks for the drawing: true when it is under way (written in the next two frames).
    // False, with Notice() saying why for the user, when the design has no walls to lay
    // the page out by or no room, or the 3D window is too small to render the view from.
    // Once the page is saved, or could not be, an in-view box tells the user.
    bool Export();
    const std::string& Path() const { return m_path; }
    const std::string& Notice() const { return m_notice; }

private:
    DrawingKind m_kind;
    std::string m_path;
    std::string m_notice;
};

// The furniture plan ("平面布置图").
class CExportPlane : public CExportDrawing {
public:
    class PaintCallback : public CDrawingPaintCallback {
    public:
        explicit PaintCallback(std::string path) : CDrawingPaintCallback(DrawingKind::Plane, std::move(path)) {}
    };
    explicit CExportPlane(std::string path) : CExportDrawing(DrawingKind::Plane, std::move(path)) {}
};

// The lamp plan ("灯位布置图").
class CExportLight : public CExportDrawing {
public:
    class PaintCallback : public CDrawingPaintCallback {
    public:
        explicit PaintCallback(std::string path) : CDrawingPaintCallback(DrawingKind::Light, std::move(path)) {}
    };
    explicit CExportLight(std::string path) : CExportDrawing(DrawingKind::Light, std::move(path)) {}
};

// The floor-covering plan ("地面布置图").
class CExportFloor : public CExportDrawing {
public:
    class PaintCallback : public CDrawingPaintCallback {
    public:
        explicit PaintCallback(std::string path) : CDrawingPaintCallback(DrawingKind::Floor, std::move(path)) {}
    };
    explicit CExportFloor(std::string path) : CExportDrawing(DrawingKind::Floor, std::move(path)) {}
};

} // namespace EXPORTER
