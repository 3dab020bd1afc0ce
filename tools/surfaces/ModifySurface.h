#pragma once
// The surface-material tool: puts a catalogue material or a copied one on a face. In this form it
// has no state of its own: Esc cancels it back to the selection tool, every other event is passed
// on.
//
// Render thread only. Made and kept by DesignOperationManager; Instance() while it lives.
#include "platform/Singleton.h"
#include "scene/records/ObjInfo.h"
#include "tools/framework/DesignOperation.h"

namespace DWELLIX {

class CModifySurface : public DesignOperation, public Platform::Singleton<CModifySurface> {
public:
    using Platform::Singleton<CModifySurface>::Instance;

    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    using DesignOperation::handle;

    // Drops the item and clears the repeat flag.
    void Reset() override
    {
        m_item = ObjInfo();
        m_kind = -1;
        m_copyFlag = false;
    }
    void Execute() override {}
    // Resets the tool and takes the catalogue or copied item of `kind`.
    void SetItem(const ObjInfo& item, int kind)
    {
        Reset();
        m_item = item;
        m_kind = kind;
    }
    // true: the tool stays current after each use (copies); false: one use, then the
    // selection tool.
    void SetCopyFlag(bool repeat) { m_copyFlag = repeat; }
    bool GetCopyFlag() const { return m_copyFlag; }
    const ObjInfo& GetItem() const { return m_item; }
    int GetItemKind() const { return m_kind; }
    // The arrow cursor, then back to the selection tool (which resets this one).
    void Cancel() override { ReturnToSelection(); }
    // The answer of the surface-colour dialog (1 OK, colour 0x00BBGGRR). In this form the
    // tool has no pending change to apply it to.
    void ApplyChosenColor(int /*dialogResult*/, int /*color*/) {}

protected:
    ~CModifySurface() override = default;

private:
    ObjInfo m_item;
    int m_kind = -1;
    bool m_copyFlag = false;
};

} // namespace DWELLIX
