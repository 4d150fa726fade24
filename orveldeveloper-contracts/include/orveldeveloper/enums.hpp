// The three enumerations of the contracts (Operation, AppCapability, ProductKind) and their sets.
//
// Each enumeration is driven by one constexpr table of names: name to value, value to name, the
// "one of `a`, `b`, …" text of messages, and the display name of an Operation. A name is exact and
// case-sensitive; no other form denotes a value. EnumSet holds each value at most once and iterates in
// enumeration order whatever the order of insertion. Pure values, any thread.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orveldeveloper {

enum class Operation : std::uint8_t {
    Read, Write, Append, Delete, List, Restore, Backup, Rotate, Enroll, Revoke, Configure, Export,
};

enum class AppCapability : std::uint8_t {
    ReadOwnAppMetadata, ReadOwnCredentialMetadata, RotateOwnCredential, SendTestWebhook,
    ReceiveWebhookEvents, CreateSandbox, DestroySandbox, RunContractTest, ReadContractResults,
    RegisterApiSpec, GenerateSdk, RenderCockpitPanel, InvokeBridgeConnector, InvokeFlowAction,
    ReadPolicyPackMetadata, RequestExtensionApproval,
};

enum class ProductKind : std::uint8_t {
    OrveladminCockpit, OrvelbridgeConnector, OrvelflowAction, OrvelpolicyPack, OrveldeployService,
};

template <class E>
struct EnumNames;

template <>
struct EnumNames<Operation> {
    static constexpr std::array<std::string_view, 12> names{
        "read", "write", "append", "delete", "list", "restore",
        "backup", "rotate", "enroll", "revoke", "configure", "export",
    };
    static constexpr std::array<std::string_view, 12> display{
        "Read", "Write", "Append", "Delete", "List", "Restore",
        "Backup", "Rotate", "Enroll", "Revoke", "Configure", "Export",
    };
};

template <>
struct EnumNames<AppCapability> {
    static constexpr std::array<std::string_view, 16> names{
        "read_own_app_metadata", "read_own_credential_metadata", "rotate_own_credential",
        "send_test_webhook", "receive_webhook_events", "create_sandbox", "destroy_sandbox",
        "run_contract_test", "read_contract_results", "register_api_spec", "generate_sdk",
        "render_cockpit_panel", "invoke_bridge_connector", "invoke_flow_action",
        "read_policy_pack_metadata", "request_extension_approval",
    };
};

template <>
struct EnumNames<ProductKind> {
    static constexpr std::array<std::string_view, 5> names{
        "orveladmin_cockpit", "orvelbridge_connector", "orvelflow_action", "orvelpolicy_pack",
        "orveldeploy_service",
    };
};

template <class E>
inline constexpr std::size_t enum_count = EnumNames<E>::names.size();

// Every value in enumeration order.
template <class E>
constexpr std::array<E, enum_count<E>> enum_values()
{
    std::array<E, enum_count<E>> values{};
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<E>(i);
    return values;
}

template <class E>
constexpr std::string_view enum_name(E value)
{
    return EnumNames<E>::names[static_cast<std::size_t>(value)];
}

template <class E>
constexpr std::optional<E> enum_from_name(std::string_view name)
{
    for (std::size_t i = 0; i < enum_count<E>; ++i)
        if (EnumNames<E>::names[i] == name)
            return static_cast<E>(i);
    return std::nullopt;
}

// "one of `read`, `write`, …": the expected text of an unknown name.
template <class E>
std::string enum_expected_text()
{
    std::string text = "one of ";
    for (std::size_t i = 0; i < enum_count<E>; ++i) {
        if (i > 0)
            text += ", ";
        text += '`';
        text += EnumNames<E>::names[i];
        text += '`';
    }
    return text;
}

constexpr std::string_view operation_name(Operation op) { return enum_name(op); }
constexpr std::string_view operation_display_name(Operation op)
{
    return EnumNames<Operation>::display[static_cast<std::size_t>(op)];
}
constexpr std::string_view app_capability_name(AppCapability c) { return enum_name(c); }
constexpr std::string_view product_kind_name(ProductKind k) { return enum_name(k); }

// The capability's text wherever a message or view shows it: its snake_case name.
inline std::string app_capability_text(AppCapability c) { return std::string(enum_name(c)); }

// A set of enumeration values kept in enumeration order; inserting a present value changes nothing.
template <class E>
class EnumSet {
    static_assert(enum_count<E> <= 32);

public:
    constexpr EnumSet() = default;
    constexpr EnumSet(std::initializer_list<E> values)
    {
        for (E v : values)
            insert(v);
    }

    constexpr void insert(E value) { bits_ |= bit(value); }
    constexpr bool contains(E value) const { return (bits_ & bit(value)) != 0; }
    constexpr bool empty() const { return bits_ == 0; }
    constexpr std::size_t size() const { return static_cast<std::size_t>(std::popcount(bits_)); }

    class iterator {
    public:
        using value_type = E;
        using difference_type = std::ptrdiff_t;
        constexpr iterator() = default;
        constexpr explicit iterator(std::uint32_t rest) : rest_(rest) {}
        constexpr E operator*() const { return static_cast<E>(std::countr_zero(rest_)); }
        constexpr iterator& operator++()
        {
            rest_ &= rest_ - 1;
            return *this;
        }
        constexpr iterator operator++(int)
        {
            iterator old = *this;
            ++*this;
            return old;
        }
        friend constexpr bool operator==(const iterator&, const iterator&) = default;

    private:
        std::uint32_t rest_ = 0;
    };

    constexpr iterator begin() const { return iterator(bits_); }
    constexpr iterator end() const { return iterator(0); }

    friend constexpr bool operator==(const EnumSet&, const EnumSet&) = default;

private:
    static constexpr std::uint32_t bit(E value) { return std::uint32_t{1} << static_cast<unsigned>(value); }
    std::uint32_t bits_ = 0;
};

using OperationSet = EnumSet<Operation>;
using AppCapabilitySet = EnumSet<AppCapability>;

} // namespace orveldeveloper
