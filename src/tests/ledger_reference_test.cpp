// The app views and the authorization decision against plain reference forms of the same rules, on
// randomised ledgers.
//
// The engine answers from the grant store's index (the current record of each pair, the revoked
// capability ids) and copies only the current grant. The references below take one ledger snapshot per
// declared capability, and build the map of every pair's newest signed capability and the set of every
// revoked capability id; both must give the same answers on any ledger. After every step the index itself
// is compared with a walk of the records, whatever changed them: commands whose saves succeed or fail,
// edits in memory, and starts on files with misfiled, duplicated and revoked records.
#include "engine_test_support.hpp"
#include "test_console.hpp"

#include <map>
#include <span>
#include <random>
#include <set>

using namespace desktop;
using namespace desktop::testing;
using engine_test::write_file;

namespace {

std::expected<orveldeveloper::VerifiedManifest, DesktopError> reference_verify(const DesktopState& state,
                                                                               const AppRecord& record)
{
    auto verified = orveldeveloper::verify_signed_manifest(
        record.signed_manifest, state.identity.signing_authority_key.public_key, record.installed_at);
    if (!verified)
        return std::unexpected(manifest_error(verified.error()));
    return *verified;
}

std::expected<AppView, DesktopError> reference_view(const DesktopState& state, const AppRecord& record)
{
    const auto verified = reference_verify(state, record);
    if (!verified)
        return std::unexpected(verified.error());
    const AppManifest& m = record.signed_manifest.manifest;
    AppView view{m.app_id, m.name.text(), m.extension_target, {},
                 orveldeveloper::contract_version_text(verified->version), verified->verified_at, {}};
    for (C capability : m.declared_capabilities) {
        view.declared_capabilities.push_back(capability);
        const std::vector<GrantRecord> snapshot = grants_snapshot(state.grants);
        CapabilityStatus status{capability, false, false, std::nullopt, std::nullopt};
        for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
            if (it->app_id == m.app_id && it->capability == capability) {
                status = {capability, !it->revoked, it->revoked, it->signed_.claims.capability_id, it->expires_at};
                break;
            }
        }
        view.capability_status.push_back(status);
    }
    return view;
}

// The list as texts, or the error's message.
std::vector<std::string> reference_list(const DesktopState& state)
{
    std::vector<AppRecord> records;
    {
        std::lock_guard lock(state.apps.lock);
        records = state.apps.records;
    }
    std::vector<std::string> views;
    for (const AppRecord& record : records) {
        auto view = reference_view(state, record);
        if (!view)
            return {view.error().message};
        views.push_back(view_text(*view));
    }
    return views;
}

std::vector<std::string> engine_list(const DesktopState& state)
{
    auto views = apps_list(state);
    if (!views)
        return {views.error().message};
    std::vector<std::string> texts;
    for (const AppView& view : *views)
        texts.push_back(view_text(view));
    return texts;
}

std::string reference_authorize(const DesktopState& state, const Uuid& app_id, C capability)
{
    auto app = find_app(state.apps, app_id);
    if (!app)
        return app.error().message;
    if (auto verified = reference_verify(state, *app); !verified)
        return verified.error().message;

    std::map<std::pair<Uuid, C>, SignedCapability> current;
    std::set<Uuid> revoked;
    {
        std::lock_guard lock(state.grants.lock);
        for (const GrantRecord& record : state.grants.records())
            current.insert_or_assign({record.app_id, record.capability}, clone_grant_record(record).signed_);
        for (const GrantRecord& record : state.grants.records())
            if (record.revoked)
                revoked.insert(record.signed_.claims.capability_id);
    }
    const Timestamp now = utc_now();

    if (!app->signed_manifest.manifest.declared_capabilities.contains(capability))
        return not_declared_text(capability);
    const auto found = current.find({app_id, capability});
    if (found == current.end())
        return no_grant_text(capability);
    const SignedCapability& grant = found->second;
    if (revoked.contains(grant.claims.capability_id))
        return REVOKED;
    if (grant.claims.subject != text(app_id))
        return SUBJECT_MISMATCH;
    if (!orveldeveloper::verify_signed_capability(grant, state.identity.owner_key.public_key, GRANT_AUDIENCE, now))
        return FAILED_VERIFICATION;
    const CapabilityScope& row = capability_scope(capability);
    if (!orveldeveloper::permits(grant.claims, row.operation, row.resource_type, text(app_id)))
        return SCOPE_NOT_COVERED;
    return ALLOWED;
}

std::string engine_authorize(const DesktopState& state, const Uuid& app_id, C capability)
{
    auto decision = authorize_check(state, app_id, capability);
    return decision ? reason_text(*decision) : decision.error().message;
}

