// The registry and ledger commands on a large operator's data, against their unavoidable cost measured
// in the same run: 200 apps of 16 declared capabilities and 20,000 grants.
//
//   apps_list        / 200 bare Ed25519 verifications (one per manifest)        goal <= 1.3
//   authorize_check  / 2 bare Ed25519 verifications (the manifest and the grant) goal <= 1.3
//   grant_issue      / one write and one fsync of the grants file's byte count   printed
//
// A bare verification is OpenSSL's EVP Ed25519 verification from the raw public key over a signing
// input computed beforehand. Subject and reference alternate round by round; each ratio is the median of
// the rounds' ratios.
#include "apps.hpp"
#include "authorize.hpp"
#include "clock.hpp"
#include "grants.hpp"
#include "store_files.hpp"

#include "orveldeveloper/signing.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace desktop;
using orveldeveloper::AppCapability;
using orveldeveloper::SigningBytes;

namespace {

constexpr int APP_COUNT = 200;
constexpr int GRANT_COUNT = 20'000;
constexpr int ROUNDS = 15;

void check(bool ok, const char* what)
{
    if (!ok) {
        fmt::print(stderr, "bench setup failed: {}\n", what);
        std::exit(1);
    }
}

orvelcore::SigningKey key_from_byte(std::uint8_t byte)
{
    orvelcore::Ed25519Seed seed;
    seed.fill(byte);
    return orvelcore::signing_key_from_seed(seed).value();
}

Uuid numbered_uuid(std::uint32_t kind, std::uint32_t number)
{
    std::array<std::uint8_t, 16> bytes{};
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<std::uint8_t>(kind >> (8 * i));
        bytes[4 + i] = static_cast<std::uint8_t>(number >> (8 * i));
    }
    return orvelcore::uuid_v4_from_bytes(bytes);
}

bool bare_verify(const orvelcore::Ed25519PublicKey& key, const SigningBytes& message, const orvelcore::Signature& signature)
{
    EVP_PKEY* pkey = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size());
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    const bool ok = pkey && ctx && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, pkey) == 1
                    && EVP_DigestVerify(ctx, signature.data(), signature.size(), message.data(), message.size()) == 1;
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(pkey);
    return ok;
}

double seconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Comparison {
    double subject;    // median seconds of one call of the subject
    double reference;  // median seconds of one call of the reference
    double ratio;      // median of the ratios of the rounds
};

// Subject and reference alternate in every round, so that a busy machine slows both alike.
Comparison compare(const std::function<void()>& subject, const std::function<void()>& reference)
{
    std::vector<double> subject_times, reference_times, ratios;
    for (int round = 0; round < ROUNDS; ++round) {
        reference_times.push_back(seconds(reference));
        subject_times.push_back(seconds(subject));
        ratios.push_back(subject_times.back() / reference_times.back());
    }
    return {median(subject_times), median(reference_times), median(ratios)};
}

// The floor of any ledger save: the same number of bytes, one write, one fsync.
void write_and_sync(const std::filesystem::path& path, const std::string& bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    check(fd >= 0, "open the floor file");
    check(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()), "write the floor file");
    check(::fsync(fd) == 0, "fsync the floor file");
    ::close(fd);
}

struct Bench {
    std::filesystem::path folder;
    std::unique_ptr<DesktopState> state;
    Timestamp now = orvelcore::parse_rfc3339("2026-03-01T08:00:00.5Z").value();
    ClockOverride clock{[this] { return now; }};

    Bench()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvel-bench-ledger-XXXXXX").string();
        check(::mkdtemp(pattern.data()) != nullptr, "make the temporary folder");
        folder = pattern;
        const Uuid tenant = numbered_uuid(1, 1);
        const Uuid workspace = numbered_uuid(1, 2);
        state.reset(new DesktopState{
            AppStore(folder / "apps.json", {}), GrantStore(folder / "grants.json", {}),
            {{numbered_uuid(1, 3), numbered_uuid(1, 4), numbered_uuid(1, 5), tenant, workspace, now},
             key_from_byte(1), key_from_byte(2)}});
        fill_registry();
        fill_ledger();
    }

    ~Bench() { std::filesystem::remove_all(folder); }

    void fill_registry()
    {
        for (int i = 0; i < APP_COUNT; ++i) {
            SignedAppManifest s;
            s.manifest.app_id = numbered_uuid(2, i);
            s.manifest.tenant_id = state->identity.record.tenant_id;
            s.manifest.workspace_id = state->identity.record.workspace_id;
            s.manifest.name = orvelcore::validate_app_name(fmt::format("App number {}", i)).value();
            s.manifest.extension_target = orveldeveloper::ProductKind::OrvelflowAction;
            s.manifest.manifest_version = orveldeveloper::ACCEPTED_MANIFEST_VERSION;
            for (AppCapability c : orveldeveloper::enum_values<AppCapability>())
                s.manifest.declared_capabilities.insert(c);
            s.manifest.created_at = now;
            s.key_id = numbered_uuid(3, i);
            s.signature = orvelcore::sign_message(state->identity.signing_authority_key,
                                                  orveldeveloper::manifest_signing_bytes(s.manifest).value())
                              .value();
            state->apps.records.push_back({std::move(s), now});
        }
        check(save_apps(state->apps).has_value(), "save apps.json");
    }

    // Grants issued round after round over every (app, capability) pair; every seventh one revoked.
    void fill_ledger()
    {
        const auto product_id = orvelcore::parse_slug(GRANT_PRODUCT_ID).value();
        constexpr auto capabilities = orveldeveloper::enum_values<AppCapability>();
        for (int n = 0; n < GRANT_COUNT; ++n) {
            const Uuid app_id = numbered_uuid(2, n % APP_COUNT);
            const AppCapability capability = capabilities[(n / APP_COUNT) % capabilities.size()];
            const CapabilityScope& scope = capability_scope(capability);
            orveldeveloper::CapabilityClaims c;
            c.capability_id = numbered_uuid(4, n);
            c.issuer = GRANT_ISSUER;
            c.subject = orvelcore::uuid_text(app_id);
            c.audience = GRANT_AUDIENCE;
            c.tenant_id = state->identity.record.tenant_id;
            c.workspace_id = state->identity.record.workspace_id;
            c.product_id = product_id;
            c.resource_scope = {std::string(scope.resource_type), c.subject};
            c.allowed_operations.insert(scope.operation);
            c.issued_at = now;
            c.not_before = now;
            c.expires_at = orvelcore::add_seconds_saturating(now, 86400);
            c.nonce = fmt::format("{:032x}", n);
            const auto signature =
                orvelcore::sign_message(state->identity.owner_key, orveldeveloper::claims_signing_bytes(c).value()).value();
            const Timestamp expires_at = c.expires_at;
            state->grants.records.push_back(
                {app_id, capability, {std::move(c), numbered_uuid(5, n), signature}, now, expires_at, n % 7 == 3});
        }
        check(save_grants(state->grants).has_value(), "save grants.json");
    }
};

} // namespace

