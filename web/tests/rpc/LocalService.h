#pragma once
// The project's local web service as a child process on a free loopback port, in a
// data folder of its own with a small content folder (no catalogue to generate) and the
// sample designs given; stopped with the harness.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace WebTest {

class LocalService {
public:
    // `designs`: the JSON list of sample rooms and floor plans.
    explicit LocalService(const std::string& designs = "[]")
    {
        char pattern[] = "/tmp/habiro-service-XXXXXX";
        m_folder = mkdtemp(pattern);
        std::filesystem::create_directories(m_folder + "/data/content/modelfiles");
        std::ofstream(m_folder + "/data/content/catalogue.json") << "[]";
        std::ofstream(m_folder + "/designs.json") << designs;
        int out[2];
        if (pipe(out) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            const std::string run = std::string(HABIRO_SOURCE_DIR) + "/service/run";
            const std::string data = m_folder + "/data", designsFile = m_folder + "/designs.json";
            execl(run.c_str(), run.c_str(), "--port", "0", "--data", data.c_str(), "--designs",
                  designsFile.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        // The first line names the port; the reading ends at the first line's end.
        FILE* lines = fdopen(out[0], "r");
        char line[256] = {};
        if (lines && std::fgets(line, sizeof line, lines))
            std::sscanf(line, "PORT %d", &m_port);
        m_output = lines; // kept open: the service writes on
    }
    ~LocalService()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status = 0;
            waitpid(m_pid, &status, 0);
        }
        if (m_output)
            std::fclose(m_output);
        std::filesystem::remove_all(m_folder);
    }
    int Port() const { return m_port; }
    std::string Host() const { return "127.0.0.1:" + std::to_string(m_port); }
    // Stops the service (a test of a service that is down).
    void Stop()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status = 0;
            waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
    }

private:
    std::string m_folder;
    pid_t m_pid = -1;
    int m_port = 0;
    FILE* m_output = nullptr;
};

} // namespace WebTest
