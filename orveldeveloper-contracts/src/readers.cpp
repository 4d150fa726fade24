/*
 * Implements each contract record reader as a RecordShape table handed to read_record, with the
 * enumeration, set and member readers those tables point at. Each member reader first looks at the
 * next character to reject the wrong JSON kind with an "invalid type" message, then reads the
 * value. String members pass their text to an orvelcore check whose ContractError becomes the
 * message, reported after the string. Enumeration values accept the string form or a one-member
 * object whose value is null, and sets gather them into an EnumSet. Helpers in the anonymous
 * namespace build the message texts and the shared wrappers for null, checked strings and unsigned
 * ranges.
 */
#include "orveldeveloper/readers.hpp"

#include "orvelcore/error.hpp"

#include <limits>

#include <fmt/format.h>

namespace orveldeveloper {

namespace json = orvelcore::json;
using json::SyntaxFault;

namespace {

// "one of `a`, `b`, `c`": the expected text of an unknown member or enumeration name.
std::string one_of(std::span<const std::string_view> names)
{
    // Backticks each name and joins them with ", ", e.g. read and write give "one of `read`,
    // `write`"; an empty span leaves just "one of ".
    std::string text = "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        text += i == 0 ? "`" : ", `";
        text += names[i];
        text += '`';
    }
    return text;
}

// Names are compared exactly, so "Read" for Operation fails with "unknown variant `Read`, expected
// one of `read`, …" listing every name in table order.
template <class E>
std::expected<E, std::string> match_name(std::string_view name)
{
    if (auto value = enum_from_name<E>(name))
        return *value;
    return std::unexpected(
        fmt::format("unknown variant `{}`, expected {}", name, one_of(EnumNames<E>::names)));
}

// Turns a match failure into a ReadError reported after the name string that was just read.
template <class E>
ReadResult<E> matched(Reader& in, std::string_view name)
{
    auto value = match_name<E>(name);
    if (!value)
        return std::unexpected(in.error_here(std::move(value).error()));
    return *value;
}

// The string form: the name; the object form: {"name": null}, one level of the budget.
template <class E>
ReadResult<E> read_enum_value(Reader& in)
{
    // The first character chooses the form; anything but a string or an object is refused as
    // ExpectedValue rather than as an invalid type.
    const int c = in.peek();
    if (c == Reader::END)
        return std::unexpected(in.error_at_next(SyntaxFault::EofWhileParsingValue));
    if (c == '"') {
        const std::string_view name = TRY(in.read_string());
        return matched<E>(in, name);
    }
    if (c != '{')
        return std::unexpected(in.error_at_next(SyntaxFault::ExpectedValue));

    // The object form counts as one nesting level, released by leave only after the closing brace
    // is taken.
    TRY(in.enter());
    const int key = in.peek();
    if (key == Reader::END)
        return std::unexpected(in.error_at_next(SyntaxFault::EofWhileParsingObject));
    // An empty object names no value, so "{}" fails with ExpectedValue.
    if (key == '}')
        return std::unexpected(in.error_at_next(SyntaxFault::ExpectedValue));
    if (key != '"')
        return std::unexpected(in.error_at_next(SyntaxFault::KeyMustBeAString));
    const std::string_view name = TRY(in.read_string());
    // The name is matched before the colon, so an unknown name is reported at the name even if the
    // rest of the object is malformed.
    const E value = TRY(matched<E>(in, name));
    TRY(in.expect_colon());
    // The value must be null; e.g. {"read": 1} fails as an invalid type expecting "unit".
    TRY(read_unit_value(in));
    const int after = in.peek();
    if (after == Reader::END)
        return std::unexpected(in.error_at_next(SyntaxFault::EofWhileParsingObject));
    // Only one member is allowed: a comma after the null lands here and fails with ExpectedValue.
    if (after != '}')
        return std::unexpected(in.error_at_next(SyntaxFault::ExpectedValue));
    in.take();
    in.leave();
    return value;
}

template <class E>
ReadResult<EnumSet<E>> read_enum_set(Reader& in)
{
    // Insertion sets bits, so repeats vanish and input order is lost: ["write","read","write"]
    // gives a set of size 2 iterating Read, Write.
    EnumSet<E> set;
    for (E value : TRY(read_array(in, read_enum_value<E>)))
        set.insert(value);
    return set;
}

// null is absent; anything else is read by Read.
template <auto Read>
auto read_or_null(Reader& in) -> ReadResult<std::optional<typename decltype(Read(in))::value_type>>
{
    // Only 'n' is taken as null, so a misspelt literal fails inside read_literal instead of
    // reaching Read; null gives nullopt, the same as a MayBeAbsent member left out.
    if (in.peek() == 'n') {
        TRY(in.read_literal("null"));
        return std::nullopt;
    }
    return TRY(Read(in));
}

// A string member whose text a contract check turns into its value; a failed check is reported with
// its display text, placed after the string.
template <class Check>
auto read_checked_string(Reader& in, std::string_view expected, Check check)
    -> ReadResult<typename decltype(check(std::string_view()))::value_type>
{
    // The kind is checked before any text is read, so a number where a string belongs reports
    // "invalid type" with the caller's expected text.
    const int c = in.peek();
    if (c == Reader::END)
        return std::unexpected(in.error_at_next(SyntaxFault::EofWhileParsingValue));
    if (c != '"')
        return std::unexpected(in.invalid_type(expected));
    const std::string_view text = TRY(in.read_string());
    // The check runs on the unescaped text; its failure message is placed after the closing quote.
    auto value = check(text);
    if (!value)
        return std::unexpected(in.error_here(std::move(value).error()));
    return std::move(*value);
}

constexpr std::string_view STRING_EXPECTING = "a string";

// A contract check's result with its error as the display text.
template <class T>
std::expected<T, std::string> with_text(std::expected<T, orvelcore::ContractError> checked)
{
    // contract_error_text gives the display form, e.g. "invalid Slug identifier: must not be
    // empty" for an empty slug.
    if (!checked)
        return std::unexpected(orvelcore::contract_error_text(checked.error()));
    return std::move(*checked);
}

template <class T>
ReadResult<T> read_unsigned(Reader& in, std::string_view expected)
{
    const int c = in.peek();
    if (c == Reader::END)
        return std::unexpected(in.error_at_next(SyntaxFault::EofWhileParsingValue));
    // '-' passes this test, so a negative number is read in full and refused as a value rather
    // than as the wrong kind.
    if (c != '-' && (c < '0' || c > '9'))
        return std::unexpected(in.invalid_type(expected));
    const json::Number number = TRY(in.read_number());
    // A fraction or exponent form is a double and is refused as the wrong kind, e.g. 1.5 for u16.
    if (std::holds_alternative<double>(number))
        return std::unexpected(in.error_here(json::invalid_type_message(json::describe_number(number), expected)));
    // Range is checked against T, so 70000 read as u16 exceeds 65535 and falls to the
    // invalid-value message below.
    if (const auto* value = std::get_if<std::uint64_t>(&number); value && *value <= std::numeric_limits<T>::max())
        return static_cast<T>(*value);
    return std::unexpected(
        in.error_here(json::invalid_value_message(json::describe_number(number), expected)));
}

ReadResult<std::uint32_t> read_u32(Reader& in) { return read_unsigned<std::uint32_t>(in, "u32"); }
ReadResult<std::uint64_t> read_u64(Reader& in) { return read_unsigned<std::uint64_t>(in, "u64"); }

// --- The shapes of the contract records

constexpr RecordShape<ContractVersion, 2> CONTRACT_VERSION{"ContractVersion", UnknownMembers::Skip, {
    member<&ContractVersion::major, read_u16>("major"),
    member<&ContractVersion::minor, read_u16>("minor"),
}};

// Refuses unknown members, unlike the claim records, so a misspelt manifest member fails at once;
// the list order is the required order of the array form.
constexpr RecordShape<AppManifest, 8> APP_MANIFEST{"AppManifest", UnknownMembers::Refuse, {
    member<&AppManifest::app_id, read_uuid_member>("app_id"),
    member<&AppManifest::tenant_id, read_uuid_member>("tenant_id"),
    member<&AppManifest::workspace_id, read_uuid_member>("workspace_id"),
    member<&AppManifest::name, read_app_name_member>("name"),
    member<&AppManifest::extension_target, read_product_kind>("extension_target"),
    member<&AppManifest::manifest_version, read_contract_version>("manifest_version"),
    member<&AppManifest::declared_capabilities, read_app_capability_set>("declared_capabilities"),
    member<&AppManifest::created_at, read_timestamp_member>("created_at"),
}};

// Also refuses unknown members; the signature and key_id are read as text checks only, and nothing
// here verifies them.
constexpr RecordShape<SignedAppManifest, 3> SIGNED_APP_MANIFEST{"SignedAppManifest", UnknownMembers::Refuse, {
    member<&SignedAppManifest::manifest, read_app_manifest>("manifest"),
    member<&SignedAppManifest::key_id, read_uuid_member>("key_id"),
    member<&SignedAppManifest::signature, read_signature_member>("signature"),
}};

// resource_id may be left out or be null, both leaving it absent.
constexpr RecordShape<ResourceScope, 2> RESOURCE_SCOPE{"ResourceScope", UnknownMembers::Skip, {
    member<&ResourceScope::resource_type, read_string_member>("resource_type"),
    member<&ResourceScope::resource_id, read_optional_string>("resource_id", Presence::MayBeAbsent),
}};

// Every limit may be absent, so {} reads as the default Constraints; 8 members fit the 32 bits of
// seen.
constexpr RecordShape<Constraints, 8> CONSTRAINTS{"Constraints", UnknownMembers::Skip, {
    member<&Constraints::max_object_size_bytes, read_optional_u64>("max_object_size_bytes", Presence::MayBeAbsent),
    member<&Constraints::max_ttl_seconds, read_optional_u64>("max_ttl_seconds", Presence::MayBeAbsent),
    member<&Constraints::region, read_optional_string>("region", Presence::MayBeAbsent),
    member<&Constraints::namespace_, read_optional_string>("namespace", Presence::MayBeAbsent),
    member<&Constraints::max_uses, read_optional_u32>("max_uses", Presence::MayBeAbsent),
    member<&Constraints::device_binding, read_optional_uuid>("device_binding", Presence::MayBeAbsent),
    member<&Constraints::approval_reference, read_optional_string>("approval_reference", Presence::MayBeAbsent),
    member<&Constraints::policy_decision_reference, read_optional_string>("policy_decision_reference",
                                                                          Presence::MayBeAbsent),
}};

// Fifteen members, each a bit of seen in read_object_form; service_id may be absent or null, every
// other member except constraints is required.
constexpr RecordShape<CapabilityClaims, 15> CAPABILITY_CLAIMS{"CapabilityClaims", UnknownMembers::Skip, {
    member<&CapabilityClaims::capability_id, read_uuid_member>("capability_id"),
    member<&CapabilityClaims::issuer, read_string_member>("issuer"),
    member<&CapabilityClaims::subject, read_string_member>("subject"),
    member<&CapabilityClaims::audience, read_string_member>("audience"),
    member<&CapabilityClaims::tenant_id, read_uuid_member>("tenant_id"),
    member<&CapabilityClaims::workspace_id, read_uuid_member>("workspace_id"),
    member<&CapabilityClaims::product_id, read_slug_member>("product_id"),
    member<&CapabilityClaims::service_id, read_optional_slug>("service_id", Presence::MayBeAbsent),
    member<&CapabilityClaims::resource_scope, read_resource_scope>("resource_scope"),
    member<&CapabilityClaims::allowed_operations, read_operation_set>("allowed_operations"),
    member<&CapabilityClaims::issued_at, read_timestamp_member>("issued_at"),
    member<&CapabilityClaims::not_before, read_timestamp_member>("not_before"),
    member<&CapabilityClaims::expires_at, read_timestamp_member>("expires_at"),
    member<&CapabilityClaims::nonce, read_string_member>("nonce"),
    // Missing: the default, every limit absent. A null is refused like any value of the wrong kind.
    member<&CapabilityClaims::constraints, read_constraints>("constraints", Presence::MayBeAbsent),
}};

constexpr RecordShape<SignedCapability, 3> SIGNED_CAPABILITY{"SignedCapability", UnknownMembers::Skip, {
    member<&SignedCapability::claims, read_capability_claims>("claims"),
    member<&SignedCapability::key_id, read_uuid_member>("key_id"),
    member<&SignedCapability::signature, read_signature_member>("signature"),
}};

} // namespace

