// The grant ledger: every capability grant this console issued, in issue order.
//
// A grant is a set of capability claims signed with the owner key for one declared capability of an
// installed app. Records are only appended, flagged revoked, or dropped with their app. The current
// grant of an app for a capability is the last record whose app_id and capability match.
#pragma once

#include "desktop_error.hpp"
#include "state.hpp"

#include "orvelcore/error.hpp"

#include <array>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

namespace desktop {

using orveldeveloper::Operation;

inline constexpr std::string_view GRANT_ISSUER = "orveldeveloper-desktop-operator";
inline constexpr std::string_view GRANT_PRODUCT_ID = "orveldeveloper";
inline constexpr std::string_view GRANT_AUDIENCE = "orveldeveloper-desktop-verifier";

// One row of the capability scope table: what a grant for a capability covers.
struct CapabilityScope {
    std::string_view resource_type;
    Operation operation;
};

// The one definition of what each capability covers, in capability order; read by issuing, by the
// authorization check and by the catalogue.
inline constexpr std::array<CapabilityScope, 16> CAPABILITY_SCOPES{{
    {"developer_app", Operation::Read},             // read_own_app_metadata
    {"developer_credential", Operation::Read},      // read_own_credential_metadata
    {"developer_credential", Operation::Rotate},    // rotate_own_credential
    {"webhook_test_endpoint", Operation::Write},    // send_test_webhook
    {"webhook_test_event", Operation::List},        // receive_webhook_events
    {"sandbox_environment", Operation::Enroll},     // create_sandbox
    {"sandbox_environment", Operation::Delete},     // destroy_sandbox
    {"contract_test_run", Operation::Write},        // run_contract_test
    {"contract_test_run", Operation::Read},         // read_contract_results
    {"api_spec", Operation::Write},                 // register_api_spec
    {"sdk_package", Operation::Write},              // generate_sdk
    {"cockpit_panel", Operation::Read},             // render_cockpit_panel
    {"bridge_connector", Operation::Write},         // invoke_bridge_connector
    {"flow_action", Operation::Write},              // invoke_flow_action
    {"policy_pack", Operation::Read},               // read_policy_pack_metadata
    {"extension_manifest", Operation::Configure},   // request_extension_approval
}};

constexpr const CapabilityScope& capability_scope(AppCapability capability)
{
    return CAPABILITY_SCOPES[static_cast<std::size_t>(capability)];
}

struct GrantInput {
    Uuid app_id;
    AppCapability capability{};
    std::int64_t ttl_seconds = 0;
};

struct GrantView {
    Uuid capability_id;
    Uuid app_id;
    AppCapability capability{};
    Timestamp issued_at;
    Timestamp expires_at;
    bool revoked = false;
};

GrantView grant_view(const GrantRecord& record);

std::expected<void, orvelcore::ContractError> require_declared_capability(const orveldeveloper::AppManifest& manifest,
                                                                          AppCapability capability);
std::expected<void, orvelcore::ContractError> check_validity_window(const Timestamp& not_before,
                                                                    const Timestamp& expires_at);

GrantRecord clone_grant_record(const GrantRecord& record);

// A deep copy of the whole ledger, taken under the grants lock.
std::vector<GrantRecord> grants_snapshot(const GrantStore& store);

std::expected<GrantView, DesktopError> grant_issue(DesktopState& state, const GrantInput& input);
std::expected<void, DesktopError> grant_revoke(DesktopState& state, const Uuid& capability_id);
std::vector<GrantView> grants_list(const DesktopState& state, const std::optional<Uuid>& app_id);

} // namespace desktop
