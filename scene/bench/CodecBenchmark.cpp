// Throughput of the design-string codecs on a 1 MiB design-like text, beside zlib's
// deflate and inflate of the same text.
#include "scene/codecs/Base64.h"
#include "scene/codecs/DesignStringCodec.h"
#include "scene/codecs/LzwCodec.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// 1,048,576 bytes. The cases cast this length to int or std::int32_t for the codecs, so a larger
// value has to stay within those types.
constexpr std::size_t kTextSize = 1 << 20;

// Object tokens of walls, floors, furniture and lamps with varying numbers and GBK
// names, joined by ':' after a camera header, as the scene writes them.
const std::string& DesignText()
{
    // Built on the first call and shared by every case after that. The cases call DesignText()
    // before their timing loops, so building the text is not part of a measured time.
    static const std::string text = [] {
        const char* const names[] = {"沙发", "双人床", "餐桌",   "吊灯",   "衣柜", "电视柜",
                                     "墙面", "地板",   "石膏线", "踢脚线", "书桌", "落地灯"};
        // A fixed seed, so one build of the program measures the same text on every run.
        std::uint32_t state = 12345u;
        // A linear congruential generator; the unsigned product wraps modulo 2^32 by definition.
        // The shift drops the low eight bits, which repeat after short cycles in such a generator.
        // The result lies in 0 to range - 1, so range must not be 0: next(4) * 90.0 gives 0, 90,
        // 180 or 270.
        auto next = [&state](std::uint32_t range) {
            state = state * 1664525u + 1013904223u;
            return (state >> 8) % range;
        };
        std::string out = "0 0.00 0.00 0.00 1.00 400.00 0.00 0.00 0.00 0.00 -300.00 120.00 "
                          "0.00 0.00 1 130 4096:";
        char token[512];
        while (out.size() < kTextSize) {
            const int n = std::snprintf(
                token, sizeof token,
                "&%u %u %.2f %.2f %.2f %.2f 0.00 1.00 1.00 1.00;%.2f 0.00 0.00 0.00 0.00 %u 0 "
                "%u 0;%s;%u %u %u:",
                next(4), next(400), next(80000) / 100.0, next(80000) / 100.0 - 400.0,
                next(2) * 130.0, next(4) * 90.0, next(1000) / 100.0, 10000 + next(5000),
                next(3) * 640, names[next(12)], next(12), next(3), next(9));
            // snprintf returns the length the whole token needs, without its terminator. A longer
            // format must still fit the 512 bytes, or append would read past the buffer.
            out.append(token, static_cast<std::size_t>(n));
        }
        // The loop stops at or beyond kTextSize, so this can cut the last token short but cannot
        // lengthen the text. The ':' written over the last byte ends the text with a separator
        // again.
        out.resize(kTextSize);
        out.back() = ':';
        return out;
    }();
    return text;
}

// Compresses the shared text once, as input for the expand case. There is no benchmark state here
// to report an error to, so a failed compression ends the program.
std::vector<unsigned char> LzwCoded()
{
    const std::string& text = DesignText();
    // One and a half bytes for each text byte and one more, rounded up: 1,048,576 bytes give room
    // for 1,572,866.
    std::vector<unsigned char> coded((3 * (text.size() + 1) + 1) / 2);
    LzwCodec codec;
    codec.input = reinterpret_cast<const unsigned char*>(text.c_str());
    codec.inputLength = static_cast<std::int32_t>(text.size());
    codec.output = coded.data();
    codec.outputCapacity = static_cast<std::int32_t>(coded.size());
    if (!codec.Compress())
        std::abort();
    // Cut to the bytes written, because BM_LzwExpand passes the vector's size as the input length.
    coded.resize(static_cast<std::size_t>(codec.outputLength));
    return coded;
}

