#include "web/LoginValues.h"

// Constant-initialised: the value is there before any start-up code runs.
std::atomic<int> UserId{-1};

std::string UserName = "您好";
std::string UserPassword;
int DesignHouseId = -1;
bool SavingToServer = false;
