// fatal_stop: the end of the program on a condition that leaves the console unable to run.
//
// Writes the message and a newline to standard error and aborts the process at once, from whichever
// thread calls it: no clean-up runs and no exit status is chosen.
#pragma once

#include <string_view>

namespace desktop {

[[noreturn]] void fatal_stop(std::string_view message);

} // namespace desktop
