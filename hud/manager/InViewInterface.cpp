/*
 * Hands the scene model's calls on to the compass or its progress box. The class holds no state:
 * nearly every method fetches CCompass::Instance() afresh and tests it before use, so no pointer
 * outlives a call. ShowDimensionBox and ShowViewMode go further, building an input box and setting
 * the view menu's check marks.
 */
#include "hud/manager/InViewInterface.h"

#include "hud/manager/Compass.h"
#include "hud/boxes/InputBox.h"
#include "hud/boxes/ModeBox.h"
#include "hud/widgets/WidgetCheckMenu.h"

namespace USERINTERFACE {

osg::ref_ptr<osg::Camera> CInViewInterface::CreateCompass()
{
    // No reference is kept here, so the caller's ref_ptr must hold the new object.
    return new CCompass;
}

void CInViewInterface::SetText(const std::string& text)
{
    if (CCompass* compass = CCompass::Instance())
        compass->GetProgressBox().SetText(text);
}

void CInViewInterface::Start(int channel)
{
    if (CCompass* compass = CCompass::Instance())
        compass->GetProgressBox().Start(channel);
}

void CInViewInterface::Stop(int channel)
{
    if (CCompass* compass = CCompass::Instance())
        compass->GetProgressBox().Stop(channel);
}

void CInViewInterface::ShowBriefly()
{
    if (CCompass* compass = CCompass::Instance())
        compass->GetProgressBox().ShowBriefly();
}

void CInViewInterface::AFX_MB(const std::string& text, const std::string& title)
{
    ShowAFX_MB(text, title);
}

void CInViewInterface::UpdatePriceLabel()
{
    if (CCompass* compass = CCompass::Instance())
        compass->UpdatePriceLabel();
}

void CInViewInterface::HideOperationBar()
{
    if (CCompass* compass = CCompass::Instance())
        compass->HideOperationBar();
}

void CInViewInterface::ShowOperationBar(double width, double height, float x, float y)
{
    if (CCompass* compass = CCompass::Instance())
        compass->ShowOperationBar(width, height, x, y);
}

void CInViewInterface::ShowOperationBarWindow()
{
    CCompass* compass = CCompass::Instance();
    // The box is used directly here, so it needs its own null test.
    if (compass && compass->operationBox)
        compass->operationBox->show();
}

void CInViewInterface::ShowConfirmBar(float width, float height, float x, float y)
{
    if (CCompass* compass = CCompass::Instance())
        compass->ShowConfirmBar(width, height, x, y);
}

bool CInViewInterface::IsModal()
{
    CCompass* compass = CCompass::Instance();
    // Without a compass the answer is false, so nothing counts as modal.
    return compass && compass->IsModal();
}

void CInViewInterface::HideOperationToolBar()
{
    if (CCompass* compass = CCompass::Instance())
        compass->HideOperationToolBar();
}

void CInViewInterface::ShowContextMenu(int menu, float x, float y)
{
    if (CCompass* compass = CCompass::Instance())
        compass->ShowContextMenu(menu, x, y);
}

void CInViewInterface::ShowDimensionBox()
{
    CCompass* compass = CCompass::Instance();
    if (!compass)
        return;
    // The window manager keeps the box while it is open.
    osg::ref_ptr<CInputDimension> box =
        new CInputDimension("MBox_Dimension", osgWidget::Box::VERTICAL, false);
    box->BuildContent(compass->GetWindowManager());
}

void CInViewInterface::ShowViewMode(int mode)
{
    CCompass* compass = CCompass::Instance();
    if (!compass)
        return;
    // Mode 1 gives unchecked, checked, unchecked; a mode outside 0 to 2 clears all three. A ui.cfg
    // menu with fewer than three check entries does not fill every slot, hence the null test.
    for (int item = 0; item < 3; ++item)
        if (compass->viewItems[item])
            compass->viewItems[item]->SetCheckedLabel(item == mode);
}

void RegisterInViewInterface()
{
    static CInViewInterface s_interface;
    // The link receives a bare pointer, which the function static keeps valid; a repeated call
    // registers the same object.
    RENDERENGINE::RegisterInViewLink(&s_interface);
}

} // namespace USERINTERFACE
