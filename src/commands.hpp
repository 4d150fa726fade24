// The command surface: the console's ten commands as the page calls them through the bridge.
//
// invoke_handler picks a command by its exact name, fetches the registered DesktopState (every command
// but capability_catalog), decodes the arguments one after the other, runs the operation to completion
// and answers: resolved with the result as compact JSON text, rejected with {"kind","message"} for a
// DesktopError, or with a string for an argument that is missing or does not decode ("invalid args `{}`
// for command `{}`: {}"). A rejected argument runs nothing. Names it does not know are declined. The
// handler keeps nothing between calls and runs on the calling thread.
//
// The argument readers give the detail text of a value that does not decode; the writers append compact
// JSON (members in the order of each view, UUIDs hyphenated lower case, times in RFC 3339, absent values
// as null) to a text.
#pragma once

#include "apps.hpp"
#include "authorize.hpp"
#include "desktop_error.hpp"
#include "grants.hpp"
#include "identity.hpp"

#include "platform/webview/command.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace desktop {

using platform::webview::Answer;
using platform::webview::Call;

std::optional<Answer> invoke_handler(const Call& call);

// --- Arguments

// A decoding failure: the detail text that follows "invalid args `{}` for command `{}`: ".
template <class T>
using ArgResult = std::expected<T, std::string>;

// The expected text naming the signed 64-bit integer type.
inline constexpr std::string_view I64_EXPECTING = "i64";

// How a value shows in "invalid type: {}, expected {}": null, boolean `true`, integer `5`, floating
// point `3600.0`, string "…", sequence, map.
std::string describe_value(const nlohmann::json& value);

ArgResult<Uuid> read_uuid_arg(const nlohmann::json& value);
ArgResult<std::string> read_text_arg(const nlohmann::json& value);
ArgResult<AppCapability> read_capability_arg(const nlohmann::json& value);
ArgResult<ProductKind> read_product_kind_arg(const nlohmann::json& value);
ArgResult<std::vector<AppCapability>> read_capability_list_arg(const nlohmann::json& value);
ArgResult<std::int64_t> read_ttl_seconds_arg(const nlohmann::json& value);
// An object (members visited in name order, missing ones reported in declaration order) or an array of
// the three members in declaration order.
ArgResult<CreateAppInput> read_create_app_input(const nlohmann::json& value);
ArgResult<GrantInput> read_grant_input(const nlohmann::json& value);

// --- Results

// Each member writer appends a comma first unless the object was just opened, then "key":value.
void write_uuid_member(std::string& out, std::string_view key, const Uuid& id);
void write_uuid_member(std::string& out, std::string_view key, const std::optional<Uuid>& id);
void write_time_member(std::string& out, std::string_view key, const Timestamp& time);
void write_time_member(std::string& out, std::string_view key, const std::optional<Timestamp>& time);
void write_bool_member(std::string& out, std::string_view key, bool value);
void write_text_member(std::string& out, std::string_view key, std::string_view text);
void write_capability_value(std::string& out, AppCapability capability);

void write_identity_view(std::string& out, const IdentityView& view);
void write_app_view(std::string& out, const AppView& view);
void write_grant_view(std::string& out, const GrantView& view);
void write_capability_catalog(std::string& out, const std::vector<CapabilityCatalogEntry>& catalog);
void write_authorize_decision(std::string& out, const AuthorizeDecision& decision);

// {"kind": the kind's name, "message": the message}.
nlohmann::json ipc_error_value(const DesktopError& error);

// The answer of app_create and app_import: the view's text, or the error's value.
Answer respond_app_view(const std::expected<AppView, DesktopError>& view);

} // namespace desktop
