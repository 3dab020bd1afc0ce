#pragma once
// The project's local web service as a child process on a free loopback port, with a
// data folder of the test's own: an empty catalogue (so no content is generated),
// whatever model files the test puts into it and the sample designs it gives before
// Start.
//
// Owned by the test's stack frame or fixture; the destructor stops the service and
// removes the folder.
#include <filesystem>
#include <string>
#include <sys/types.h>

#include "web/tests/support/TempFolder.h"

namespace WebTest {

class ServiceProcess {
public:
    ServiceProcess();
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    // The service's content folder: archives go to "modelfiles/<group>/<id>.7z".
    std::filesystem::path ContentDir() const;
    // Puts `bytes` as the archive the service serves for `id`.
    void PutArchive(int id, const std::string& bytes) const;
    // The JSON list of sample rooms and floor plans the service loads at its first start
    // (none when not given).
    void SetDesigns(const std::string& json) const;

    // Starts `service/run --port 0` and waits until it answers a page. False (with the
    // reason added as a test failure) when it does not within the deadline.
    bool Start();
    // "127.0.0.1:<port>".
    std::string Host() const;
    int Port() const { return m_port; }
    // The service's database file.
    std::filesystem::path Database() const;
    // The last `lines` lines of the service's log (its requests and warnings), for a
    // failure's message.
    std::string LogTail(int lines) const;
    // Stops the service (also a test of a service that is down); the destructor does it
    // otherwise.
    void Stop();

private:

    TempFolder m_folder;
    pid_t m_pid = -1;
    int m_stdout = -1; // read end of the service's stdout
    int m_port = 0;
};

// Points the program's web client at `service`: its pages and calls (ServerHost,
// XmlRpcPort) and its downloads (DownloadHost). UseNoService clears the two hosts again.
void UseService(const ServiceProcess& service);
void UseNoService();

} // namespace WebTest
