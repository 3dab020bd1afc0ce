#pragma once
// The surface-material tool: carries one material part (a texture with its turn, a plain
// colour or a moulding strip) taken from the catalogue or copied from a face, and puts it
// on what the left button is released over: the wall face, floor or ceiling under the
// pointer, or, for a strip, all around the room under the pointer. Each change keeps the
// design's total price and records one undo step. A colour without a preset value is
// chosen in the colour dialog, which runs on the window thread; its answer comes back
// later through ApplyChosenColor.
//
// Render thread only. Made and kept by DesignOperationManager; Instance() while it lives.
// The tool owns its pending record.
#include <memory>

#include "platform/Singleton.h"
#include "scene/records/ObjInfo.h"
#include "tools/framework/DesignOperation.h"

namespace DWELLIX {

// Catalogue item types the tool takes.
enum SurfaceItemType {
    kItemTopLine = 12, // plaster moulding under the ceiling
    kItemWaistLine = 13,
    kItemSkirting = 14,
    kItemTexture = 15,
    kItemColor = 16,
};

class CModifySurface : public DesignOperation, public Platform::Singleton<CModifySurface> {
public:
    using Platform::Singleton<CModifySurface>::Instance;

    CModifySurface() = default;

    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    using DesignOperation::handle;

    // No pending item, item type 15, click (0, 0), copy mode off.
    void Reset() override;
    // Applies the pending item at the stored click position by the item type (a colour
    // without a preset value asks for the colour dialog instead); nothing without one.
    void Execute() override;
    // The arrow cursor, then back to the selection tool (which resets this one).
    void Cancel() override { ReturnToSelection(); }

    // Reset, then a pending record with the item's id, name, kind and placement and one
    // part with its first part's material id, reflection, unit price and code.
    void SetItem(const ObjInfo& item, int type);
    // true: the tool stays current after each face it dresses (copies, until Esc or a
    // right click); false: one use, then the selection tool.
    void SetCopyFlag(bool copy) { m_copyMode = copy; }
    bool GetCopyFlag() const { return m_copyMode; }
    // The pending record, null when nothing is pending.
    const ObjInfo* GetPendingItem() const { return m_pending.get(); }
    int GetItemType() const { return m_itemType; }

    // The answer of the surface-colour dialog (1 OK, colour 0x00BBGGRR): OK applies the
    // colour at the stored click position and makes it the dialog's next start colour;
    // anything else cancels the tool.
    void ApplyChosenColor(int dialogResult, int color);
    // Texture or colour of the record's first part on the face under window point (x, y).
    void ApplyMaterialAtPoint(float x, float y, ObjInfo& record);
    // Moulding strip of catalogue type `type` around the room under window point (x, y).
    void ApplyStripAtPoint(float x, float y, int type, const ObjPartInfo& part);

    // The colour the dialog opens with: the last one chosen, pure red at first.
    static int LastChosenColor();
    static void SetLastChosenColor(int color);

protected:
    ~CModifySurface() override = default;

private:
    // Asks the window thread for the colour dialog; its answer comes as command 11.
    void RequestColorDialog();
    // The colour (0x00BBGGRR) of the wall, floor or ceiling face under window point
    // (x, y); -1 when it shows no colour of its own (a picture, nothing there).
    static int ColourOfFaceAt(float x, float y);

    std::unique_ptr<ObjInfo> m_pending;
    int m_itemType = kItemTexture;
    float m_clickX = 0.0f;
    float m_clickY = 0.0f;
    bool m_copyMode = false;
};

} // namespace DWELLIX
