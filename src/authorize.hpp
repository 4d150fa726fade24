// The authorization decision ("may this app use this capability now?") and the capability catalogue.
//
// A refusal is an answer with one reason, the first test that failed; only a missing app or a manifest
// that fails verification make authorize_check fail. Neither operation changes or logs anything.
#pragma once

#include "desktop_error.hpp"
#include "state.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace desktop {

struct AuthorizeDecision {
    bool allowed = false;
    std::optional<std::string> reason;  // absent exactly when allowed
};

std::expected<AuthorizeDecision, DesktopError> authorize_check(const DesktopState& state, const Uuid& app_id,
                                                               AppCapability capability);

struct CapabilityCatalogEntry {
    AppCapability capability{};
    std::string resource_type;
    std::string_view operation;  // the operation's display name, "Read" … "Export"
};

std::vector<CapabilityCatalogEntry> capability_catalog();

} // namespace desktop
