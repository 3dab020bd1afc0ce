// A process saving a large design in a loop is killed at random moments: after every
// kill the file holds either the design saved before or the one saved after, never a
// broken one.
#include "hud/boxes/DesignFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/AppDir.h"
#include "platform/Text.h"
#include "platform/tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

std::string RandomDesign(std::mt19937& random, std::size_t size)
{
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text(size, 'A');
    for (char& c : text)
        c = alphabet[random() % 64];
    return text;
}

TEST(DesignFileKillTest, AKilledSaveLeavesTheOldOrTheNewDesign)
{
    const std::string folder = Platform::AppDir() + "kill-test-" + std::to_string(getpid()) + "/";
    fs::remove_all(Platform::ToFsPath(folder));
    fs::create_directories(Platform::ToFsPath(folder));
    const std::string path = folder + "autosave.habi";
    std::mt19937 random(20261215);
    const std::string designs[2] = {RandomDesign(random, 1 << 20), RandomDesign(random, 3 << 19)};
    const std::string files[2] = {USERINTERFACE::DesignFileBytes(-1, designs[0]),
                                  USERINTERFACE::DesignFileBytes(-1, designs[1])};
    // How long one save takes here: the kills fall within a few of them.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(USERINTERFACE::WriteDesignFile(path, -1, designs[0]));
    const auto save = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - started);
    const long window = std::max<long>(1000, 3 * save.count());

    int killedWhileWriting = 0;
    for (int round = 0; round < 200; ++round) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        // Killed and reaped on every way out of the round; it saves until then.
        TestSupport::ChildProcess child(fork());
        ASSERT_GE(child.Pid(), 0);
        if (child.Pid() == 0) {
            // Saves the two designs in turn until it is killed; says when it has begun.
            close(ready[0]);
            const char started = 1;
            for (unsigned i = 0;; ++i) {
                if (i == 0 && write(ready[1], &started, 1) != 1)
                    _exit(1);
                USERINTERFACE::WriteDesignFile(path, -1, designs[(i + 1) % 2]);
            }
        }
        close(ready[1]);
        char started = 0;
        ASSERT_EQ(read(ready[0], &started, 1), 1);
        close(ready[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % window));
        const int status = child.Kill();
        ASSERT_TRUE(WIFSIGNALED(status));
        std::ifstream file(Platform::ToFsPath(path), std::ios::binary);
        const std::string content(std::istreambuf_iterator<char>(file), {});
        ASSERT_TRUE(content == files[0] || content == files[1])
            << "round " << round << ": " << content.size() << " bytes";
        // A kill in the middle of a write leaves its temporary, never a broken file.
        for (const auto& entry : fs::directory_iterator(Platform::ToFsPath(folder)))
            if (entry.path().filename() != "autosave.habi") {
                ++killedWhileWriting;
                fs::remove(entry.path());
            }
    }
    EXPECT_GT(killedWhileWriting, 0) << "some kills landed in the middle of a write";
    fs::remove_all(Platform::ToFsPath(folder));
}

} // namespace
