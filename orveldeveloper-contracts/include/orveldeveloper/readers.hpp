// Record readers: the contract records read straight from JSON text, with exact messages and positions.
//
// Each reader takes a Reader standing before one value, reads that value into its record and leaves the
// position just after it, or returns the first fault as a ReadError placed where reading stopped;
// nothing after the first fault runs and no partial record is returned. A record is described once, by a
// RecordShape: its name, its members in declaration order (name, value reader, whether it may be
// absent) and whether members it does not define are refused or skipped. read_record reads both the
// object form and the array form from that description, and the engine describes its own store records
// the same way (see the comment at RecordShape). Reading checks form only: no signature, schema version
// or comparison between members. Pure functions of their input, any thread.
#pragma once

#include "orveldeveloper/grant.hpp"
#include "orveldeveloper/manifest.hpp"

#include "orvelcore/expected.hpp"
#include "orvelcore/json_reader.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orveldeveloper {

using orvelcore::json::Reader;
using orvelcore::json::ReadError;
using orvelcore::json::ReadResult;

// --- The contract records

ReadResult<SignedAppManifest> read_signed_app_manifest(Reader& in);
ReadResult<AppManifest> read_app_manifest(Reader& in);
ReadResult<SignedCapability> read_signed_capability(Reader& in);
ReadResult<CapabilityClaims> read_capability_claims(Reader& in);
ReadResult<ResourceScope> read_resource_scope(Reader& in);
ReadResult<Constraints> read_constraints(Reader& in);
ReadResult<ContractVersion> read_contract_version(Reader& in);

// Sets: a JSON array of enumeration values; repeats are dropped, the set keeps enumeration order.
ReadResult<OperationSet> read_operation_set(Reader& in);
ReadResult<AppCapabilitySet> read_app_capability_set(Reader& in);

// Enumeration values: the name as a string, or an object with that one name as member and null as value.
ReadResult<AppCapability> read_app_capability(Reader& in);
ReadResult<ProductKind> read_product_kind(Reader& in);

// Name matchers: the value of an exact, case-sensitive name, or the message
// "unknown variant `{name}`, expected one of `…`, `…`".
std::expected<Operation, std::string> match_operation_name(std::string_view name);
std::expected<AppCapability, std::string> match_app_capability_name(std::string_view name);
std::expected<ProductKind, std::string> match_product_kind_name(std::string_view name);

// --- Member readers, one value each

ReadResult<Uuid> read_uuid_member(Reader& in);              // a string that parse_uuid accepts
ReadResult<std::optional<Uuid>> read_optional_uuid(Reader& in);
ReadResult<std::string> read_string_member(Reader& in);     // any string, the empty one included
ReadResult<std::optional<std::string>> read_optional_string(Reader& in);
ReadResult<Slug> read_slug_member(Reader& in);
ReadResult<std::optional<Slug>> read_optional_slug(Reader& in);
ReadResult<AppName> read_app_name_member(Reader& in);
ReadResult<Timestamp> read_timestamp_member(Reader& in);    // RFC 3339, held in UTC
ReadResult<Signature> read_signature_member(Reader& in);
ReadResult<bool> read_bool_member(Reader& in);
ReadResult<std::uint16_t> read_u16(Reader& in);
ReadResult<std::optional<std::uint32_t>> read_optional_u32(Reader& in);
ReadResult<std::optional<std::uint64_t>> read_optional_u64(Reader& in);
ReadResult<void> read_unit_value(Reader& in);               // the null of an object-form enumeration value

// --- Describing and reading a record
//
// A store record of the engine is described like this, and read with read_record:
//
//     struct AppRecord { SignedAppManifest signed_manifest; Timestamp installed_at; };
//     constexpr RecordShape<AppRecord, 2> APP_RECORD{"AppRecord", UnknownMembers::Skip, {
//         member<&AppRecord::signed_manifest, read_signed_app_manifest>("signed_manifest"),
//         member<&AppRecord::installed_at, read_timestamp_member>("installed_at"),
//     }};
//     auto apps = read_document(text, [](Reader& in) {
//         return read_array(in, [](Reader& in) { return read_record(in, APP_RECORD); });
//     });

enum class Presence {
    Required,     // missing: "missing field"; a short array: "invalid length"
    MayBeAbsent,  // missing or past the end of a short array: the member keeps the record's default
};

enum class UnknownMembers {
    Refuse,  // "unknown field `{}`, expected one of …", at once
    Skip,    // the value is read as any JSON value of any depth and dropped
};

template <class R>
struct MemberRule {
    std::string_view name;
    Presence presence;
    ReadResult<void> (*read)(Reader&, R&);  // reads the member's value into the record
};

template <class R, std::size_t N>
struct RecordShape {
    std::string_view name;  // the record's type name, as the expecting texts show it
    UnknownMembers unknown;
    std::array<MemberRule<R>, N> members;  // in declaration order: the order of the array form
};