int main()
{
    Bench bench;
    DesktopState& state = *bench.state;
    fmt::print("{} apps of 16 capabilities, {} grants\n", state.apps.records.size(), state.grants.records.size());

    // apps_list against one bare verification per manifest.
    std::vector<SigningBytes> manifest_bytes;
    for (const AppRecord& record : state.apps.records)
        manifest_bytes.push_back(orveldeveloper::manifest_signing_bytes(record.signed_manifest.manifest).value());
    const orvelcore::Ed25519PublicKey& authority = state.identity.signing_authority_key.public_key;
    const Comparison list = compare(
        [&] {
            auto views = apps_list(state);
            check(views.has_value() && views->size() == APP_COUNT, "apps_list");
            benchmark::DoNotOptimize(views);
        },
        [&] {
            for (std::size_t i = 0; i < manifest_bytes.size(); ++i)
                check(bare_verify(authority, manifest_bytes[i], state.apps.records[i].signed_manifest.signature),
                      "verify");
        });

    // authorize_check on the allowed path (both verifications run) against two bare verifications.
    const AppRecord& app = state.apps.records[APP_COUNT / 2];
    const AppCapability capability = AppCapability::GenerateSdk;
    const GrantRecord* current = nullptr;
    for (const GrantRecord& record : state.grants.records)
        if (record.app_id == app.signed_manifest.manifest.app_id && record.capability == capability)
            current = &record;
    check(current != nullptr && !current->revoked, "a current unrevoked grant");
    const SigningBytes claims_bytes = orveldeveloper::claims_signing_bytes(current->signed_.claims).value();
    const SigningBytes app_bytes = orveldeveloper::manifest_signing_bytes(app.signed_manifest.manifest).value();
    constexpr int CHECKS = 200;
    const Comparison decide = compare(
        [&] {
            for (int i = 0; i < CHECKS; ++i) {
                auto decision = authorize_check(state, app.signed_manifest.manifest.app_id, capability);
                check(decision.has_value() && decision->allowed, "authorize_check allowed");
            }
        },
        [&] {
            for (int i = 0; i < CHECKS; ++i) {
                check(bare_verify(authority, app_bytes, app.signed_manifest.signature), "verify manifest");
                check(bare_verify(state.identity.owner_key.public_key, claims_bytes, current->signed_.signature),
                      "verify grant");
            }
        });

    // grant_issue against the floor of its save.
    const std::filesystem::path floor_path = bench.folder / "floor.json";
    const std::string ledger_text = grants_file_text(state.grants.records);
    const Comparison issue = compare(
        [&] {
            check(grant_issue(state, {app.signed_manifest.manifest.app_id, capability, 3600}).has_value(),
                  "grant_issue");
        },
        [&] { write_and_sync(floor_path, ledger_text); });

    fmt::print("apps_list        {:9.3f} ms   200 verifications       {:9.3f} ms   ratio {:.2f} (goal <= 1.3)\n",
               list.subject * 1e3, list.reference * 1e3, list.ratio);
    fmt::print("authorize_check  {:9.3f} us   2 verifications         {:9.3f} us   ratio {:.2f} (goal <= 1.3)\n",
               decide.subject / CHECKS * 1e6, decide.reference / CHECKS * 1e6, decide.ratio);
    fmt::print("grant_issue      {:9.3f} ms   write+fsync of {} B {:9.3f} ms   ratio {:.2f}\n", issue.subject * 1e3,
               ledger_text.size(), issue.reference * 1e3, issue.ratio);
    return 0;
}
