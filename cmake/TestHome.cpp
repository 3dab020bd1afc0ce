// Linked into every test executable: before any test runs, the user's folders (settings,
// kept designs, model cache) point into the build, so no test ever reads or writes the
// real home.
#include <cstdlib>

namespace {

struct TestHome {
    TestHome()
    {
        setenv("XDG_CONFIG_HOME", HABIRO_TEST_HOME "/config", 1);
        setenv("XDG_DATA_HOME", HABIRO_TEST_HOME "/data", 1);
        setenv("XDG_CACHE_HOME", HABIRO_TEST_HOME "/cache", 1);
    }
} testHome;

} // namespace
