#pragma once
// The image button of the in-view tool bars: four pictures (normal, hover, disabled,
// pressed) from the skin folder, the hand cursor while the mouse is over it, a usage
// record and a command of the main frame on a click.
//
// Render thread. Held by its tool bar (a box of the window manager).
#include <functional>
#include <osg/Image>
#include <osgWidget/Widget>
#include <string>

namespace USERINTERFACE {

class CWidgetButton : public osgWidget::Widget {
public:
    // A command of the main frame, run on the render thread.
    using Handler = std::function<void()>;
    struct Record {
        std::string imageName; // base name of the pictures
        float hoverGrey = 1.0f, restGrey = 1.0f;
        float width = 16.0f, height = 16.0f;
        Handler onClick;
    };

    explicit CWidgetButton(const Record& record);

    // Reads folder + name + ".png", "_hover", "_disable" and "_press" (GBK folder with its
    // trailing '/'); a missing picture stays null. The normal picture, when there is
    // one, is shown and sizes the button.
    void LoadImages(const std::string& folder);

    bool mouseEnter(double, double, const osgWidget::WindowManager*) override;
    bool mouseOver(double, double, const osgWidget::WindowManager*) override;
    bool mouseLeave(double, double, const osgWidget::WindowManager*) override;
    bool mousePush(double, double, const osgWidget::WindowManager*) override;
    bool mouseRelease(double, double, const osgWidget::WindowManager*) override;

    bool keepSelection = false; // false: a push clears the selection first
    int regionCode = 0;         // 0: no usage record on a click
    int groupCode = 0;
    int typeCode = 0;
    Handler onLeave, onEnter;

    const Record& GetRecord() const { return m_record; }
    osg::Image* GetImage(int index) const { return m_images[index].get(); }

protected:
    ~CWidgetButton() override = default;

private:
    void Show(int index);

    Record m_record;
    osg::ref_ptr<osg::Image> m_images[4]; // normal, hover, disabled, pressed
};

} // namespace USERINTERFACE
