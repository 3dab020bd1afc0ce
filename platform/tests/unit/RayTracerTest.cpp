// The ray tracer run as the povray program in a working folder: a scene renders to its
// picture with progress, a broken scene or a missing program fails, a stop ends it.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

#include "platform/RayTracer.h"

namespace {

class RayTracerTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes running at the same time out of each other's folder.
        folder = std::filesystem::path(testing::TempDir()) /
                 ("habiro-ray-tracer-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    void WriteScene(const char* name, const char* text) { std::ofstream(folder / name) << text; }
    Platform::RayTraceJob Job(const char* scene, const char* picture, int width, int height)
    {
        Platform::RayTraceJob job;
        job.workFolder = folder.string();
        job.options = {std::string("+I") + scene, std::string("+O") + picture,
                       "+W" + std::to_string(width), "+H" + std::to_string(height), "+FN"};
        return job;
    }
    std::filesystem::path folder;
};

const char* const kSphere = "camera { location <0, -5, 2> look_at <0, 0, 0> sky <0, 0, 1> }\n"
                            "light_source { <0, -5, 5> rgb <1, 1, 1> }\n"
                            "sphere { <0, 0, 0>, 1 pigment { color rgb <1, 0, 0> } }\n";

TEST_F(RayTracerTest, ASceneRendersIntoTheWorkingFolderWithItsProgress)
{
    WriteScene("ball.model", kSphere);
    Platform::RayTraceJob job = Job("ball.model", "ball.picture.png", 64, 48);
    // -1 marks that no progress has come yet; it also lets a first report of 0 pass the check that
    // progress never falls.
    long lastDone = -1, lastTotal = 0;
    job.onProgress = [&](long done, long total) {
        EXPECT_GE(done, lastDone);
        lastDone = done;
        lastTotal = total;
    };
    const Platform::RayTraceResult result = Platform::RunRayTracer(job);
    EXPECT_TRUE(result.Succeeded()) << result.messages;
    EXPECT_TRUE(std::filesystem::exists(folder / "ball.picture.png"));
    // A picture this small may finish without a progress report, so the total of 64 * 48 = 3072
    // pixels is checked only if one came.
    if (lastDone >= 0) {
        EXPECT_EQ(lastTotal, 64 * 48);
    }
}

TEST_F(RayTracerTest, ABrokenSceneAMissingProgramAndAStopFail)
{
    WriteScene("broken.model", "sphere {\n");
    Platform::RayTraceResult broken = Platform::RunRayTracer(Job("broken.model", "b.png", 8, 6));
    // The program did start and then rejected the scene, which sets this failure apart from the
    // missing program below.
    EXPECT_TRUE(broken.started);
    EXPECT_FALSE(broken.Succeeded());
    EXPECT_NE(broken.messages.find("Parse Error"), std::string::npos) << broken.messages;
    EXPECT_FALSE(std::filesystem::exists(folder / "b.png"));

    // Points the runner at a path that does not exist. The variable is removed right after the
    // run, or the stop test below would find no program either.
    setenv("HABIRO_POVRAY", (folder / "no-such-program").c_str(), 1);
    const Platform::RayTraceResult missing = Platform::RunRayTracer(Job("broken.model", "m.png", 8, 6));
    unsetenv("HABIRO_POVRAY");
    EXPECT_FALSE(missing.started);
    EXPECT_FALSE(missing.Succeeded());

    // Large enough to be still running when the first progress arrives.
    WriteScene("ball.model", kSphere);
    std::atomic<bool> stop{false};
    Platform::RayTraceJob job = Job("ball.model", "s.png", 4000, 3000);
    job.options.push_back("+A0.01");
    // The job holds only a pointer, so the flag must outlive the run. It is atomic because it may
    // be set while the run is reading it.
    job.cancel = &stop;
    // The first report requests the stop, with 4000 * 3000 = 12 million pixels to render, so the
    // run should be far from done.
    job.onProgress = [&](long, long) { stop = true; };
    const Platform::RayTraceResult stopped = Platform::RunRayTracer(job);
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_FALSE(stopped.Succeeded());
}

TEST(RayTracerProgressTest, StatusLinesGiveThePixelsDone)
{
    long done = 0, total = 0;
    EXPECT_TRUE(Platform::ParseRayTracerProgress("Rendered 1024 of 48000 pixels (2%)", done, total));
    EXPECT_EQ(done, 1024);
    EXPECT_EQ(total, 48000);
    EXPECT_FALSE(Platform::ParseRayTracerProgress("Parsing 12K tokens", done, total));
    // A total of zero is refused even though the line has the right form, so a caller can divide
    // by the total.
    EXPECT_FALSE(Platform::ParseRayTracerProgress("Rendered 5 of 0 pixels", done, total));
}

} // namespace