// "struct {name}": what a value of the wrong kind was expected to be.
std::string expecting_text(std::string_view record_name);
// "struct {name} with {count} elements": what a short array form was expected to be.
std::string array_expecting_text(std::string_view record_name, std::size_t member_count);
// The expecting text of both sets.
inline constexpr std::string_view SEQUENCE_EXPECTING = "a sequence";

namespace detail {

template <class M>
struct member_pointer;
template <class R, class T>
struct member_pointer<T R::*> {
    using record = R;
};

ReadError missing_field(const Reader& in, std::string_view name);
ReadError duplicate_field(const Reader& in, std::string_view name);
ReadError unknown_field(const Reader& in, std::string_view name, std::span<const std::string_view> names);
ReadError invalid_length(const Reader& in, std::size_t index, std::string_view record_name, std::size_t count);
ReadError eof_while_parsing_value(const Reader& in);

template <class R, std::size_t N>
ReadResult<void> read_object_form(Reader& in, const RecordShape<R, N>& shape, R& record)
{
    static_assert(N <= 32, "members seen are kept as bits");
    std::uint32_t seen = 0;
    bool first = true;
    for (;;) {
        const std::optional<std::string_view> key = TRY(in.next_key(first));
        if (!key)
            break;
        std::size_t index = 0;
        while (index < N && shape.members[index].name != *key)
            ++index;
        if (index == N) {
            if (shape.unknown == UnknownMembers::Refuse) {
                std::array<std::string_view, N> names;
                for (std::size_t i = 0; i < N; ++i)
                    names[i] = shape.members[i].name;
                return std::unexpected(unknown_field(in, *key, names));
            }
            TRY(in.expect_colon());
            TRY(in.skip_value());
            continue;
        }
        const std::uint32_t bit = std::uint32_t{1} << index;
        if (seen & bit)
            return std::unexpected(duplicate_field(in, shape.members[index].name));
        seen |= bit;
        TRY(in.expect_colon());
        TRY(shape.members[index].read(in, record));
    }
    in.take();  // the closing brace: a missing member is placed after it
    for (std::size_t i = 0; i < N; ++i)
        if (shape.members[i].presence == Presence::Required && !(seen & (std::uint32_t{1} << i)))
            return std::unexpected(missing_field(in, shape.members[i].name));
    return {};
}

template <class R, std::size_t N>
ReadResult<void> read_array_form(Reader& in, const RecordShape<R, N>& shape, R& record)
{
    bool first = true;
    for (std::size_t i = 0; i < N; ++i) {
        if (TRY(in.next_element(first))) {
            TRY(shape.members[i].read(in, record));
        } else if (shape.members[i].presence == Presence::Required) {
            in.take();  // the closing bracket: a short array is placed after it
            return std::unexpected(invalid_length(in, i, shape.name, N));
        }
    }
    return in.end_array();
}

} // namespace detail

// The rule of one member: its JSON name, the data member it fills and the reader of its value.
template <auto Field, auto ReadValue>
constexpr MemberRule<typename detail::member_pointer<decltype(Field)>::record>
member(std::string_view name, Presence presence = Presence::Required)
{
    using R = typename detail::member_pointer<decltype(Field)>::record;
    return {name, presence, [](Reader& in, R& record) -> ReadResult<void> {
                record.*Field = TRY(ReadValue(in));
                return {};
            }};
}

// One record in object form (members in any order) or array form (members in declaration order). Takes
// one level of the nesting budget while it is open.
template <class R, std::size_t N>
ReadResult<R> read_record(Reader& in, const RecordShape<R, N>& shape)
{
    const int c = in.peek();
    if (c == Reader::END)
        return std::unexpected(detail::eof_while_parsing_value(in));
    if (c != '{' && c != '[')
        return std::unexpected(in.invalid_type(expecting_text(shape.name)));
    TRY(in.enter());
    R record{};
    if (c == '{')
        TRY(detail::read_object_form(in, shape, record));
    else
        TRY(detail::read_array_form(in, shape, record));
    in.leave();
    return record;
}

// A JSON array of values, each read by read_element, in order; takes one level of the nesting budget.
// Any other value fails with "invalid type: …, expected a sequence".
template <class ReadElement>
auto read_array(Reader& in, ReadElement read_element)
    -> ReadResult<std::vector<typename decltype(read_element(in))::value_type>>
{
    using T = typename decltype(read_element(in))::value_type;
    const int c = in.peek();
    if (c == Reader::END)
        return std::unexpected(detail::eof_while_parsing_value(in));
    if (c != '[')
        return std::unexpected(in.invalid_type(SEQUENCE_EXPECTING));
    TRY(in.enter());
    std::vector<T> values;
    bool first = true;
    while (TRY(in.next_element(first)))
        values.push_back(TRY(read_element(in)));
    in.take();
    in.leave();
    return values;
}

// A whole document: the one value that read gives, then nothing but whitespace ("trailing characters").
template <class Read>
auto read_document(std::string_view text, Read read) -> decltype(read(std::declval<Reader&>()))
{
    Reader in(text);
    auto value = read(in);
    if (value) {
        if (auto end = in.end_document(); !end)
            return std::unexpected(std::move(end).error());
    }
    return value;
}

} // namespace orveldeveloper
