/*
 * Turns mouse events into picture swaps, cursor changes and calls to the record's and owner's
 * handlers. LoadImages has to run before any picture can appear, since the constructor sets only
 * colours, size, alignment and event mask. A push shows the pressed picture and may drop the scene
 * selection, while the click command waits for the release. Enter and leave work as a pair: the
 * first may set the hand cursor, the second puts the previous cursor back.
 */
#include "hud/widgets/WidgetButton.h"

#include <osg/Texture2D>
#include <osgDB/ReadFile>
#include <osgWidget/Window>

#include "hud/links/FrameLink.h"
#include "hud/manager/Compass.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "scene/links/ShellMessages.h"
#include "tools/framework/CursorManager.h"
#include "tools/framework/DesignOperation.h"
#include "tools/selection/SelectObject.h"

namespace USERINTERFACE {

namespace {

// Indices into m_images. Their order must match the suffix list in LoadImages, or states would
// show each other's pictures.
enum { kNormal = 0, kHover = 1, kDisabled = 2, kPressed = 3 };

} // namespace

CWidgetButton::CWidgetButton(const Record& record)
    : osgWidget::Widget("", record.width, record.height), m_record(record)
{
    setMinimumSize(16.0f, 16.0f);
    setColor(record.restGrey, record.restGrey, record.restGrey, 1.0f);
    setEventMask(osgWidget::EVENT_MOUSE_ENTER | osgWidget::EVENT_MOUSE_OVER |
                 osgWidget::EVENT_MOUSE_LEAVE | osgWidget::EVENT_MOUSE_PUSH |
                 osgWidget::EVENT_MOUSE_RELEASE);
    setAlignVertical(osgWidget::Widget::VA_TOP);
    setAlignHorizontal(osgWidget::Widget::HA_LEFT);
}

void CWidgetButton::LoadImages(const std::string& folder)
{
    static const char* const suffixes[4] = {"", "_hover", "_disable", "_press"};
    for (int i = 0; i < 4; ++i)
        m_images[i] = osgDB::readImageFile(
            Platform::ToFsPath(folder + m_record.imageName + suffixes[i] + ".png"));
    // Only the normal picture sets the size: one of 32 by 24 pixels makes the button 32 by 24.
    // Without it the record's width and height stay.
    if (m_images[kNormal]) {
        Show(kNormal);
        setSize(static_cast<float>(m_images[kNormal]->s()),
                static_cast<float>(m_images[kNormal]->t()));
    }
}

// A missing picture leaves the current texture in place, so a button without a hover picture
// simply keeps its last look.
void CWidgetButton::Show(int index)
{
    if (!m_images[index])
        return;
    // At the picture's own size: no rescaling to a power of two.
    osg::ref_ptr<osg::Texture2D> texture = new osg::Texture2D(m_images[index].get());
    texture->setResizeNonPowerOfTwoHint(false);
    setTexture(texture.get(), true);
}

bool CWidgetButton::mouseEnter(double, double, const osgWidget::WindowManager*)
{
    CCursorManager* cursors = CCursorManager::Instance();
    // Only the plain arrow is replaced; a cursor that a tool has set stays while the mouse crosses
    // the button.
    if (cursors && cursors->GetCurrent() == cursors->Get(DWELLIX::kCursorArrow))
        DWELLIX::SetToolCursor(DWELLIX::kCursorHand);
    if (osgWidget::Window* bar = getParent())
        bar->show(); // a hidden tool bar comes back under the mouse
    if (onEnter) {
        FrameLink().AddUsageRecord(regionCode, groupCode, typeCode);
        onEnter();
    }
    setColor(m_record.hoverGrey, m_record.hoverGrey, m_record.hoverGrey, 1.0f);
    Show(kHover);
    return true;
}

bool CWidgetButton::mouseOver(double, double, const osgWidget::WindowManager*)
{
    Show(kHover);
    return true;
}

bool CWidgetButton::mouseLeave(double, double, const osgWidget::WindowManager*)
{
    CCursorManager* cursors = CCursorManager::Instance();
    // Undone only while the hand is still current, so a cursor changed in the meantime is not
    // overwritten.
    if (cursors && cursors->GetCurrent() == cursors->Get(DWELLIX::kCursorHand) &&
        cursors->GetPrevious())
        Platform::SendMessage(cursors->HostWindow(), WM_APP_SET_CURSOR,
                              reinterpret_cast<WPARAM>(cursors->GetPrevious()), 0);
    setColor(m_record.restGrey, m_record.restGrey, m_record.restGrey, 1.0f);
    if (onLeave)
        onLeave();
    Show(kNormal);
    return true;
}

bool CWidgetButton::mousePush(double, double, const osgWidget::WindowManager*)
{
    // A button that does not act on the selection drops it first.
    if (!keepSelection) {
        DWELLIX::SelectObject* select = DWELLIX::SelectObject::Instance();
        if (select && select->HasSelection()) {
            select->HideSelectionMarks();
            if (CCompass* compass = CCompass::Instance())
                compass->HideOperationBar();
            select->ClearSelectionList();
        }
    }
    Show(kPressed);
    return true;
}

bool CWidgetButton::mouseRelease(double, double, const osgWidget::WindowManager*)
{
    // Without a command the release writes no usage record either; with one, the record is written
    // before the command runs.
    if (m_record.onClick) {
        if (regionCode != 0)
            FrameLink().AddUsageRecord(regionCode, groupCode, typeCode);
        m_record.onClick();
    }
    // Back to the hover picture, not the normal one, which mouseLeave restores.
    Show(kHover);
    return true;
}

} // namespace USERINTERFACE
