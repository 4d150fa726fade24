/*
 * Reads and writes the three store files. Loading creates the data folder, treats a missing file
 * as an empty list, reads the whole file, checks its UTF-8 and hands the text to the store's
 * parser. Saving writes the records as indented JSON with PrettyJsonWriter to a sibling temporary
 * file, flushes that file, renames it over the store file and then flushes the folder. Each
 * failure becomes the store's logged error, tagged with the step where it happened; FlushOverride
 * lets a test fail either flush.
 */
#include "store_files.hpp"

#include "pretty_json.hpp"
#include "store_readers.hpp"
#include "write_all.hpp"

#include "orvelcore/utf8.hpp"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace desktop {

namespace {

// Room reserved for one record's text (a little more than a typical one), so that building a large
// file does not copy it over and over as it grows.
constexpr std::size_t APP_TEXT_ESTIMATE = 1024;
constexpr std::size_t GRANT_TEXT_ESTIMATE = 1536;

std::string os_error_text(int error) { return std::strerror(error); }

// Set only by FlushOverride; while it is empty, every flush is a real fsync.
std::function<int(FlushStep)> g_flush_failure;

// fsync, unless a test has made this step fail.
int flush(int fd, FlushStep step)
{
    if (g_flush_failure) {
        // A nonzero value from the hook becomes errno and -1, the same shape as a failed fsync, so
        // callers read both the same way.
        if (int error = g_flush_failure(step); error != 0) {
            errno = error;
            return -1;
        }
    }
    return ::fsync(fd);
}

// The temporary file, written and flushed to stable storage; the error is the OS text.
std::expected<void, std::string> write_durably(const std::filesystem::path& path, std::string_view content)
{
    // Created or truncated with mode 0666, which the process umask then narrows.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return std::unexpected(os_error_text(errno));
    if (!write_all(fd, content) || flush(fd, FlushStep::File) != 0) {
        // errno is saved before close, which may overwrite it, so the text reports the write's or
        // the flush's error.
        int error = errno;
        ::close(fd);
        return std::unexpected(os_error_text(error));
    }
    // A failing close is reported as well, since close can be the first to report a failed write.
    if (::close(fd) != 0)
        return std::unexpected(os_error_text(errno));
    return {};
}

// Flushes the folder, so that the rename itself survives a crash.
std::expected<void, std::string> sync_folder(const std::filesystem::path& folder)
{
    // A store path with no folder part, such as apps.json, has an empty parent, which here stands
    // for the current directory.
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(os_error_text(errno));
    int result = flush(fd, FlushStep::Folder);
    // Captured at once, before close can change it.
    int error = errno;
    ::close(fd);
    if (result != 0)
        return std::unexpected(os_error_text(error));
    return {};
}

// Members go in a fixed order; nested objects and arrays open on their member's line after key().
void write_manifest(PrettyJsonWriter& w, const orveldeveloper::AppManifest& m)
{
    w.begin_object();
    w.uuid_member("app_id", m.app_id);
    w.uuid_member("tenant_id", m.tenant_id);
    w.uuid_member("workspace_id", m.workspace_id);
    w.text_member("name", m.name.text());
    w.text_member("extension_target", orveldeveloper::enum_name(m.extension_target));
    w.key("manifest_version");
    w.begin_object();
    w.number_member("major", m.manifest_version.major);
    w.number_member("minor", m.manifest_version.minor);
    w.end_object();
    w.key("declared_capabilities");
    w.begin_array();
    for (auto capability : m.declared_capabilities)
        w.string(orveldeveloper::enum_name(capability));
    w.end_array();
    w.time_member("created_at", m.created_at);
    w.end_object();
}

// An absent value leaves the member out entirely, name included, rather than writing null.
void optional_text_member(PrettyJsonWriter& w, JsonKey name, const std::optional<std::string>& value)
{
    if (value)
        w.text_member(name, *value);
}

template <class Number>
void optional_number_member(PrettyJsonWriter& w, JsonKey name, const std::optional<Number>& value)
{
    if (value)
        w.number_member(name, *value);
}

void write_claims(PrettyJsonWriter& w, const orveldeveloper::CapabilityClaims& c)
{
    w.begin_object();
    w.uuid_member("capability_id", c.capability_id);
    w.text_member("issuer", c.issuer);
    w.text_member("subject", c.subject);
    w.text_member("audience", c.audience);
    w.uuid_member("tenant_id", c.tenant_id);
    w.uuid_member("workspace_id", c.workspace_id);
    w.text_member("product_id", c.product_id.text());
    if (c.service_id)
        w.text_member("service_id", c.service_id->text());
    w.key("resource_scope");
    w.begin_object();
    w.text_member("resource_type", c.resource_scope.resource_type);
    optional_text_member(w, "resource_id", c.resource_scope.resource_id);
    w.end_object();
    w.key("allowed_operations");
    w.begin_array();
    for (auto op : c.allowed_operations)
        w.string(orveldeveloper::enum_name(op));
    w.end_array();
    w.time_member("issued_at", c.issued_at);
    w.time_member("not_before", c.not_before);
    w.time_member("expires_at", c.expires_at);
    w.text_member("nonce", c.nonce);
    const orveldeveloper::Constraints& k = c.constraints;
    w.key("constraints");
    w.begin_object();
    optional_number_member(w, "max_object_size_bytes", k.max_object_size_bytes);
    optional_number_member(w, "max_ttl_seconds", k.max_ttl_seconds);
    optional_text_member(w, "region", k.region);
    optional_text_member(w, "namespace", k.namespace_);
    optional_number_member(w, "max_uses", k.max_uses);
    if (k.device_binding)
        w.uuid_member("device_binding", *k.device_binding);
    optional_text_member(w, "approval_reference", k.approval_reference);
    optional_text_member(w, "policy_decision_reference", k.policy_decision_reference);
    w.end_object();
    w.end_object();
}

} // namespace

