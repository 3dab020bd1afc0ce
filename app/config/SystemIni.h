#pragma once
// system.ini beside the program: server host, download host, XML-RPC port, user type,
// show-help flag, installer product code. The program reads the first five as
// whitespace-separated tokens; line 6 belongs to the uninstaller.
#include <string>

// Non-zero: the help dialog opens at start. 1 at load.
extern int ShowHelp;

// Window thread, at start-up, before other threads exist. Reads the tokens into
// ServerHost, DownloadHost, XmlRpcPort, UserType and ShowHelp in that order. A missing
// file or token, or a port or flag that is not a decimal integer, stops the reading:
// that value and all later ones keep what they had. Answers whether all five were read.
bool ReadSystemIni(const std::string& path);

// Window thread. Writes the file at `path` anew: ServerHost, DownloadHost, XmlRpcPort,
// UserType and ShowHelp, one a line, then the file's present sixth line (the installer
// product code) when it has one. The new text replaces the old in one rename, so a
// failed write leaves the old file; nothing is reported.
void RewriteSystemIni(const std::string& path);
