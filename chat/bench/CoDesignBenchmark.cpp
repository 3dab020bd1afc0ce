// Co-design over loopback between program instances (CoDesignPeer processes) through
// the chat server: the time from a change made on the designer's side to the change
// applied on every one of three partners' scenes (median and p99 over the iterations;
// goal p99 under 100 ms), and the time to send a 2,800-object design to a guest that
// joins while another guest designs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "chat/tests/support/CoDesignPeerProcess.h"

using namespace std::chrono_literals;

namespace {

long long AppliedAt(const std::string& event)
{
    // "applied <code> <ns>"
    std::istringstream in(event);
    std::string word;
    int code = 0;
    long long ns = 0;
    in >> word >> code >> ns;
    return ns;
}

long long SteadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Percentiles(benchmark::State& state, std::vector<double> seconds)
{
    std::sort(seconds.begin(), seconds.end());
    if (seconds.empty())
        return;
    state.counters["median_ms"] = seconds[seconds.size() / 2] * 1e3;
    state.counters["p99_ms"] = seconds[std::min(seconds.size() - 1, seconds.size() * 99 / 100)] * 1e3;
}

// The host's change until the last of three guests applied it.
void BM_ChangeReachesPartner(benchmark::State& state)
{
    constexpr int kGuests = 3;
    ChatTest::CoDesignSession session;
    if (!session.Start(kGuests, true)) {
        state.SkipWithError("session did not start");
        return;
    }
    for (int i = 1; i <= kGuests; ++i)
        if (!session.Join(i)) {
            state.SkipWithError("a guest did not join");
            return;
        }
    std::vector<double> latencies;
    int serial = 0;
    for (auto _ : state) {
        for (int i = 1; i <= kGuests; ++i)
            session.Peer(i).ForgetEvents();
        const std::string answer =
            session.Host().Command("add " + std::to_string(++serial) + " 10 10");
        if (answer.substr(0, 2) != "OK") {
            state.SkipWithError("the change was not made");
            return;
        }
        long long last = 0;
        for (int i = 1; i <= kGuests; ++i) {
            std::string applied;
            if (!session.Peer(i).WaitEvent(
                    [&](const std::string& e) {
                        if (e.rfind("applied 1 ", 0) != 0)
                            return false;
                        applied = e;
                        return true;
                    },
                    10s)) {
                state.SkipWithError("the change did not arrive");
                return;
            }
            last = std::max(last, AppliedAt(applied));
        }
        const double seconds = static_cast<double>(last - std::stoll(answer.substr(3))) / 1e9;
        latencies.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    Percentiles(state, latencies);
    state.counters["partners"] = kGuests;
}
BENCHMARK(BM_ChangeReachesPartner)->UseManualTime()->Iterations(300)->Unit(benchmark::kMillisecond);

// A second guest invited while the first designs (batches of edits that the host applies
// and passes on): from the invitation until the second guest's scene shows the host's
// design. Every partner then ends with the host's design.
void BM_SendDesignToGuest(benchmark::State& state)
{
    const int objects = static_cast<int>(state.range(0));
    std::vector<double> times;
    for (auto _ : state) {
        auto session = std::make_unique<ChatTest::CoDesignSession>();
        if (!session->Start(2, true) ||
            session->Host().Command("fill " + std::to_string(objects)) != "OK" ||
            !session->Join(1) || !session->PassRight(1)) {
            state.SkipWithError("session did not start");
            return;
        }
        std::atomic<bool> editing{true};
        std::thread designer([&] {
            for (int batch = 0; editing && batch < 40; ++batch)
                session->Peer(1).Command("edits 50 " + std::to_string(300 + batch), 120s);
        });
        const long long invited = SteadyNs();
        bool arrived = session->Host().Command("invite " + session->Uin(2)) == "OK" &&
                       session->Peer(2).WaitEvent("request " + session->Uin(0) + " invitedesign") &&
                       session->Peer(2).Command("accept " + session->Uin(0) + " invitedesign") == "OK";
        // The guest's scene holds the design once it has most of its objects (the edits
        // add and remove some meanwhile).
        long long shown = 0;
        arrived = arrived && session->Peer(2).CommandUntil(
                                 "design",
                                 [&](const std::string& answer) {
                                     std::istringstream in(answer);
                                     std::string ok, hash;
                                     int count = 0;
                                     in >> ok >> hash >> count;
                                     shown = SteadyNs();
                                     return count > objects / 2;
                                 },
                                 60s);
        editing = false;
        designer.join();
        session->joined.push_back(2);
        if (!arrived || !session->Converged(120s)) {
            state.SkipWithError("the design did not arrive");
            return;
        }
        const double seconds = static_cast<double>(shown - invited) / 1e9;
        times.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    Percentiles(state, times);
    state.counters["objects"] = objects;
}
BENCHMARK(BM_SendDesignToGuest)->Arg(2800)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