// --- Texts of the record rules

std::string expecting_text(std::string_view record_name) { return fmt::format("struct {}", record_name); }

// e.g. ("ContractVersion", 2) gives "struct ContractVersion with 2 elements", used when an array
// form is too short.
std::string array_expecting_text(std::string_view record_name, std::size_t member_count)
{
    return fmt::format("struct {} with {} elements", record_name, member_count);
}

namespace detail {

ReadError missing_field(const Reader& in, std::string_view name)
{
    // read_object_form takes the closing brace before calling this, so the missing member is
    // reported after the object.
    return in.error_here(json::missing_field_message(name));
}

ReadError duplicate_field(const Reader& in, std::string_view name)
{
    // Called on the second occurrence of a member, after its name and before its value is read.
    return in.error_here(fmt::format("duplicate field `{}`", name));
}

ReadError unknown_field(const Reader& in, std::string_view name, std::span<const std::string_view> names)
{
    return in.error_here(fmt::format("unknown field `{}`, expected {}", name, one_of(names)));
}

// index is the first missing position, e.g. [1] for ContractVersion reports index 1 with "struct
// ContractVersion with 2 elements".
ReadError invalid_length(const Reader& in, std::size_t index, std::string_view record_name, std::size_t count)
{
    return in.error_here(json::invalid_length_message(index, array_expecting_text(record_name, count)));
}

// Reported at the next character, where a value was expected but the input ended.
ReadError eof_while_parsing_value(const Reader& in) { return in.error_at_next(SyntaxFault::EofWhileParsingValue); }

} // namespace detail

