// Co-design over loopback between program instances (CoDesignPeer processes) through
// the chat server: the time from a change made on the designer's side to the change
// applied on a partner's scene (median and p99 over the iterations; goal p99 under
// 100 ms), and the time to send a 2,800-object design to a guest that joins.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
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

void BM_ChangeReachesPartner(benchmark::State& state)
{
    ChatTest::CoDesignSession session;
    if (!session.Start(1, true) || !session.Join(1)) {
        state.SkipWithError("session did not start");
        return;
    }
    std::vector<double> latencies;
    int serial = 0;
    for (auto _ : state) {
        session.Peer(1).ForgetEvents();
        const std::string answer =
            session.Host().Command("add " + std::to_string(++serial) + " 10 10");
        std::string applied;
        if (answer.substr(0, 2) != "OK" ||
            !session.Peer(1).WaitEvent(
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
        const double seconds = static_cast<double>(AppliedAt(applied) - std::stoll(answer.substr(3))) / 1e9;
        latencies.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    std::sort(latencies.begin(), latencies.end());
    if (!latencies.empty()) {
        state.counters["median_ms"] = latencies[latencies.size() / 2] * 1e3;
        state.counters["p99_ms"] =
            latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)] * 1e3;
    }
}
BENCHMARK(BM_ChangeReachesPartner)->UseManualTime()->Iterations(300)->Unit(benchmark::kMillisecond);

void BM_SendDesignToGuest(benchmark::State& state)
{
    const int objects = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto session = std::make_unique<ChatTest::CoDesignSession>();
        if (!session->Start(1) ||
            session->Host().Command("fill " + std::to_string(objects)) != "OK") {
            state.SkipWithError("session did not start");
            return;
        }
        state.ResumeTiming();
        // From the invitation to the guest showing the whole design.
        if (!session->Join(1)) {
            state.SkipWithError("the design did not arrive");
            return;
        }
        state.PauseTiming();
        session.reset();
        state.ResumeTiming();
    }
    state.counters["objects"] = objects;
}
BENCHMARK(BM_SendDesignToGuest)->Arg(2800)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
