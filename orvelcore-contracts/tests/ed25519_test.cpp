/*
 * Tests the Ed25519 wrappers and signature hex handling. Signing is checked against RFC 8032
 * vectors and for being deterministic. Verification is checked against the Wycheproof suite,
 * including its expected case count, and must reject a tampered key, message or signature. Two
 * signatures are built by hand with OpenSSL BIGNUM arithmetic. One adds the group order L to S and
 * must be refused. The other pairs the identity point as R with S computed from the seed's clamped
 * scalar and must be accepted. The last tests fix the lower-case output and the order in which
 * parse_signature_hex reports its errors.
 */
#include "orvelcore/ed25519.hpp"

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <openssl/bn.h>
#include <openssl/sha.h>

using orvelcore::contract_error_text;
using orvelcore::Ed25519PublicKey;
using orvelcore::Ed25519Seed;
using orvelcore::parse_signature_hex;
using orvelcore::Signature;
using orvelcore::sign_message;
using orvelcore::signature_hex;
using orvelcore::signing_key_from_seed;
using orvelcore::verify_signature;

namespace {

// Reads pairs of hex digits and drops a trailing odd digit; std::stoi throws on a pair with no
// leading hex digit, so inputs must be well formed.
std::vector<std::uint8_t> from_hex(std::string_view hex)
{
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return bytes;
}

template <std::size_t N>
std::array<std::uint8_t, N> array_from_hex(std::string_view hex)
{
    const auto bytes = from_hex(hex);
    std::array<std::uint8_t, N> out{};
    // A size mismatch fails the test but still returns an array, truncated or zero-padded to N.
    EXPECT_EQ(bytes.size(), N);
    std::copy_n(bytes.begin(), std::min(N, bytes.size()), out.begin());
    return out;
}

std::span<const std::uint8_t> bytes_of(std::string_view text)
{
    // A view into the caller's storage, with no terminator; string literals outlive every use
    // here.
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

bool verifies(const Ed25519PublicKey& key, std::span<const std::uint8_t> message, const Signature& signature)
{
    return verify_signature(key, message, signature).has_value();
}

// The seed is 32 copies of `fill`, so the same fill always gives the same key.
orvelcore::SigningKey test_key(std::uint8_t fill)
{
    Ed25519Seed seed{};
    seed.fill(fill);
    auto key = signing_key_from_seed(seed);
    EXPECT_TRUE(key) << key.error();
    return *key;
}

struct BnFree {
    void operator()(BIGNUM* b) const { BN_free(b); }
};
struct BnCtxFree {
    void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

Bn bn_le(std::span<const std::uint8_t> bytes)
{
    // Ed25519 encodes scalars little-endian, so S and the clamped scalar are read in that byte
    // order.
    return Bn(BN_lebin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr));
}

// L = 2^252 + 27742317777372353535851937790883648493, the order of the base point.
Bn group_order()
{
    BIGNUM* l = nullptr;
    BN_dec2bn(&l, "7237005577332262213973186563042994240857116359379907606001950938285454250989");
    return Bn(l);
}

std::array<std::uint8_t, 32> bn_to_le32(const BIGNUM* n)
{
    std::array<std::uint8_t, 32> out{};
    // BN_bn2lebinpad returns the padded size, 32, when the number fits and -1 when it does not.
    EXPECT_EQ(BN_bn2lebinpad(n, out.data(), static_cast<int>(out.size())), 32);
    return out;
}

} // namespace

TEST(Ed25519, Rfc8032TestVectors)
{
    struct Vector {
        const char* secret;
        const char* public_key;
        const char* message;
        const char* signature;
    };
    const Vector vectors[] = {
        {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
         "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
         "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
        {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
         "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
         "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
        {"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
         "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
         "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a"},
    };
    for (const Vector& v : vectors) {
        const auto key = signing_key_from_seed(array_from_hex<32>(v.secret));
        ASSERT_TRUE(key) << key.error();
        // The public key derived from the seed must match the vector's.
        EXPECT_EQ(key->public_key, array_from_hex<32>(v.public_key));
        const auto message = from_hex(v.message);
        const auto signature = sign_message(*key, message);
        ASSERT_TRUE(signature) << signature.error();
        EXPECT_EQ(signature_hex(*signature), v.signature);
        EXPECT_TRUE(verifies(key->public_key, message, *signature));
    }
}

TEST(Ed25519, SigningIsDeterministicAndVerificationBindsKeyMessageAndSignature)
{
    const auto key = test_key(7);
    const auto other = test_key(8);
    const auto message = bytes_of("grant claims");
    const auto first = sign_message(key, message);
    const auto second = sign_message(key, message);
    ASSERT_TRUE(first && second);
    // Ed25519 derives its nonce from the key and the message, so two signatures of the same
    // message must be identical.
    EXPECT_EQ(*first, *second);

    EXPECT_TRUE(verifies(key.public_key, message, *first));
    EXPECT_FALSE(verifies(other.public_key, message, *first));
    EXPECT_FALSE(verifies(key.public_key, bytes_of("grant claimz"), *first));
    // Bytes 0 and 31 lie in the R half and 32 and 63 in the S half; flipping the low bit of each
    // must break verification.
    for (std::size_t byte : {0u, 31u, 32u, 63u}) {
        Signature tampered = *first;
        tampered[byte] ^= 0x01;
        EXPECT_FALSE(verifies(key.public_key, message, tampered)) << byte;
    }
    // A public key that is no curve point fails like any other mismatch, with no detail.
    Ed25519PublicKey not_a_point{};
    not_a_point.fill(0xFF);
    const auto refused = verify_signature(not_a_point, message, *first);
    ASSERT_FALSE(refused);
    EXPECT_EQ(contract_error_text(refused.error()), "signature verification failed");
}

// Every Wycheproof case: OpenSSL's verification is the one the contracts require.
TEST(Ed25519, WycheproofVectors)
{
    std::ifstream file(ORVEL_TESTDATA_DIR "/wycheproof/ed25519_test.json");
    ASSERT_TRUE(file) << "missing " ORVEL_TESTDATA_DIR "/wycheproof/ed25519_test.json";
    const auto data = nlohmann::json::parse(file);
    std::size_t cases = 0;
    for (const auto& group : data.at("testGroups")) {
        const auto public_key = array_from_hex<32>(group.at("publicKey").at("pk").get<std::string>());
        for (const auto& test : group.at("tests")) {
            ++cases;
            const auto message = from_hex(test.at("msg").get<std::string>());
            const auto signature_bytes = from_hex(test.at("sig").get<std::string>());
            // Only "valid" maps to true, so any other result, such as "acceptable", is expected to
            // fail verification.
            const bool expected = test.at("result").get<std::string>() == "valid";
            // A signature that is not 64 bytes cannot reach verification; it is invalid by its length.
            bool verified = false;
            if (signature_bytes.size() == 64) {
                Signature signature{};
                std::copy(signature_bytes.begin(), signature_bytes.end(), signature.begin());
                verified = verifies(public_key, message, signature);
            }
            EXPECT_EQ(verified, expected) << "tcId " << test.at("tcId") << ": " << test.at("comment");
        }
    }
    // The fixed count catches a truncated file or groups that were silently skipped.
    EXPECT_EQ(cases, 151u);
}

TEST(Ed25519, RefusesSPlusLEvenThoughItSatisfiesTheEquationModuloL)
{
    const auto key = test_key(3);
    const auto message = bytes_of("malleable?");
    const auto signature = sign_message(key, message);
    ASSERT_TRUE(signature);
    ASSERT_TRUE(verifies(key.public_key, message, *signature));

    // S is bytes 32 to 63. Because S < L < 2^253, S + L still fits in 32 bytes. Since the base
    // point has order L, [S + L]B equals [S]B, so only a check that S < L can refuse it.
    const Bn s = bn_le(std::span(*signature).subspan(32));
    const Bn l = group_order();
    ASSERT_EQ(BN_add(s.get(), s.get(), l.get()), 1);
    const auto s_plus_l = bn_to_le32(s.get());
    Signature malleated = *signature;
    std::copy(s_plus_l.begin(), s_plus_l.end(), malleated.begin() + 32);
    EXPECT_FALSE(verifies(key.public_key, message, malleated));
}

TEST(Ed25519, AcceptsAnIdentityRWithoutCofactorOrSmallOrderChecks)
{
    const auto key = test_key(5);
    const auto message = bytes_of("small-order R");

    // R = the encoding of the identity point; S = k·a mod L, so [S]B - [k]A = [k·a]B - [k·a]B = identity.
    std::array<std::uint8_t, 32> r{};
    // The identity point encodes as y = 1 with a zero sign bit: first byte 0x01, the rest zero.
    r[0] = 0x01;

    std::array<std::uint8_t, SHA512_DIGEST_LENGTH> expanded{};
    SHA512(key.seed.data(), key.seed.size(), expanded.data());
    std::array<std::uint8_t, 32> clamped{};
    std::copy_n(expanded.begin(), 32, clamped.begin());
    // Clamping the first half of SHA-512(seed) clears the low three bits and the top bit and sets
    // bit 254. This yields the secret scalar a behind public_key.
    clamped[0] &= 248;
    clamped[31] &= 127;
    clamped[31] |= 64;

    std::vector<std::uint8_t> hash_input(r.begin(), r.end());
    hash_input.insert(hash_input.end(), key.public_key.begin(), key.public_key.end());
    hash_input.insert(hash_input.end(), message.begin(), message.end());
    std::array<std::uint8_t, SHA512_DIGEST_LENGTH> k_hash{};
    // k = SHA-512(R || A || M), read as a 512-bit little-endian integer, the same hash a verifier
    // computes.
    SHA512(hash_input.data(), hash_input.size(), k_hash.data());

    std::unique_ptr<BN_CTX, BnCtxFree> ctx(BN_CTX_new());
    const Bn l = group_order();
    const Bn a = bn_le(clamped);
    const Bn k = bn_le(k_hash);
    Bn s(BN_new());
    // k is reduced modulo L before the product, so S = k·a mod L is below L and passes the S range
    // check.
    ASSERT_EQ(BN_nnmod(k.get(), k.get(), l.get(), ctx.get()), 1);
    ASSERT_EQ(BN_mod_mul(s.get(), k.get(), a.get(), l.get(), ctx.get()), 1);

    Signature signature{};
    std::copy(r.begin(), r.end(), signature.begin());
    const auto s_bytes = bn_to_le32(s.get());
    std::copy(s_bytes.begin(), s_bytes.end(), signature.begin() + 32);
    EXPECT_TRUE(verifies(key.public_key, message, signature));
    // A different message changes k, so [S]B - [k]A is no longer the identity.
    EXPECT_FALSE(verifies(key.public_key, bytes_of("small-order r"), signature));
}

TEST(SignatureHex, WritesLowerCaseAndReadsEitherCase)
{
    Signature signature{};
    for (std::size_t i = 0; i < signature.size(); ++i)
        signature[i] = static_cast<std::uint8_t>(i * 37 + 11);
    const std::string text = signature_hex(signature);
    EXPECT_EQ(text.size(), 128u);
    EXPECT_EQ(text.substr(0, 6), "0b3055");
    EXPECT_EQ(text.find_first_of("ABCDEF"), std::string::npos);

    std::string upper = text;
    // The cast to unsigned char keeps std::toupper defined for every byte value.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    const auto from_lower = parse_signature_hex(text);
    const auto from_upper = parse_signature_hex(upper);
    ASSERT_TRUE(from_lower && from_upper);
    EXPECT_EQ(*from_lower, signature);
    EXPECT_EQ(*from_upper, signature);
}

TEST(SignatureHex, RefusesTextsInTheOrderLengthThenTextThenDigits)
{
    const std::string hex126(126, 'a');
    const std::string e_acute = "\xc3\xa9";
    // The length is checked in bytes first. Pairs are then scanned left to right: a pair that is
    // not ASCII text gives "not ASCII", and a pair of text that is not hex gives "invalid hex"
    // quoting the pair. Control characters in the quoted pair are escaped, as the "\t0" case
    // shows.
    const std::pair<std::string, std::string> cases[] = {
        {std::string(127, 'a'), "ed25519 signature must be 128 hex characters, got 127"},
        {std::string(130, 'a'), "ed25519 signature must be 128 hex characters, got 130"},
        {"", "ed25519 signature must be 128 hex characters, got 0"},
        // 126 digits and one two-byte character: 128 bytes; the last pair is valid text but no digits.
        {hex126 + e_acute, "invalid hex in signature: \"\xc3\xa9\""},
        // The character straddles a pair boundary.
        {std::string(125, 'a') + e_acute + "a", "signature is not ASCII"},
        // Three- and four-byte characters never fit a pair.
        {std::string(124, 'a') + "\xe2\x82\xac" + "a", "signature is not ASCII"},
        {std::string(124, 'a') + "\xf0\x9f\x98\x80", "signature is not ASCII"},
        // An ill-formed byte is no text either.
        {"\xff" + std::string(127, 'a'), "signature is not ASCII"},
        // The first bad pair wins: invalid hex before a later non-ASCII pair.
        {"zz" + std::string(124, 'a') + e_acute, "invalid hex in signature: \"zz\""},
        {"0x" + std::string(126, 'a'), "invalid hex in signature: \"0x\""},
        {std::string(64, 'a') + " a" + std::string(62, 'a'), "invalid hex in signature: \" a\""},
        {std::string(126, 'a') + "g0", "invalid hex in signature: \"g0\""},
        {std::string(126, 'a') + "\t0", "invalid hex in signature: \"\\t0\""},
    };
    for (const auto& [text, message] : cases) {
        const auto parsed = parse_signature_hex(text);
        ASSERT_FALSE(parsed) << message;
        // Every refusal is a validation error, so its display text starts with "validation failed:
        // ".
        EXPECT_EQ(contract_error_text(parsed.error()), "validation failed: " + message);
    }
}
