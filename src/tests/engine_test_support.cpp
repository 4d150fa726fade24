/*
 * Implements the shared test helpers: log capture, temporary folders, scoped environment
 * variables, whole-file reading and writing, and sample app and grant records. A gtest global
 * environment makes a temporary log file with mkstemp and installs the log sink on its descriptor
 * before the first test runs. LogMark records the log's byte size when it is made, and lines()
 * rereads the file from that offset, so each test sees only what was logged after its mark. uuid
 * and timestamp unwrap their parse results with value(), so they expect well-formed text.
 */
#include "engine_test_support.hpp"

#include "platform/log/log.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

namespace engine_test {

namespace {

// A function-local static, so SetUp can set the path and LogMark can read it without depending on
// the order in which globals in different files are initialised.
std::filesystem::path& log_path()
{
    static std::filesystem::path path;
    return path;
}

// Installs the process-wide sink before the first test, so that every event of every test is captured;
// WARN and above, which is the store events and the one warning of the engine.
class LogEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // mkstemp replaces the trailing XXXXXX in place, so it needs a writable buffer;
        // std::string::data() gives one.
        std::string name = (std::filesystem::path(::testing::TempDir()) / "engine-log-XXXXXX").string();
        // The descriptor is handed to the log sink and is not closed in this file; a negative
        // value means no file was made.
        int fd = ::mkstemp(name.data());
        ASSERT_GE(fd, 0);
        log_path() = name;
        ASSERT_TRUE(platform::log::install(
            {.colour = false, .filter = platform::log::parse_filter("warn").filter, .fd = fd}));
    }
    // Only the file is removed; the descriptor held by the sink is left as it is.
    void TearDown() override { std::filesystem::remove(log_path()); }
};

// Registering at namespace scope means gtest runs SetUp before the first test and TearDown after
// the last; gtest takes ownership of the pointer.
[[maybe_unused]] ::testing::Environment* const log_environment =
    ::testing::AddGlobalTestEnvironment(new LogEnvironment);

} // namespace

// The mark is the log's byte size at this moment; if 120 bytes were already logged, lines() skips
// those 120.
LogMark::LogMark() : start_(read_file(log_path()).size()) {}

std::vector<std::string> LogMark::lines() const
{
    // The whole file is reread on each call and the first start_ bytes dropped; getline also
    // returns a last line that has no newline.
    std::istringstream text(read_file(log_path()).substr(start_));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    return lines;
}

// Only the part after the time stamp is built, so tests compare it with ends_with; for example
// ("t", "c", "x") gives " ERROR t: c error=x".
std::string event_line_tail(std::string_view target, std::string_view code, std::string_view cause)
{
    return fmt::format(" ERROR {}: {} error={}", target, code, cause);
}

