// Helpers shared by the engine's unit tests: the captured log, temporary folders, files, environment
// variables and sample records.
//
// The log sink is installed once per test process, writing plain lines (no colour, WARN filter) to a
// temporary file; LogMark reads back what was logged after it was made. Single-threaded tests only.
#pragma once

#include "desktop_error.hpp"
#include "store_records.hpp"

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace desktop {
// Failed expectations show the error's debug form.
inline void PrintTo(const DesktopError& error, std::ostream* out) { *out << debug_text(error); }
} // namespace desktop

namespace engine_test {

// The log lines written since the mark was made, each without its newline.
class LogMark {
public:
    LogMark();
    std::vector<std::string> lines() const;

private:
    std::size_t start_;
};

// The tail of one store event's log line, after the time stamp.
std::string event_line_tail(std::string_view target, std::string_view code, std::string_view cause);

// A new empty folder, removed with everything in it at the end of the scope.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Sets (or, with nullopt, unsets) an environment variable for the scope, then restores it.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> saved_;
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view bytes);

desktop::Uuid uuid(const char* text);
desktop::Timestamp timestamp(const char* text);

// An app with two declared capabilities and a name that needs escapes.
desktop::AppRecord sample_app(const char* app_id = "3f2a6c1e-8b4d-4e7f-9a01-b2c3d4e5f607");

// A grant with every optional member present, so that writing and reading cover all of them.
desktop::GrantRecord full_grant();

} // namespace engine_test