// --- Records

ReadResult<SignedAppManifest> read_signed_app_manifest(Reader& in) { return read_record(in, SIGNED_APP_MANIFEST); }
ReadResult<AppManifest> read_app_manifest(Reader& in) { return read_record(in, APP_MANIFEST); }
ReadResult<SignedCapability> read_signed_capability(Reader& in) { return read_record(in, SIGNED_CAPABILITY); }
ReadResult<CapabilityClaims> read_capability_claims(Reader& in) { return read_record(in, CAPABILITY_CLAIMS); }
ReadResult<ResourceScope> read_resource_scope(Reader& in) { return read_record(in, RESOURCE_SCOPE); }
ReadResult<Constraints> read_constraints(Reader& in) { return read_record(in, CONSTRAINTS); }
ReadResult<ContractVersion> read_contract_version(Reader& in) { return read_record(in, CONTRACT_VERSION); }

// Both set readers refuse anything but a JSON array with "invalid type: …, expected a sequence".
ReadResult<OperationSet> read_operation_set(Reader& in) { return read_enum_set<Operation>(in); }
ReadResult<AppCapabilitySet> read_app_capability_set(Reader& in) { return read_enum_set<AppCapability>(in); }
ReadResult<AppCapability> read_app_capability(Reader& in) { return read_enum_value<AppCapability>(in); }
ReadResult<ProductKind> read_product_kind(Reader& in) { return read_enum_value<ProductKind>(in); }

