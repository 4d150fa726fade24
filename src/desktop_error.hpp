// DesktopError: the error value of every console operation.
//
// A kind ("storage_failure", "not_found" or "invalid") and the sentence that describes the failure. It
// has no underlying cause: a cause survives only as text inside the message (and in the log event that a
// store failure writes). Plain value, any thread.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace desktop {

enum class ErrorKind { StorageFailure, NotFound, Invalid };

inline constexpr std::array<std::string_view, 3> ERROR_KIND_NAMES{"storage_failure", "not_found", "invalid"};

constexpr std::string_view error_kind_name(ErrorKind kind)
{
    return ERROR_KIND_NAMES[static_cast<std::size_t>(kind)];
}

struct DesktopError {
    ErrorKind kind;
    std::string message;

    friend bool operator==(const DesktopError&, const DesktopError&) = default;
};

inline DesktopError storage_failure(std::string message) { return {ErrorKind::StorageFailure, std::move(message)}; }
inline DesktopError not_found(std::string message) { return {ErrorKind::NotFound, std::move(message)}; }
inline DesktopError invalid(std::string message) { return {ErrorKind::Invalid, std::move(message)}; }

// "[kind] message".
std::string display_text(const DesktopError& error);

// DesktopError { kind: "…", message: "…" }, and the multi-line form with one member per line.
std::string debug_text(const DesktopError& error);
std::string debug_text_pretty(const DesktopError& error);

} // namespace desktop
