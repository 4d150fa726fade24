// Signing and verifying a grant against bare libcrypto on the same bytes, measured in the same run.
//
// Prints, after the benchmarks, the ratio of each of our operations to its reference (lowest time over
// the repetitions); the goal is at most 1.15 for both.
#include "orveldeveloper/signing.hpp"
#include "orveldeveloper/verify.hpp"

#include "orvelcore/ed25519.hpp"
#include "orvelcore/time.hpp"
#include "orvelcore/uuid.hpp"
#include "orvelcore/validated.hpp"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

namespace {

using namespace orveldeveloper;

constexpr std::string_view AUDIENCE = "orveldeveloper-desktop-verifier";

template <class T, class E>
T must(std::expected<T, E> value)
{
    if (!value) {
        std::fputs("benchmark setup failed\n", stderr);
        std::abort();
    }
    return std::move(*value);
}

// A grant as the console issues it: one operation, a type-wide scope, no constraints.
CapabilityClaims grant_claims()
{
    const Timestamp issued = *orvelcore::timestamp_from_utc(2026, 3, 1, 8, 0, 0);
    return CapabilityClaims{
        .capability_id = must(orvelcore::parse_uuid("0b7c2f3e-1d4a-4c5b-8e6f-7a8b9c0d1e2f")),
        .issuer = "orveldeveloper-desktop-operator",
        .subject = "3f2a6c1e-8b4d-4e7f-9a01-b2c3d4e5f607",
        .audience = std::string(AUDIENCE),
        .tenant_id = must(orvelcore::parse_uuid("11111111-2222-4333-8444-555555555555")),
        .workspace_id = must(orvelcore::parse_uuid("66666666-7777-4888-9999-aaaaaaaaaaaa")),
        .product_id = must(orvelcore::parse_slug("orveldeveloper")),
        .service_id = std::nullopt,
        .resource_scope = {"webhook", std::nullopt},
        .allowed_operations = {Operation::Write},
        .issued_at = issued,
        .not_before = issued,
        .expires_at = orvelcore::add_seconds_saturating(issued, 86400),
        .nonce = "3b9f1c2d4e5a6b7c8d9e0f1a2b3c4d5e",
        .constraints = {},
    };
}

struct Setup {
    orvelcore::SigningKey owner;
    CapabilityClaims claims;
    SigningBytes bytes;
    SignedCapability grant;
    Timestamp now;
    EVP_PKEY* private_key;
    EVP_PKEY* public_key;

    Setup()
    {
        orvelcore::Ed25519Seed seed{};
        seed.fill(0x42);
        owner = must(orvelcore::signing_key_from_seed(seed));
        claims = grant_claims();
        bytes = must(claims_signing_bytes(claims));
        grant = {claims, claims.capability_id, must(orvelcore::sign_message(owner, bytes))};
        now = orvelcore::add_seconds_saturating(claims.not_before, 3600);
        private_key = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, owner.seed.data(), owner.seed.size());
        public_key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, owner.public_key.data(),
                                                 owner.public_key.size());
    }
};

const Setup& setup()
{
    static const Setup s;
    return s;
}

void claims_bytes_and_sign(benchmark::State& state)
{
    const Setup& s = setup();
    for (auto _ : state) {
        auto bytes = claims_signing_bytes(s.claims);
        auto signature = orvelcore::sign_message(s.owner, *bytes);
        benchmark::DoNotOptimize(signature);
    }
}

// The reference: one signature of the same bytes with a key object made beforehand.
void openssl_sign(benchmark::State& state)
{
    const Setup& s = setup();
    for (auto _ : state) {
        unsigned char signature[64];
        size_t length = sizeof signature;
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, s.private_key);
        EVP_DigestSign(ctx, signature, &length, s.bytes.data(), s.bytes.size());
        EVP_MD_CTX_free(ctx);
        benchmark::DoNotOptimize(signature);
    }
}

void verify_capability(benchmark::State& state)
{
    const Setup& s = setup();
    for (auto _ : state) {
        auto result = verify_signed_capability(s.grant, s.owner.public_key, AUDIENCE, s.now);
        benchmark::DoNotOptimize(result);
    }
}

// The reference: one verification of the same bytes with a key object made beforehand.
void openssl_verify(benchmark::State& state)
{
    const Setup& s = setup();
    for (auto _ : state) {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, s.public_key);
        int ok = EVP_DigestVerify(ctx, s.grant.signature.data(), s.grant.signature.size(), s.bytes.data(),
                                  s.bytes.size());
        EVP_MD_CTX_free(ctx);
        benchmark::DoNotOptimize(ok);
    }
}

BENCHMARK(claims_bytes_and_sign);
BENCHMARK(openssl_sign);
BENCHMARK(verify_capability);
BENCHMARK(openssl_verify);

// Keeps, for every benchmark, the lowest CPU time per iteration over its repetitions while printing as
// usual: a neighbour's load only ever adds time, so the lowest is the least disturbed.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0)
                continue;
            const double ns = run.GetAdjustedCPUTime();
            auto [it, added] = lowest_ns.emplace(run.run_name.function_name, ns);
            if (!added && ns < it->second)
                it->second = ns;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, double> lowest_ns;
};

} // namespace

int main(int argc, char** argv)
{
    // Repeated and interleaved by default so that a neighbour's load falls on both sides of a ratio;
    // flags given on the command line come later and win.
    std::vector<char*> args{argv[0], const_cast<char*>("--benchmark_repetitions=15"),
                            const_cast<char*>("--benchmark_enable_random_interleaving=true"),
                            const_cast<char*>("--benchmark_min_time=0.1")};
    args.insert(args.end(), argv + 1, argv + argc);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto ratio = [&](const char* ours, const char* reference) {
        const auto a = reporter.lowest_ns.find(ours);
        const auto b = reporter.lowest_ns.find(reference);
        if (a != reporter.lowest_ns.end() && b != reporter.lowest_ns.end() && b->second > 0)
            std::printf("ratio %s / %s = %.3f (goal <= 1.15)\n", ours, reference, a->second / b->second);
    };
    ratio("claims_bytes_and_sign", "openssl_sign");
    ratio("verify_capability", "openssl_verify");
    return 0;
}
