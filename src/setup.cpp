/*
 * Finds the per-user data folder under the home directory's Library/Application Support and
 * creates it. It then loads the identity, the app store and the grant store from that folder, in
 * that order, and builds them into one heap-allocated DesktopState. Errors travel as a variant of
 * DesktopError or std::error_code and become text only in setup, which hands the state to the
 * registry.
 */
#include "setup.hpp"

#include "fatal.hpp"
#include "identity.hpp"
#include "store_files.hpp"

#include "orvelcore/expected.hpp"

#include <cstdlib>

#include <pwd.h>
#include <unistd.h>

namespace desktop {

namespace {

std::string home_folder()
{
    // An empty HOME counts as unset and falls back to the user database. With neither, the empty
    // result makes resolve_data_folder stop the program.
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr)
        return entry->pw_dir;
    return {};
}

} // namespace

std::string setup_error_text(const SetupError& error)
{
    if (const auto* desktop_error = std::get_if<DesktopError>(&error))
        return display_text(*desktop_error);
    return std::get<std::error_code>(error).message();
}

std::filesystem::path resolve_data_folder(std::string_view app_identifier)
{
    const std::string home = home_folder();
    if (home.empty())
        fatal_stop("app data dir must resolve: unknown path (no home directory for the current user)");
    return std::filesystem::path(home) / "Library" / "Application Support" / app_identifier;
}

std::expected<std::unique_ptr<DesktopState>, SetupError> load_desktop_state(std::string_view app_identifier,
                                                                            platform::keychain::Keychain& keychain)
{
    const std::filesystem::path folder = resolve_data_folder(app_identifier);
    std::error_code created;
    // The error_code overload reports failure instead of throwing; a folder that already exists is
    // not an error.
    std::filesystem::create_directories(folder, created);
    if (created)
        return std::unexpected(created);
    OperatorIdentity identity = TRY(load_or_create_identity(folder, keychain));
    std::vector<AppRecord> apps = TRY(load_app_store(folder));
    std::vector<GrantRecord> grants = TRY(load_grant_store(folder));
    // Built in place: the stores hold their locks and cannot be moved.
    return std::unique_ptr<DesktopState>(new DesktopState{AppStore(folder / "apps.json", std::move(apps)),
                                                          GrantStore(folder / "grants.json", std::move(grants)),
                                                          std::move(identity)});
}

std::expected<void, std::string> setup(std::string_view app_identifier, platform::webview::StateRegistry& registry,
                                       platform::keychain::Keychain& keychain)
{
    auto state = load_desktop_state(app_identifier, keychain);
    if (!state)
        return std::unexpected(setup_error_text(state.error()));
    // On success, ownership of the state passes to the registry.
    registry.manage(std::move(*state));
    return {};
}

} // namespace desktop
