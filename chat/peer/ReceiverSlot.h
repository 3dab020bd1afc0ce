#pragma once
// The one registered implementation of a receiver interface of the peer layer and the
// layers on it. A lower layer hands what arrives to the interface's Registered(); the
// layer above implements the interface and registers while it lives (its constructor
// and destructor), so the lower layer never names it. Without a registered receiver
// the message is dropped as if its manager were not made.
//
// Any thread. Registration happens at start-up and shut-down, before the receive thread
// starts and after it stops; a receiver unregisters only itself.
#include <atomic>

template <typename Interface> class ReceiverSlot {
public:
    // The registered receiver, or null.
    static Interface* Registered() { return ms_receiver.load(); }
    static void Register(Interface* receiver) { ms_receiver = receiver; }
    // Clears the slot when `receiver` holds it; a later one that took it stays.
    static void Unregister(Interface* receiver)
    {
        Interface* expected = receiver;
        ms_receiver.compare_exchange_strong(expected, nullptr);
    }

protected:
    ReceiverSlot() = default;
    ~ReceiverSlot() = default;

private:
    inline static std::atomic<Interface*> ms_receiver{nullptr};
};
