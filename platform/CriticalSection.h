#pragma once
// Critical sections as the program uses them: recursive locks, created and deleted
// explicitly by their owner, entered and left on any thread.
#include <mutex>

namespace Platform {

struct CRITICAL_SECTION {
    std::recursive_mutex mutex;
};

inline void InitializeCriticalSection(CRITICAL_SECTION*)
{
}
inline void DeleteCriticalSection(CRITICAL_SECTION*)
{
}
inline void EnterCriticalSection(CRITICAL_SECTION* cs)
{
    cs->mutex.lock();
}
inline void LeaveCriticalSection(CRITICAL_SECTION* cs)
{
    cs->mutex.unlock();
}

// Holds a critical section for one scope.
class CriticalSectionLock {
public:
    explicit CriticalSectionLock(CRITICAL_SECTION& cs) : m_cs(cs) { EnterCriticalSection(&m_cs); }
    ~CriticalSectionLock() { LeaveCriticalSection(&m_cs); }
    CriticalSectionLock(const CriticalSectionLock&) = delete;
    CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

private:
    CRITICAL_SECTION& m_cs;
};

} // namespace Platform
