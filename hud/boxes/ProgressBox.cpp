/*
 * Holds a status text and a set of running activities behind one lock, and mirrors them into two
 * osgWidget windows, a picture and a label over it. SetText, Start, Stop and ShowBriefly change
 * only plain members, so they never touch a widget. Refresh then pulls that state through the
 * locked getters and applies it to the windows. Create has to run first; until then UpdateLayout,
 * SetVisible and Refresh return at once.
 */
#include "hud/boxes/ProgressBox.h"

#include <algorithm>
#include <osg/Timer>

#include <osg/Texture2D>
#include <osgDB/ReadFile>
#include <osgWidget/WindowManager>

#include "hud/manager/Compass.h"
#include "hud/widgets/InterfaceFontConfig.h"
#include "platform/AppDir.h"
#include "platform/Diagnostics.h"
#include "scene/view/SceneRenderer.h"
#include "platform/Text.h"

namespace USERINTERFACE {
namespace {

constexpr int kLoadActivity = 7; // the design loader's index, kept in slot 5

// Turns a channel into an index of m_channels, or -1 for one that is not stored. 3 gives 3 and 7
// gives 5, while a raw 5 or 6 gives -1, so neither can be mistaken for the loader's slot.
int Slot(int channel)
{
    if (channel >= 0 && channel < 5)
        return channel;
    return channel == kLoadActivity ? 5 : -1;
}

} // namespace

CProgressBox::CProgressBox() : m_text(L"   Habiro   \n     ")
{
    Platform::InitializeCriticalSection(&m_lock);
}

CProgressBox::~CProgressBox()
{
    Platform::DeleteCriticalSection(&m_lock);
}

int CProgressBox::SetText(const std::string& text)
{
    // Converted before the lock is taken, so other threads wait only for the move.
    std::wstring wide = Platform::ToWide(text);
    Platform::CriticalSectionLock lock(m_lock);
    m_text = std::move(wide);
    return 1;
}

std::wstring CProgressBox::GetText() const
{
    Platform::CriticalSectionLock lock(m_lock);
    return m_text;
}

int CProgressBox::Start(int channel)
{
    Platform::Diag("started");
    Platform::CriticalSectionLock lock(m_lock);
    if (Slot(channel) >= 0)
        m_channels[Slot(channel)] = 1;
    m_busy = true;
    return 1;
}

int CProgressBox::Stop(int channel)
{
    Platform::Diag("stoped");
    Platform::CriticalSectionLock lock(m_lock);
    if (Slot(channel) >= 0)
        m_channels[Slot(channel)] = 0;
    // Slots are flags, not counters: one Stop ends a channel however often it was started. After
    // Start(3), Start(7) and Stop(3), slot 5 is still 1, so the answer is 0 and the box stays
    // busy; Stop(7) then clears it.
    if (std::any_of(m_channels.begin(), m_channels.end(), [](int running) { return running; }))
        return 0;
    m_busy = false;
    return 1;
}

bool CProgressBox::IsBusy() const
{
    Platform::CriticalSectionLock lock(m_lock);
    return m_busy;
}

void CProgressBox::ShowBriefly(double seconds)
{
    const double now = osg::Timer::instance()->time_s();
    Platform::CriticalSectionLock lock(m_lock);
    m_briefStartTime = now;
    m_briefSeconds = seconds;
    m_briefDisplay = true;
}

bool CProgressBox::IsBriefDisplayActive()
{
    const double now = osg::Timer::instance()->time_s();
    Platform::CriticalSectionLock lock(m_lock);
    m_lastCheckTime = now;
    // The limit is inclusive: a display of 2 seconds begun at 10.0 is still active at 12.0 and
    // over at 12.1. Before the first ShowBriefly the start time is 0, so this alone could answer
    // true early in the timer's life; Refresh therefore asks for the flag first.
    return now - m_briefStartTime <= m_briefSeconds;
}

bool CProgressBox::GetBriefDisplayFlag() const
{
    Platform::CriticalSectionLock lock(m_lock);
    return m_briefDisplay;
}

void CProgressBox::ClearBriefDisplayFlag()
{
    Platform::CriticalSectionLock lock(m_lock);
    m_briefDisplay = false;
}

void CProgressBox::Create(osgWidget::WindowManager* wm)
{
    m_pictureWindow = new osgWidget::Box("box_png", osgWidget::Box::HORIZONTAL);
    m_textWindow = new osgWidget::Box("box_text", osgWidget::Box::VERTICAL);
    osg::ref_ptr<osg::Image> image =
        osgDB::readImageFile(Platform::ToFsPath(Platform::AppDir() + "Data/loadingbg.png"));
    // Without the picture, "box_png" is still made and stays empty, so layout and visibility need
    // no special case.
    if (image) {
        m_picture = new osgWidget::Widget("widget_png", static_cast<float>(image->s()),
                                          static_cast<float>(image->t()));
        // Shown at its own size: no rescaling to a power of two.
        osg::ref_ptr<osg::Texture2D> texture = new osg::Texture2D(image.get());
        texture->setResizeNonPowerOfTwoHint(false);
        m_picture->setTexture(texture.get(), true);
        m_pictureWindow->addWidget(m_picture.get());
    }
    m_label = new osgWidget::Label("label_text", "welcome");
    m_label->setFontSize(30);
    m_label->setFontColor(1.0f, 80.0f / 255.0f, 0.0f, 1.0f);
    // Alpha 0 leaves only the letters, with the picture showing through behind them.
    m_label->setColor(0.0f, 0.0f, 0.0f, 0.0f);
    ApplyInterfaceFont(m_label.get());
    m_label->setAlignHorizontal(osgWidget::Widget::HA_CENTER);
    m_label->setAlignVertical(osgWidget::Widget::VA_CENTER);
    // Has to match the label's text, because Refresh compares against it. The constructor's text
    // differs, so "welcome" is normally replaced at the first Refresh.
    m_labelText = L"welcome";
    m_textWindow->addWidget(m_label.get());
    if (wm) {
        wm->addChild(m_pictureWindow.get());
        wm->addChild(m_textWindow.get());
    }
    // Both windows share nearly the same origin; the foreground stratum keeps the text in front of
    // the picture.
    m_textWindow->setStrata(osgWidget::Window::STRATA_FOREGROUND);
}

void CProgressBox::UpdateLayout()
{
    if (!m_pictureWindow || !m_textWindow)
        return;
    double w = 0, h = 0;
    if (RENDERENGINE::CSceneRenderer* renderer = RENDERENGINE::CSceneRenderer::Instance())
        renderer->GetViewLink().ReadClientSize(w, h);
    CCompass* compass = CCompass::Instance();
    const double menuBarHeight = compass ? compass->GetMenuBarHeight() : 0.0;
    // Resized before getWidth() is read, so the centring uses the current width.
    m_pictureWindow->resize();
    // Cut to a whole pixel: a 301 wide picture in a 1000 wide view gives 349.5, placed at 349.
    const double x = static_cast<int>((w - m_pictureWindow->getWidth()) / 2.0);
    // y runs upwards and the origin is a window's bottom edge: with h 768 and a menu bar of 30,
    // the bottom lies at 688.
    const double y = h - menuBarHeight - 50.0;
    m_pictureWindow->setOrigin(x, y);
    m_textWindow->resize();
    m_textWindow->setOrigin(x + 10.0, y);
    m_pictureWindow->getBackground()->setColor(0.0f, 0.0f, 0.0f, 0.0f);
    m_textWindow->getBackground()->setColor(0.0f, 0.0f, 0.0f, 0.0f);
    m_pictureWindow->update();
    m_textWindow->update();
}

void CProgressBox::SetVisible(bool visible)
{
    if (!m_pictureWindow || !m_textWindow)
        return;
    if (visible) {
        m_pictureWindow->show();
        m_textWindow->show();
    } else {
        m_pictureWindow->hide();
        m_textWindow->hide();
    }
}

bool CProgressBox::IsVisible() const
{
    return m_textWindow && m_textWindow->isVisible();
}

void CProgressBox::Refresh()
{
    if (!m_label)
        return;
    // Being busy outranks the brief display, whose flag is looked at only when idle. A brief
    // display that ran out during an activity is therefore cleared at the first idle pass.
    bool visible = IsBusy();
    if (!visible && GetBriefDisplayFlag()) {
        visible = IsBriefDisplayActive();
        if (!visible)
            ClearBriefDisplayFlag();
    }
    SetVisible(visible);
    // One copy serves both the comparison and the label, so a SetText from another thread in
    // between is simply picked up by the next pass.
    const std::wstring text = GetText();
    if (text != m_labelText) {
        osgText::String shown;
        for (wchar_t c : text)
            shown.push_back(static_cast<unsigned int>(c));
        m_label->setLabel(shown);
        m_labelText = text;
        m_pictureWindow->resize();
        m_textWindow->resize();
        // A new text changes the label's size, so the windows are placed again.
        UpdateLayout();
    }
}

} // namespace USERINTERFACE