void BM_LzwCompress(benchmark::State& state)
{
    const std::string& text = DesignText();
    std::vector<unsigned char> coded((3 * (text.size() + 1) + 1) / 2);
    auto codec = std::make_unique<LzwCodec>();
    for (auto _ : state) {
        // All four fields are set before each call, so a pass does not depend on what the previous
        // one left in them. The codec gets bare pointers; the string and the vector keep ownership
        // and must outlive the call.
        codec->input = reinterpret_cast<const unsigned char*>(text.c_str());
        codec->inputLength = static_cast<std::int32_t>(text.size());
        codec->output = coded.data();
        codec->outputCapacity = static_cast<std::int32_t>(coded.size());
        benchmark::DoNotOptimize(codec->Compress());
        // Makes the compiler treat the output as read, so it cannot drop the writes to it.
        benchmark::ClobberMemory();
    }
    // Counts bytes of plain text, not of coded output, as the other throughput cases do, so their
    // rates compare directly in both directions.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    // Plain size over coded size, taken from the last pass: an output of 524,288 bytes would give
    // 2.0.
    state.counters["ratio"] = static_cast<double>(text.size()) / codec->outputLength;
}
// Registers the case during static initialization. The unit changes how times are shown, not how
// long the case runs.
BENCHMARK(BM_LzwCompress)->Unit(benchmark::kMillisecond);

