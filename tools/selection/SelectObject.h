#pragma once
// The selection tool: the resting tool of the 3D view. In this form it selects nothing
// and passes every event on; Cancel keeps it current with the arrow cursor.
//
// Render thread only. Made and kept by DesignOperationManager; Instance() while it lives.
#include "platform/Singleton.h"
#include "tools/framework/DesignOperation.h"

namespace DWELLIX {

class SelectObject : public DesignOperation, public Platform::Singleton<SelectObject> {
public:
    using Platform::Singleton<SelectObject>::Instance;

    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    using DesignOperation::handle;

    void Reset() override {}
    void Execute() override {}
    // Reset and the arrow cursor; the selection tool stays current.
    void Cancel() override;

protected:
    ~SelectObject() override = default;
};

} // namespace DWELLIX
