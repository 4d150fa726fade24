/*
 * Routes the page's bridge calls to the console operations and turns their outcomes into answers.
 * invoke_handler scans a fixed table of ten named arms. Each arm fetches the DesktopState and
 * decodes its arguments through argument or optional_uuid_argument, which wrap a reader's detail
 * text into the rejected string, then calls the operation. respond and respond_null turn a
 * DesktopError into the kind/message object; otherwise the result is built as compact JSON by
 * appending to one string with the member writers. Input records are described by InputShape
 * tables, so one reader handles both their object and array forms.
 */
#include "commands.hpp"

#include "orveldeveloper/readers.hpp"

#include "orvelcore/canonical_json.hpp"
#include "orvelcore/expected.hpp"
#include "orvelcore/json_reader.hpp"
#include "orvelcore/quote.hpp"

#include <fmt/format.h>

#include <array>
#include <limits>

namespace desktop {

namespace {

using nlohmann::json;
using orvelcore::write_json_string;
using platform::webview::reject;

// --- Detail texts

std::string invalid_type(const json& value, std::string_view expected)
{
    // Builds "invalid type: {}, expected {}" with the value shown by describe_value, e.g. integer
    // `5` against a string.
    return orvelcore::json::invalid_type_message(describe_value(value), expected);
}

using orvelcore::UUID_EXPECTING;
using orvelcore::json::invalid_length_message;
using orvelcore::json::invalid_value_message;
// Expected-value texts quoted in the details: ENUM, SINGLE_KEY and UNIT cover read_enum_arg's
// three failure points, and LONG_ARRAY covers an array form with too many elements.
constexpr std::string_view TEXT_EXPECTING = "a string";
constexpr std::string_view ENUM_EXPECTING = "string or map";
constexpr std::string_view SINGLE_KEY_EXPECTING = "map with a single key";
constexpr std::string_view UNIT_EXPECTING = "unit";
constexpr std::string_view LONG_ARRAY_EXPECTING = "fewer elements in array";

// An enumeration value: its name, or an object whose one member is the name with the value null.
template <class E>
ArgResult<E> read_enum_arg(const json& value, std::expected<E, std::string> (*match_name)(std::string_view))
{
    // A bare string goes straight to match_name, whose own error text becomes the detail.
    if (value.is_string())
        return match_name(value.get_ref<const std::string&>());
    if (!value.is_object())
        return std::unexpected(invalid_type(value, ENUM_EXPECTING));
    // Both an empty object and one with two or more members fail here, e.g. {} or
    // {"a":null,"b":null}.
    if (value.size() != 1)
        return std::unexpected(invalid_value_message("map", SINGLE_KEY_EXPECTING));
    const auto only = value.begin();
    // The key is matched before the value is checked, so a name that match_name rejects is
    // reported even when its value is not null.
    const E decoded = TRY(match_name(only.key()));
    // Only JSON null is accepted as the member's value, so {"Name": null} decodes the same as
    // "Name".
    if (!only.value().is_null())
        return std::unexpected(invalid_type(only.value(), UNIT_EXPECTING));
    return decoded;
}

// --- Input records, described once for both forms

template <class R>
struct InputMember {
    std::string_view name;
    // Decodes one member's value into its field of the record being built, or gives the detail
    // text.
    ArgResult<void> (*read)(const json& value, R& record);
};

template <class R, std::size_t N>
struct InputShape {
    std::string_view name;  // the record's type name, as the expecting texts show it
    std::array<InputMember<R>, N> members;  // in declaration order: the order of the array form
};

// Binds a field pointer and a reader at compile time, so each table entry is a plain function
// pointer; on a reader error, TRY returns before anything is stored.
template <class R, auto Field, auto Read>
ArgResult<void> set_member(const json& value, R& record)
{
    record.*Field = TRY(Read(value));
    return {};
}

// Starts from a value-initialised record; the first member that fails to decode ends the read with
// its own detail.
template <class R, std::size_t N>
ArgResult<R> read_input(const json& value, const InputShape<R, N>& shape)
{
    R record{};
    if (value.is_object()) {
        // The object holds its members sorted by name, so they are decoded in that order.
        std::array<bool, N> seen{};
        // Keys that match no member name are skipped without error.
        for (auto member = value.begin(); member != value.end(); ++member) {
            for (std::size_t i = 0; i < N; ++i) {
                if (shape.members[i].name == member.key()) {
                    TRY(shape.members[i].read(member.value(), record));
                    seen[i] = true;
                }
            }
        }
        // Absence is checked only after every present member has decoded, so a bad value is
        // reported before a missing member; only the first missing one in declaration order is
        // named.
        for (std::size_t i = 0; i < N; ++i)
            if (!seen[i])
                return std::unexpected(orvelcore::json::missing_field_message(shape.members[i].name));
        return record;
    }
    if (value.is_array()) {
        // Elements are decoded before the length is judged: a two-element array for a three-member
        // shape decodes both, then fails with the short-array text.
        for (std::size_t i = 0; i < N && i < value.size(); ++i)
            TRY(shape.members[i].read(value[i], record));
        if (value.size() < N)
            return std::unexpected(invalid_length_message(value.size(), orveldeveloper::array_expecting_text(shape.name, N)));
        // Four elements against a three-member shape fail here after the first three decode; the
        // extra element is never read.
        if (value.size() > N)
            return std::unexpected(invalid_length_message(value.size(), LONG_ARRAY_EXPECTING));
        return record;
    }
    // Anything else, such as a string or a number, is a type error naming the record type.
    return std::unexpected(invalid_type(value, orveldeveloper::expecting_text(shape.name)));
}

// The member order fixes both the array positions and the order in which missing members are
// reported.
constexpr InputShape<CreateAppInput, 3> CREATE_APP_INPUT{"CreateAppInput", {{
    {"name", set_member<CreateAppInput, &CreateAppInput::name, read_text_arg>},
    {"extension_target", set_member<CreateAppInput, &CreateAppInput::extension_target, read_product_kind_arg>},
    {"declared_capabilities",
     set_member<CreateAppInput, &CreateAppInput::declared_capabilities, read_capability_list_arg>},
}}};

// In the array form, ttl_seconds is the third element, after app_id and capability.
constexpr InputShape<GrantInput, 3> GRANT_INPUT{"GrantInput", {{
    {"app_id", set_member<GrantInput, &GrantInput::app_id, read_uuid_arg>},
    {"capability", set_member<GrantInput, &GrantInput::capability, read_capability_arg>},
    {"ttl_seconds", set_member<GrantInput, &GrantInput::ttl_seconds, read_ttl_seconds_arg>},
}}};

// --- Arguments of a call

std::unexpected<json> invalid_args(const Call& call, std::string_view key, std::string_view detail)
{
    // The rejected text names the key and the command ahead of the reader's detail.
    return reject(fmt::format("invalid args `{}` for command `{}`: {}", key, call.command, detail));
}

// The payload's member named key, or nullptr when there is none (the payload need not be an object).
std::expected<const json*, json> find_argument(const Call& call, std::string_view key)
{
    // A bytes payload has no members, so any keyed lookup is rejected before payload_member runs.
    if (std::holds_alternative<platform::webview::Bytes>(call.payload))
        return invalid_args(call, key,
                            fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                                        call.command, key));
    return platform::webview::payload_member(call.payload, key);
}

// A required argument: present (null counts as present) and decoded by read.
template <class T>
std::expected<T, json> argument(const Call& call, std::string_view key, ArgResult<T> (*read)(const json&))
{
    // A rejection from find_argument passes straight out through TRY.
    const json* value = TRY(find_argument(call, key));
    if (value == nullptr)
        return invalid_args(call, key, fmt::format("command {} missing required key {}", call.command, key));
    // The reader sees only the value; its detail is wrapped with the key and the command here.
    ArgResult<T> decoded = read(*value);
    if (!decoded)
        return invalid_args(call, key, decoded.error());
    return std::move(*decoded);
}

// An optional UUID argument: absent and null both mean none.
std::expected<std::optional<Uuid>, json> optional_uuid_argument(const Call& call, std::string_view key)
{
    const json* value = TRY(find_argument(call, key));
    // Absent and null both give nullopt, but any other value that is not a UUID string, e.g. a
    // number, is rejected rather than ignored.
    if (value == nullptr || value->is_null())
        return std::nullopt;
    ArgResult<Uuid> decoded = read_uuid_arg(*value);
    if (!decoded)
        return invalid_args(call, key, decoded.error());
    return *decoded;
}

// get yields null when no DesktopState is registered, so every arm that needs the state fails here
// before decoding any argument.
std::expected<DesktopState*, json> fetch_state(const Call& call)
{
    if (DesktopState* state = call.state.get<DesktopState>())
        return state;
    return reject(platform::webview::state_not_registered_text(call.command));
}

// --- Writing results

void begin_member(std::string& out, std::string_view key)
{
    // Adds a separator unless nothing is written yet or an object was just opened: after {"a":true
    // the next key gets a comma, but right after { it does not.
    if (!out.empty() && out.back() != '{')
        out += ',';
    write_json_string(key, out);
    out += ':';
}

template <class T, class Write>
void write_array(std::string& out, const std::vector<T>& items, Write write)
{
    // An empty vector gives []; commas go only between elements.
    out += '[';
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += ',';
        write(out, items[i]);
    }
    out += ']';
}

