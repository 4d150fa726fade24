#include "orvelcore/digest.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <memory>
#include <string>

using namespace orvelcore;

namespace {

// The Ed25519 public key of a fixed seed (RFC 8032, section 7.1, test 1), derived the way the console does.
std::array<std::uint8_t, 32> rfc8032_test1_public_key()
{
    const std::array<std::uint8_t, 32> seed = {
        0x9d, 0x61, 0xb1, 0x9d, 0xef, 0xfd, 0x5a, 0x60, 0xba, 0x84, 0x4a, 0xf4, 0x92, 0xec, 0x2c, 0xc4,
        0x44, 0x49, 0xc5, 0x69, 0x7b, 0x32, 0x69, 0x19, 0x70, 0x3b, 0xac, 0x03, 0x1c, 0xae, 0x7f, 0x60};
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size()), &EVP_PKEY_free);
    std::array<std::uint8_t, 32> public_key{};
    std::size_t length = public_key.size();
    if (!key || EVP_PKEY_get_raw_public_key(key.get(), public_key.data(), &length) != 1 || length != 32)
        ADD_FAILURE() << "OpenSSL could not derive the Ed25519 public key";
    return public_key;
}

} // namespace

TEST(Digest, AlgorithmTexts)
{
    EXPECT_EQ(digest_algorithm_text(DigestAlgorithm::Blake3), "blake3");
    EXPECT_EQ(digest_algorithm_text(DigestAlgorithm::Sha256), "sha256");
}

TEST(Digest, ContentDigestTextIsAlgorithmAndLowerCaseHexInByteOrder)
{
    // Leading zeros of a byte kept, high nibble first, letters lower case, all 32 bytes written.
    ContentDigest digest{DigestAlgorithm::Sha256, {0x01, 0xab, 0xf0, 0x00, 0x0c}};
    digest.bytes[31] = 0xfe;
    EXPECT_EQ(content_digest_text(digest),
              "sha256:01abf0000c" + std::string(52, '0') + "fe");
}

TEST(Digest, ContentDigestBlake3HashesExactlyTheGivenBytes)
{
    const std::array<std::uint8_t, 32> zeros{};
    const ContentDigest digest = content_digest_blake3(zeros);
    EXPECT_EQ(digest.algorithm, DigestAlgorithm::Blake3);
    // b3sum of 32 zero bytes.
    EXPECT_EQ(content_digest_text(digest), "blake3:2ada83c1819a5372dae1238fc1ded123c8104fdaa15862aaee69428a1820fcda");
}

TEST(Digest, KeyFingerprintOfAFixedKey)
{
    const auto public_key = rfc8032_test1_public_key();
    const std::array<std::uint8_t, 32> published = {
        0xd7, 0x5a, 0x98, 0x01, 0x82, 0xb1, 0x0a, 0xb7, 0xd5, 0x4b, 0xfe, 0xd3, 0xc9, 0x64, 0x07, 0x3a,
        0x0e, 0xe1, 0x72, 0xf3, 0xda, 0xa6, 0x23, 0x25, 0xaf, 0x02, 0x1a, 0x68, 0xf7, 0x07, 0x51, 0x1a};
    ASSERT_EQ(public_key, published);

    // b3sum of the 32 public-key bytes; the text must never change, since operators compare it by eye.
    EXPECT_EQ(key_fingerprint(public_key), "blake3:6c31041268f471609c79f5f2dbcc38e4a4ab2f4d416109a4e09fcf50fd0f0062");
}
