#pragma once
// The login values of the service calls, process-wide and shared with the other
// subsystems. The service threads write them and any thread reads them: the ids are
// atomic, the texts go in and out as copies under one lock.
#include <atomic>
#include <string>

// Id of the logged-in user, or the anonymous id the login panel stores; 0 or less
// means nobody is logged in. -1 at load.
extern std::atomic<int> UserId;
// Service id of the current design; -1: the design is not stored on the service.
extern std::atomic<int> DesignHouseId;
// A save to the web service is running: the autosave and a second server save wait.
// Set by the frame's server save, cleared on every end of it.
extern std::atomic<bool> SavingToServer;

// Name shown in the welcome hint: "您好" until a login sets the name typed (GBK).
std::string GetUserName();
// The password of the last successful login, as typed: kept in memory only, sent with
// every later call, never written to a file, a log or the diagnostics.
std::string GetUserPassword();
// A successful login: name and password together.
void SetLoginTexts(const std::string& name, const std::string& password);

// The chat token the service issued with the last login: one chat session's proof of
// the login, taken (and so forgotten) by the chat login that uses it. Never written to
// a file or the diagnostics.
void SetLoginChatToken(const std::string& token);
std::string TakeLoginChatToken();

// The chat pass of a page login, which leaves the program without the password: it gets
// the user with this id fresh chat tokens for later chat logins while the page's web
// session lives (ending that session revokes it). Any other id gets "". Never written to
// a file or the diagnostics; SetLoginChatPass(0, "") forgets it.
void SetLoginChatPass(int userId, const std::string& pass);
std::string LoginChatPass(int userId);

// The current design string the service threads hand over is the scene model's
// (GetDesignString / SetDesignString in scene/records/DesignString.h, with its own lock).
