#pragma once
// The login values of the service calls, process-wide and shared with the other
// subsystems. The service threads write them without a lock before they post their
// result; any thread reads them.
#include <atomic>

// Id of the logged-in user, or the anonymous id the login panel stores; 0 or less
// means nobody is logged in. -1 at load. Atomic because the usage log reads it on the
// window and render threads at any time, also while a login thread writes it.
extern std::atomic<int> UserId;
