#include "orvelcore/ed25519.hpp"

#include "orvelcore/quote.hpp"

#include <memory>
#include <optional>

#include <fmt/format.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/params.h>

namespace orvelcore {

namespace {

struct PkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

// The text of the oldest queued library error (the cause), and an empty queue for the next call.
std::string openssl_error(std::string_view what)
{
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return fmt::format("{} failed", what);
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return fmt::format("{} failed: {}", what, text);
}

// A key pair object from both halves: giving the public half spares the library from deriving it
// again, which would cost as much as the signature itself.
std::expected<Pkey, std::string> key_pair(const SigningKey& key)
{
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "ED25519", nullptr));
    if (!ctx || EVP_PKEY_fromdata_init(ctx.get()) <= 0)
        return std::unexpected(openssl_error("Ed25519 key setup"));
    Ed25519Seed seed = key.seed;
    Ed25519PublicKey public_key = key.public_key;
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PRIV_KEY, seed.data(), seed.size()),
        OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, public_key.data(), public_key.size()),
        OSSL_PARAM_construct_end(),
    };
    EVP_PKEY* pkey = nullptr;
    const int made = EVP_PKEY_fromdata(ctx.get(), &pkey, EVP_PKEY_KEYPAIR, const_cast<OSSL_PARAM*>(params));
    OPENSSL_cleanse(seed.data(), seed.size());
    if (made <= 0)
        return std::unexpected(openssl_error("Ed25519 key setup"));
    return Pkey(pkey);
}

std::optional<std::uint8_t> hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<std::uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<std::uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<std::uint8_t>(c - 'A' + 10);
    return std::nullopt;
}

// Two bytes are a text of their own when they are two ASCII characters or one two-byte character.
bool pair_is_utf8(unsigned char first, unsigned char second)
{
    if (first < 0x80 && second < 0x80)
        return true;
    return first >= 0xC2 && first <= 0xDF && second >= 0x80 && second <= 0xBF;
}

// The library reads a null message pointer as no message only on some paths; an empty message is
// given a real address.
const unsigned char* message_data(std::span<const std::uint8_t> message)
{
    static const unsigned char empty = 0;
    return message.empty() ? &empty : message.data();
}

} // namespace

std::expected<SigningKey, std::string> signing_key_from_seed(const Ed25519Seed& seed)
{
    Pkey pkey(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size()));
    if (!pkey)
        return std::unexpected(openssl_error("Ed25519 key derivation"));
    SigningKey key{seed, {}};
    std::size_t length = key.public_key.size();
    if (EVP_PKEY_get_raw_public_key(pkey.get(), key.public_key.data(), &length) != 1 || length != key.public_key.size())
        return std::unexpected(openssl_error("Ed25519 public key export"));
    return key;
}

std::expected<Signature, std::string> sign_message(const SigningKey& key, std::span<const std::uint8_t> message)
{
    auto pkey = key_pair(key);
    if (!pkey)
        return std::unexpected(std::move(pkey).error());
    MdCtx ctx(EVP_MD_CTX_new());
    // Ed25519 hashes internally; the digest must be NULL.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, pkey->get()) != 1)
        return std::unexpected(openssl_error("Ed25519 signing setup"));
    Signature signature{};
    std::size_t length = signature.size();
    if (EVP_DigestSign(ctx.get(), signature.data(), &length, message_data(message), message.size()) != 1
        || length != signature.size())
        return std::unexpected(openssl_error("Ed25519 signing"));
    return signature;
}

std::expected<void, ContractError> verify_signature(const Ed25519PublicKey& public_key,
                                                    std::span<const std::uint8_t> message,
                                                    const Signature& signature)
{
    // The library's check is the required one: S below L, then the encoding of [S]B - [k]A against R.
    Pkey pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, public_key.data(), public_key.size()));
    MdCtx ctx(EVP_MD_CTX_new());
    const bool verified = pkey && ctx
                          && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) == 1
                          && EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), message_data(message),
                                              message.size())
                                 == 1;
    if (verified)
        return {};
    ERR_clear_error();
    return std::unexpected(contract_error::SignatureVerification{});
}

std::string signature_hex(const Signature& signature)
{
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string text;
    text.reserve(signature.size() * 2);
    for (const std::uint8_t byte : signature) {
        text += DIGITS[byte >> 4];
        text += DIGITS[byte & 0x0F];
    }
    return text;
}

std::expected<Signature, ContractError> parse_signature_hex(std::string_view text)
{
    Signature signature{};
    if (text.size() != signature.size() * 2)
        return std::unexpected(
            validation_error(fmt::format("ed25519 signature must be 128 hex characters, got {}", text.size())));
    for (std::size_t i = 0; i < signature.size(); ++i) {
        const std::string_view pair = text.substr(2 * i, 2);
        if (!pair_is_utf8(static_cast<unsigned char>(pair[0]), static_cast<unsigned char>(pair[1])))
            return std::unexpected(validation_error("signature is not ASCII"));
        const auto high = hex_digit(pair[0]);
        const auto low = hex_digit(pair[1]);
        if (!high || !low)
            return std::unexpected(validation_error(fmt::format("invalid hex in signature: {}", quote_text(pair))));
        signature[i] = static_cast<std::uint8_t>(*high << 4 | *low);
    }
    return signature;
}

} // namespace orvelcore
