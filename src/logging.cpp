/*
 * Readies the standard descriptors, sets the log's output descriptor on the environment settings,
 * and then installs the log, stopping the program if installation fails.
 */
#include "logging.hpp"

#include "fatal.hpp"

#include "platform/log/log.hpp"

#include <fmt/format.h>

namespace desktop {

void install_log_or_stop(int fd)
{
    platform::log::open_standard_descriptors();
    platform::log::Settings settings = platform::log::settings_from_environment();
    settings.fd = fd;
    if (auto installed = platform::log::install(std::move(settings)); !installed)
        fatal_stop(fmt::format("Unable to install global subscriber: {}", installed.error().message));
}

} // namespace desktop
