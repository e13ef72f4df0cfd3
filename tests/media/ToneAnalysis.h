#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

// Test helpers: generated tones and the energy of a signal at one frequency.
namespace tone {

inline std::vector<int16_t> sine(double frequency, int sampleRate, int samples, double amplitude = 8000.0,
                                 int startSample = 0) {
    std::vector<int16_t> out(static_cast<size_t>(samples));
    for (int i = 0; i < samples; ++i)
        out[static_cast<size_t>(i)] = static_cast<int16_t>(
            amplitude * std::sin(2.0 * M_PI * frequency * (startSample + i) / sampleRate));
    return out;
}

// Goertzel power at one frequency, normalised by length (a full-scale sine gives about amplitude^2/4).
inline double power(const std::vector<int16_t> &s, double frequency, int sampleRate) {
    if (s.empty()) return 0.0;
    const double w = 2.0 * M_PI * frequency / sampleRate;
    const double coeff = 2.0 * std::cos(w);
    double q1 = 0, q2 = 0;
    for (const int16_t x : s) {
        const double q0 = coeff * q1 - q2 + x;
        q2 = q1;
        q1 = q0;
    }
    const double p = q1 * q1 + q2 * q2 - coeff * q1 * q2;
    return p / (double(s.size()) * double(s.size()));
}

inline double rms(const std::vector<int16_t> &s) {
    double sum = 0;
    for (const int16_t x : s)
        sum += double(x) * x;
    return s.empty() ? 0.0 : std::sqrt(sum / double(s.size()));
}

} // namespace tone
