// Linked into every test executable: before any test runs, the user's folders (settings,
// kept designs, model cache) point into the build, so no test ever reads or writes the
// real home, and the runtime folder (the single-instance lock, the windows other
// processes find) too, so that no test hands over to, or is taken for, a program the
// user has running.
#include <cstdlib>
#include <sys/stat.h>

namespace {

struct TestHome {
    TestHome()
    {
        setenv("XDG_CONFIG_HOME", HABIRO_TEST_HOME "/config", 1);
        setenv("XDG_DATA_HOME", HABIRO_TEST_HOME "/data", 1);
        setenv("XDG_CACHE_HOME", HABIRO_TEST_HOME "/cache", 1);
        ::mkdir(HABIRO_TEST_HOME, 0700);
        ::mkdir(HABIRO_TEST_HOME "/runtime", 0700);
        ::chmod(HABIRO_TEST_HOME "/runtime", 0700);
        setenv("XDG_RUNTIME_DIR", HABIRO_TEST_HOME "/runtime", 1);
    }
} testHome;

} // namespace
