#pragma once
// Where the web client finds the maker's service: the start-up values of system.ini.
//
// Written once by the shell on the window thread while it starts up, before any other
// thread exists; read afterwards, without locks, by every thread. Nothing writes them
// later.
#include <string>

// Host of the web service and its pages (GBK, exactly as configured; may carry
// ":port"). Empty until the shell has read system.ini.
extern std::string ServerHost;
// Host of the model archives. Empty until the shell has read system.ini.
extern std::string DownloadHost;
// Port of the XML-RPC service on ServerHost; 80 at load.
extern int XmlRpcPort;
// User-type word passed to the anonymous-user page. Empty until the shell has read
// system.ini.
extern std::string UserType;