std::expected<void, std::string> create_data_folder(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        return std::unexpected(error.message());
    return {};
}

std::expected<std::string, std::string> read_store_text(const std::filesystem::path& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(os_error_text(errno));
    std::string text;
    // Sized once from the file's length, so that a large file is not copied over and over as it grows.
    if (struct stat info{}; ::fstat(fd, &info) == 0 && info.st_size > 0)
        text.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    while (true) {
        // Interrupted reads are retried; any other failure closes the file and returns the OS
        // text.
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            int error = errno;
            ::close(fd);
            return std::unexpected(os_error_text(error));
        }
        if (got == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    // Checked only after the whole file is read, so invalid UTF-8 anywhere fails the Read step
    // with this fixed text instead of an OS error.
    if (!orvelcore::utf8::is_valid(text))
        return std::unexpected("stream did not contain valid UTF-8");
    return text;
}

std::filesystem::path temporary_path(const std::filesystem::path& store_path)
{
    std::filesystem::path temporary = store_path;
    // Replaces the final .json: /data/apps.json becomes /data/apps.json.tmp, in the same folder,
    // so the rename stays within one filesystem.
    temporary.replace_extension(".json.tmp");
    return temporary;
}

std::expected<void, DesktopError> write_store_file(const std::filesystem::path& path, std::string_view content,
                                                   StoreId store)
{
    const std::filesystem::path temporary = temporary_path(path);
    if (auto written = write_durably(temporary, content); !written)
        return std::unexpected(store_failure(store, StoreStep::Write, written.error()));
    // rename replaces the store file in one step, so a reader sees either the whole old text or
    // the whole new one.
    if (::rename(temporary.c_str(), path.c_str()) != 0)
        return std::unexpected(store_failure(store, StoreStep::Rename, os_error_text(errno)));
    // The store file now holds the new text and no temporary is left: the save has happened, and a
    // failed report would have callers act on a change that is already on disk.
    if (auto synced = sync_folder(path.parent_path()); !synced)
        folder_flush_warning(store, synced.error());
    return {};
}

FlushOverride::FlushOverride(std::function<int(FlushStep)> failure) { g_flush_failure = std::move(failure); }
FlushOverride::~FlushOverride() { g_flush_failure = nullptr; }

// Six members in a fixed order, all identifiers and the creation time; no key material is written.
std::string identity_file_text(const IdentityRecord& r)
{
    std::string out;
    PrettyJsonWriter w(out);
    w.begin_object();
    w.uuid_member("instance_id", r.instance_id);
    w.uuid_member("signing_authority_key_id", r.signing_authority_key_id);
    w.uuid_member("owner_key_id", r.owner_key_id);
    w.uuid_member("tenant_id", r.tenant_id);
    w.uuid_member("workspace_id", r.workspace_id);
    w.time_member("created_at", r.created_at);
    w.end_object();
    return out;
}

std::string apps_file_text(const std::vector<AppRecord>& records)
{
    std::string out;
    // With no records nothing is reserved, and the writer produces [] because an empty array
    // closes in place.
    out.reserve(records.size() * APP_TEXT_ESTIMATE);
    PrettyJsonWriter w(out);
    w.begin_array();
    for (const AppRecord& record : records) {
        w.begin_object();
        w.key("signed_manifest");
        w.begin_object();
        w.key("manifest");
        write_manifest(w, record.signed_manifest.manifest);
        w.uuid_member("key_id", record.signed_manifest.key_id);
        w.hex_member("signature", record.signed_manifest.signature);  // the text of signature_hex
        w.end_object();
        w.time_member("installed_at", record.installed_at);
        w.end_object();
    }
    w.end_array();
    return out;
}

std::string grants_file_text(const std::vector<GrantRecord>& records)
{
    std::string out;
    out.reserve(records.size() * GRANT_TEXT_ESTIMATE);
    PrettyJsonWriter w(out);
    w.begin_array();
    for (const GrantRecord& record : records) {
        w.begin_object();
        w.uuid_member("app_id", record.app_id);
        w.text_member("capability", orveldeveloper::enum_name(record.capability));
        w.key("signed");
        w.begin_object();
        w.key("claims");
        write_claims(w, record.signed_.claims);
        w.uuid_member("key_id", record.signed_.key_id);
        w.hex_member("signature", record.signed_.signature);  // the text of signature_hex
        w.end_object();
        w.time_member("issued_at", record.issued_at);
        w.time_member("expires_at", record.expires_at);
        w.bool_member("revoked", record.revoked);
        w.end_object();
    }
    w.end_array();
    return out;
}

std::expected<void, DesktopError> save_apps(const AppStore& store)
{
    // Every save rewrites the whole file from the full list.
    return write_store_file(store.file_path, apps_file_text(store.records), StoreId::Apps);
}

std::expected<void, DesktopError> save_grants(const GrantStore& store)
{
    return write_store_file(store.file_path, grants_file_text(store.records()), StoreId::Grants);
}

namespace {

// Create the folder, then read and parse the file when it exists; an absent file is the empty list.
template <class Record, class Parse>
std::expected<std::vector<Record>, DesktopError> load_store(const std::filesystem::path& folder, StoreId store,
                                                            Parse parse)
{
    // The folder is created on every load, before the file is looked for.
    if (auto created = create_data_folder(folder); !created)
        return std::unexpected(store_failure(store, StoreStep::CreateDir, created.error()));
    const std::filesystem::path path = folder / store_file_name(store);
    struct stat info{};
    // When stat fails, the store starts empty, with nothing read or logged.
    if (::stat(path.c_str(), &info) != 0)
        return std::vector<Record>{};
    auto text = read_store_text(path);
    if (!text)
        return std::unexpected(store_failure(store, StoreStep::Read, text.error()));
    // The parser's error text becomes the cause of the Parse event.
    auto records = parse(*text);
    if (!records)
        return std::unexpected(store_failure(store, StoreStep::Parse, records.error()));
    return std::move(*records);
}

} // namespace

std::expected<std::vector<AppRecord>, DesktopError> load_app_store(const std::filesystem::path& data_folder)
{
    return load_store<AppRecord>(data_folder, StoreId::Apps, parse_apps_file);
}

std::expected<std::vector<GrantRecord>, DesktopError> load_grant_store(const std::filesystem::path& data_folder)
{
    return load_store<GrantRecord>(data_folder, StoreId::Grants, parse_grants_file);
}

} // namespace desktop
