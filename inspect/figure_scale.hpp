// The numbers behind a figure of a section: tidy ticks for its axes, the
// automatic gain control applied to traces before display, and the clip.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace tarnvik {

// A tidy step between ticks for a span of values: 1, 2 or 5 times a power of
// ten, the smallest such that at most `most` steps cover the span.
double tick_step(double span, int most);

// The multiples of `step` from `low` to `high`, both included.
std::vector<double> ticks_between(double low, double high, double step);

// Automatic gain control: every sample is divided by the root mean square
// of the samples in a window of `window` samples centred on it, so that
// weak and strong parts of a trace show alike. Samples in a window of
// nothing but zeros stay zero. Samples that are not finite are left out of
// every window and left as they are. `scratch` holds at least as many
// samples.
void apply_agc(std::span<float> samples, std::size_t window, std::span<float> scratch);

// The magnitude at `percentile` (0 to 100) of the values' magnitudes, the
// nearest rank below; 0 for no values. `values` is reordered.
double percentile_magnitude(std::span<double> values, double percentile);

}  // namespace tarnvik