// The grant store's index against one walk of its records: the position of each pair's last record and
// the set of revoked capability ids, for every pair of the given apps and every id of the ledger.
void expect_index_matches_walk(const GrantStore& grants, std::span<const Uuid> app_ids)
{
    std::lock_guard lock(grants.lock);
    const std::vector<GrantRecord>& records = grants.records();
    std::map<std::pair<Uuid, C>, const GrantRecord*> last;
    std::set<Uuid> revoked;
    for (const GrantRecord& record : records) {
        last.insert_or_assign({record.app_id, record.capability}, &record);
        if (record.revoked)
            revoked.insert(record.signed_.claims.capability_id);
    }
    for (const Uuid& app : app_ids) {
        for (C capability : orveldeveloper::enum_values<C>()) {
            const auto found = last.find({app, capability});
            ASSERT_EQ(grants.current(app, capability), found == last.end() ? nullptr : found->second)
                << text(app) << " " << orveldeveloper::enum_name(capability);
        }
    }
    for (const GrantRecord& record : records) {
        const Uuid& id = record.signed_.claims.capability_id;
        ASSERT_EQ(grants.revoked(id), revoked.contains(id)) << text(id);
    }
    ASSERT_FALSE(grants.revoked(uuid("99999999-9999-4999-8999-999999999999")));
}

// A few capabilities, two pairs of them sharing a resource type, so that grants collide and misfiled
// records meet rows of the same type.
constexpr std::array<C, 5> POOL{C::GenerateSdk, C::CreateSandbox, C::DestroySandbox, C::RunContractTest,
                                C::ReadContractResults};

class RandomLedger {
    // Declared first: their deduced return types are needed by everything below.
    bool chance(int one_in) { return std::uniform_int_distribution<int>(1, one_in)(rng_) == 1; }

    template <class Range>
    decltype(auto) pick(Range& range)
    {
        return range[std::uniform_int_distribution<std::size_t>(0, std::size(range) - 1)(rng_)];
    }

public:
    explicit RandomLedger(unsigned seed) : rng_(seed)
    {
        for (int i = 0; i < 4; ++i) {
            std::vector<C> declared;
            for (C capability : POOL)
                if (chance(2))
                    declared.push_back(capability);
            if (declared.empty())
                declared.push_back(pick(POOL));
            app_ids_.push_back(console_.create(declared).app_id);
        }
        // An app without capabilities, and a second record of an installed app id.
        auto imported = app_import(console_.state(),
                                   manifest_document(console_.signed_by_console(console_.foreign_manifest({}))).dump());
        app_ids_.push_back(imported.value().app_id);
        AppRecord copy = console_.state().apps.records[0];
        copy.installed_at = time("2026-02-01T00:00:00Z");
        console_.state().apps.records.push_back(copy);
        app_ids_.push_back(uuid("99999999-9999-4999-8999-999999999999"));  // never installed
    }

    void step()
    {
        GrantStore& grants = console_.state().grants;
        const std::vector<GrantRecord>& ledger = grants.records();
        switch (std::uniform_int_distribution<int>(0, 11)(rng_)) {
        case 0: case 1: case 2: case 3: {
            static constexpr std::array<std::int64_t, 4> TTLS{1, 2, 30, 3600};
            (void)grant_issue(console_.state(), {pick(app_ids_), pick(POOL), pick(TTLS)});  // undeclared ones refuse
            break;
        }
        case 4:
            if (!ledger.empty())
                (void)grant_revoke(console_.state(), pick(ledger).signed_.claims.capability_id);
            break;
        case 5:
        case 6:
            // A copy filed under another pair, as an edited grants.json may hold it.
            if (!ledger.empty()) {
                GrantRecord copy = pick(ledger);
                if (chance(2))
                    copy.app_id = pick(app_ids_);
                else
                    copy.capability = pick(POOL);
                copy.revoked = chance(3);
                const std::size_t at = std::uniform_int_distribution<std::size_t>(0, ledger.size())(rng_);
                grants.edit([&](std::vector<GrantRecord>& records) { records.insert(records.begin() + at, copy); });
            }
            break;
        case 7:
            if (!ledger.empty()) {
                const std::size_t at = std::uniform_int_distribution<std::size_t>(0, ledger.size() - 1)(rng_);
                const bool subject = chance(2);
                const Uuid other = pick(app_ids_);
                grants.edit([&](std::vector<GrantRecord>& records) {
                    CapabilityClaims& claims = records[at].signed_.claims;
                    if (subject)
                        claims.subject = text(other);
                    else
                        claims.nonce = "tampered";
                });
            }
            break;
        case 8:
            console_.advance(std::uniform_int_distribution<int>(-1, 3)(rng_),
                             std::uniform_int_distribution<int>(-1, 1)(rng_));
            break;
        case 9:
            if (chance(20)) {
                // Rarely, a stored manifest stops verifying, and the list fails for both forms.
                AppRecord& app = pick(console_.state().apps.records);
                app.signed_manifest.manifest.created_at = time("2000-01-01T00:00:00Z");
            } else if (chance(8)) {
                (void)app_remove(console_.state(), pick(app_ids_));
            }
            break;
        case 10:
            // Saves of the ledger fail for a while; every change stays in memory.
            if (saves_blocked_)
                console_.unblock_save("grants");
            else
                console_.block_save("grants");
            saves_blocked_ = !saves_blocked_;
            break;
        case 11:
            if (chance(2))
                restart_on_edited_files();
            break;
        }
    }

