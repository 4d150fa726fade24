#include "orveldeveloper/signing.hpp"

#include "orvelcore/canonical_json.hpp"
#include "orvelcore/expected.hpp"
#include "orvelcore/time.hpp"
#include "orvelcore/uuid.hpp"

#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace orveldeveloper {

namespace {

using nlohmann::json;
using orvelcore::ContractError;

// Signed in UTC whatever offset the value carries, so one instant always gives one text.
std::string utc_text(const Timestamp& t)
{
    return orvelcore::format_rfc3339(Timestamp{t.unix_seconds, t.nanosecond, 0});
}

template <class E>
json names_array(const EnumSet<E>& set)
{
    json names = json::array();
    for (E value : set)
        names.push_back(std::string(enum_name(value)));
    return names;
}

json scope_value(const ResourceScope& scope)
{
    json value = json::object();
    value["resource_type"] = scope.resource_type;
    if (scope.resource_id)
        value["resource_id"] = *scope.resource_id;
    return value;
}

json constraints_value(const Constraints& c)
{
    json value = json::object();
    if (c.max_object_size_bytes)
        value["max_object_size_bytes"] = *c.max_object_size_bytes;
    if (c.max_ttl_seconds)
        value["max_ttl_seconds"] = *c.max_ttl_seconds;
    if (c.region)
        value["region"] = *c.region;
    if (c.namespace_)
        value["namespace"] = *c.namespace_;
    if (c.max_uses)
        value["max_uses"] = *c.max_uses;
    if (c.device_binding)
        value["device_binding"] = orvelcore::uuid_text(*c.device_binding);
    if (c.approval_reference)
        value["approval_reference"] = *c.approval_reference;
    if (c.policy_decision_reference)
        value["policy_decision_reference"] = *c.policy_decision_reference;
    return value;
}

json claims_value(const CapabilityClaims& c)
{
    json value = json::object();
    value["capability_id"] = orvelcore::uuid_text(c.capability_id);
    value["issuer"] = c.issuer;
    value["subject"] = c.subject;
    value["audience"] = c.audience;
    value["tenant_id"] = orvelcore::uuid_text(c.tenant_id);
    value["workspace_id"] = orvelcore::uuid_text(c.workspace_id);
    value["product_id"] = c.product_id.text();
    if (c.service_id)
        value["service_id"] = c.service_id->text();
    value["resource_scope"] = scope_value(c.resource_scope);
    value["allowed_operations"] = names_array(c.allowed_operations);
    value["issued_at"] = utc_text(c.issued_at);
    value["not_before"] = utc_text(c.not_before);
    value["expires_at"] = utc_text(c.expires_at);
    value["nonce"] = c.nonce;
    value["constraints"] = constraints_value(c.constraints);
    return value;
}

json manifest_value(const AppManifest& m)
{
    json version = json::object();
    version["major"] = m.manifest_version.major;
    version["minor"] = m.manifest_version.minor;

    json value = json::object();
    value["app_id"] = orvelcore::uuid_text(m.app_id);
    value["tenant_id"] = orvelcore::uuid_text(m.tenant_id);
    value["workspace_id"] = orvelcore::uuid_text(m.workspace_id);
    value["name"] = m.name.text();
    value["extension_target"] = std::string(enum_name(m.extension_target));
    value["manifest_version"] = std::move(version);
    value["declared_capabilities"] = names_array(m.declared_capabilities);
    value["created_at"] = utc_text(m.created_at);
    return value;
}

// The generic value of the record, brought into canonical form and written compactly.
template <class Build>
std::expected<SigningBytes, ContractError> signing_bytes(Build build)
{
    json value;
    try {
        value = build();
    } catch (const json::exception& e) {
        return std::unexpected(orvelcore::contract_error::CanonicalSerialization{
            fmt::format("value is not representable as JSON: {}", e.what())});
    }
    std::vector<std::string> path;
    const json canonical = TRY(orvelcore::canonicalize_value(value, path));
    std::string text;
    orvelcore::write_canonical_json(canonical, text);
    return SigningBytes(text.begin(), text.end());
}

} // namespace

std::expected<SigningBytes, ContractError> claims_signing_bytes(const CapabilityClaims& claims)
{
    return signing_bytes([&] { return claims_value(claims); });
}

std::expected<SigningBytes, ContractError> manifest_signing_bytes(const AppManifest& manifest)
{
    return signing_bytes([&] { return manifest_value(manifest); });
}

} // namespace orveldeveloper
