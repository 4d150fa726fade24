/*
 * Builds the exact bytes that capability claims and app manifests are signed over by writing their
 * canonical JSON straight into one string. claims_signing_bytes and manifest_signing_bytes each
 * pass a fresh CanonicalObject over an empty text to a writer. The writer emits members in
 * ascending key order, opens nested objects with object() and ends each object with close().
 * signing_bytes then turns the finished text into SigningBytes. Optional members that are absent
 * are left out rather than written as null, so an absent value and an empty string sign
 * differently.
 */
#include "orveldeveloper/signing.hpp"

#include "orvelcore/canonical_json.hpp"
#include "orvelcore/time.hpp"
#include "orvelcore/uuid.hpp"

#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace orveldeveloper {

namespace {

using orvelcore::ContractError;

// One object of a record content's canonical JSON, written directly instead of through a generic value.
// Callers give the members in ascending byte order of their keys, which are plain ASCII; strings are
// composed and escaped as the canonical form does it. The bytes are therefore those that canonicalize_value
// and write_canonical_json give for the same content (the tests compare both).
class CanonicalObject {
public:
    // The opening brace is written at construction, so an object must be built exactly where it
    // belongs in the text. Nothing closes it automatically: each object needs exactly one close()
    // call or its closing brace is missing.
    explicit CanonicalObject(std::string& out) : out_(out) { out_ += '{'; }
    void close() { out_ += '}'; }

    void text(std::string_view key, std::string_view value)
    {
        member(key);
        orvelcore::write_canonical_string(value, out_);
    }
    void optional_text(std::string_view key, const std::optional<std::string>& value)
    {
        if (value)
            text(key, *value);
    }
    // The UUID goes in as a quoted string in the text form of append_uuid_text, so the signed
    // bytes depend on that one spelling and not on how the id was read.
    void uuid(std::string_view key, const Uuid& id)
    {
        member(key);
        out_ += '"';
        orvelcore::append_uuid_text(out_, id);
        out_ += '"';
    }
    // Signed in UTC whatever offset the value carries, so one instant always gives one text.
    void time(std::string_view key, const Timestamp& t)
    {
        member(key);
        out_ += '"';
        orvelcore::append_rfc3339(out_, Timestamp{t.unix_seconds, t.nanosecond, 0});
        out_ += '"';
    }
    // Writes plain decimal from fmt with no sign, padding or exponent. optional_number converts
    // narrower types to uint64_t, so a max_uses of 3 and a max_ttl_seconds of 3 both write 3.
    void number(std::string_view key, std::uint64_t value)
    {
        member(key);
        fmt::format_to(std::back_inserter(out_), "{}", value);
    }
    template <class Number>
    void optional_number(std::string_view key, const std::optional<Number>& value)
    {
        if (value)
            number(key, *value);
    }
    // Elements follow the set's own iteration order. The enum tests show this is enumeration
    // order, not insertion order: a set built as {GenerateSdk, ReadOwnAppMetadata} writes
    // ["read_own_app_metadata","generate_sdk"]. An empty set writes [].
    template <class E>
    void names(std::string_view key, const EnumSet<E>& set)
    {
        member(key);
        out_ += '[';
        bool first = true;
        for (E value : set) {
            if (!first)
                out_ += ',';
            first = false;
            orvelcore::write_canonical_string(enum_name(value), out_);
        }
        out_ += ']';
    }
    // A member whose value is an object; the caller closes it.
    CanonicalObject object(std::string_view key)
    {
        member(key);
        return CanonicalObject(out_);
    }

private:
    // Adds a comma before every member except the first, then the key in quotes. Keys are appended
    // without escaping, which holds only while callers pass plain ASCII keys.
    void member(std::string_view key)
    {
        if (!first_)
            out_ += ',';
        first_ = false;
        out_ += '"';
        out_ += key;
        out_ += "\":";
    }

    std::string& out_;
    // Each copy has its own flag. Every writer below therefore takes its object while it is still
    // empty and writes all members through that one copy, or commas would be lost or doubled.
    bool first_ = true;
};

// resource_id sorts before resource_type because 'i' precedes 't', and it is omitted when the
// scope has no id.
void write_scope(CanonicalObject m, const ResourceScope& scope)
{
    m.optional_text("resource_id", scope.resource_id);
    m.text("resource_type", scope.resource_type);
    m.close();
}

void write_constraints(CanonicalObject m, const Constraints& c)
{
    m.optional_text("approval_reference", c.approval_reference);
    if (c.device_binding)
        m.uuid("device_binding", *c.device_binding);
    m.optional_number("max_object_size_bytes", c.max_object_size_bytes);
    m.optional_number("max_ttl_seconds", c.max_ttl_seconds);
    m.optional_number("max_uses", c.max_uses);
    m.optional_text("namespace", c.namespace_);
    m.optional_text("policy_decision_reference", c.policy_decision_reference);
    m.optional_text("region", c.region);
    m.close();
}

void write_claims(CanonicalObject m, const CapabilityClaims& c)
{
    m.names("allowed_operations", c.allowed_operations);
    m.text("audience", c.audience);
    m.uuid("capability_id", c.capability_id);
    // object() writes the key and comma on m and the nested opening brace. write_constraints fills
    // and closes the nested object before m continues with expires_at.
    write_constraints(m.object("constraints"), c.constraints);
    m.time("expires_at", c.expires_at);
    m.time("issued_at", c.issued_at);
    m.text("issuer", c.issuer);
    m.text("nonce", c.nonce);
    m.time("not_before", c.not_before);
    m.text("product_id", c.product_id.text());
    write_scope(m.object("resource_scope"), c.resource_scope);
    // An absent service_id leaves no key at all, so claims with and without one produce different
    // bytes.
    if (c.service_id)
        m.text("service_id", c.service_id->text());
    m.text("subject", c.subject);
    m.uuid("tenant_id", c.tenant_id);
    m.uuid("workspace_id", c.workspace_id);
    m.close();
}

void write_manifest(CanonicalObject m, const AppManifest& a)
{
    m.uuid("app_id", a.app_id);
    m.time("created_at", a.created_at);
    m.names("declared_capabilities", a.declared_capabilities);
    m.text("extension_target", enum_name(a.extension_target));
    // The version is a nested object written inline: major comes before minor, and it is closed
    // before name continues the outer object.
    CanonicalObject version = m.object("manifest_version");
    version.number("major", a.manifest_version.major);
    version.number("minor", a.manifest_version.minor);
    version.close();
    m.text("name", a.name.text());
    m.uuid("tenant_id", a.tenant_id);
    m.uuid("workspace_id", a.workspace_id);
    m.close();
}

// The 1024 reserve is only a capacity hint. The bytes are the text's characters viewed as uint8_t,
// with no terminator.
template <class Write>
SigningBytes signing_bytes(Write write)
{
    std::string text;
    text.reserve(1024);
    write(CanonicalObject(text));
    const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
    return SigningBytes(data, data + text.size());
}

} // namespace

std::expected<SigningBytes, ContractError> claims_signing_bytes(const CapabilityClaims& claims)
{
    return signing_bytes([&](CanonicalObject m) { write_claims(m, claims); });
}

std::expected<SigningBytes, ContractError> manifest_signing_bytes(const AppManifest& manifest)
{
    return signing_bytes([&](CanonicalObject m) { write_manifest(m, manifest); });
}

} // namespace orveldeveloper
