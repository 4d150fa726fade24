// Reading a grants file of 10,000 signed capabilities straight into records with our streaming reader,
// against building a generic tree of the same text with nlohmann::json::parse, in the same run.
// Prints the ratio of the two times; the goal is at most 0.5.
#include "orveldeveloper/readers.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

using namespace orveldeveloper;

namespace {

// Each record's ids and nonce are derived from its index, so all 10,000 records differ while the
// text keeps the same shape.
constexpr int GRANT_COUNT = 10'000;

// The grants file as the console writes it: pretty JSON, two spaces per level, members in order.
std::string grants_file()
{
    // One fixed 128-character value serves as every record's signature, so each record has the
    // same length.
    const std::string signature(128, 'c');
    std::string text = "[";
    for (int i = 0; i < GRANT_COUNT; ++i) {
        // The first record gets no comma before it; every record starts on a new line, so the
        // array reads as pretty JSON. The ids use the index as 12 hex digits, the nonce uses index
        // times 7919 as 32, and every third record is revoked.
        text += fmt::format(R"({}
  {{
    "app_id": "0b9a4c1e-7f3d-4a52-9c6e-{:012x}",
    "capability": "generate_sdk",
    "signed": {{
      "claims": {{
        "capability_id": "9e8d7c6b-5a49-4382-b1a0-{:012x}",
        "issuer": "orveldeveloper-desktop-operator",
        "subject": "0b9a4c1e-7f3d-4a52-9c6e-{:012x}",
        "audience": "orveldeveloper-desktop-verifier",
        "tenant_id": "11111111-2222-4333-8444-555555555555",
        "workspace_id": "66666666-7777-4888-9999-aaaaaaaaaaaa",
        "product_id": "orveldeveloper",
        "resource_scope": {{
          "resource_type": "sdk"
        }},
        "allowed_operations": [
          "write"
        ],
        "issued_at": "2026-03-01T08:00:00Z",
        "not_before": "2026-03-01T08:00:00Z",
        "expires_at": "2026-03-02T08:00:00.123456789Z",
        "nonce": "{:032x}",
        "constraints": {{}}
      }},
      "key_id": "c0ffee00-0000-4000-8000-{:012x}",
      "signature": "{}"
    }},
    "issued_at": "2026-03-01T08:00:00Z",
    "expires_at": "2026-03-02T08:00:00.123456789Z",
    "revoked": {}
  }})",
                            i == 0 ? "" : ",", i, i, i, i * 7919, i, signature, i % 3 == 0 ? "true" : "false");
    }
    // The closing bracket goes on its own line after the last record.
    text += "\n]";
    return text;
}

// The engine's store record, described with the same machinery as the contract records.
struct GrantRecord {
    Uuid app_id;
    AppCapability capability{};
    SignedCapability signed_capability;
    Timestamp issued_at;
    Timestamp expires_at;
    bool revoked = false;
};

// Six member readers, one per field; the JSON name "signed" fills signed_capability, and the Skip
// setting governs members the shape does not list.
constexpr RecordShape<GrantRecord, 6> GRANT_RECORD{"GrantRecord", UnknownMembers::Skip, {
    member<&GrantRecord::app_id, read_uuid_member>("app_id"),
    member<&GrantRecord::capability, read_app_capability>("capability"),
    member<&GrantRecord::signed_capability, read_signed_capability>("signed"),
    member<&GrantRecord::issued_at, read_timestamp_member>("issued_at"),
    member<&GrantRecord::expires_at, read_timestamp_member>("expires_at"),
    member<&GrantRecord::revoked, read_bool_member>("revoked"),
}};

ReadResult<std::vector<GrantRecord>> read_grants(Reader& in)
{
    // The lambda reads one array element as a whole GrantRecord through the shape above.
    return read_array(in, [](Reader& r) { return read_record(r, GRANT_RECORD); });
}

const std::string& text()
{
    // Built once on the first call, so the timed loops reuse the same text and its size.
    static const std::string file = grants_file();
    return file;
}

void BM_OurReaderIntoRecords(benchmark::State& state)
{
    for (auto _ : state) {
        auto grants = read_document(text(), read_grants);
        // A failed read or a short count stops the benchmark with an error, and the reporter then
        // keeps no time for it, so no ratio is printed.
        if (!grants || grants->size() != GRANT_COUNT) {
            state.SkipWithError(grants ? "wrong count" : read_error_text(grants.error()).c_str());
            return;
        }
        benchmark::DoNotOptimize(grants);
    }
    // Bytes processed lets the console show throughput over the whole file for each iteration.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
}

void BM_NlohmannParse(benchmark::State& state)
{
    for (auto _ : state) {
        auto tree = nlohmann::json::parse(text());
        benchmark::DoNotOptimize(tree);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
}

BENCHMARK(BM_OurReaderIntoRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannParse)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration so that the ratio can be printed after the run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // Only plain iteration runs that finished without error are kept; aggregate rows are
        // passed over.
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
        // The runs are still printed as the console reporter would print them.
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ours = reporter.times.find("BM_OurReaderIntoRecords");
    const auto reference = reporter.times.find("BM_NlohmannParse");
    // The ratio needs both benchmarks; if a filter or an error leaves one out, nothing is printed.
    // Both use milliseconds, so the units cancel.
    if (ours != reporter.times.end() && reference != reporter.times.end())
        std::printf("ratio (our reader / nlohmann::json::parse) over %d grants, %zu bytes: %.3f (goal <= 0.5)\n",
                    GRANT_COUNT, text().size(), ours->second / reference->second);
    benchmark::Shutdown();
    return 0;
}
