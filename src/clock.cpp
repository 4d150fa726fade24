/*
 * Returns the current UTC time as whole seconds plus nanoseconds, unless a ClockOverride is alive,
 * in which case its function answers; the override sits in one shared global that the destructor
 * clears.
 */
#include "clock.hpp"

#include <chrono>

namespace desktop {

namespace {
std::function<orvelcore::Timestamp()> g_override;
}

orvelcore::Timestamp utc_now()
{
    if (g_override)
        return g_override();
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    std::int64_t seconds = nanos / 1'000'000'000;
    std::int64_t rest = nanos % 1'000'000'000;
    // Keeps nanoseconds in [0, 1e9) before the epoch: -1.5 s divides to -1 and -500000000, which
    // becomes -2 and 500000000.
    if (rest < 0) {
        rest += 1'000'000'000;
        --seconds;
    }
    return {seconds, static_cast<std::uint32_t>(rest), 0};
}

ClockOverride::ClockOverride(std::function<orvelcore::Timestamp()> now) { g_override = std::move(now); }
ClockOverride::~ClockOverride() { g_override = nullptr; }

} // namespace desktop
