// The process-wide log of the console's programs: installed once, first thing, before anything logs.
#pragma once

namespace desktop {

// Installs the log with colour from NO_COLOR and the filter from the filter variable, writing its lines
// to fd (the console: standard output; the command harness: standard error, which leaves standard output
// to its protocol). Stops the program with "Unable to install global subscriber: " and the cause when a
// log is installed already.
void install_log_or_stop(int fd);

} // namespace desktop
