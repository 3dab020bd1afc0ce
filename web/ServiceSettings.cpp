#include "web/ServiceSettings.h"

std::string ServerHost;
std::string DownloadHost;
int XmlRpcPort = 80;
std::string UserType;
