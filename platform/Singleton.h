#pragma once
// Base of the program's single-instance classes: class CFoo : public QObject,
// public Singleton<CFoo>. The instance is made and destroyed by its owner (usually
// the shell at start-up and shut-down); Instance() only finds it.
//
// Instance() may be called from any thread, but making and destroying the instance are
// not synchronised with it: the owner makes the instance before other threads look for
// it and destroys it after they stop.
#include <cassert>

namespace Platform {

template <typename T> class Singleton {
public:
    Singleton(const Singleton&) = delete;
    Singleton& operator=(const Singleton&) = delete;

    // The live instance, or null before it is made and after it is destroyed. Never
    // makes one.
    static T* Instance() { return ms_Singleton; }

protected:
    // Runs before T's own members and constructor body, so they already find the
    // instance; a second live instance is a broken contract.
    //
    // The cast gives the whole T, also when Singleton<T> is not T's first base. T's
    // construction has not reached its own vtable yet, which the sanitizer's vptr check
    // would report as a bad downcast although the address is right.
    __attribute__((no_sanitize("vptr"))) Singleton()
    {
        assert(!ms_Singleton);
        ms_Singleton = static_cast<T*>(this);
    }
    // Runs after T's destructor body and members, which still find the instance.
    ~Singleton()
    {
        assert(ms_Singleton);
        ms_Singleton = nullptr;
    }

    inline static T* ms_Singleton = nullptr;
};

} // namespace Platform