void write_capability_status(std::string& out, const CapabilityStatus& status)
{
    out += '{';
    begin_member(out, "capability");
    // The capability is a bare string value, so it is written after begin_member rather than
    // through a member writer.
    write_capability_value(out, status.capability);
    write_bool_member(out, "granted", status.granted);
    write_bool_member(out, "revoked", status.revoked);
    write_uuid_member(out, "capability_id", status.capability_id);
    write_time_member(out, "expires_at", status.expires_at);
    out += '}';
}

void write_catalog_entry(std::string& out, const CapabilityCatalogEntry& entry)
{
    out += '{';
    begin_member(out, "capability");
    write_capability_value(out, entry.capability);
    write_text_member(out, "resource_type", entry.resource_type);
    write_text_member(out, "operation", entry.operation);
    out += '}';
}

template <class T, class Write>
Answer respond(const std::expected<T, DesktopError>& result, Write write)
{
    // An error returns before any text is built, so the writer only ever sees a successful value.
    if (!result)
        return std::unexpected(ipc_error_value(result.error()));
    std::string out;
    write(out, *result);
    return out;
}

// The commands without a result answer the text null.
Answer respond_null(const std::expected<void, DesktopError>& result)
{
    if (!result)
        return std::unexpected(ipc_error_value(result.error()));
    // The answer is the JSON text null, not an empty string.
    return "null";
}

