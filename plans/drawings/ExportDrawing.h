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

#include <osg/Camera>

namespace EXPORTER {

enum class DrawingKind { Plane, Light, Floor };

// The page drawn after the off-screen view of a drawing has been written: runs once, as
// the post-draw callback of that camera, then empties the camera.
class CDrawingPaintCallback : public osg::Camera::DrawCallback {
public:
    CDrawingPaintCallback(DrawingKind kind, std::string path) : m_kind(kind), m_path(std::move(path)) {}
    void operator()(osg::RenderInfo& renderInfo) const override;

private:
    DrawingKind m_kind;
    std::string m_path;
};

class CExportDrawing {
public:
    CExportDrawing(DrawingKind kind, std::string path) : m_kind(kind), m_path(std::move(path)) {}
    virtual ~CExportDrawing() = default;
    // Asks for the drawing: true when it is under way (written in the next two frames).
    // False without a room (silently, Notice() empty) or when the rooms have no walls to
    // lay the page out by (Notice() says so for the user).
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
