/*
 * Turns a store and a failed step into a logged ERROR event and a storage_failure DesktopError,
 * using two constant tables. STORES, indexed by StoreId, gives each store's file name and log
 * target; EVENTS pairs each (store, step) with its dotted code and message template. The keychain
 * steps' templates take the account before the cause. folder_flush_warning shares the store table
 * but logs at WARN and returns nothing.
 */
#include "store_events.hpp"

#include "platform/log/log.hpp"

#include <fmt/format.h>

namespace desktop {

namespace {

struct StoreInfo {
    std::string_view file_name;
    std::string_view target;
};

// Indexed by StoreId's numeric value, so the rows must stay in the enum's order: Identity, Apps,
// Grants.
constexpr StoreInfo STORES[] = {
    {"identity.json", "orveldeveloper_desktop::identity"},
    {"apps.json", "orveldeveloper_desktop::apps"},
    {"grants.json", "orveldeveloper_desktop::grants"},
};

struct Event {
    StoreId store;
    StoreStep step;
    std::string_view code;
    std::string_view message;  // "{}" holds the cause, or the account and then the cause
};

// Searched linearly. It has 21 rows: nine for the identity, and six each for apps and grants,
// which have no keychain steps.
constexpr Event EVENTS[] = {
    {StoreId::Identity, StoreStep::CreateDir, "identity.create_dir_failed", "could not create app data directory: {}"},
    {StoreId::Identity, StoreStep::Read, "identity.read_failed", "could not read identity.json: {}"},
    {StoreId::Identity, StoreStep::Parse, "identity.parse_failed", "identity.json is corrupt: {}"},
    {StoreId::Identity, StoreStep::Serialise, "identity.serialise_failed", "could not serialise a fresh identity: {}"},
    {StoreId::Identity, StoreStep::Write, "identity.write_failed", "could not write identity.json: {}"},
    {StoreId::Identity, StoreStep::Rename, "identity.rename_failed", "could not finalise identity.json: {}"},
    {StoreId::Identity, StoreStep::KeyringEntry, "identity.keyring_entry_failed", "could not open OS keychain entry {}: {}"},
    {StoreId::Identity, StoreStep::KeyringSet, "identity.keyring_set_failed", "could not write OS keychain entry {}: {}"},
    {StoreId::Identity, StoreStep::KeyringGet, "identity.keyring_get_failed",
     "identity.json exists but the OS keychain entry {} is missing or unreadable ({}); the operator identity is "
     "unrecoverable without it"},
    {StoreId::Apps, StoreStep::CreateDir, "apps.create_dir_failed", "could not create app data directory: {}"},
    {StoreId::Apps, StoreStep::Read, "apps.read_failed", "could not read apps.json: {}"},
    {StoreId::Apps, StoreStep::Parse, "apps.parse_failed", "apps.json is corrupt: {}"},
    {StoreId::Apps, StoreStep::Serialise, "apps.serialise_failed", "could not serialise apps.json: {}"},
    {StoreId::Apps, StoreStep::Write, "apps.write_failed", "could not write apps.json: {}"},
    {StoreId::Apps, StoreStep::Rename, "apps.rename_failed", "could not finalise apps.json: {}"},
    {StoreId::Grants, StoreStep::CreateDir, "grants.create_dir_failed", "could not create app data directory: {}"},
    {StoreId::Grants, StoreStep::Read, "grants.read_failed", "could not read grants.json: {}"},
    {StoreId::Grants, StoreStep::Parse, "grants.parse_failed", "grants.json is corrupt: {}"},
    {StoreId::Grants, StoreStep::Serialise, "grants.serialise_failed", "could not serialise grants.json: {}"},
    {StoreId::Grants, StoreStep::Write, "grants.write_failed", "could not write grants.json: {}"},
    {StoreId::Grants, StoreStep::Rename, "grants.rename_failed", "could not finalise grants.json: {}"},
};

// The three keychain steps have templates with two placeholders (account, then cause); every other
// template has one.
bool names_account(StoreStep step)
{
    return step == StoreStep::KeyringEntry || step == StoreStep::KeyringSet || step == StoreStep::KeyringGet;
}

} // namespace

std::string_view store_file_name(StoreId store)
{
    return STORES[static_cast<std::size_t>(store)].file_name;
}

DesktopError store_failure(StoreId store, StoreStep step, std::string_view cause, std::string_view account)
{
    for (const Event& event : EVENTS) {
        if (event.store != store || event.step != step)
            continue;
        const StoreInfo& info = STORES[static_cast<std::size_t>(store)];
        // The logged message is the dotted code and the cause goes in the error field; the
        // formatted sentence goes only into the returned error.
        platform::log::event(platform::log::Level::Error, info.target, event.code, {{"error", cause}});
        // The template is chosen at run time, so fmt::runtime skips the compile-time format check,
        // and the argument count must match the placeholders, which names_account decides.
        // Example: (Identity, KeyringGet) puts the account and then the cause into its two
        // placeholders.
        std::string message = names_account(step) ? fmt::format(fmt::runtime(event.message), account, cause)
                                                  : fmt::format(fmt::runtime(event.message), cause);
        return storage_failure(std::move(message));
    }
    return storage_failure(std::string(cause));  // unreachable: every (store, step) used has an event
}

void folder_flush_warning(StoreId store, std::string_view cause)
{
    const StoreInfo& info = STORES[static_cast<std::size_t>(store)];
    // Unlike the failures, this message is a sentence that names the file rather than a dotted
    // code.
    platform::log::event(platform::log::Level::Warn, info.target,
                         fmt::format("could not flush the data folder after replacing {}", info.file_name),
                         {{"error", cause}});
}

} // namespace desktop
