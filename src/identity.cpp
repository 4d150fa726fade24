/*
 * Creates the operator identity on first run and loads it afterwards. load_or_create_identity
 * makes the data folder and then checks for identity.json. If the file is present, load_identity
 * parses it and fetches both seeds from keychain accounts named from its instance id and role. If
 * it is absent, create_identity draws the ids and the two seeds and stores both seeds in the
 * keychain. It writes the file only after that, so a file on disk means both seeds were stored
 * first. Seeds travel as hex text, and load_seed checks their form before deriving the key.
 */
#include "identity.hpp"

#include "clock.hpp"
#include "fatal.hpp"
#include "random.hpp"
#include "store_files.hpp"
#include "store_readers.hpp"

#include "orvelcore/digest.hpp"
#include "orvelcore/expected.hpp"
#include "orvelcore/hex.hpp"

#include <fmt/format.h>

#include <fstream>
#include <sstream>

#include <sys/stat.h>

namespace desktop {

namespace {

// The form checks of a stored seed; they log nothing.
std::expected<orvelcore::Ed25519Seed, DesktopError> parse_seed_text(std::string_view text)
{
    // Two hex characters per seed byte; any other length fails before decoding.
    if (text.size() != 64)
        return std::unexpected(storage_failure("stored signing seed has the wrong length"));
    orvelcore::Ed25519Seed seed{};
    // The fault kind picks the message: text that is not ASCII, or characters that are not hex
    // digits.
    if (auto decoded = orvelcore::decode_hex_pairs(text, seed); !decoded)
        return std::unexpected(storage_failure(decoded.error().kind == orvelcore::HexPairFault::NotText
                                                   ? "stored signing seed is not ASCII"
                                                   : "stored signing seed is not valid hex"));
    return seed;
}

orvelcore::SigningKey key_from_seed(const orvelcore::Ed25519Seed& seed)
{
    auto key = orvelcore::signing_key_from_seed(seed);
    // A seed that cannot become a key stops the program instead of returning an error.
    if (!key)
        fatal_stop("Error: " + key.error());
    return *key;
}

std::expected<OperatorIdentity, DesktopError> create_identity(platform::keychain::Keychain& keychain,
                                                              const std::filesystem::path& path)
{
    OperatorIdentity identity;
    // The instance id is drawn first because both keychain account names are built from it.
    identity.record.instance_id = random_uuid();
    identity.signing_authority_key = key_from_seed(random_seed());
    identity.owner_key = key_from_seed(random_seed());
    // If either keychain store fails, the function returns before the file is written, so the next
    // start takes the create path again.
    TRY(store_seed(keychain, keychain_account(identity.record.instance_id, ROLE_SIGNING_AUTHORITY),
                   identity.signing_authority_key));
    TRY(store_seed(keychain, keychain_account(identity.record.instance_id, ROLE_OWNER), identity.owner_key));
    identity.record.signing_authority_key_id = random_uuid();
    identity.record.owner_key_id = random_uuid();
    identity.record.tenant_id = random_uuid();
    identity.record.workspace_id = random_uuid();
    identity.record.created_at = utc_now();
    // The file is written last and holds only the record, never the seeds.
    TRY(write_store_file(path, identity_file_text(identity.record), StoreId::Identity));
    return identity;
}

std::expected<OperatorIdentity, DesktopError> load_identity(platform::keychain::Keychain& keychain,
                                                            const std::filesystem::path& path)
{
    auto text = read_store_text(path);
    // Read and parse failures are tagged with their step, so the message tells which one failed.
    if (!text)
        return std::unexpected(store_failure(StoreId::Identity, StoreStep::Read, text.error()));
    auto record = parse_identity_file(*text);
    if (!record)
        return std::unexpected(store_failure(StoreId::Identity, StoreStep::Parse, record.error()));
    OperatorIdentity identity;
    identity.record = *record;
    identity.signing_authority_key =
        TRY(load_seed(keychain, keychain_account(identity.record.instance_id, ROLE_SIGNING_AUTHORITY)));
    identity.owner_key = TRY(load_seed(keychain, keychain_account(identity.record.instance_id, ROLE_OWNER)));
    return identity;
}

} // namespace

std::string keychain_account(const orvelcore::Uuid& instance_id, std::string_view role)
{
    return fmt::format("{}:{}", orvelcore::uuid_text(instance_id), role);
}

std::expected<std::unique_ptr<platform::keychain::Entry>, DesktopError>
keychain_entry(platform::keychain::Keychain& keychain, std::string_view account)
{
    auto entry = keychain.open_entry(KEYCHAIN_SERVICE, account);
    // The failing account is named in the error, so the message shows which role's item could not
    // be opened.
    if (!entry)
        return std::unexpected(store_failure(StoreId::Identity, StoreStep::KeyringEntry, entry.error().message, account));
    return std::move(*entry);
}

std::expected<void, DesktopError> store_seed(platform::keychain::Keychain& keychain, std::string_view account,
                                             const orvelcore::SigningKey& key)
{
    auto entry = TRY(keychain_entry(keychain, account));
    // The seed is stored as hex text of its bytes, the form that parse_seed_text reads back.
    if (auto set = entry->set_password(orvelcore::hex_text(key.seed)); !set)
        return std::unexpected(store_failure(StoreId::Identity, StoreStep::KeyringSet, set.error().message, account));
    return {};
}

std::expected<orvelcore::SigningKey, DesktopError> load_seed(platform::keychain::Keychain& keychain,
                                                             std::string_view account)
{
    auto entry = TRY(keychain_entry(keychain, account));
    auto text = entry->get_password();
    if (!text)
        return std::unexpected(store_failure(StoreId::Identity, StoreStep::KeyringGet, text.error().message, account));
    return key_from_seed(TRY(parse_seed_text(*text)));
}

std::expected<OperatorIdentity, DesktopError> load_or_create_identity(const std::filesystem::path& data_folder,
                                                                      platform::keychain::Keychain& keychain)
{
    if (auto created = create_data_folder(data_folder); !created)
        return std::unexpected(store_failure(StoreId::Identity, StoreStep::CreateDir, created.error()));
    const std::filesystem::path path = data_folder / "identity.json";
    struct stat info{};
    // Any stat failure, not only a missing file, takes the create path.
    if (::stat(path.c_str(), &info) == 0)
        return load_identity(keychain, path);
    return create_identity(keychain, path);
}

IdentityView identity_get(const DesktopState& state)
{
    const OperatorIdentity& identity = state.identity;
    // The view carries only fingerprints of the public keys and never any seed.
    return {
        identity.record.signing_authority_key_id,
        orvelcore::key_fingerprint(identity.signing_authority_key.public_key),
        identity.record.owner_key_id,
        orvelcore::key_fingerprint(identity.owner_key.public_key),
        identity.record.tenant_id,
        identity.record.workspace_id,
        identity.record.created_at,
    };
}

} // namespace desktop
