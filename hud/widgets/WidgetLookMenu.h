#pragma once
// A skin entry of the 外观 menu: choosing it switches the in-view buttons to its skin.
//
// Render thread. Held by its menu box and by the interface's look items.
#include <string>

#include "hud/widgets/WidgetMenuBase.h"

namespace USERINTERFACE {

class WidgetLookMenu : public WidgetMenuBase {
public:
    // `label` is the skin folder's name.
    WidgetLookMenu(const std::string& name, const std::string& label, int index, bool padded);

    bool mouseEnter(double, double, const osgWidget::WindowManager*) override;
    bool mouseLeave(double, double, const osgWidget::WindowManager*) override;
    bool mouseRelease(double, double, const osgWidget::WindowManager*) override;

    const std::string& GetSkinName() const { return m_skinName; }
    int GetIndex() const { return m_index; }
    void SetChecked();
    void SetUnchecked();

    int regionCode = 0;
    int groupCode = 0;
    int typeCode = 0;

protected:
    ~WidgetLookMenu() override = default;

private:
    std::string m_skinName;
    int m_index = 0;
};

} // namespace USERINTERFACE
