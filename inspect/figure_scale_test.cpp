#include "inspect/figure_scale.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace tarnvik {
namespace {

// Tidy steps of 1, 2 or 5 times a power of ten, over awkward spans.
TEST(FigureScale, TickStepsAreTidy) {
    struct step_case {
        double span;
        int most;
        double step;
    };
    const step_case cases[] = {
        {1998, 10, 200},    // 2 s of 2 ms samples
        {1998, 8, 500},     // fewer ticks
        {413, 11, 50},      // 414 traces
        {60, 6, 10},        // exactly six steps of ten
        {60, 5, 20},        // one tick fewer: the next tidy step
        {0.3, 4, 0.1},      // below one
        {1, 10, 0.1},       //
        {23987, 12, 2000},  //
        {7, 100, 0.1},      // more ticks than the span has units
    };
    for (const step_case& c : cases) {
        SCOPED_TRACE(c.span);
        EXPECT_DOUBLE_EQ(tick_step(c.span, c.most), c.step);
        // Never more steps than asked for.
        EXPECT_LE(c.span / tick_step(c.span, c.most), c.most * (1 + 1e-9));
    }
}

TEST(FigureScale, TicksAreTheMultiplesInTheRange) {
    EXPECT_EQ(ticks_between(0, 1998, 500), (std::vector<double>{0, 500, 1000, 1500}));
    EXPECT_EQ(ticks_between(1, 414, 50),
              (std::vector<double>{50, 100, 150, 200, 250, 300, 350, 400}));
    EXPECT_EQ(ticks_between(10, 30, 10), (std::vector<double>{10, 20, 30}));
    EXPECT_EQ(ticks_between(-0.25, 0.3, 0.1).size(), 6U);  // -0.2 to 0.3
}

// AGC brings weak and strong parts of a trace to the same level: a trace
// of amplitude 1 and then 100 comes out near 1 in both, away from where
// they meet; zeros stay zero.
TEST(FigureScale, AgcEvensOutAmplitudes) {
    std::vector<float> trace;
    for (int i = 0; i < 400; ++i) {
        const float sign = i % 2 == 0 ? 1.0F : -1.0F;
        trace.push_back(sign * (i < 200 ? 1.0F : 100.0F));
    }
    trace.insert(trace.end(), 50, 0.0F);
    std::vector<float> scratch(trace.size());
    apply_agc(trace, 21, scratch);
    for (const int i : {0, 50, 189, 211, 300, 389}) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(std::fabs(trace[static_cast<std::size_t>(i)]), 1.0F, 1e-5);
    }
    // Where loud meets quiet the quiet side is held down by the loud one.
    EXPECT_LT(std::fabs(trace[195]), 0.1F);
    EXPECT_EQ(trace[440], 0.0F);
    EXPECT_EQ(trace[449], 0.0F);
}

// A sample that is not finite stays out of every window: the samples
// around it are gained as if it were not there, and it stays as it is.
TEST(FigureScale, AgcLeavesOutSamplesThatAreNotFinite) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const float bad : {nan, inf, -inf}) {
        SCOPED_TRACE(bad);
        std::vector<float> trace(60, 2.0F);
        trace[20] = bad;
        std::vector<float> scratch(trace.size());
        apply_agc(trace, 9, scratch);
        for (std::size_t i = 0; i < trace.size(); ++i) {
            SCOPED_TRACE(i);
            if (i == 20) {
                EXPECT_FALSE(std::isfinite(trace[i]));
            } else {
                EXPECT_FLOAT_EQ(trace[i], 1.0F);
            }
        }
    }
    // A window of twice the trace, centred on any sample, holds the whole
    // trace: it is normalised by its own RMS, 2.5.
    std::vector<float> trace = {3.0F, -4.0F, 0.0F, 0.0F};
    std::vector<float> scratch(trace.size());
    apply_agc(trace, 2 * trace.size(), scratch);
    EXPECT_EQ(trace, (std::vector<float>{1.2F, -1.6F, 0.0F, 0.0F}));
}

TEST(FigureScale, PercentileOfTheMagnitudes) {
    std::vector<double> values;
    for (int i = -50; i <= 49; ++i) {
        values.push_back(i);  // magnitudes 0 to 50
    }
    values.push_back(1e9);  // one spike
    EXPECT_DOUBLE_EQ(percentile_magnitude(values, 99), 50);
    EXPECT_DOUBLE_EQ(percentile_magnitude(values, 100), 1e9);
    EXPECT_DOUBLE_EQ(percentile_magnitude(values, 50), 25);
    std::vector<double> none;
    EXPECT_EQ(percentile_magnitude(none, 99), 0);
}

}  // namespace
}  // namespace tarnvik
