#include "inspect/figure_scale.hpp"

#include <algorithm>
#include <cmath>

namespace tarnvik {

double tick_step(double span, int most) {
    if (!(span > 0) || most < 1) {
        return 1;
    }
    const double least = span / most;
    double power = std::pow(10.0, std::floor(std::log10(least)));
    for (;;) {
        for (const double factor : {1.0, 2.0, 5.0}) {
            // A little slack, so that a span of exactly `most` steps keeps them.
            if (factor * power * (1 + 1e-9) >= least) {
                return factor * power;
            }
        }
        power *= 10;
    }
}

std::vector<double> ticks_between(double low, double high, double step) {
    std::vector<double> ticks;
    const double first = std::ceil(low / step - 1e-9);
    for (double k = first; k * step <= high + step * 1e-9; ++k) {
        ticks.push_back(k * step == 0 ? 0.0 : k * step);  // never -0
    }
    return ticks;
}

void apply_agc(std::span<float> samples, std::size_t window, std::span<float> scratch) {
    const std::size_t n = samples.size();
    if (n == 0 || window == 0) {
        return;
    }
    const std::size_t half = window / 2;
    // Running sums of squares over the finite samples of [begin, end),
    // moved along the trace; the results wait in `scratch`, so every window
    // sees the trace as read. A sample that is not finite stays out of
    // every sum, and stays as it is, to be left out of the figure.
    const std::span<float> gained = scratch.first(n);
    auto square = [&](std::size_t i) {
        return std::isfinite(samples[i]) ? static_cast<double>(samples[i]) * samples[i] : 0.0;
    };
    auto counts = [&](std::size_t i) { return std::isfinite(samples[i]) ? 1 : 0; };
    double sum = 0;
    std::ptrdiff_t finite = 0;
    std::size_t begin = 0;
    std::size_t end = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t want_begin = i > half ? i - half : 0;
        const std::size_t want_end = std::min(n, i + (window - half));
        while (end < want_end) {
            sum += square(end);
            finite += counts(end);
            ++end;
        }
        while (begin < want_begin) {
            sum -= square(begin);
            finite -= counts(begin);
            ++begin;
        }
        if (!std::isfinite(samples[i])) {
            gained[i] = samples[i];
            continue;
        }
        const double mean_square =
            finite > 0 ? std::max(sum, 0.0) / static_cast<double>(finite) : 0;
        const double rms = std::sqrt(mean_square);
        gained[i] = rms > 0 ? static_cast<float>(samples[i] / rms) : 0.0F;
    }
    std::copy(gained.begin(), gained.end(), samples.begin());
}

double percentile_magnitude(std::span<double> values, double percentile) {
    if (values.empty()) {
        return 0;
    }
    for (double& v : values) {
        v = std::fabs(v);
    }
    const double rank =
        std::clamp(percentile, 0.0, 100.0) / 100.0 * static_cast<double>(values.size() - 1);
    const auto at = static_cast<std::ptrdiff_t>(std::floor(rank));
    std::nth_element(values.begin(), values.begin() + at, values.end());
    return values[static_cast<std::size_t>(at)];
}

}  // namespace tarnvik
