#pragma once
// system.ini: server host, download host, XML-RPC port, user type, show-help flag,
// installer product code, one a line. The program reads the first five as
// whitespace-separated tokens; line 6 belongs to the uninstaller. The program folder's
// file holds the shipped defaults; the user's copy under the settings folder
// (Platform::UserConfigDir) overrides it and is the only one the program writes.
#include <string>

// Non-zero: the help dialog opens at start. 1 at load.
extern int ShowHelp;

// Window thread, at start-up, before other threads exist. Reads the tokens into
// ServerHost, DownloadHost, XmlRpcPort, UserType and ShowHelp in that order. A missing
// file or token, or a port or flag that is not a decimal integer, stops the reading:
// that value and all later ones keep what they had. Answers whether all five were read.
bool ReadSystemIni(const std::string& path);

// Window thread, at start-up: `programFolder`'s system.ini, then the user's copy in
// `userFolder` when there is one (folders GBK with their trailing '/'), then HABIRO_SERVICE ("host:port") when it is set: ServerHost and
// DownloadHost become that text and XmlRpcPort its port, for this run only (scripts/run
// points the program at the local service so).
void ReadSystemSettings(const std::string& programFolder, const std::string& userFolder);
void ReadSystemSettings(); // the program folder and Platform::UserConfigDir()

// Window thread. Writes `path` with its help flag (line 5) set to ShowHelp and every
// other line as it stood in `path`, or, while `path` does not exist yet, as it stands in
// `defaults` (lines missing from both are filled from the values in memory). Written
// through Platform::WriteFileSafely; false, the old file kept and a diagnostic line
// written, when it cannot be.
bool RewriteSystemIni(const std::string& path, const std::string& defaults = std::string());

// Window thread: ShowHelp into the user's copy of system.ini (RewriteSystemIni over the
// program folder's file). A failure is told in a message box; answers whether it was
// saved.
bool SaveShowHelpSetting();
