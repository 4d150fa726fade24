/*
 * Runs a body on a new POSIX thread with a chosen stack size and waits for it to end.
 * run_on_thread keeps the name and body in a Start on its own stack and passes that address to
 * thread_main. This works only because the join keeps the caller waiting until the thread has
 * finished reading it.
 */
#include "platform/webview/thread.hpp"

#include <pthread.h>

namespace platform::webview {

namespace {

struct Start {
    std::string name;
    std::function<void()> body;
};

void* thread_main(void* argument)
{
    auto* start = static_cast<Start*>(argument);
    ::pthread_setname_np(::pthread_self(), start->name.substr(0, 15).c_str());
    start->body();
    return nullptr;
}

std::unexpected<ThreadError> failure(ThreadError::Step step, int code)
{
    return std::unexpected(ThreadError{step, std::error_code(code, std::system_category())});
}

} // namespace

std::expected<void, ThreadError> run_on_thread(const std::string& name, std::size_t stack_bytes,
                                               std::function<void()> body)
{
    Start start{name, std::move(body)};
    pthread_attr_t attributes;
    // Every failure before the thread exists is reported as the Start step.
    if (int code = ::pthread_attr_init(&attributes); code != 0)
        return failure(ThreadError::Step::Start, code);
    // If the system rejects the stack size, the create is skipped and the error is reported as a
    // Start failure.
    int code = ::pthread_attr_setstacksize(&attributes, stack_bytes);
    pthread_t thread;
    if (code == 0)
        code = ::pthread_create(&thread, &attributes, thread_main, &start);
    ::pthread_attr_destroy(&attributes);
    if (code != 0)
        return failure(ThreadError::Step::Start, code);
    // start must outlive the thread, which is why the function joins before returning.
    if (int joined = ::pthread_join(thread, nullptr); joined != 0)
        return failure(ThreadError::Step::Join, joined);
    return {};
}

} // namespace platform::webview