    // The ledger as an edited grants.json may hold it: records copied with the same capability id and
    // either flag, copies filed under another app or capability, and records flagged revoked. The console
    // then starts again on the files.
    void restart_on_edited_files()
    {
        DesktopState& state = console_.state();
        std::vector<GrantRecord> records = state.grants.records();
        for (int edit = std::uniform_int_distribution<int>(1, 4)(rng_); edit > 0 && !records.empty(); --edit) {
            GrantRecord& chosen = pick(records);
            GrantRecord copy = chosen;
            switch (std::uniform_int_distribution<int>(0, 3)(rng_)) {
            case 0: copy.revoked = !copy.revoked; break;
            case 1: copy.app_id = pick(app_ids_); break;
            case 2: copy.capability = pick(POOL); break;
            case 3: chosen.revoked = true; continue;
            }
            records.insert(records.begin() + std::uniform_int_distribution<std::size_t>(0, records.size())(rng_),
                           copy);
        }
        ASSERT_TRUE(save_apps(state.apps));
        write_file(console_.path("grants.json"), grants_file_text(records));
        console_.restart();
        ASSERT_EQ(console_.state().grants.records().size(), records.size());
    }

    void compare()
    {
        const DesktopState& state = console_.state();
        expect_index_matches_walk(state.grants, app_ids_);
        if (::testing::Test::HasFatalFailure())
            return;
        ASSERT_EQ(engine_list(state), reference_list(state));
        for (const AppRecord& record : state.apps.records) {
            auto view = build_app_view(state, record);
            auto reference = reference_view(state, record);
            ASSERT_EQ(view.has_value(), reference.has_value());
            if (view)
                ASSERT_EQ(view_text(*view), view_text(*reference));
            else
                ASSERT_EQ(view.error(), reference.error());
        }
        for (const Uuid& app : app_ids_) {
            for (C capability : POOL)
                ASSERT_EQ(engine_authorize(state, app, capability), reference_authorize(state, app, capability))
                    << text(app) << " " << orveldeveloper::enum_name(capability);
            ASSERT_EQ(engine_authorize(state, app, C::RenderCockpitPanel),
                      reference_authorize(state, app, C::RenderCockpitPanel));
        }
    }

private:
    TestConsole console_;
    std::mt19937 rng_;
    std::vector<Uuid> app_ids_;
    bool saves_blocked_ = false;
};

} // namespace

TEST(LedgerReference, ViewsAndDecisionsMatchOnRandomLedgers)
{
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(fmt::format("seed {}", seed));
        RandomLedger ledger(seed);
        for (int step = 0; step < 60; ++step) {
            ledger.step();
            ledger.compare();
            if (::testing::Test::HasFatalFailure())
                return;
        }
    }
}

// The index alone on ledgers large enough to grow its tables many times, with capability ids shared by
// several records: built on load, then changed by every kind of change.
TEST(LedgerReference, IndexFollowsLargeLedgers)
{
    std::mt19937 rng(7);
    const auto draw = [&](std::size_t below) { return std::uniform_int_distribution<std::size_t>(0, below - 1)(rng); };
    std::vector<Uuid> apps;
    for (std::uint8_t i = 0; i < 40; ++i)
        apps.push_back(orvelcore::uuid_v4_from_bytes({i, 0x5a}));
    const auto record = [&] {
        GrantRecord r;
        r.app_id = apps[draw(apps.size())];
        r.capability = static_cast<C>(draw(16));
        r.signed_.claims.capability_id = orvelcore::uuid_v4_from_bytes({static_cast<std::uint8_t>(draw(200)), 0xc1,
                                                                        static_cast<std::uint8_t>(draw(10))});
        r.revoked = draw(5) == 0;
        return r;
    };
    std::vector<GrantRecord> loaded;
    for (int i = 0; i < 3000; ++i)
        loaded.push_back(record());
    GrantStore grants("grants.json", std::move(loaded));
    expect_index_matches_walk(grants, apps);
    for (int round = 0; round < 20 && !::testing::Test::HasFatalFailure(); ++round) {
        for (int change = 0; change < 50; ++change) {
            switch (draw(4)) {
            case 0: grants.append(record()); break;
            case 1: (void)grants.revoke(record().signed_.claims.capability_id); break;
            case 2: if (draw(10) == 0) grants.remove_app(apps[draw(apps.size())]); break;
            case 3:
                grants.edit([&](std::vector<GrantRecord>& records) {
                    if (!records.empty())
                        records[draw(records.size())].capability = static_cast<C>(draw(16));
                });
                break;
            }
        }
        expect_index_matches_walk(grants, apps);
    }
}
