#pragma once
// What the scene model and the design tools call of the in-view interface (the
// interface camera, its progress box, its message boxes, bars and context menus). The
// in-view interface implements IInViewLink and the shell registers that implementation
// at start-up; until then, and in tests without it, the do-nothing default answers.
//
// Threads: CreateCompass, AFX_MB, UpdatePriceLabel and the bar and menu calls on the
// render thread; the progress-box calls (SetText, Start, Stop, ShowBriefly) from any
// thread, so an implementation guards them itself. RegisterInViewLink before the render
// thread and the workers start, or after they stopped.
#include <osg/Camera>
#include <osg/ref_ptr>
#include <string>

namespace RENDERENGINE {

class IInViewLink {
public:
    virtual ~IInViewLink() = default;

    // Makes the in-view interface object (USERINTERFACE::CCompass): the camera the scene
    // graph keeps and the renderer adds to the view. The default makes none (null).
    virtual osg::ref_ptr<osg::Camera> CreateCompass() { return nullptr; }

    // The progress box (USERINTERFACE::CProgressBox). `text` is GBK. Start and Stop take
    // the activity channel (0 login, 1 save, 2 load, 3 downloads, 4 render).
    virtual void SetText(const std::string& /*text*/) {}
    virtual void Start(int /*channel*/) {}
    virtual void Stop(int /*channel*/) {}
    virtual void ShowBriefly() {}

    // USERINTERFACE::AFX_MB: an in-view information box with an OK button (GBK texts).
    virtual void AFX_MB(const std::string& /*text*/, const std::string& /*title*/) {}
    // USERINTERFACE::CCompass::UpdatePriceLabel: shows the design's total price.
    virtual void UpdatePriceLabel() {}
    // USERINTERFACE::CCompass::IsModal: a message or input box is open (it takes every
    // event, keys included).
    virtual bool IsModal() { return false; }
    // USERINTERFACE::CCompass::HideOperationBar: hides the selection's operation bar
    // (render thread; the camera manipulators call it when a drag starts).
    virtual void HideOperationBar() {}
    // USERINTERFACE::CCompass::ShowOperationBar: the selection's operation bar near the
    // mouse (client width and height of the 3D window, mouse x and y; render thread).
    virtual void ShowOperationBar(double /*width*/, double /*height*/, float /*x*/, float /*y*/) {}
    // Shows the operation bar again where it stood last (render thread; the end of a
    // rotating or scaling drag).
    virtual void ShowOperationBarWindow() {}
    // USERINTERFACE::CCompass::ShowConfirmBar: the confirm/cancel bar "OperationToolBar"
    // next to the mouse (client width and height of the 3D window, mouse x and y, render
    // thread; the wall tool shows it after each click).
    virtual void ShowConfirmBar(float /*width*/, float /*height*/, float /*x*/, float /*y*/) {}
    // USERINTERFACE::CCompass::HideOperationToolBar: hides that bar (render thread).
    virtual void HideOperationToolBar() {}
    // USERINTERFACE::CCompass::ShowContextMenu: hides the three in-view context menus and
    // shows menu `menu` (0 general, 1 wall drawing, 2 cutting) at the mouse (render thread).
    virtual void ShowContextMenu(int /*menu*/, float /*x*/, float /*y*/) {}
    // USERINTERFACE::CInputDimension "MBox_Dimension": the box in which the user types the
    // real length of the scale ruler (render thread; the selection tool's right click
    // while the ruler is shown).
    virtual void ShowDimensionBox() {}
    // The view menu's check marks name view mode `mode` (0 design, 1 walk-through, 2
    // plan) and no other; called after every change of the main view's mode (render
    // thread).
    virtual void ShowViewMode(int /*mode*/) {}
};

// Makes `link` (not owned; it must outlive its registration) the one InViewLink()
// answers; null restores the do-nothing default.
void RegisterInViewLink(IInViewLink* link);
// The registered in-view interface, or the do-nothing default.
IInViewLink& InViewLink();

} // namespace RENDERENGINE
