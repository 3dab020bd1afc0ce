// A process saving a large design in a loop is killed at random moments: after every
// kill the file holds either the design saved before or the one saved after, never a
// broken one.
#include "hud/boxes/DesignFile.h"

#include <gtest/gtest.h>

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
    const std::string folder = Platform::AppDir() + "kill-test/";
    fs::remove_all(Platform::ToFsPath(folder));
    fs::create_directories(Platform::ToFsPath(folder));
    const std::string path = folder + "autosave.habi";
    std::mt19937 random(20261215);
    const std::string designs[2] = {RandomDesign(random, 3 << 20), RandomDesign(random, 2 << 20)};
    const std::string files[2] = {USERINTERFACE::DesignFileBytes(-1, designs[0]),
                                  USERINTERFACE::DesignFileBytes(-1, designs[1])};
    ASSERT_TRUE(USERINTERFACE::WriteDesignFile(path, -1, designs[0]));

    int killedWhileWriting = 0;
    for (int round = 0; round < 200; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Saves the two designs in turn until it is killed.
            for (unsigned i = 0;; ++i)
                USERINTERFACE::WriteDesignFile(path, -1, designs[i % 2]);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500 + random() % 20000));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        std::ifstream file(Platform::ToFsPath(path), std::ios::binary);
        const std::string content(std::istreambuf_iterator<char>(file), {});
        ASSERT_TRUE(content == files[0] || content == files[1])
            << "round " << round << ": " << content.size() << " bytes";
        std::string read;
        ASSERT_EQ(USERINTERFACE::ReadDesignFile(path, read), USERINTERFACE::DesignFileRead::kBroken)
            << "random text is no design string, but the file itself is whole";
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
