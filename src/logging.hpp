// The process-wide log of the console's programs: installed once, first thing, before anything logs.
#pragma once

namespace desktop {

// First opens /dev/null onto any of descriptors 0, 1 and 2 that is closed, so that the log never writes
// into a descriptor that took a standard stream's number (call it before anything opens a descriptor).
// Then installs the log with colour from NO_COLOR and the filter from the filter variable, writing its
// lines to fd (the console: standard output; the command harness: standard error, which leaves standard
// output to its protocol). Stops the program with "Unable to install global subscriber: " and the cause
// when a log is installed already.
void install_log_or_stop(int fd);

} // namespace desktop
