// write_all: every byte of a text to a file descriptor, going on after short writes and interruptions.
#pragma once

#include <cerrno>
#include <string_view>

#include <unistd.h>

namespace desktop {

// False, with errno set, when a write fails.
inline bool write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace desktop