std::expected<Operation, std::string> match_operation_name(std::string_view name) { return match_name<Operation>(name); }
std::expected<AppCapability, std::string> match_app_capability_name(std::string_view name)
{
    return match_name<AppCapability>(name);
}
std::expected<ProductKind, std::string> match_product_kind_name(std::string_view name)
{
    return match_name<ProductKind>(name);
}

// --- Members

ReadResult<Uuid> read_uuid_member(Reader& in)
{
    // Only strings reach parse_uuid; its failure is turned into text by uuid_failure_message
    // rather than contract_error_text.
    return read_checked_string(in, orvelcore::UUID_EXPECTING, [](std::string_view text) {
        auto id = orvelcore::parse_uuid(text);
        if (!id)
            return std::expected<Uuid, std::string>(
                std::unexpect, orvelcore::uuid_failure_message(id.error()));
        return id;
    });
}

ReadResult<std::string> read_string_member(Reader& in)
{
    // The check always succeeds, so any string, the empty one included, is accepted.
    return read_checked_string(in, STRING_EXPECTING,
                               [](std::string_view text) { return std::expected<std::string, std::string>(text); });
}

ReadResult<Slug> read_slug_member(Reader& in)
{
    return read_checked_string(in, STRING_EXPECTING, [](std::string_view text) {
        return with_text(orvelcore::parse_slug(text));
    });
}

