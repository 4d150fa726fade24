/*
 * Reads the text of the three store files, and of an imported manifest, into records through the
 * orveldeveloper readers. Each public function hands a reader to read_document, which reads the
 * one top-level value, and then passes the result through as_text_error so that a failed read
 * becomes its display text. The RecordShape tables pair each record member with its JSON member
 * name and its reader; read_record uses one to read a JSON object into that record. Every shape is
 * marked UnknownMembers::Skip. parse_record_list reads a file that is one array of records.
 */
#include "store_readers.hpp"

#include "orveldeveloper/readers.hpp"

namespace desktop {

namespace {

using orveldeveloper::member;
using orveldeveloper::Presence;
using orveldeveloper::RecordShape;
using orveldeveloper::UnknownMembers;
using orvelcore::json::Reader;

constexpr RecordShape<IdentityRecord, 6> IDENTITY_RECORD{"IdentityRecord", UnknownMembers::Skip, {
    member<&IdentityRecord::instance_id, orveldeveloper::read_uuid_member>("instance_id"),
    member<&IdentityRecord::signing_authority_key_id, orveldeveloper::read_uuid_member>("signing_authority_key_id"),
    member<&IdentityRecord::owner_key_id, orveldeveloper::read_uuid_member>("owner_key_id"),
    member<&IdentityRecord::tenant_id, orveldeveloper::read_uuid_member>("tenant_id"),
    member<&IdentityRecord::workspace_id, orveldeveloper::read_uuid_member>("workspace_id"),
    member<&IdentityRecord::created_at, orveldeveloper::read_timestamp_member>("created_at"),
}};

constexpr RecordShape<AppRecord, 2> APP_RECORD{"AppRecord", UnknownMembers::Skip, {
    member<&AppRecord::signed_manifest, orveldeveloper::read_signed_app_manifest>("signed_manifest"),
    member<&AppRecord::installed_at, orveldeveloper::read_timestamp_member>("installed_at"),
}};

// The C++ member is signed_ because signed is a C++ keyword; the JSON member stays "signed".
constexpr RecordShape<GrantRecord, 6> GRANT_RECORD{"GrantRecord", UnknownMembers::Skip, {
    member<&GrantRecord::app_id, orveldeveloper::read_uuid_member>("app_id"),
    member<&GrantRecord::capability, orveldeveloper::read_app_capability>("capability"),
    member<&GrantRecord::signed_, orveldeveloper::read_signed_capability>("signed"),
    member<&GrantRecord::issued_at, orveldeveloper::read_timestamp_member>("issued_at"),
    member<&GrantRecord::expires_at, orveldeveloper::read_timestamp_member>("expires_at"),
    member<&GrantRecord::revoked, orveldeveloper::read_bool_member>("revoked"),
}};

// Lets every parse function return std::string errors: a success is moved out unchanged, and a
// failure is replaced by read_error_text of its error.
template <class T>
std::expected<T, std::string> as_text_error(orvelcore::json::ReadResult<T> result)
{
    if (!result)
        return std::unexpected(orvelcore::json::read_error_text(result.error()));
    return std::move(*result);
}

// A store file: one top-level array of records.
template <class R, std::size_t N>
std::expected<std::vector<R>, std::string> parse_record_list(std::string_view text, const RecordShape<R, N>& shape)
{
    // read_array gives each element its own Reader and reads it with read_record and the shape, so
    // each array element must be one record object.
    return as_text_error(orveldeveloper::read_document(text, [&](Reader& in) {
        return orveldeveloper::read_array(in, [&](Reader& element) { return orveldeveloper::read_record(element, shape); });
    }));
}

} // namespace

std::expected<SignedAppManifest, std::string> parse_signed_manifest_document(std::string_view text)
{
    // The reader passed here is the same one the AppRecord shape uses for its signed_manifest
    // member, so an imported document and a stored manifest are read alike.
    return as_text_error(orveldeveloper::read_document(text, orveldeveloper::read_signed_app_manifest));
}

std::expected<IdentityRecord, std::string> parse_identity_file(std::string_view text)
{
    // Unlike apps.json and grants.json, identity.json holds one record object, not an array.
    return as_text_error(
        orveldeveloper::read_document(text, [](Reader& in) { return orveldeveloper::read_record(in, IDENTITY_RECORD); }));
}

std::expected<std::vector<AppRecord>, std::string> parse_apps_file(std::string_view text)
{
    return parse_record_list(text, APP_RECORD);
}

std::expected<std::vector<GrantRecord>, std::string> parse_grants_file(std::string_view text)
{
    return parse_record_list(text, GRANT_RECORD);
}

} // namespace desktop