void write_app_views(std::string& out, const std::vector<AppView>& views) { write_array(out, views, write_app_view); }
void write_grant_views(std::string& out, const std::vector<GrantView>& views)
{
    write_array(out, views, write_grant_view);
}

// --- The ten arms

Answer identity_get_arm(const Call& call)
{
    // identity_get returns the view itself rather than an expected, so no error can follow the
    // state fetch.
    const DesktopState* state = TRY(fetch_state(call));
    std::string out;
    write_identity_view(out, identity_get(*state));
    return out;
}

Answer apps_list_arm(const Call& call)
{
    const DesktopState* state = TRY(fetch_state(call));
    return respond(apps_list(*state), write_app_views);
}

// Needs no state and no arguments, so it answers even when no DesktopState is registered.
Answer capability_catalog_arm(const Call&)
{
    std::string out;
    write_capability_catalog(out, capability_catalog());
    return out;
}

Answer app_create_arm(const Call& call)
{
    DesktopState* state = TRY(fetch_state(call));
    // The state is fetched first, so a missing state is reported even when the input would also
    // fail to decode.
    CreateAppInput input = TRY(argument(call, "input", read_create_app_input));
    return respond_app_view(app_create(*state, std::move(input)));
}

Answer app_import_arm(const Call& call)
{
    DesktopState* state = TRY(fetch_state(call));
    // Argument keys are camelCase, unlike the snake_case member names inside input records.
    const std::string text = TRY(argument(call, "signedManifestJson", read_text_arg));
    return respond_app_view(app_import(*state, text));
}

Answer app_remove_arm(const Call& call)
{
    DesktopState* state = TRY(fetch_state(call));
    const Uuid app_id = TRY(argument(call, "appId", read_uuid_arg));
    return respond_null(app_remove(*state, app_id));
}

Answer grant_issue_arm(const Call& call)
{
    DesktopState* state = TRY(fetch_state(call));
    const GrantInput input = TRY(argument(call, "input", read_grant_input));
    return respond(grant_issue(*state, input), write_grant_view);
}

Answer grant_revoke_arm(const Call& call)
{
    DesktopState* state = TRY(fetch_state(call));
    const Uuid capability_id = TRY(argument(call, "capabilityId", read_uuid_arg));
    return respond_null(grant_revoke(*state, capability_id));
}

Answer grants_list_arm(const Call& call)
{
    const DesktopState* state = TRY(fetch_state(call));
    // appId may be absent or null, which passes no app id to grants_list.
    const std::optional<Uuid> app_id = TRY(optional_uuid_argument(call, "appId"));
    std::string out;
    write_grant_views(out, grants_list(*state, app_id));
    return out;
}

