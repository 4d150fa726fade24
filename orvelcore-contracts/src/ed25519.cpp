#include "orvelcore/ed25519.hpp"

#include "orvelcore/hex.hpp"
#include "orvelcore/quote.hpp"

#include <memory>
#include <optional>

#include <fmt/format.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>

namespace orvelcore {

namespace {

struct PkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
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

std::expected<Pkey, std::string> private_key_object(const Ed25519Seed& seed)
{
    Pkey pkey(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size()));
    if (!pkey)
        return std::unexpected(openssl_error("Ed25519 key derivation"));
    return pkey;
}

std::expected<Ed25519PublicKey, std::string> public_key_of(EVP_PKEY* pkey)
{
    Ed25519PublicKey public_key{};
    std::size_t length = public_key.size();
    if (EVP_PKEY_get_raw_public_key(pkey, public_key.data(), &length) != 1 || length != public_key.size())
        return std::unexpected(openssl_error("Ed25519 public key export"));
    return public_key;
}

// The library's object of the key pair, made from the seed. Its public half must be the key's own:
// signatures under a wrong public key would not verify and, next to right ones, give the secret away.
std::expected<Pkey, std::string> key_pair(const SigningKey& key)
{
    auto pkey = private_key_object(key.seed);
    if (!pkey)
        return pkey;
    const auto derived = public_key_of(pkey->get());
    if (!derived)
        return std::unexpected(derived.error());
    if (*derived != key.public_key)
        return std::unexpected(std::string("Ed25519 signing key: the public key does not belong to the seed"));
    return pkey;
}

// The library's object of the key. The console signs with the same two keys again and again, and
// making the object costs as much as a signature, so each thread keeps the one it signed with last.
std::expected<EVP_PKEY*, std::string> key_object(const SigningKey& key)
{
    struct Last {
        SigningKey key{};
        Pkey pkey;
        ~Last() { OPENSSL_cleanse(key.seed.data(), key.seed.size()); }
    };
    thread_local Last last;
    const bool same = last.pkey && CRYPTO_memcmp(last.key.seed.data(), key.seed.data(), key.seed.size()) == 0
                      && last.key.public_key == key.public_key;
    if (!same) {
        auto made = key_pair(key);
        if (!made)
            return std::unexpected(std::move(made).error());
        last.pkey = std::move(*made);
        last.key = key;
    }
    return last.pkey.get();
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
    auto pkey = private_key_object(seed);
    if (!pkey)
        return std::unexpected(std::move(pkey).error());
    auto public_key = public_key_of(pkey->get());
    if (!public_key)
        return std::unexpected(std::move(public_key).error());
    return SigningKey{seed, *public_key};
}

std::expected<Signature, std::string> sign_message(const SigningKey& key, std::span<const std::uint8_t> message)
{
    auto pkey = key_object(key);
    if (!pkey)
        return std::unexpected(std::move(pkey).error());
    MdCtx ctx(EVP_MD_CTX_new());
    // Ed25519 hashes internally; the digest must be NULL.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, *pkey) != 1)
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
    return hex_text(signature);
}

std::expected<Signature, ContractError> parse_signature_hex(std::string_view text)
{
    Signature signature{};
    if (text.size() != signature.size() * 2)
        return std::unexpected(
            validation_error(fmt::format("ed25519 signature must be 128 hex characters, got {}", text.size())));
    if (auto decoded = decode_hex_pairs(text, signature); !decoded) {
        if (decoded.error().kind == HexPairFault::NotText)
            return std::unexpected(validation_error("signature is not ASCII"));
        const std::string_view pair = text.substr(2 * decoded.error().pair, 2);
        return std::unexpected(validation_error(fmt::format("invalid hex in signature: {}", quote_text(pair))));
    }
    return signature;
}

} // namespace orvelcore
