#pragma once
// The surface-material tool: puts a catalogue material or a copied one on a face. In this form it
// has no state of its own: Esc cancels it back to the selection tool, every other event is passed
// on.
//
// Render thread only. Made and kept by DesignOperationManager; Instance() while it lives.
#include "platform/Singleton.h"
#include "tools/framework/DesignOperation.h"

namespace DWELLIX {

class CModifySurface : public DesignOperation, public Platform::Singleton<CModifySurface> {
public:
    using Platform::Singleton<CModifySurface>::Instance;

    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    using DesignOperation::handle;

    void Reset() override {}
    void Execute() override {}
    // The arrow cursor, then back to the selection tool (which resets this one).
    void Cancel() override { ReturnToSelection(); }
    // The answer of the surface-colour dialog (1 OK, colour 0x00BBGGRR). In this form the
    // tool has no pending change to apply it to.
    void ApplyChosenColor(int /*dialogResult*/, int /*color*/) {}

protected:
    ~CModifySurface() override = default;
};

} // namespace DWELLIX
