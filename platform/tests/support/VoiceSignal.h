#pragma once
// Test signals for the voice path: tones to feed in, and what to measure of what comes
// out of a lossy codec (its level and how much of one frequency it holds), since the
// samples themselves never come back as they went.
#include <cmath>
#include <cstdint>
#include <vector>

namespace TestSupport {

// `count` samples of a sine of `hz` at 8000 Hz; `phase` in radians (not 0, so that the
// first sample is not silence).
inline std::vector<int16_t> Tone(double hz, double amplitude, std::size_t count, double phase = 1.0)
{
    std::vector<int16_t> samples(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = static_cast<int16_t>(std::lround(
            amplitude * std::sin(2 * M_PI * hz * static_cast<double>(i) / 8000.0 + phase)));
    return samples;
}

inline double Rms(const std::vector<int16_t>& samples)
{
    double sum = 0;
    for (int16_t s : samples)
        sum += static_cast<double>(s) * s;
    return samples.empty() ? 0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

// The amplitude of the `hz` component (at 8000 Hz), whatever its phase or delay.
inline double ToneMagnitude(const std::vector<int16_t>& samples, double hz)
{
    double re = 0, im = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double angle = 2 * M_PI * hz * static_cast<double>(i) / 8000.0;
        re += samples[i] * std::cos(angle);
        im += samples[i] * std::sin(angle);
    }
    return samples.empty() ? 0 : 2 * std::hypot(re, im) / static_cast<double>(samples.size());
}

} // namespace TestSupport
