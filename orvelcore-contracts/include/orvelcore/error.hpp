// ContractError: the single error type of the contract layer.
//
// Eleven variants in a fixed order, each owning its texts. contract_error_text gives the display text
// that callers pass on ("validation failed: …" and the others). Pure values, any thread.
#pragma once

#include <string>
#include <variant>

namespace orvelcore {

namespace contract_error {
struct InvalidIdentifier { std::string kind; std::string message; };
struct UnsupportedVersion { std::string found; std::string min; std::string max; };
struct CanonicalSerialization { std::string detail; };
struct SignatureVerification {};
struct UnknownAlgorithm { std::string name; };
struct EnvelopeExpired { std::string time; };
struct EnvelopeNotYetValid { std::string time; };
struct Encryption {};
struct Decryption {};
struct Validation { std::string detail; };
struct UnknownProduct { std::string name; };
} // namespace contract_error

using ContractError = std::variant<contract_error::InvalidIdentifier, contract_error::UnsupportedVersion,
                                   contract_error::CanonicalSerialization, contract_error::SignatureVerification,
                                   contract_error::UnknownAlgorithm, contract_error::EnvelopeExpired,
                                   contract_error::EnvelopeNotYetValid, contract_error::Encryption,
                                   contract_error::Decryption, contract_error::Validation,
                                   contract_error::UnknownProduct>;

// The display text of the error, its payload inserted unchanged.
std::string contract_error_text(const ContractError& error);

inline ContractError validation_error(std::string detail)
{
    return contract_error::Validation{std::move(detail)};
}

} // namespace orvelcore
