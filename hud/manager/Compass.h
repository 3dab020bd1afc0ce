#pragma once
// The in-view interface object: a head-up-display camera drawn after the scene, which
// owns everything the 3D view shows on top of the scene. In this form it holds the
// progress box and remembers the message boxes it was asked to show; the widgets join
// it later.
//
// Render thread, except the progress box (any thread, see ProgressBox.h) and
// ShownBoxes (any thread). Made with new by the scene graph through the in-view link and
// held by the scene graph (osg::ref_ptr); Instance() finds it while it lives, null
// before and after.
#include <mutex>
#include <osg/Camera>
#include <string>
#include <vector>

#include "hud/boxes/ProgressBox.h"
#include "platform/Singleton.h"

namespace USERINTERFACE {

class CCompass : public osg::Camera, public Platform::Singleton<CCompass> {
public:
    // An orthographic 2D projection (-100, 144, -100, 90) until the first resize, an
    // absolute reference frame with the identity view, only the depth buffer cleared,
    // drawn post-render (order 0), lighting off and protected.
    CCompass();

    CProgressBox& GetProgressBox() { return m_progressBox; }

    // Writes the design's total price into the price label (which comes with the tool
    // bar; until then there is nothing to write into).
    void UpdatePriceLabel();

    // One message box the interface was asked to show (GBK texts).
    struct ShownBox {
        std::string text;
        std::string title;
        bool operator==(const ShownBox&) const = default;
    };
    // Records a box that AFX_MB was asked to show.
    void AddShownBox(const std::string& text, const std::string& title);
    // The boxes asked for so far, oldest first.
    std::vector<ShownBox> ShownBoxes() const;

protected:
    ~CCompass() override = default;

private:
    CProgressBox m_progressBox;
    mutable std::mutex m_shownLock; // guards m_shownBoxes
    std::vector<ShownBox> m_shownBoxes;
};

} // namespace USERINTERFACE
