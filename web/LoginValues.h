#pragma once
// The login values of the service calls, process-wide and shared with the other
// subsystems. The service threads write them without a lock before they post their
// result; any thread reads them.
#include <atomic>
#include <string>

// Id of the logged-in user, or the anonymous id the login panel stores; 0 or less
// means nobody is logged in. -1 at load. Atomic because the usage log reads it on the
// window and render threads at any time, also while a login thread writes it.
extern std::atomic<int> UserId;

// Name shown in the welcome hint: "您好" until a login sets the user's e-mail.
extern std::string UserName;
// Kept in memory only, never written anywhere.
extern std::string UserPassword;
// Service id of the current design; -1: the design is not stored on the service.
extern int DesignHouseId;
// The current design string the service threads hand over is the scene model's
// (GetDesignString / SetDesignString in scene/records/DesignString.h).
// A save to the web service is running: the autosave and a second server save wait.
// Set by the frame's server save, cleared when the save thread ends (a byte, no lock).
extern bool SavingToServer;
