/*
 * Holds the one process-wide Sink, routes events to it, and builds Settings from NO_COLOR and the
 * filter variable. install stores the sink once with a compare-exchange. log_record, event and
 * max_level read it with acquire loads, and until it is set they drop records or report Off.
 */
#include "platform/log/log.hpp"

#include "utf8.hpp"

#include <atomic>
#include <cstdlib>

namespace platform::log {

namespace {

// Set once by install and never freed (see the header).
std::atomic<const Sink*> installed{nullptr};

} // namespace

std::expected<void, InstallError> install(Settings settings)
{
    // SIGPIPE is ignored for the process before the check, so even a refused second install leaves
    // it ignored.
    ignore_broken_pipe();
    const Sink* expected_none = nullptr;
    auto* sink = new Sink(std::move(settings));
    if (!installed.compare_exchange_strong(expected_none, sink, std::memory_order_acq_rel)) {
        delete sink;
        return std::unexpected(InstallError{"a process-wide log sink has already been installed"});
    }
    return {};
}

bool colour_from_no_color(const char* value)
{
    // Only a non-empty, valid UTF-8 value turns colour off; what the value says does not matter.
    return value == nullptr || *value == '\0' || !is_valid_utf8(value);
}

Filter filter_from_variable(const char* value, int warnings_fd)
{
    // A missing or non-UTF-8 value is parsed as empty text, which gives the default filter and no
    // warnings.
    std::string_view text = value != nullptr && is_valid_utf8(value) ? value : "";
    ParsedFilter parsed = parse_filter(text);
    for (const std::string& warning : parsed.warnings)
        write_line(warnings_fd, warning + '\n');
    return std::move(parsed.filter);
}

Settings settings_from_environment(int warnings_fd)
{
    Settings settings;
    settings.colour = colour_from_no_color(std::getenv("NO_COLOR"));
    settings.filter = filter_from_variable(std::getenv(FILTER_VARIABLE), warnings_fd);
    return settings;
}

void log_record(const Record& record)
{
    if (const Sink* sink = installed.load(std::memory_order_acquire))
        sink->log(record);
}

void event(Level level, std::string_view target, std::string_view message, std::initializer_list<Field> fields)
{
    // The span points into the initializer list, which lives only until the call returns, so the
    // Record must not be kept past it.
    log_record(Record{level, target, message, std::span<const Field>(fields.begin(), fields.size())});
}

LevelFilter max_level()
{
    const Sink* sink = installed.load(std::memory_order_acquire);
    return sink ? sink->settings().filter.max_level() : LevelFilter::Off;
}

} // namespace platform::log
