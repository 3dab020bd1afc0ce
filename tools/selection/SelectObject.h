#pragma once
// The selection tool: the resting tool of the 3D view. In this form it selects nothing
// and passes every event on (keys go to the debug keys first); Cancel keeps it current
// with the arrow cursor. The selection state below is what the shell's commands and the
// in-view interface read; it stays empty until picking comes.
//
// Render thread only. Made and kept by DesignOperationManager; Instance() while it lives.
#include <list>
#include <osg/Drawable>
#include <osg/Node>
#include <osg/ref_ptr>

#include "platform/Singleton.h"
#include "tools/framework/DesignOperation.h"

namespace DWELLIX {

class SelectObject : public DesignOperation, public Platform::Singleton<SelectObject> {
public:
    using Platform::Singleton<SelectObject>::Instance;

    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    using DesignOperation::handle;

    // Clears the selection and its marks.
    void Reset() override;
    void Execute() override {}
    // The debug keys, then the tool's own keys (65535: the delete command).
    bool OnKey(int key) override;

    struct SelectedEntry {
        osg::ref_ptr<osg::Node> node; // may be null
    };
    // In selection order; empty: nothing is selected.
    const std::list<SelectedEntry>& GetSelection() const { return m_selection; }
    bool HasSelection() const { return !m_selection.empty(); }
    // Face mode: a face (or strip) is selected rather than objects.
    bool IsSurfaceSelected() const { return m_surfaceSelected; }
    int GetSelectedMaterialId() const { return m_selectedMaterialId; }
    osg::Drawable* GetSelectedDrawable() const { return m_selectedDrawable.get(); }
    osg::Node* GetSelectedHolder() const { return m_selectedHolder.get(); }
    // Hides the outlines and dimension labels of the selected objects.
    void HideSelectionMarks();
    // Turns the selected objects by 45 degrees (an undo step); advances the selected
    // face's texture turn by one step. Nothing while nothing is selected.
    void RotateSelectedObjects() {}
    void RotateSelectedSurfaceTexture() {}
    // Fits the first selected door, window or balcony into the wall it touches.
    void EmbedSelectedDoorWindow() {}
    // Empties the selection list (the marks stay as they are).
    void ClearSelectionList() { m_selection.clear(); }
    // Reset and the arrow cursor; the selection tool stays current.
    void Cancel() override;

protected:
    ~SelectObject() override = default;

private:
    std::list<SelectedEntry> m_selection;
    bool m_surfaceSelected = false;
    int m_selectedMaterialId = 0;
    osg::ref_ptr<osg::Drawable> m_selectedDrawable;
    osg::ref_ptr<osg::Node> m_selectedHolder;
};

} // namespace DWELLIX