void BM_LzwExpand(benchmark::State& state)
{
    const std::string& text = DesignText();
    const std::vector<unsigned char> coded = LzwCoded();
    std::vector<unsigned char> plain(text.size() + 10);
    auto codec = std::make_unique<LzwCodec>();
    for (auto _ : state) {
        codec->input = coded.data();
        codec->inputLength = static_cast<std::int32_t>(coded.size());
        codec->output = plain.data();
        codec->outputCapacity = static_cast<std::int32_t>(plain.size());
        if (!codec->Expand())
            state.SkipWithError("Expand failed");
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LzwExpand)->Unit(benchmark::kMillisecond);

void BM_Base64Encode(benchmark::State& state)
{
    const std::string& text = DesignText();
    // Four characters for each started group of three bytes, and one for the terminator: 1,048,576
    // bytes make 349,526 groups, so 1,398,105 characters.
    std::vector<char> encoded((text.size() + 2) / 3 * 4 + 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(Base64Encode(reinterpret_cast<const unsigned char*>(text.data()),
                                              static_cast<int>(text.size()), encoded.data()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Base64Encode)->Unit(benchmark::kMillisecond);

void BM_Base64Decode(benchmark::State& state)
{
    const std::string& text = DesignText();
    std::vector<char> encoded((text.size() + 2) / 3 * 4 + 1);
    Base64Encode(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()),
                 encoded.data());
    // Three bytes for each group of four characters, leaving out the terminator. That is
    // 1,048,578, two more than the text, because the last group carries a single byte and padding.
    std::vector<unsigned char> decoded((encoded.size() - 1) / 4 * 3);
    for (auto _ : state) {
        int count = 0;
        if (!Base64Decode(encoded.data(), decoded.data(), count))
            state.SkipWithError("Base64Decode failed");
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Base64Decode)->Unit(benchmark::kMillisecond);

void BM_ZlibDeflate(benchmark::State& state)
{
    const std::string& text = DesignText();
    // compressBound gives zlib's worst-case size, so the output cannot run out of room even if the
    // text did not shrink.
    std::vector<unsigned char> packed(compressBound(text.size()));
    uLongf packedSize = 0;
    for (auto _ : state) {
        // compress2 reads the capacity from this variable and overwrites it with the packed size.
        // Without the reset, the next pass would be offered just the bytes the last one used.
        packedSize = packed.size();
        if (compress2(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(text.data()),
                      text.size(), Z_DEFAULT_COMPRESSION) != Z_OK)
            state.SkipWithError("compress2 failed");
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["ratio"] = static_cast<double>(text.size()) / packedSize;
}
BENCHMARK(BM_ZlibDeflate)->Unit(benchmark::kMillisecond);

void BM_ZlibInflate(benchmark::State& state)
{
    const std::string& text = DesignText();
    std::vector<unsigned char> packed(compressBound(text.size()));
    // Capacity going in, packed length coming out. The vector keeps its full size, so the loop
    // passes packedSize rather than packed.size().
    uLongf packedSize = packed.size();
    compress2(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(text.data()), text.size(),
              Z_DEFAULT_COMPRESSION);
    std::vector<unsigned char> plain(text.size());
    for (auto _ : state) {
        // Also capacity in and length out, hence set anew for each pass.
        uLongf plainSize = plain.size();
        if (uncompress(plain.data(), &plainSize, packed.data(), packedSize) != Z_OK)
            state.SkipWithError("uncompress failed");
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond);

// Seconds that `run` takes once.
template <typename Run>
double SecondsOf(Run&& run)
{
    // steady_clock does not go backwards, so a change of the system time cannot distort the
    // difference.
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The design-string decoder and zlib's uncompress on the same 1 MiB text, taken in turn in
// every iteration, so both see the same load of the machine. Reports both times (ms per
// run) and the decoder's speed as a multiple of inflate's.
void BM_DecodeVsInflate(benchmark::State& state)
{
    const std::string& text = DesignText();
    // Encoded once, ahead of the loop, so the decoder's time holds no encoding.
    std::string stored;
    if (!EncodeDesignString(text, stored)) {
        state.SkipWithError("EncodeDesignString failed");
        return;
    }
    std::vector<unsigned char> packed(compressBound(text.size()));
    uLongf packedSize = packed.size();
    compress2(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(text.data()), text.size(),
              Z_DEFAULT_COMPRESSION);
    std::vector<unsigned char> inflated(text.size());
    std::string decoded;
    double decodeSeconds = 0.0, inflateSeconds = 0.0;
    for (auto _ : state) {
        // The benchmark's own time per iteration covers both halves; the separate times come from
        // these two sums.
        decodeSeconds += SecondsOf([&] {
            if (!DecodeDesignString(stored, decoded))
                state.SkipWithError("DecodeDesignString failed");
        });
        inflateSeconds += SecondsOf([&] {
            uLongf size = inflated.size();
            if (uncompress(inflated.data(), &size, packed.data(), packedSize) != Z_OK)
                state.SkipWithError("uncompress failed");
        });
        benchmark::ClobberMemory();
    }
    // Compared after the loop, so the check costs no measured time; it covers the result of the
    // last pass.
    if (decoded != text)
        state.SkipWithError("the decoded text differs");
    const double runs = static_cast<double>(state.iterations());
    // Seconds summed over all runs, turned into milliseconds per run: 0.5 s over 100 runs gives 5.
    state.counters["decode_ms"] = 1e3 * decodeSeconds / runs;
    state.counters["inflate_ms"] = 1e3 * inflateSeconds / runs;
    // Inflate's time is on top, so above 1 the decoder is the faster: 10 ms against 20 ms for
    // decoding gives 0.5. The number of runs cancels out.
    state.counters["decode_speed_vs_inflate"] = inflateSeconds / decodeSeconds;
}
BENCHMARK(BM_DecodeVsInflate)->Unit(benchmark::kMillisecond);

// The encoder and compress2 (zlib's default level) on the same text, likewise.
void BM_EncodeVsDeflate(benchmark::State& state)
{
    const std::string& text = DesignText();
    // Declared outside the loop, so every pass encodes into the same string object.
    std::string stored;
    std::vector<unsigned char> packed(compressBound(text.size()));
    double encodeSeconds = 0.0, deflateSeconds = 0.0;
    for (auto _ : state) {
        encodeSeconds += SecondsOf([&] {
            if (!EncodeDesignString(text, stored))
                state.SkipWithError("EncodeDesignString failed");
        });
        deflateSeconds += SecondsOf([&] {
            uLongf size = packed.size();
            if (compress2(packed.data(), &size, reinterpret_cast<const Bytef*>(text.data()),
                          text.size(), Z_DEFAULT_COMPRESSION) != Z_OK)
                state.SkipWithError("compress2 failed");
        });
        benchmark::ClobberMemory();
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["encode_ms"] = 1e3 * encodeSeconds / runs;
    state.counters["deflate_ms"] = 1e3 * deflateSeconds / runs;
    // Deflate's time over the encoder's, so here too a larger value means a faster design-string
    // codec.
    state.counters["encode_speed_vs_deflate"] = deflateSeconds / encodeSeconds;
}
BENCHMARK(BM_EncodeVsDeflate)->Unit(benchmark::kMillisecond);

} // namespace
