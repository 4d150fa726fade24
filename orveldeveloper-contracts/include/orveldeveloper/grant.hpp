// Capability grants: CapabilityClaims, SignedCapability, ResourceScope and Constraints.
//
// Plain aggregates, members in declaration order (the order of the store files and the array form).
// Optional members are std::optional; constraints is always present and by default has every limit
// absent. Nothing here checks, locks, logs or fails.
#pragma once

#include "orveldeveloper/manifest.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace orveldeveloper {

struct ResourceScope {
    std::string resource_type;
    std::optional<std::string> resource_id;  // absent: every resource of the type

    friend bool operator==(const ResourceScope&, const ResourceScope&) = default;
};

struct Constraints {
    std::optional<std::uint64_t> max_object_size_bytes;
    std::optional<std::uint64_t> max_ttl_seconds;
    std::optional<std::string> region;
    std::optional<std::string> namespace_;  // JSON member "namespace"
    std::optional<std::uint32_t> max_uses;
    std::optional<Uuid> device_binding;
    std::optional<std::string> approval_reference;
    std::optional<std::string> policy_decision_reference;

    friend bool operator==(const Constraints&, const Constraints&) = default;
};

struct CapabilityClaims {
    Uuid capability_id;
    std::string issuer;
    std::string subject;
    std::string audience;
    Uuid tenant_id;
    Uuid workspace_id;
    Slug product_id;
    std::optional<Slug> service_id;
    ResourceScope resource_scope;
    OperationSet allowed_operations;
    Timestamp issued_at;
    Timestamp not_before;
    Timestamp expires_at;
    std::string nonce;
    Constraints constraints;
};

struct SignedCapability {
    CapabilityClaims claims;
    Uuid key_id;
    Signature signature{};
};

} // namespace orveldeveloper
