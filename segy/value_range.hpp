// The least and greatest of the values met, for reports gathered in one
// pass.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>

namespace tarnvik {

template <typename value>
struct range_of {
    bool any = false;
    value low = 0;
    value high = 0;
};

using integer_range = range_of<std::int64_t>;
using real_range = range_of<double>;

template <typename value>
void widen(range_of<value>& range, std::type_identity_t<value> met) {
    range.low = range.any ? std::min(range.low, met) : met;
    range.high = range.any ? std::max(range.high, met) : met;
    range.any = true;
}

}  // namespace tarnvik
