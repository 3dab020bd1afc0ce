// Voice in co-design sessions between two program instances on real sound devices: each
// CoDesignPeer process opens the machine's default devices through PortAudio, which
// PulseAudio serves with null sinks, one pair per program: "<who>_mic", into which the
// test plays a tone (the program records its monitor), and "<who>_speaker", the program's
// output, whose monitor the test records with parec. sox measures the level of each tone
// in what a program played. Eight sessions in a row: a program whose stream was opened
// and started but never called back (no sound either way) shows in one of them.
//
// The PulseAudio daemon is the test's own, on a private runtime folder, so the test
// never touches a sound system the machine runs. Without pulseaudio, pactl, pacat, parec
// or sox the test is skipped with one line saying what is missing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "chat/tests/support/CoDesignPeerProcess.h"
#include "platform/tests/support/TestSupport.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

extern char** environ;

namespace {

constexpr double kHostTone = 440;
constexpr double kGuestTone = 1300;
// The level a tone played into one program's microphone reaches at the other's speaker
// (about -8 dB when voice works), and what the other tone's band may hold there.
constexpr double kHeardDb = -30;
constexpr double kQuietDb = -45;

std::string FindProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const fs::path candidate = fs::path(folder) / name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
    }
    return {};
}

// Runs `argv` with `extra` environment entries and standard output to `out` (empty: to
// /dev/null); answers the child.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extra,
            const std::string& out = {})
{
    std::vector<const char*> args;
    for (const std::string& a : argv)
        args.push_back(a.c_str());
    args.push_back(nullptr);
    std::vector<const char*> env;
    for (const std::string& e : extra)
        env.push_back(e.c_str());
    for (char** e = environ; *e; ++e)
        env.push_back(*e);
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.empty() ? "/dev/null" : out.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int error =
        ::posix_spawn(&pid, args[0], &actions, nullptr, const_cast<char* const*>(args.data()),
                      const_cast<char* const*>(env.data()));
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

// Runs `argv` to its end (30 s at most); its standard output, or nothing when it failed.
std::optional<std::string> Run(const std::vector<std::string>& argv,
                               const std::vector<std::string>& extra, const fs::path& scratch)
{
    const fs::path out = scratch / "run.out";
    TestSupport::ChildProcess child(Spawn(argv, extra, out.string()));
    if (child.Pid() <= 0)
        return std::nullopt;
    const std::optional<int> status = child.Wait(30s);
    if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
        return std::nullopt;
    std::ifstream in(out);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A PulseAudio daemon of the test's own with a microphone and a speaker null sink per
// program.
class PrivatePulse {
public:
    ~PrivatePulse() { Stop(); }

    // Empty when it runs; else the one line saying why not.
    std::string Start(const fs::path& folder, const std::vector<std::string>& programs)
    {
        for (const char* tool : {"pulseaudio", "pactl", "pacat", "parec", "sox"}) {
            const std::string found = FindProgram(tool);
            if (found.empty())
                return std::string(tool) + " is not installed";
            m_tools[tool] = found;
        }
        // PortAudio reaches PulseAudio through ALSA's default device, which is ALSA's
        // PulseAudio plug-in while a daemon runs.
        bool plugin = false;
        std::error_code error;
        for (const auto& lib : fs::directory_iterator("/usr/lib", error))
            plugin =
                plugin || fs::exists(lib.path() / "alsa-lib" / "libasound_module_pcm_pulse.so");
        if (!plugin)
            return "ALSA's PulseAudio plug-in is not installed";
        m_folder = folder;
        fs::create_directories(folder / "runtime");
        ::chmod((folder / "runtime").c_str(), 0700);
        m_socket = (folder / "runtime" / "native").string();
        std::ofstream script(folder / "daemon.pa");
        script << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << m_socket
               << "\n";
        for (const std::string& who : programs)
            script << "load-module module-null-sink sink_name=" << who << "_mic rate=8000\n"
                   << "load-module module-null-sink sink_name=" << who << "_speaker rate=8000\n";
        script.close();
        *m_daemon.Slot() =
            Spawn({m_tools["pulseaudio"], "-n", "--daemonize=no", "--exit-idle-time=-1",
                   "--use-pid-file=no", "--disable-shm=yes", "-F", (folder / "daemon.pa").string()},
                  Environment());
        if (m_daemon.Pid() <= 0)
            return "pulseaudio would not start";
        const bool up = TestSupport::WaitUntil(
            [&] {
                return m_daemon.Wait(0ms).has_value() ||
                       Run({m_tools["pactl"], "info"}, Environment(), m_folder).has_value();
            },
            20s);
        if (!up || !m_daemon.Pid() || m_daemon.Wait(0ms).has_value())
            return "pulseaudio did not come up (a sound server cannot run here)";
        return {};
    }

    void Stop()
    {
        for (TestSupport::ChildProcess& child : m_children)
            child.Kill();
        m_children.clear();
        if (m_daemon.Pid() > 0) {
            ::kill(m_daemon.Pid(), SIGTERM);
            if (!m_daemon.Wait(10s))
                m_daemon.Kill();
        }
    }

    // What a client of this daemon needs.
    std::vector<std::string> Environment() const
    {
        return {"PULSE_SERVER=unix:" + m_socket,
                "XDG_RUNTIME_DIR=" + (m_folder / "runtime").string(), "HOME=" + m_folder.string(),
                "PULSE_COOKIE=" + (m_folder / "cookie").string()};
    }
    // A program's devices: its source records `who`_mic, its sink is `who`_speaker.
    std::vector<std::string> ProgramEnvironment(const std::string& who) const
    {
        std::vector<std::string> env = Environment();
        env.push_back("PULSE_SINK=" + who + "_speaker");
        env.push_back("PULSE_SOURCE=" + who + "_mic.monitor");
        env.push_back("HABIRO_PEER_SOUND=device");
        return env;
    }

    // Plays a tone of `hz` into `who`_mic, over and over, until Stop.
    bool PlayInto(const std::string& who, double hz)
    {
        const fs::path tone = m_folder / (who + "_tone.raw");
        if (!Run({m_tools["sox"], "-n", "-r", "8000", "-c", "1", "-b", "16", "-e", "signed-integer",
                  "-t", "raw", tone.string(), "synth", "600", "sine", std::to_string(hz), "vol",
                  "0.5"},
                 {}, m_folder))
            return false;
        m_children.emplace_back(
            Spawn({m_tools["pacat"], "--raw", "--playback", "-d", who + "_mic", "--rate=8000",
                   "--channels=1", "--format=s16le", tone.string()},
                  Environment()));
        return m_children.back().Pid() > 0;
    }

    // Records `who`_speaker's monitor into a file, until Stop.
    bool Record(const std::string& who)
    {
        m_children.emplace_back(
            Spawn({m_tools["parec"], "--raw", "-d", who + "_speaker.monitor", "--rate=8000",
                   "--channels=1", "--format=s16le", "--latency-msec=100"},
                  Environment(), Recording(who).string()));
        return m_children.back().Pid() > 0;
    }

    // sox's RMS level (dB) of the band around `hz` in the last second `who` played;
    // -200 when there is no second of it yet.
    double LevelDb(const std::string& who, double hz)
    {
        std::ifstream in(Recording(who), std::ios::binary | std::ios::ate);
        const std::streamoff size = in.tellg();
        constexpr std::streamoff second = 8000 * 2;
        if (size < second)
            return -200;
        std::string bytes(static_cast<std::size_t>(second), '\0');
        in.seekg((size - second) / 2 * 2);
        in.read(bytes.data(), second);
        const fs::path last = m_folder / (who + "_last.raw");
        std::ofstream(last, std::ios::binary).write(bytes.data(), second);
        // stats writes to standard error: the shell puts it where Run reads.
        const std::string band = std::to_string(static_cast<int>(hz * 0.9)) + "-" +
                                 std::to_string(static_cast<int>(hz * 1.1));
        const std::optional<std::string> stats =
            Run({"/bin/sh", "-c",
                 "exec 2>&1 \"$0\" -t raw -r 8000 -e signed-integer -b 16 -c 1 \"$1\" -n sinc "
                 "\"$2\" stats",
                 m_tools["sox"], last.string(), band},
                {}, m_folder);
        if (!stats)
            return -200;
        const std::size_t at = stats->find("RMS lev dB");
        if (at == std::string::npos)
            return -200;
        const std::string value = stats->substr(at + 10, stats->find('\n', at) - at - 10);
        return value.find("inf") != std::string::npos ? -200 : std::atof(value.c_str());
    }

private:
    fs::path Recording(const std::string& who) const { return m_folder / (who + "_heard.raw"); }

    std::map<std::string, std::string> m_tools;
    fs::path m_folder;
    std::string m_socket;
    TestSupport::ChildProcess m_daemon;
    std::list<TestSupport::ChildProcess> m_children;
};

class VoiceSoundCardTest : public testing::Test, protected ChatTest::CoDesignSession {
protected:
    void SetUp() override
    {
        char folder[] = "/tmp/habiro_voice_pulse_XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        m_folder = folder;
        const std::string why = pulse.Start(m_folder, {"host", "guest"});
        if (!why.empty())
            GTEST_SKIP() << "No PulseAudio for the sound-card voice test: " << why;
        environments = {pulse.ProgramEnvironment("host"), pulse.ProgramEnvironment("guest")};
        ASSERT_TRUE(pulse.PlayInto("host", kHostTone));
        ASSERT_TRUE(pulse.PlayInto("guest", kGuestTone));
        ASSERT_TRUE(pulse.Record("host"));
        ASSERT_TRUE(pulse.Record("guest"));
    }
    void TearDown() override
    {
        for (auto& peer : peers)
            peer->Stop();
        pulse.Stop();
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }

    // Waits until `who` plays `hz` loud and `other` (its own microphone's tone) quiet.
    ::testing::AssertionResult Hears(const std::string& who, double hz, double other)
    {
        double heard = -200, echo = -200;
        const bool ok = TestSupport::WaitUntil(
            [&] {
                heard = pulse.LevelDb(who, hz);
                echo = pulse.LevelDb(who, other);
                return heard > kHeardDb && echo < kQuietDb;
            },
            30s);
        if (ok)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << who << " played " << hz << " Hz at " << heard
                                             << " dB and " << other << " Hz at " << echo << " dB";
    }
    // Waits until `who` plays nothing of `hz` any more.
    bool Silent(const std::string& who, double hz)
    {
        return TestSupport::WaitUntil([&] { return pulse.LevelDb(who, hz) < kQuietDb; }, 30s);
    }

    PrivatePulse pulse;
    fs::path m_folder;
};

TEST_F(VoiceSoundCardTest, PartnersHearEachOtherInEverySession)
{
    ASSERT_TRUE(Start(1));
    // Where a session stopped: each side's voice (running, open channels, voice peers)
    // and the loudest levels its window was shown so far (-1: its audio never called
    // back).
    const auto where = [&] {
        return "; host voice " + Host().Command("voice") + ", levels " + Host().Command("levels") +
               "; guest voice " + Peer(1).Command("voice") + ", levels " +
               Peer(1).Command("levels");
    };
    // Every session opens and starts both programs' streams afresh.
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE("session " + std::to_string(round + 1));
        ASSERT_TRUE(Join(1));
        ASSERT_TRUE(Host().WaitEvent("voice started"));
        ASSERT_TRUE(Peer(1).WaitEvent("voice started"));
        EXPECT_TRUE(Hears("guest", kHostTone, kGuestTone)) << where();
        EXPECT_TRUE(Hears("host", kGuestTone, kHostTone)) << where();
        ASSERT_EQ(Host().Command("end"), "OK");
        ASSERT_TRUE(Peer(1).WaitEvent("ended"));
        EXPECT_TRUE(Silent("guest", kHostTone));
        Host().ForgetEvents();
        Peer(1).ForgetEvents();
        joined.clear();
    }
}

} // namespace
