// The console's random source: the operating system's (getrandom(2)).
//
// A failing source stops the program (fatal_stop) with the message of what was being drawn. Tests replace
// the source with RandomOverride to pin or count the draws; the override is process-wide and meant for
// single-threaded tests.
#pragma once

#include "orvelcore/ed25519.hpp"
#include "orvelcore/uuid.hpp"

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace desktop {

// Fills out from the random source; on failure stops with fatal_prefix followed by the error text.
void fill_random(std::span<std::uint8_t> out, std::string_view fatal_prefix);

// A version-4 UUID from 16 random bytes.
orvelcore::Uuid random_uuid();

// A 32-byte Ed25519 key seed.
orvelcore::Ed25519Seed random_seed();

class RandomOverride {
public:
    explicit RandomOverride(std::function<void(std::span<std::uint8_t>)> source);
    ~RandomOverride();
    RandomOverride(const RandomOverride&) = delete;
    RandomOverride& operator=(const RandomOverride&) = delete;
};

} // namespace desktop
