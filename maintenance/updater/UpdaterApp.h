#pragma once
// Updater: checks whether a newer package of the product exists, asks, downloads it
// with a progress dialog, verifies it, closes the running program and starts the
// installation through the package tool (PackageTool.h).
//
// CUpdaterApp::InitInstance runs on the update thread (not the window thread: the
// progress dialog and the message boxes are shown on the window thread while the
// update thread blocks in its transfers). The cancel question posts WM_UPDATER_CANCEL
// to the update thread, which the download's write callback takes between chunks.
#include <chrono>
#include <cstdint>
#include <curl/curl.h>
#include <memory>
#include <string>

class CProgressThread;

struct UpdaterSettings {
    // GBK with its trailing '/': holds version.xml and the maker's public key
    // "update-key.pem". The program passes Platform::AppDir().
    std::string programFolder;
    // How long the running program has to close after it was asked once.
    std::chrono::milliseconds closeTimeLimit{std::chrono::seconds(60)};
    // The description and its signature come within this time, or not at all.
    std::chrono::seconds descriptionTimeLimit{std::chrono::seconds(60)};
    // A transfer that brings nothing for this long has failed; the package's download
    // also when it brings less than packageLowSpeedLimit bytes a second for this long.
    std::chrono::seconds stallTimeLimit{std::chrono::seconds(30)};
    // The package comes within this time, or not at all.
    std::chrono::seconds packageTimeLimit{std::chrono::hours(2)};
    // The most bytes a package may have: the product's packages have some tens of
    // megabytes, and a larger answer would only fill the temporary folder.
    std::uint64_t packageSizeLimit = std::uint64_t(1) << 30;
    // Bytes a second the package's download must keep up (a drip of a few bytes a
    // second would otherwise hold the update for ever).
    long packageLowSpeedLimit = 1024;
};

class CUpdaterApp {
public:
    explicit CUpdaterApp(UpdaterSettings settings);
    ~CUpdaterApp(); // ExitInstance
    CUpdaterApp(const CUpdaterApp&) = delete;
    CUpdaterApp& operator=(const CUpdaterApp&) = delete;

    // The whole update; always false (no message loop follows). `commandLine`: the
    // program's arguments joined by single spaces; exactly "/silent" runs silently.
    bool InitInstance(const std::string& commandLine);

    // The downloaded package's path (GBK) once a download was started; empty before.
    // The package and its folder are removed when the object goes.
    const std::string& PackagePath() const { return m_packagePath; }

private:
    bool Run(bool silent);
    // One transfer of `url` into `text` (nullptr: into m_file with progress).
    bool Fetch(const std::string& url, std::string* text);
    bool ClosesRunningProgram(const std::string& className);

    UpdaterSettings m_settings;
    std::unique_ptr<CProgressThread> m_progressThread;
    CURL* m_curl = nullptr;
    char m_errorBuffer[CURL_ERROR_SIZE] = {};
    CURLcode m_result = CURLE_OK;
    FILE* m_file = nullptr;
    std::string m_folder; // the attempt's private folder, with its '/'; empty before
    std::string m_packagePath;
};

// The program's arguments as one command line (argv[1] … joined by single spaces).
std::string JoinCommandLine(int argc, char** argv);
