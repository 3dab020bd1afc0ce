#pragma once
// The application object: turns one launch into a running instance or a hand-over to
// the instance that already runs.
//
// Window thread (the process's main thread), before and around Qt's event loop.
#include <memory>
#include <string>
#include <vector>

namespace Platform {
class CNamedMutex;
}

class CAbodexApp {
public:
    CAbodexApp(int argc, char** argv);
    ~CAbodexApp();

    // The start-up steps. False: end the process (nothing was shown). A second instance
    // hands its request to the first and ends the process here with code 0.
    bool InitInstance();

    // Whether another process holds the program's single-instance name. The name stays
    // held by this object for the life of the process when it was free.
    bool IsAlreadyRunning();
    // The command-line text after the program name, cut before its first double quote.
    static std::string GetDesignFilePath(const std::string& commandLine);
    // The design file named on the command line (GBK), or empty: the first argument that
    // is not a switch. Switches begin with '-'; a path beginning with '/' is a path.
    static std::string ParseFileName(const std::vector<std::string>& arguments);

    // The arguments after the program name, as GBK text, joined by blanks.
    const std::string& CommandLine() const { return m_commandLine; }

private:
    void HandOverToFirstInstance();

    std::vector<std::string> m_arguments; // GBK
    std::string m_commandLine;
    std::unique_ptr<Platform::CNamedMutex> m_instanceName;
};
