// The registry and ledger commands on a large operator's data, against their unavoidable cost measured
// in the same run. 200 apps declare all 16 capabilities; the grants are issued round after round over
// every (app, capability) pair and every seventh one is revoked. Each console is started as the console
// starts: apps.json and grants.json are written by the engine, then loaded with load_app_store and
// load_grant_store.
//
//   apps_list, 20,000 grants          / 200 bare Ed25519 verifications (one per manifest)   goal <= 1.1
//   authorize_check, 20,000 grants    / 2 bare verifications (the manifest and the grant)   goal <= 1.1
//   authorize_check, 100,000 grants   / authorize_check, 10,000 grants                      goal <= 1.2
//   the ledger index, bytes per grant record beyond the records                             goal <= 96
//   grant_issue, 20,000 grants        / one write and one fsync of the grants file's bytes  printed
//
// A bare verification is OpenSSL's EVP Ed25519 verification from the raw public key over a signing input
// computed beforehand. Subject and reference alternate round by round; each ratio is the median of the
// rounds' ratios, printed with the lowest and highest round.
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
constexpr std::size_t SMALL_LEDGER = 10'000;
constexpr std::size_t LEDGER = 20'000;
constexpr std::size_t LARGE_LEDGER = 100'000;
constexpr int ROUNDS = 15;
constexpr int CHECKS = 200;  // authorize_check calls in one round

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
    double subject;    // median seconds of one round of the subject
    double reference;  // median seconds of one round of the reference
    double ratio;      // median of the rounds' ratios
    double lowest;     // of the rounds' ratios
    double highest;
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
    const auto [lowest, highest] = std::minmax_element(ratios.begin(), ratios.end());
    return {median(subject_times), median(reference_times), median(ratios), *lowest, *highest};
}

std::string ratio_text(const Comparison& c, const char* goal)
{
    return fmt::format("ratio {:.2f} (rounds {:.2f} to {:.2f}; goal {})", c.ratio, c.lowest, c.highest, goal);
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

OperatorIdentity bench_identity(const Timestamp& now)
{
    return {{numbered_uuid(1, 3), numbered_uuid(1, 4), numbered_uuid(1, 5), numbered_uuid(1, 1), numbered_uuid(1, 2), now},
            key_from_byte(1),
            key_from_byte(2)};
}

std::vector<AppRecord> make_registry(const OperatorIdentity& identity, const Timestamp& now)
{
    std::vector<AppRecord> apps;
    for (int i = 0; i < APP_COUNT; ++i) {
        SignedAppManifest s;
        s.manifest.app_id = numbered_uuid(2, i);
        s.manifest.tenant_id = identity.record.tenant_id;
        s.manifest.workspace_id = identity.record.workspace_id;
        s.manifest.name = orvelcore::validate_app_name(fmt::format("App number {}", i)).value();
        s.manifest.extension_target = orveldeveloper::ProductKind::OrvelflowAction;
        s.manifest.manifest_version = orveldeveloper::ACCEPTED_MANIFEST_VERSION;
        for (AppCapability c : orveldeveloper::enum_values<AppCapability>())
            s.manifest.declared_capabilities.insert(c);
        s.manifest.created_at = now;
        s.key_id = numbered_uuid(3, i);
        s.signature = orvelcore::sign_message(identity.signing_authority_key,
                                              orveldeveloper::manifest_signing_bytes(s.manifest).value())
                          .value();
        apps.push_back({std::move(s), now});
    }
    return apps;
}

// Grant n goes to app n mod 200, round after round over the capabilities; every seventh one is revoked.
std::vector<GrantRecord> make_ledger(const OperatorIdentity& identity, const Timestamp& now, std::size_t count)
{
    const auto product_id = orvelcore::parse_slug(GRANT_PRODUCT_ID).value();
    constexpr auto capabilities = orveldeveloper::enum_values<AppCapability>();
    std::vector<GrantRecord> ledger;
    ledger.reserve(count);
    for (std::uint32_t n = 0; n < count; ++n) {
        const Uuid app_id = numbered_uuid(2, n % APP_COUNT);
        const AppCapability capability = capabilities[(n / APP_COUNT) % capabilities.size()];
        const CapabilityScope& scope = capability_scope(capability);
        orveldeveloper::CapabilityClaims c;
        c.capability_id = numbered_uuid(4, n);
        c.issuer = GRANT_ISSUER;
        c.subject = orvelcore::uuid_text(app_id);
        c.audience = GRANT_AUDIENCE;
        c.tenant_id = identity.record.tenant_id;
        c.workspace_id = identity.record.workspace_id;
        c.product_id = product_id;
        c.resource_scope = {std::string(scope.resource_type), c.subject};
        c.allowed_operations.insert(scope.operation);
        c.issued_at = now;
        c.not_before = now;
        c.expires_at = orvelcore::add_seconds_saturating(now, 86400);
        c.nonce = fmt::format("{:032x}", n);
        const auto signature =
            orvelcore::sign_message(identity.owner_key, orveldeveloper::claims_signing_bytes(c).value()).value();
        const Timestamp expires_at = c.expires_at;
        ledger.push_back({app_id, capability, {std::move(c), numbered_uuid(5, n), signature}, now, expires_at, n % 7 == 3});
    }
    return ledger;
}

// A console started on files that the engine wrote: the first `count` grants of the ledger.
struct Console {
    std::filesystem::path folder;
    std::unique_ptr<DesktopState> state;

    Console(const std::vector<AppRecord>& apps, const std::vector<GrantRecord>& ledger, std::size_t count,
            const OperatorIdentity& identity)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvel-bench-ledger-XXXXXX").string();
        check(::mkdtemp(pattern.data()) != nullptr, "make the temporary folder");
        folder = pattern;
        {
            const AppStore written_apps(folder / "apps.json", apps);
            check(save_apps(written_apps).has_value(), "save apps.json");
            const GrantStore written_grants(folder / "grants.json", {ledger.begin(), ledger.begin() + count});
            check(save_grants(written_grants).has_value(), "save grants.json");
        }
        auto loaded_apps = load_app_store(folder);
        auto loaded_grants = load_grant_store(folder);
        check(loaded_apps && loaded_grants && loaded_grants->size() == count, "load the stores");
        state.reset(new DesktopState{AppStore(folder / "apps.json", std::move(*loaded_apps)),
                                     GrantStore(folder / "grants.json", std::move(*loaded_grants)), identity});
    }
    ~Console() { std::filesystem::remove_all(folder); }
};

