/*
 * Turns each kind of contract error into its one-line message: a visitor holds one call operator
 * per alternative of the ContractError variant, and std::visit calls the one matching the
 * alternative the error holds.
 */
#include "orvelcore/error.hpp"

#include <fmt/format.h>

namespace orvelcore {

namespace ce = contract_error;

std::string contract_error_text(const ContractError& error)
{
    // Every alternative needs an overload here, because std::visit does not compile a visitor that
    // leaves one out, so a new error kind must add its line.
    struct Text {
        std::string operator()(const ce::InvalidIdentifier& e) const { return fmt::format("invalid {} identifier: {}", e.kind, e.message); }
        // Example: found 3, min 1 and max 2 give "unsupported contract version: 3 (supported
        // 1..=2)".
        std::string operator()(const ce::UnsupportedVersion& e) const { return fmt::format("unsupported contract version: {} (supported {}..={})", e.found, e.min, e.max); }
        std::string operator()(const ce::CanonicalSerialization& e) const { return fmt::format("canonical serialization failed: {}", e.detail); }
        std::string operator()(const ce::SignatureVerification&) const { return "signature verification failed"; }
        std::string operator()(const ce::UnknownAlgorithm& e) const { return fmt::format("unknown or rejected algorithm: {}", e.name); }
        std::string operator()(const ce::EnvelopeExpired& e) const { return fmt::format("envelope expired at {}", e.time); }
        std::string operator()(const ce::EnvelopeNotYetValid& e) const { return fmt::format("envelope is not yet valid until {}", e.time); }
        std::string operator()(const ce::Encryption&) const { return "encryption failed"; }
        std::string operator()(const ce::Decryption&) const { return "decryption failed"; }
        std::string operator()(const ce::Validation& e) const { return fmt::format("validation failed: {}", e.detail); }
        std::string operator()(const ce::UnknownProduct& e) const { return fmt::format("unknown product: {}", e.name); }
    };
    return std::visit(Text{}, error);
}

} // namespace orvelcore
