/*
 * Checks that contract_error_text gives each ContractError alternative its fixed display text,
 * with the alternative's fields placed into the message.
 */
#include "orvelcore/error.hpp"

#include <gtest/gtest.h>

namespace ce = orvelcore::contract_error;
using orvelcore::contract_error_text;

TEST(ContractError, DisplayTexts)
{
    // Each pair holds one alternative, built from its fields, and the exact text expected.
    // UnsupportedVersion takes the rejected version first and then the two bounds of the supported
    // range, which are shown joined by '..='.
    const std::pair<orvelcore::ContractError, const char*> cases[] = {
        {ce::InvalidIdentifier{"Slug", "must not be empty"}, "invalid Slug identifier: must not be empty"},
        {ce::UnsupportedVersion{"2.0", "1.0", "1.0"}, "unsupported contract version: 2.0 (supported 1.0..=1.0)"},
        {ce::CanonicalSerialization{"x"}, "canonical serialization failed: x"},
        {ce::SignatureVerification{}, "signature verification failed"},
        {ce::UnknownAlgorithm{"rsa"}, "unknown or rejected algorithm: rsa"},
        {ce::EnvelopeExpired{"2026-03-01T08:00:00Z"}, "envelope expired at 2026-03-01T08:00:00Z"},
        {ce::EnvelopeNotYetValid{"2026-03-01T08:00:00Z"}, "envelope is not yet valid until 2026-03-01T08:00:00Z"},
        {ce::Encryption{}, "encryption failed"},
        {ce::Decryption{}, "decryption failed"},
        {ce::Validation{"app name must not be empty"}, "validation failed: app name must not be empty"},
        {ce::UnknownProduct{"x"}, "unknown product: x"},
    };
    // No message is streamed, so a mismatch shows both texts but not the case's index.
    for (const auto& [error, text] : cases)
        EXPECT_EQ(contract_error_text(error), text);
}