// The current record of the pair by a walk of the whole ledger.
const GrantRecord* walk_for_current(const GrantStore& grants, const Uuid& app_id, AppCapability capability)
{
    const GrantRecord* current = nullptr;
    for (const GrantRecord& record : grants.records())
        if (record.app_id == app_id && record.capability == capability)
            current = &record;
    return current;
}

} // namespace

int main()
{
    const Timestamp now = utc_now();
    const OperatorIdentity identity = bench_identity(now);
    const std::vector<AppRecord> apps = make_registry(identity, now);
    const std::vector<GrantRecord> ledger = make_ledger(identity, now, LARGE_LEDGER);
    Console small(apps, ledger, SMALL_LEDGER, identity);
    Console medium(apps, ledger, LEDGER, identity);
    Console large(apps, ledger, LARGE_LEDGER, identity);
    DesktopState& state = *medium.state;
    fmt::print("{} apps of 16 capabilities; ledgers of {}, {} and {} grants, each loaded from its file\n",
               state.apps.records.size(), SMALL_LEDGER, LEDGER, LARGE_LEDGER);

    // apps_list against one bare verification per manifest.
    std::vector<SigningBytes> manifest_bytes;
    for (const AppRecord& record : state.apps.records)
        manifest_bytes.push_back(orveldeveloper::manifest_signing_bytes(record.signed_manifest.manifest).value());
    const orvelcore::Ed25519PublicKey& authority = identity.signing_authority_key.public_key;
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
    const Uuid& app_id = app.signed_manifest.manifest.app_id;
    const AppCapability capability = AppCapability::GenerateSdk;
    const GrantRecord* current = walk_for_current(state.grants, app_id, capability);
    check(current != nullptr && !current->revoked, "a current unrevoked grant");
    const SigningBytes claims_bytes = orveldeveloper::claims_signing_bytes(current->signed_.claims).value();
    const SigningBytes app_bytes = orveldeveloper::manifest_signing_bytes(app.signed_manifest.manifest).value();
    const auto checks = [&](const DesktopState& on) {
        return [&] {
            for (int i = 0; i < CHECKS; ++i) {
                auto decision = authorize_check(on, app_id, capability);
                check(decision.has_value() && decision->allowed, "authorize_check allowed");
            }
        };
    };
    const Comparison decide = compare(checks(state), [&] {
        for (int i = 0; i < CHECKS; ++i) {
            check(bare_verify(authority, app_bytes, app.signed_manifest.signature), "verify manifest");
            check(bare_verify(identity.owner_key.public_key, claims_bytes, current->signed_.signature), "verify grant");
        }
    });

    // The same check on a ledger ten times as large.
    const Comparison growth = compare(checks(*large.state), checks(*small.state));

    // The index against its worst case: every record the only one of its pair, and revoked.
    const double index_per_record =
        static_cast<double>(state.grants.index_bytes()) / static_cast<double>(state.grants.records().size());
    std::vector<GrantRecord> worst_records = state.grants.records();
    for (std::uint32_t n = 0; n < worst_records.size(); ++n) {
        worst_records[n].app_id = numbered_uuid(6, n);
        worst_records[n].revoked = true;
    }
    const GrantStore worst(medium.folder / "unused.json", std::move(worst_records));
    const double worst_per_record =
        static_cast<double>(worst.index_bytes()) / static_cast<double>(worst.records().size());

    // grant_issue against the floor of its save.
    const std::filesystem::path floor_path = medium.folder / "floor.json";
    const std::string ledger_text = grants_file_text(state.grants.records());
    const Comparison issue = compare(
        [&] { check(grant_issue(state, {app_id, capability, 3600}).has_value(), "grant_issue"); },
        [&] { write_and_sync(floor_path, ledger_text); });

    fmt::print("apps_list         {:9.3f} ms   200 verifications         {:9.3f} ms   {}\n", list.subject * 1e3,
               list.reference * 1e3, ratio_text(list, "<= 1.1"));
    fmt::print("authorize_check   {:9.3f} us   2 verifications           {:9.3f} us   {}\n",
               decide.subject / CHECKS * 1e6, decide.reference / CHECKS * 1e6, ratio_text(decide, "<= 1.1"));
    fmt::print("authorize_check   {:9.3f} us   at 10,000 grants          {:9.3f} us   {}   (at 100,000 grants)\n",
               growth.subject / CHECKS * 1e6, growth.reference / CHECKS * 1e6, ratio_text(growth, "<= 1.2"));
    fmt::print("ledger index      {:9.1f} B per grant record beyond the records; {:.1f} B when every record is the "
               "only one of its pair and revoked (goal <= 96)\n",
               index_per_record, worst_per_record);
    fmt::print("grant_issue       {:9.3f} ms   write+fsync of {} B {:9.3f} ms   {}\n", issue.subject * 1e3,
               ledger_text.size(), issue.reference * 1e3, ratio_text(issue, "none, printed"));
    return 0;
}
