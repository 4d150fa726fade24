// The console's clock: the current UTC time at the clock's full precision.
//
// Tests pin instants with ClockOverride; the override is process-wide and meant for single-threaded tests.
#pragma once

#include "orvelcore/time.hpp"

#include <functional>

namespace desktop {

orvelcore::Timestamp utc_now();

class ClockOverride {
public:
    explicit ClockOverride(std::function<orvelcore::Timestamp()> now);
    ~ClockOverride();
    ClockOverride(const ClockOverride&) = delete;
    ClockOverride& operator=(const ClockOverride&) = delete;
};

} // namespace desktop
