#pragma once
// The construction drawings of a design, each saved as one picture (PNG or BMP by the
// path's extension): the furniture plan, the lamp plan and the floor plan. Made for one
// export on the stack (or with new), exported once, then deleted.
//
// Render thread (the drawings read the scene).
//
// So far the exporters are in their least form: Export checks its path and says in the
// diagnostic output which drawing it would write; no picture is written yet.
#include <string>

namespace EXPORTER {

class CExportDrawing {
public:
    explicit CExportDrawing(std::string path) : m_path(std::move(path)) {}
    virtual ~CExportDrawing() = default;
    // Renders the drawing and saves it; false when nothing was written.
    virtual bool Export() = 0;
    const std::string& Path() const { return m_path; }

protected:
    bool Unsupported(const char* who, const char* drawing) const;

    std::string m_path;
};

// The furniture plan ("平面图").
class CExportPlane : public CExportDrawing {
public:
    using CExportDrawing::CExportDrawing;
    bool Export() override;
};

// The lamp plan ("灯位图").
class CExportLight : public CExportDrawing {
public:
    using CExportDrawing::CExportDrawing;
    bool Export() override;
};

// The floor-covering plan ("地面图").
class CExportFloor : public CExportDrawing {
public:
    using CExportDrawing::CExportDrawing;
    bool Export() override;
};

} // namespace EXPORTER
