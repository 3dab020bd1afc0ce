/*
 * Runs the local web service as a child process and gives the test its address, log and data
 * paths. The constructor writes an empty catalogue into a temporary folder; PutArchive and
 * SetDesigns add files to the same folder, whose paths Start hands to the child. Start takes the
 * port from the child's first output line and then polls a page, so Host and UseService give a
 * usable address only once it has returned true. Stop works on the pid and pipe kept from Start,
 * and the destructor calls it before the folder member is removed.
 */
#include "web/tests/support/ServiceProcess.h"

#include <chrono>
#include <csignal>
#include <deque>
#include <fstream>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

#include "platform/tests/support/PipedChild.h"
#include "platform/tests/support/TestSupport.h"
#include "web/ServiceSettings.h"

namespace WebTest {
namespace {

using namespace std::chrono_literals;

// libcurl takes any return other than the full block size as a write error and fails the transfer,
// so the block is reported as consumed.
size_t Discard(char*, size_t size, size_t count, void*)
{
    return size * count;
}

// A failed transfer, such as a refused connection while the service is still starting, gives 0.
// That is no HTTP status, so Start's wait sees it as "not 200" and can try again.
long StatusOf(const std::string& url)
{
    CURL* handle = curl_easy_init();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, Discard);
    // Bounds one hanging request, so that it cannot use up the 60 seconds Start allows for the
    // whole wait.
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, 5L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    long status = 0;
    if (curl_easy_perform(handle) == CURLE_OK)
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(handle);
    return status;
}

} // namespace

ServiceProcess::ServiceProcess()
{
    WriteFile(ContentDir() / "catalogue.json", "[]");
}

ServiceProcess::~ServiceProcess()
{
    Stop();
}

std::filesystem::path ServiceProcess::ContentDir() const
{
    return m_folder.Path() / "data" / "content";
}

void ServiceProcess::PutArchive(int id, const std::string& bytes) const
{
    // Archives are grouped by 1024 ids, with groups counted from 1: ids 5 and 1023 shift to 0 and
    // go to modelfiles/1, while id 1024 shifts to 1 and goes to modelfiles/2/1024.7z.
    WriteFile(ContentDir() / "modelfiles" / std::to_string((id >> 10) + 1) /
                  (std::to_string(id) + ".7z"),
              bytes);
}

void ServiceProcess::SetDesigns(const std::string& json) const
{
    WriteFile(m_folder.Path() / "designs.json", json);
}

std::filesystem::path ServiceProcess::Database() const
{
    return m_folder.Path() / "data" / "habiro.db";
}

std::string ServiceProcess::LogTail(int lines) const
{
    std::ifstream file(m_folder.Path() / "service.log");
    std::deque<std::string> last;
    for (std::string line; std::getline(file, line);) {
        last.push_back(line);
        // Dropping the oldest line at once keeps no more than `lines` of them; with 0 the result
        // is empty, as it is when there is no log yet.
        if (static_cast<int>(last.size()) > lines)
            last.pop_front();
    }
    std::string tail;
    for (const std::string& line : last)
        tail += line + "\n";
    return tail;
}

std::string ServiceProcess::Host() const
{
    return "127.0.0.1:" + std::to_string(m_port);
}

bool ServiceProcess::Start()
{
    const std::string run = std::string(HABIRO_SOURCE_DIR) + "/service/run";
    const std::string data = (m_folder.Path() / "data").string();
    const std::string log = (m_folder.Path() / "service.log").string();
    // Without SetDesigns the file does not exist: no sample designs.
    const std::string designs = (m_folder.Path() / "designs.json").string();
    // Kept open while the service runs: its later lines must not meet a closed pipe.
    m_stdout = TestSupport::SpawnWithOutputPipe(
        {"python3", run, "--port", "0", "--data", data, "--designs", designs}, log, m_pid);
    if (m_stdout < 0) {
        ADD_FAILURE() << "service/run did not start";
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    const std::string first = TestSupport::ReadLineBefore(m_stdout, deadline);
    // A line of another form and a port of 0 or less both count as a failed start. The pid and
    // pipe stay set, so Stop or the destructor still deals with the child.
    if (std::sscanf(first.c_str(), "PORT %d", &m_port) != 1 || m_port <= 0) {
        ADD_FAILURE() << "first line of the service: '" << first << "'; see " << log;
        return false;
    }
    // The port is bound before the data folder is ready: ready once a page answers.
    if (!TestSupport::WaitUntil(
            [&] { return StatusOf("http://" + Host() + "/pub/help/index.htm") == 200; }, 60s)) {
        ADD_FAILURE() << "the service does not answer; see " << log;
        return false;
    }
    return true;
}

void ServiceProcess::Stop()
{
    TestSupport::EndWithOutputPipe(m_pid, m_stdout, SIGTERM, 30s);
}

void UseService(const ServiceProcess& service)
{
    ServerHost = DownloadHost = service.Host();
    XmlRpcPort = service.Port();
}

void UseNoService()
{
    ServerHost.clear();
    DownloadHost.clear();
}

} // namespace WebTest