Answer authorize_check_arm(const Call& call)
{
    const DesktopState* state = TRY(fetch_state(call));
    // Arguments decode in order, so with a bad appId the capability is never read.
    const Uuid app_id = TRY(argument(call, "appId", read_uuid_arg));
    const AppCapability capability = TRY(argument(call, "capability", read_capability_arg));
    return respond(authorize_check(*state, app_id, capability), write_authorize_decision);
}

struct Arm {
    std::string_view name;
    Answer (*run)(const Call&);
};

// Searched front to back by invoke_handler; a name must match exactly, case included.
constexpr std::array<Arm, 10> ARMS{{
    {"identity_get", identity_get_arm},
    {"apps_list", apps_list_arm},
    {"capability_catalog", capability_catalog_arm},
    {"app_create", app_create_arm},
    {"app_import", app_import_arm},
    {"app_remove", app_remove_arm},
    {"grant_issue", grant_issue_arm},
    {"grant_revoke", grant_revoke_arm},
    {"grants_list", grants_list_arm},
    {"authorize_check", authorize_check_arm},
}};

} // namespace

std::optional<Answer> invoke_handler(const Call& call)
{
    // nullopt tells the caller that the name is unknown, so it can decline the call.
    for (const Arm& arm : ARMS)
        if (arm.name == call.command)
            return arm.run(call);
    return std::nullopt;
}

// --- Arguments

std::string describe_value(const json& value)
{
    using orvelcore::json::describe_number;
    // Signed and unsigned numbers are told apart by how the parser stored them; a discarded value
    // falls through to unit.
    switch (value.type()) {
    case json::value_t::null:
        return "null";
    case json::value_t::boolean:
        return fmt::format("boolean `{}`", value.get<bool>());
    case json::value_t::number_unsigned:
        return describe_number(value.get<std::uint64_t>());
    case json::value_t::number_integer:
        return describe_number(value.get<std::int64_t>());
    case json::value_t::number_float:
        return describe_number(value.get<double>());
    case json::value_t::string:
        return "string " + orvelcore::quote_text(value.get_ref<const std::string&>());
    case json::value_t::array:
        return "sequence";
    case json::value_t::object:
        return "map";
    case json::value_t::binary:
        return "byte array";
    case json::value_t::discarded:
        break;
    }
    return "unit";
}

ArgResult<Uuid> read_uuid_arg(const json& value)
{
    if (!value.is_string())
        return std::unexpected(invalid_type(value, UUID_EXPECTING));
    // A parse failure gives the UUID library's message, without the invalid-type prefix.
    auto parsed = orvelcore::parse_uuid(value.get_ref<const std::string&>());
    if (!parsed)
        return std::unexpected(orvelcore::uuid_failure_message(parsed.error()));
    return *parsed;
}

ArgResult<std::string> read_text_arg(const json& value)
{
    if (!value.is_string())
        return std::unexpected(invalid_type(value, TEXT_EXPECTING));
    return value.get<std::string>();
}

ArgResult<AppCapability> read_capability_arg(const json& value)
{
    return read_enum_arg(value, orveldeveloper::match_app_capability_name);
}

ArgResult<ProductKind> read_product_kind_arg(const json& value)
{
    return read_enum_arg(value, orveldeveloper::match_product_kind_name);
}

ArgResult<std::vector<AppCapability>> read_capability_list_arg(const json& value)
{
    if (!value.is_array())
        return std::unexpected(invalid_type(value, orveldeveloper::SEQUENCE_EXPECTING));
    std::vector<AppCapability> capabilities;
    // One bad element fails the whole list with that element's detail; order and duplicates are
    // kept as given.
    capabilities.reserve(value.size());
    for (const json& element : value)
        capabilities.push_back(TRY(read_capability_arg(element)));
    return capabilities;
}

