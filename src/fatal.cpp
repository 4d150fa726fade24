#include "fatal.hpp"

#include "write_all.hpp"

#include <cstdlib>
#include <string>

namespace desktop {

void fatal_stop(std::string_view message)
{
    std::string report(message);
    report += '\n';
    write_all(STDERR_FILENO, report);  // nothing more can be done if standard error is gone
    std::abort();
}

} // namespace desktop
