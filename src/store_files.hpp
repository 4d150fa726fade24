// The store files: identity.json, apps.json and grants.json in the data folder.
//
// Each file is replaced whole: serialised in memory in the pretty layout, written to "<name>.json.tmp"
// beside it, flushed to stable storage, renamed over the store file, and the folder flushed, so that a
// crash leaves either the previous or the new file, never a partial one. Failures log their store event
// and return a storage_failure. The rename is the moment a save happens: a folder flush that fails after
// it is logged as a warning and the save stands. Callers of save_apps and save_grants hold the store's
// lock.
#pragma once

#include "desktop_error.hpp"
#include "state.hpp"
#include "store_events.hpp"

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace desktop {

// Creates the folder and its missing parents (0777 before the file-creation mask); an existing folder is
// no failure. The error is the operating system's text.
std::expected<void, std::string> create_data_folder(const std::filesystem::path& folder);

// The whole file as UTF-8 text; the error is the operating system's text, or "stream did not contain
// valid UTF-8".
std::expected<std::string, std::string> read_store_text(const std::filesystem::path& path);

// "apps.json" -> "apps.json.tmp".
std::filesystem::path temporary_path(const std::filesystem::path& store_path);

// Writes content whole as the store file at path, with the events of store.
std::expected<void, DesktopError> write_store_file(const std::filesystem::path& path, std::string_view content,
                                                   StoreId store);

// The two flushes of a save: the temporary file before the rename, the folder after it.
enum class FlushStep { File, Folder };

// Tests make a flush fail with FlushOverride: while it lives, each flush first asks it, and a non-zero
// errno value fails that flush with it. Process-wide, for single-threaded tests.
class FlushOverride {
public:
    explicit FlushOverride(std::function<int(FlushStep)> failure);
    ~FlushOverride();
    FlushOverride(const FlushOverride&) = delete;
    FlushOverride& operator=(const FlushOverride&) = delete;
};

// The pretty text of each file.
std::string identity_file_text(const IdentityRecord& record);
std::string apps_file_text(const std::vector<AppRecord>& records);
std::string grants_file_text(const std::vector<GrantRecord>& records);

std::expected<void, DesktopError> save_apps(const AppStore& store);
std::expected<void, DesktopError> save_grants(const GrantStore& store);

// Create the folder, then read the file when it exists (an absent file is the empty list).
std::expected<std::vector<AppRecord>, DesktopError> load_app_store(const std::filesystem::path& data_folder);
std::expected<std::vector<GrantRecord>, DesktopError> load_grant_store(const std::filesystem::path& data_folder);

} // namespace desktop
