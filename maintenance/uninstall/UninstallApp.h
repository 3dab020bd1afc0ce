#pragma once
// Uninstall: starts the removal of the installed product. It reads the product code
// (the package name the installation wrote as the sixth line of system.ini in the
// program folder), asks the user, hands it to the package tool's removal
// (PackageTool.h), waits for it and tells the user how it ended.
//
// Made, run and destroyed on the program's one thread (the window thread, for the
// message box).
#include <string>

class CUninstallApp {
public:
    // `programFolder`: GBK with its trailing '/'; the program passes Platform::AppDir().
    explicit CUninstallApp(std::string programFolder);

    // Does all the work and answers false (no message loop follows). No system.ini:
    // nothing happens, silently. A file without a sixth line, or whose sixth line is
    // empty or no package name: a message box says so and nothing is started. Else the
    // removal runs only after a yes to "确定要卸载本软件吗？", and a message box tells
    // whether it could not start, failed or was done. Blocks until the removal ended.
    bool InitInstance();

private:
    std::string m_programFolder;
};
