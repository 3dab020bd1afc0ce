// Linked into every test executable: before any test runs, the user's folders (settings,
// kept designs, model cache) point into the build, so no test ever reads or writes the
// real home, and the runtime folder (the single-instance lock, the windows other
// processes find) too, so that no test hands over to, or is taken for, a program the
// user has running.
//
// The settings, the kept designs (the automatic save among them), the chat's message
// store and the cache (downloaded models, the ray tracer's work folder) are the
// process's own, in folders named by its process id that go with it: the cases of
// different executables run side by side, and one case's settings or automatic save must
// not be another's, nor one case's finished render empty the work folder of another's.
// The programs a case starts inherit its folders.
//
// The graphics driver's compiled shaders are kept for all of them, in one folder: the
// driver's cache takes many processes at once, and without it every test process that
// opens a view compiles the same shaders again.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// HABIRO_TEST_HOME/<kind>/<this process's id>, made afresh; the folders of processes that
// ended without removing theirs (killed at a time-out), and one an earlier process of
// this id left, go first.
std::string OwnFolder(const char* kind)
{
    const std::string parent = std::string(HABIRO_TEST_HOME "/") + kind;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(parent, error)) {
        const std::string name = entry.path().filename().string();
        char* end = nullptr;
        const long pid = std::strtol(name.c_str(), &end, 10);
        if (!name.empty() && *end == '\0' && pid > 0 &&
            (pid == ::getpid() || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH))) {
            std::error_code ignored;
            std::filesystem::remove_all(entry.path(), ignored);
        }
    }
    const std::string folder = parent + "/" + std::to_string(::getpid());
    std::filesystem::create_directories(folder, error);
    return folder;
}

struct TestHome {
    TestHome()
    {
        ::mkdir(HABIRO_TEST_HOME, 0700);
        ::mkdir(HABIRO_TEST_HOME "/runtime", 0700);
        ::chmod(HABIRO_TEST_HOME "/runtime", 0700);
        setenv("XDG_RUNTIME_DIR", HABIRO_TEST_HOME "/runtime", 1);
        config = OwnFolder("config");
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        data = OwnFolder("data");
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        cache = OwnFolder("cache");
        setenv("XDG_CACHE_HOME", cache.c_str(), 1);
        setenv("MESA_SHADER_CACHE_DIR", HABIRO_TEST_HOME "/shader-cache", 0);
    }
    ~TestHome()
    {
        std::error_code error;
        std::filesystem::remove_all(config, error);
        std::filesystem::remove_all(data, error);
        std::filesystem::remove_all(cache, error);
    }
    std::string config;
    std::string data;
    std::string cache;
};

TestHome testHome;

} // namespace
