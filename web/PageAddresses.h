#pragma once
// Addresses of the service's web pages shown in the panels: "http://" + ServerHost (as
// configured, port included) + a fixed path under "/pub/". Nothing is escaped; numbers
// are written in decimal, words as given.
//
// Any thread may call them once the shell has set ServerHost; each answers a new text.
#include <string>

std::string GetModelInfoUrl(int modelId);
// Query value: UserType.
std::string GetAnonymUrl();
// `type` is written unchanged; the start-up help passes "start".
std::string GetHelpUrlByType(const std::string& type);
std::string GetLoadPageUrl();
std::string GetProductPageUrl();
std::string GetDrawHouseUrl();
// The page that explains the options of the radiosity library's settings dialog.
std::string GetRadiosityHelpUrl();
std::string GetLoginUrl();
std::string GetRegisterUrl();
// Negative ids keep their minus sign.
std::string GetSaveDesignUrl(int designHouseId);
std::string GetCostUrl();
std::string GetHouseIndexUrl();
std::string GetModelRoomUrl();
// The user's own designs while UserId > 0, else the tips page.
std::string GetStoreRoomUrl();
std::string GetHelpUrl();
std::string GetDrawHelpUrl();
std::string GetLoadHelpUrl();
std::string GetNewPlayUrl();
