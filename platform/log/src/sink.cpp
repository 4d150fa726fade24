#include "platform/log/sink.hpp"

#include "platform/log/line.hpp"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <mutex>

#include <fcntl.h>
#include <pthread.h>

namespace platform::log {

namespace {

// Never destroyed: threads may still log while static objects are torn down at exit.
std::mutex& output_lock()
{
    static auto* lock = new std::mutex;
    return *lock;
}

// One write(2) for the line; more only after a short write or an interrupted call.
bool write_all(int fd, std::string_view bytes)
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

// In case SIGPIPE is not ignored (ignore_broken_pipe was not called, or something restored it): block
// it in this thread (a broken pipe signals the writing thread), write, and take back the signal that
// this write raised, so that none is delivered.
void write_without_sigpipe(int fd, std::string_view bytes)
{
    sigset_t pipe_only;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &pipe_only, &previous);
    sigset_t pending;
    sigpending(&pending);
    const bool already_pending = sigismember(&pending, SIGPIPE) == 1;

    const bool broke = !write_all(fd, bytes) && errno == EPIPE;
    if (broke && !already_pending) {
        const timespec no_wait{};
        while (sigtimedwait(&pipe_only, nullptr, &no_wait) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

} // namespace

void ignore_broken_pipe()
{
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(SIGPIPE, &action, nullptr);
}

void open_standard_descriptors()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free number is taken, and every lower one is open by now: this is fd itself.
        const int opened = ::open("/dev/null", O_RDWR);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

void write_line(int fd, std::string_view line)
{
    std::lock_guard hold(output_lock());
    write_without_sigpipe(fd, line);
}

void Sink::log(const Record& record) const
{
    if (!settings_.filter.enabled(record))
        return;
    write_line(settings_.fd, format_line(record, settings_.colour, utc_now()));
}

} // namespace platform::log
