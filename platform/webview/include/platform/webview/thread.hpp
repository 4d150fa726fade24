// A thread with a stack of a chosen size, started and joined at once: the caller waits for it.
//
// run_on_thread runs body on a new thread named name (at most 15 bytes are kept) with a stack of
// stack_bytes, and returns when the thread has ended. The failure says which step failed and the
// system's error; body has then not run (start) or its end is unknown (join).
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <system_error>

namespace platform::webview {

struct ThreadError {
    enum class Step { Start, Join } step;
    std::error_code error;
};

std::expected<void, ThreadError> run_on_thread(const std::string& name, std::size_t stack_bytes,
                                               std::function<void()> body);

} // namespace platform::webview
