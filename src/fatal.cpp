#include "fatal.hpp"

#include <cstdlib>
#include <string>

#include <unistd.h>

namespace desktop {

void fatal_stop(std::string_view message)
{
    std::string report(message);
    report += '\n';
    const char* data = report.data();
    std::size_t left = report.size();
    while (left > 0) {
        ssize_t written = ::write(STDERR_FILENO, data, left);
        if (written <= 0)
            break;
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    std::abort();
}

} // namespace desktop