TempFolder::TempFolder()
{
    std::string name = (std::filesystem::path(::testing::TempDir()) / "engine-test-XXXXXX").string();
    // A constructor cannot return an error, so a failed mkdtemp throws; on success the template's
    // XXXXXX has been replaced with the new folder's name.
    if (::mkdtemp(name.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = name;
}

TempFolder::~TempFolder()
{
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

ScopedEnv::ScopedEnv(const char* name, std::optional<std::string> value) : name_(name)
{
    // The old value is copied right away, because a pointer from getenv may be invalidated by
    // later changes to the environment; saved_ stays empty when the variable was not set.
    if (const char* old = std::getenv(name))
        saved_ = old;
    if (value)
        ::setenv(name, value->c_str(), 1);
    else
        ::unsetenv(name);
}

ScopedEnv::~ScopedEnv()
{
    // With nothing saved the variable is unset again, so a variable that did not exist before the
    // scope does not exist after it.
    if (saved_)
        ::setenv(name_.c_str(), saved_->c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

std::string read_file(const std::filesystem::path& path)
{
    // A file that cannot be opened yields an empty string rather than an error.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const std::filesystem::path& path, std::string_view bytes)
{
    // trunc replaces any earlier contents, and binary mode writes the bytes exactly as given,
    // newlines included.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

desktop::Uuid uuid(const char* text) { return orvelcore::parse_uuid(text).value(); }
desktop::Timestamp timestamp(const char* text) { return orvelcore::parse_rfc3339(text).value(); }

desktop::AppRecord sample_app(const char* app_id)
{
    using namespace orveldeveloper;
    desktop::AppRecord record;
    AppManifest& m = record.signed_manifest.manifest;
    m.app_id = uuid(app_id);
    m.tenant_id = uuid("11111111-2222-4333-8444-555555555555");
    m.workspace_id = uuid("66666666-7777-4888-9999-aaaaaaaaaaaa");
    // The name has a quote, a backslash, a slash and a non-ASCII letter, so any writer of the
    // record must escape it.
    m.name = orvelcore::validate_app_name("Demo \"App\" \\/é").value();
    m.extension_target = ProductKind::OrvelbridgeConnector;
    m.manifest_version = {1, 0};
    m.declared_capabilities = {AppCapability::SendTestWebhook, AppCapability::ReadOwnAppMetadata};
    m.created_at = timestamp("2026-03-01T08:05:09.25Z");
    record.signed_manifest.key_id = uuid("00000000-0000-4000-8000-000000000001");
    record.signed_manifest.signature.fill(0xab);
    record.installed_at = timestamp("2026-03-01T08:05:10Z");
    return record;
}

desktop::GrantRecord full_grant()
{
    using namespace orveldeveloper;
    desktop::GrantRecord record;
    record.app_id = uuid("3f2a6c1e-8b4d-4e7f-9a01-b2c3d4e5f607");
    record.capability = AppCapability::GenerateSdk;
    CapabilityClaims& c = record.signed_.claims;
    c.capability_id = uuid("9b2e4f60-1c3d-4a5b-8c7d-0e1f2a3b4c5d");
    c.issuer = "orveldeveloper-desktop-operator";
    c.subject = "app:3f2a6c1e-8b4d-4e7f-9a01-b2c3d4e5f607";
    c.audience = "orveldeveloper-desktop-verifier";
    c.tenant_id = uuid("11111111-2222-4333-8444-555555555555");
    c.workspace_id = uuid("66666666-7777-4888-9999-aaaaaaaaaaaa");
    c.product_id = orvelcore::parse_slug("orveldeveloper").value();
    c.service_id = orvelcore::parse_slug("sdk-builder").value();
    // The scope text holds a quote and a newline, so its serialisation needs escapes.
    c.resource_scope = {"sdk_package", "pkg \"one\"\n"};
    c.allowed_operations = {Operation::Write, Operation::Read};
    c.issued_at = timestamp("2026-03-01T08:00:00Z");
    c.not_before = timestamp("2026-03-01T08:00:00Z");
    // The expiry has a one-nanosecond fraction, the finest a timestamp here can carry.
    c.expires_at = timestamp("2026-03-02T08:00:00.000000001Z");
    // The literal is split in two because "\x01ce" would read the following hex digits c and e
    // into the same escape.
    c.nonce = "n\x01" "ce/é";
    // The first and fifth values are the largest uint64 and uint32, so any narrowing of those
    // members would change them.
    c.constraints = {18446744073709551615u, 3600, "eu-west", "team-a", 4294967295u,
                     uuid("aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee"), "approval-7", "decision-9"};
    record.signed_.key_id = uuid("00000000-0000-4000-8000-000000000002");
    // Each byte holds its own index (0, 1, 2, ...), so a reordered or shifted signature shows up
    // on read-back.
    for (std::size_t i = 0; i < record.signed_.signature.size(); ++i)
        record.signed_.signature[i] = static_cast<std::uint8_t>(i);
    record.issued_at = c.issued_at;
    record.expires_at = c.expires_at;
    // Set to true so that the non-default value of the flag is written and read.
    record.revoked = true;
    return record;
}

} // namespace engine_test
