// The signing input of the two signed records: the canonical JSON bytes of an app manifest's content or
// of a grant's capability claims, with nothing before or after them.
//
// key_id and signature are never part of it. Times are signed as their UTC RFC 3339 text and sets in
// enumeration order, so equal contents give equal bytes however they were written. The records of this
// system never meet an error here; callers still pass one on. Pure functions, any thread.
#pragma once

#include "orveldeveloper/grant.hpp"
#include "orveldeveloper/manifest.hpp"

#include "orvelcore/error.hpp"

#include <cstdint>
#include <expected>
#include <vector>

namespace orveldeveloper {

using SigningBytes = std::vector<std::uint8_t>;

std::expected<SigningBytes, orvelcore::ContractError> claims_signing_bytes(const CapabilityClaims& claims);
std::expected<SigningBytes, orvelcore::ContractError> manifest_signing_bytes(const AppManifest& manifest);

} // namespace orveldeveloper
