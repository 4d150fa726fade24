// The process-wide log: install one Sink once, then log events from anywhere.
//
// Programs call, first thing in main:
//   platform::log::ignore_broken_pipe();
//   if (auto installed = platform::log::install(platform::log::settings_from_environment()); !installed)
//       ... stop with "Unable to install global subscriber: " and installed.error().message
// and then log with
//   platform::log::event(Level::Error, "orveldeveloper_desktop::apps", "apps.write_failed",
//                        {{"error", cause}});
// Every function here may be called from any thread at any time. Before install (or when install
// failed) events are dropped and max_level() is Off. The installed sink is never replaced or destroyed,
// so logging stays safe while the process exits.
#pragma once

#include "platform/log/filter.hpp"
#include "platform/log/record.hpp"
#include "platform/log/sink.hpp"

#include <expected>
#include <initializer_list>
#include <string>
#include <string_view>

namespace platform::log {

// The variable that holds the filter directives.
inline constexpr const char* FILTER_VARIABLE = "ORVEL_LOG";

struct InstallError {
    std::string message;
};

// Installs the process-wide sink; fails when one is already installed. Also ignores SIGPIPE.
std::expected<void, InstallError> install(Settings settings);

// Colour from NO_COLOR and the filter from ORVEL_LOG; output on standard output. Each directive that
// does not parse is reported as one "ignoring" line on warnings_fd.
Settings settings_from_environment(int warnings_fd = STDERR_FILENO);

// Colour is off only when NO_COLOR holds a non-empty, valid UTF-8 value (value: nullptr when unset).
bool colour_from_no_color(const char* value);

// The filter from the variable's value (nullptr when unset; not valid UTF-8 counts as empty),
// writing the "ignoring" lines to warnings_fd.
Filter filter_from_variable(const char* value, int warnings_fd);

// Logs one event through the installed sink.
void event(Level level, std::string_view target, std::string_view message,
           std::initializer_list<Field> fields = {});

// Logs a record built elsewhere (a bridged record with any target and any number of fields).
void log_record(const Record& record);

// The most verbose level the installed filter can let through (Off when nothing is installed).
LevelFilter max_level();

} // namespace platform::log