ArgResult<std::int64_t> read_ttl_seconds_arg(const json& value)
{
    // Unsigned first: the parser keeps every non-negative integer as unsigned.
    if (value.is_number_unsigned()) {
        const auto magnitude = value.get<std::uint64_t>();
        // 9223372036854775808 and above are an invalid value against i64, not an invalid type.
        if (magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::unexpected(invalid_value_message(describe_value(value), I64_EXPECTING));
        return static_cast<std::int64_t>(magnitude);
    }
    // Only negative integers reach here; floats such as 3600.0 and strings fall through to the
    // type error.
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    return std::unexpected(invalid_type(value, I64_EXPECTING));
}

ArgResult<CreateAppInput> read_create_app_input(const json& value) { return read_input(value, CREATE_APP_INPUT); }
ArgResult<GrantInput> read_grant_input(const json& value) { return read_input(value, GRANT_INPUT); }

// --- Results

void write_uuid_member(std::string& out, std::string_view key, const Uuid& id)
{
    begin_member(out, key);
    // The UUID text is written between quotes directly, without JSON escaping.
    out += '"';
    orvelcore::append_uuid_text(out, id);
    out += '"';
}

void write_uuid_member(std::string& out, std::string_view key, const std::optional<Uuid>& id)
{
    if (id) {
        write_uuid_member(out, key, *id);
        return;
    }
    // nullopt still writes the key, with null as its value, rather than leaving the member out.
    begin_member(out, key);
    out += "null";
}

void write_time_member(std::string& out, std::string_view key, const Timestamp& time)
{
    begin_member(out, key);
    out += '"';
    // The timestamp is written as RFC 3339 text inside quotes.
    orvelcore::append_rfc3339(out, time);
    out += '"';
}

void write_time_member(std::string& out, std::string_view key, const std::optional<Timestamp>& time)
{
    if (time) {
        write_time_member(out, key, *time);
        return;
    }
    begin_member(out, key);
    out += "null";
}

void write_bool_member(std::string& out, std::string_view key, bool value)
{
    begin_member(out, key);
    out += value ? "true" : "false";
}

void write_text_member(std::string& out, std::string_view key, std::string_view text)
{
    begin_member(out, key);
    write_json_string(text, out);
}

void write_capability_value(std::string& out, AppCapability capability)
{
    // The capability's name is written as an escaped JSON string.
    write_json_string(orveldeveloper::app_capability_name(capability), out);
}

void write_identity_view(std::string& out, const IdentityView& view)
{
    out += '{';
    write_uuid_member(out, "signing_authority_key_id", view.signing_authority_key_id);
    write_text_member(out, "signing_authority_fingerprint", view.signing_authority_fingerprint);
    write_uuid_member(out, "owner_key_id", view.owner_key_id);
    write_text_member(out, "owner_fingerprint", view.owner_fingerprint);
    write_uuid_member(out, "tenant_id", view.tenant_id);
    write_uuid_member(out, "workspace_id", view.workspace_id);
    write_time_member(out, "created_at", view.created_at);
    out += '}';
}

void write_app_view(std::string& out, const AppView& view)
{
    out += '{';
    write_uuid_member(out, "app_id", view.app_id);
    write_text_member(out, "name", view.name);
    write_text_member(out, "extension_target", orveldeveloper::product_kind_name(view.extension_target));
    // A list value uses begin_member and then write_array, because no member writer takes a
    // vector.
    begin_member(out, "declared_capabilities");
    write_array(out, view.declared_capabilities, write_capability_value);
    write_text_member(out, "pinned_version", view.pinned_version);
    write_time_member(out, "installed_at", view.installed_at);
    begin_member(out, "capability_status");
    write_array(out, view.capability_status, write_capability_status);
    out += '}';
}

void write_grant_view(std::string& out, const GrantView& view)
{
    out += '{';
    write_uuid_member(out, "capability_id", view.capability_id);
    write_uuid_member(out, "app_id", view.app_id);
    begin_member(out, "capability");
    write_capability_value(out, view.capability);
    write_time_member(out, "issued_at", view.issued_at);
    write_time_member(out, "expires_at", view.expires_at);
    write_bool_member(out, "revoked", view.revoked);
    out += '}';
}

void write_capability_catalog(std::string& out, const std::vector<CapabilityCatalogEntry>& catalog)
{
    write_array(out, catalog, write_catalog_entry);
}

void write_authorize_decision(std::string& out, const AuthorizeDecision& decision)
{
    out += '{';
    write_bool_member(out, "allowed", decision.allowed);
    // The key is always written; its value is null when there is no reason.
    begin_member(out, "reason");
    if (decision.reason)
        write_json_string(*decision.reason, out);
    else
        out += "null";
    out += '}';
}

json ipc_error_value(const DesktopError& error)
{
    // The object keeps its members sorted by name, which puts kind before message.
    return json::object({{"kind", std::string(error_kind_name(error.kind))}, {"message", error.message}});
}

// Shared by app_create and app_import, so both answer with the same view layout.
Answer respond_app_view(const std::expected<AppView, DesktopError>& view) { return respond(view, write_app_view); }

} // namespace desktop
