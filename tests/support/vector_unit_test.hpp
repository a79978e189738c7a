// Tests run once for each vector unit's copy of the sample loops: a unit
// this build or this processor lacks skips, saying which.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "samples/sample_loops.hpp"

namespace tarnvik {

// Test names and messages show the unit by name.
inline void PrintTo(vector_unit unit, std::ostream* out) {
    *out << vector_unit_name(unit);
}

}  // namespace tarnvik

namespace tarnvik::testing {

class vector_unit_test : public ::testing::TestWithParam<vector_unit> {
protected:
    void SetUp() override {
        if (!built_for(GetParam())) {
            GTEST_SKIP() << "this build holds no loops for " << vector_unit_name(GetParam());
        }
        if (!processor_has(GetParam())) {
            GTEST_SKIP() << "this processor cannot run " << vector_unit_name(GetParam());
        }
        loops_ = loops_for(GetParam());
    }
    sample_loops loops_;
};

inline std::string vector_unit_test_name(const ::testing::TestParamInfo<vector_unit>& info) {
    switch (info.param) {
        case vector_unit::baseline:
            return "Baseline";
        case vector_unit::avx2:
            return "Avx2";
        case vector_unit::avx512:
            return "Avx512";
    }
    return "Unknown";
}

}  // namespace tarnvik::testing
