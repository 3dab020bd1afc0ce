#include "hud/boxes/ProgressBox.h"

#include <algorithm>
#include <osg/Timer>

#include "platform/Diagnostics.h"
#include "platform/Text.h"

namespace USERINTERFACE {
namespace {

constexpr double kBriefDisplaySeconds = 2.0;

bool IsChannel(int channel)
{
    return channel >= 0 && channel < 5;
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
    if (IsChannel(channel))
        m_channels[channel] = 1;
    m_busy = true;
    return 1;
}

int CProgressBox::Stop(int channel)
{
    Platform::Diag("stoped");
    Platform::CriticalSectionLock lock(m_lock);
    if (IsChannel(channel))
        m_channels[channel] = 0;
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

void CProgressBox::ShowBriefly()
{
    const double now = osg::Timer::instance()->time_s();
    Platform::CriticalSectionLock lock(m_lock);
    m_briefStartTime = now;
    m_briefDisplay = true;
}

bool CProgressBox::IsBriefDisplayActive()
{
    const double now = osg::Timer::instance()->time_s();
    Platform::CriticalSectionLock lock(m_lock);
    m_lastCheckTime = now;
    return now - m_briefStartTime <= kBriefDisplaySeconds;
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

} // namespace USERINTERFACE
