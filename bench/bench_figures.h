#pragma once
// What the accuracy benchmarks share: a fixed generator, so that every run and every machine
// draws the same cards, and figures as the tables print them.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace tfx::bench {

class Draw {
public:
    explicit Draw(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    double Uniform(double lo, double hi) {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        const uint64_t bits = (state_ * 0x2545F4914F6CDD1Dull) >> 11;
        return lo + (hi - lo) * (static_cast<double>(bits) * 0x1.0p-53);
    }

private:
    uint64_t state_;
};

// `digits` after the point; "-" for a value that is not finite, and no "-0.000".
inline std::string Fixed(double value, int digits) {
    if (!std::isfinite(value)) return "-";
    if (std::fabs(value) < 0.5 * std::pow(10.0, -digits)) value = 0.0;
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    return text;
}

}  // namespace tfx::bench
