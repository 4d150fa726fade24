// Reading the store files: a whole identity.json, apps.json or grants.json text into its records.
//
// Only spaces, tabs, line feeds and carriage returns may stand before and after the one top-level value.
// The error is the reader's display text, "<message> at line <l> column <c>". Records are not verified.
#pragma once

#include "store_records.hpp"

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace desktop {

// The text of an import: one signed app manifest document.
std::expected<SignedAppManifest, std::string> parse_signed_manifest_document(std::string_view text);

std::expected<IdentityRecord, std::string> parse_identity_file(std::string_view text);
std::expected<std::vector<AppRecord>, std::string> parse_apps_file(std::string_view text);
std::expected<std::vector<GrantRecord>, std::string> parse_grants_file(std::string_view text);

} // namespace desktop
