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
// Host of the usage log's counting endpoint ("/soft/user_log.php"); empty: ServerHost.
// A setting of the installation that system.ini does not carry: the shell sets it at
// start-up when it is to differ, before the main frame (and its usage log) is built.
extern std::string CountingHost;
// Host of the administration endpoint (port 8080, "/count/user_log"); empty: the host
// of ServerHost without its port. Set like CountingHost.
extern std::string AdminHost;

// The host the usage log posts to: CountingHost, or ServerHost while it is empty.
std::string EffectiveCountingHost();
// The administration host: AdminHost, or ServerHost's host name alone (no scheme,
// port or path).
std::string EffectiveAdminHost();
