#include "orveldeveloper/signing.hpp"

#include "orvelcore/canonical_json.hpp"
#include "orvelcore/expected.hpp"
#include "orvelcore/time.hpp"
#include "orvelcore/uuid.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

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

// An object filled member by member in canonical key order, so that each member goes in at the end
// without a search (any other order still gives the same object).
class Members {
public:
    template <class V>
    void add(std::string_view key, V&& value)
    {
        members_.emplace_hint(members_.end(), key, json(std::forward<V>(value)));
    }
    template <class V>
    void add_optional(std::string_view key, const std::optional<V>& value)
    {
        if (value)
            add(key, *value);
    }
    json take() { return json(std::move(members_)); }

private:
    json::object_t members_;
};

template <class E>
json names_array(const EnumSet<E>& set)
{
    json::array_t names;
    names.reserve(set.size());
    for (E value : set)
        names.emplace_back(enum_name(value));
    return json(std::move(names));
}

json scope_value(const ResourceScope& scope)
{
    Members m;
    m.add_optional("resource_id", scope.resource_id);
    m.add("resource_type", scope.resource_type);
    return m.take();
}

json constraints_value(const Constraints& c)
{
    Members m;
    m.add_optional("approval_reference", c.approval_reference);
    if (c.device_binding)
        m.add("device_binding", orvelcore::uuid_text(*c.device_binding));
    m.add_optional("max_object_size_bytes", c.max_object_size_bytes);
    m.add_optional("max_ttl_seconds", c.max_ttl_seconds);
    m.add_optional("max_uses", c.max_uses);
    m.add_optional("namespace", c.namespace_);
    m.add_optional("policy_decision_reference", c.policy_decision_reference);
    m.add_optional("region", c.region);
    return m.take();
}

json claims_value(const CapabilityClaims& c)
{
    Members m;
    m.add("allowed_operations", names_array(c.allowed_operations));
    m.add("audience", c.audience);
    m.add("capability_id", orvelcore::uuid_text(c.capability_id));
    m.add("constraints", constraints_value(c.constraints));
    m.add("expires_at", utc_text(c.expires_at));
    m.add("issued_at", utc_text(c.issued_at));
    m.add("issuer", c.issuer);
    m.add("nonce", c.nonce);
    m.add("not_before", utc_text(c.not_before));
    m.add("product_id", c.product_id.text());
    m.add("resource_scope", scope_value(c.resource_scope));
    if (c.service_id)
        m.add("service_id", c.service_id->text());
    m.add("subject", c.subject);
    m.add("tenant_id", orvelcore::uuid_text(c.tenant_id));
    m.add("workspace_id", orvelcore::uuid_text(c.workspace_id));
    return m.take();
}

json manifest_value(const AppManifest& a)
{
    Members version;
    version.add("major", a.manifest_version.major);
    version.add("minor", a.manifest_version.minor);

    Members m;
    m.add("app_id", orvelcore::uuid_text(a.app_id));
    m.add("created_at", utc_text(a.created_at));
    m.add("declared_capabilities", names_array(a.declared_capabilities));
    m.add("extension_target", enum_name(a.extension_target));
    m.add("manifest_version", version.take());
    m.add("name", a.name.text());
    m.add("tenant_id", orvelcore::uuid_text(a.tenant_id));
    m.add("workspace_id", orvelcore::uuid_text(a.workspace_id));
    return m.take();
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
    const json canonical = TRY(orvelcore::canonicalize_value(std::move(value), path));
    std::string text;
    text.reserve(1024);
    orvelcore::write_canonical_json(canonical, text);
    const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
    return SigningBytes(data, data + text.size());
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
