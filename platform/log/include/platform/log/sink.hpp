// Sink: a filter, the line format and an output file descriptor, combined.
//
// Sink::log may be called from any thread at once. Each line is formatted whole into its own buffer
// and then written with write(2) while one process-wide lock is held, so lines from different threads,
// and from different Sinks on the same descriptor, never interleave. A line that cannot be written
// (closed descriptor, closed pipe, full non-blocking pipe) is dropped; writing to a closed pipe never
// raises SIGPIPE in the process, whether or not ignore_broken_pipe() was called. The Sink does not own
// the descriptor and never closes it.
#pragma once

#include "platform/log/filter.hpp"
#include "platform/log/record.hpp"

#include <string_view>

#include <unistd.h>

namespace platform::log {

struct Settings {
    bool colour = true;
    Filter filter = Filter::error_only();
    int fd = STDOUT_FILENO;
};

class Sink {
public:
    explicit Sink(Settings settings) : settings_(std::move(settings)) {}

    // Writes the record's line when the filter enables it.
    void log(const Record& record) const;

    const Settings& settings() const { return settings_; }

private:
    Settings settings_;
};

// Writes one whole line to fd under the process-wide lock; drops it when it cannot be written.
void write_line(int fd, std::string_view line);

// Sets SIGPIPE to be ignored for the whole process. Programs call it first thing in main.
void ignore_broken_pipe();

// Opens /dev/null onto each of the descriptors 0, 1 and 2 that is closed, so that no file, socket or
// pipe opened later gets one of those numbers and receives what is written to a standard stream (a log
// line into a display connection). A closed standard output then swallows the log's lines. Programs
// call it first thing in main, before anything opens a descriptor.
void open_standard_descriptors();

} // namespace platform::log
