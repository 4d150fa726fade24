/*
 * Fills byte buffers from the operating system's getrandom, or from a test's override, which
 * replaces every draw while a RandomOverride lives. The uuid and seed helpers draw their bytes
 * through fill_random.
 */
#include "random.hpp"

#include "fatal.hpp"

#include <cerrno>
#include <cstring>
#include <string>

#include <sys/random.h>

namespace desktop {

namespace {
std::function<void(std::span<std::uint8_t>)> g_override;
}

void fill_random(std::span<std::uint8_t> out, std::string_view fatal_prefix)
{
    if (g_override) {
        g_override(out);
        return;
    }
    std::size_t filled = 0;
    while (filled < out.size()) {
        // getrandom may return fewer bytes than asked, so the loop resumes at filled. An
        // interrupted call is retried, and any other error stops the program.
        ssize_t got = ::getrandom(out.data() + filled, out.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            fatal_stop(std::string(fatal_prefix) + std::strerror(errno));
        }
        filled += static_cast<std::size_t>(got);
    }
}

orvelcore::Uuid random_uuid()
{
    std::array<std::uint8_t, 16> bytes{};
    fill_random(bytes, "could not retrieve random bytes for uuid: ");
    return orvelcore::uuid_v4_from_bytes(bytes);
}

orvelcore::Ed25519Seed random_seed()
{
    orvelcore::Ed25519Seed seed{};
    fill_random(seed, "Error: ");
    return seed;
}

RandomOverride::RandomOverride(std::function<void(std::span<std::uint8_t>)> source) { g_override = std::move(source); }
RandomOverride::~RandomOverride() { g_override = nullptr; }

} // namespace desktop