ReadResult<AppName> read_app_name_member(Reader& in)
{
    return read_checked_string(in, STRING_EXPECTING, [](std::string_view text) {
        // The text is copied into a std::string because validate_app_name takes its name by value;
        // it is kept unchanged, spaces included.
        return with_text(orvelcore::validate_app_name(std::string(text)));
    });
}

ReadResult<Timestamp> read_timestamp_member(Reader& in)
{
    return read_checked_string(in, STRING_EXPECTING, [](std::string_view text) {
        // parse_rfc3339 decides which offsets are accepted; its ContractError becomes the message
        // after the string.
        return with_text(orvelcore::parse_rfc3339(text));
    });
}

ReadResult<Signature> read_signature_member(Reader& in)
{
    return read_checked_string(in, STRING_EXPECTING, [](std::string_view text) {
        return with_text(orvelcore::parse_signature_hex(text));
    });
}

ReadResult<bool> read_bool_member(Reader& in)
{
    // The first character picks the literal, so "tru" or "fals" fail inside read_literal; any
    // other kind is "invalid type" expecting "a boolean".
    const int c = in.peek();
    if (c == Reader::END)
        return std::unexpected(in.error_at_next(SyntaxFault::EofWhileParsingValue));
    if (c != 't' && c != 'f')
        return std::unexpected(in.invalid_type("a boolean"));
    TRY(in.read_literal(c == 't' ? "true" : "false"));
    return c == 't';
}

ReadResult<std::uint16_t> read_u16(Reader& in) { return read_unsigned<std::uint16_t>(in, "u16"); }

// The optional readers differ only in the reader applied when the value is not null.
ReadResult<std::optional<Uuid>> read_optional_uuid(Reader& in) { return read_or_null<read_uuid_member>(in); }
ReadResult<std::optional<std::string>> read_optional_string(Reader& in) { return read_or_null<read_string_member>(in); }
ReadResult<std::optional<Slug>> read_optional_slug(Reader& in) { return read_or_null<read_slug_member>(in); }
ReadResult<std::optional<std::uint32_t>> read_optional_u32(Reader& in) { return read_or_null<read_u32>(in); }
ReadResult<std::optional<std::uint64_t>> read_optional_u64(Reader& in) { return read_or_null<read_u64>(in); }

ReadResult<void> read_unit_value(Reader& in)
{
    const int c = in.peek();
    if (c == Reader::END)
        return std::unexpected(in.error_at_next(SyntaxFault::EofWhileParsingValue));
    // Only null is a unit value; any other kind fails as an invalid type expecting "unit".
    if (c != 'n')
        return std::unexpected(in.invalid_type("unit"));
    return in.read_literal("null");
}

} // namespace orveldeveloper
