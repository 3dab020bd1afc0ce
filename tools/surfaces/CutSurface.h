#pragma once
// The surface-cutting tool: splits (cut type 0) or hollows out (cut type 1) wall faces. In this
// form it has no state of its own: Esc cancels it back to the selection tool, every other event is
// passed on.
//
// Render thread only. Made and kept by DesignOperationManager; Instance() while it lives.
#include "platform/Singleton.h"
#include "tools/framework/DesignOperation.h"

namespace DWELLIX {

class CCutSurface : public DesignOperation, public Platform::Singleton<CCutSurface> {
public:
    using Platform::Singleton<CCutSurface>::Instance;

    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    using DesignOperation::handle;

    void Reset() override {}
    void Execute() override;

    // 0 split ("分割"), 1 hollow out ("挖空"); chosen by the shell before the tool is
    // made current, it also picks the tool's cursor.
    void SetCutType(int type) { m_cutType = type; }
    int GetCutType() const { return m_cutType; }
    // The cut rectangle in scene units (x and z extent in the wall's frame); the
    // rectangle-size box sets it. In this form it is only kept (0 x 0 at start).
    void GetRectangleSize(float& width, float& height) const
    {
        width = m_rectWidth;
        height = m_rectHeight;
    }
    void SetRectangleSize(float width, float height)
    {
        m_rectWidth = width;
        m_rectHeight = height;
    }
    // The arrow cursor, then back to the selection tool (which resets this one).
    void Cancel() override { ReturnToSelection(); }

protected:
    ~CCutSurface() override = default;

private:
    int m_cutType = 0;
    float m_rectWidth = 0.0f, m_rectHeight = 0.0f;
};

} // namespace DWELLIX
