// The store files' cost against what the work itself needs, measured in the same run:
//   save_grants of 10,000 grants / one write and one fsync of the same bytes   (goal: at most 1.5)
//   load_grant_store of that file / nlohmann::json::parse of the same text      (goal: at most 0.5)
// The text building and the durable write alone show where a save's time goes. Each time is the median of
// nine repetitions, run in random order among the benchmarks (unless the command line says otherwise), so
// that a change in the machine's load falls on all of them alike.
#include "store_files.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace desktop;

namespace {

constexpr std::size_t GRANT_COUNT = 10'000;

GrantRecord grant(std::size_t k)
{
    using namespace orveldeveloper;
    GrantRecord record;
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t i = 0; i < 8; ++i)
        bytes[i] = static_cast<std::uint8_t>(k >> (8 * i));
    const Uuid id = orvelcore::uuid_v4_from_bytes(bytes);
    record.app_id = orvelcore::parse_uuid("3f2a6c1e-8b4d-4e7f-9a01-b2c3d4e5f607").value();
    record.capability = AppCapability::GenerateSdk;
    CapabilityClaims& c = record.signed_.claims;
    c.capability_id = id;
    c.issuer = "orveldeveloper-desktop-operator";
    c.subject = "app:3f2a6c1e-8b4d-4e7f-9a01-b2c3d4e5f607";
    c.audience = "orveldeveloper-desktop-verifier";
    c.tenant_id = orvelcore::parse_uuid("11111111-2222-4333-8444-555555555555").value();
    c.workspace_id = orvelcore::parse_uuid("66666666-7777-4888-9999-aaaaaaaaaaaa").value();
    c.product_id = orvelcore::parse_slug("orveldeveloper").value();
    c.resource_scope = {"sdk_package", std::nullopt};
    c.allowed_operations = {Operation::Write};
    c.issued_at = {1'772'352'000 + static_cast<std::int64_t>(k), 123'456'789, 0};
    c.not_before = c.issued_at;
    c.expires_at = {c.issued_at.unix_seconds + 86'400, c.issued_at.nanosecond, 0};
    c.nonce = orvelcore::uuid_text(id);
    record.signed_.key_id = id;
    for (std::size_t i = 0; i < record.signed_.signature.size(); ++i)
        record.signed_.signature[i] = static_cast<std::uint8_t>(i * 7 + k);
    record.issued_at = c.issued_at;
    record.expires_at = c.expires_at;
    return record;
}

struct Fixture {
    std::filesystem::path folder;
    GrantStore store;
    std::string text;  // the saved file

    Fixture() : folder(make_folder()), store(folder / "grants.json", ledger())
    {
        text = grants_file_text(store.records());
        if (!save_grants(store))
            std::abort();
    }
    ~Fixture() { std::filesystem::remove_all(folder); }

    static std::vector<GrantRecord> ledger()
    {
        std::vector<GrantRecord> records;
        for (std::size_t k = 0; k < GRANT_COUNT; ++k)
            records.push_back(grant(k));
        return records;
    }

    static std::filesystem::path make_folder()
    {
        std::string name = (std::filesystem::temp_directory_path() / "bench-store-XXXXXX").string();
        if (::mkdtemp(name.data()) == nullptr)
            std::abort();
        return name;
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void save_grants_10k(benchmark::State& state)
{
    for (auto _ : state)
        if (!save_grants(fixture().store))
            state.SkipWithError("save failed");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fixture().text.size()));
}

// The serialisation alone, to show where the save's time goes.
void grants_file_text_10k(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(grants_file_text(fixture().store.records()));
}

// The durable write of the text alone: temporary file, its flush, the rename and the folder's flush.
void write_store_file_10k(benchmark::State& state)
{
    for (auto _ : state)
        if (!write_store_file(fixture().store.file_path, fixture().text, StoreId::Grants))
            state.SkipWithError("write failed");
}

// The floor: the same bytes, already serialised, in one write and one fsync.
void write_and_fsync(benchmark::State& state)
{
    const std::string& text = fixture().text;
    const std::filesystem::path path = fixture().folder / "floor.json";
    for (auto _ : state) {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) || ::fsync(fd) != 0)
            state.SkipWithError("write failed");
        ::close(fd);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void load_grant_store_10k(benchmark::State& state)
{
    for (auto _ : state) {
        auto records = load_grant_store(fixture().folder);
        if (!records || records->size() != GRANT_COUNT)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(records);
    }
}

// The reference: the same file read the same way and parsed into a generic JSON tree.
void nlohmann_parse(benchmark::State& state)
{
    const std::filesystem::path path = fixture().folder / "grants.json";
    for (auto _ : state) {
        auto text = read_store_text(path);
        if (!text)
            state.SkipWithError("read failed");
        auto value = nlohmann::json::parse(*text);
        benchmark::DoNotOptimize(value);
    }
}

// Shows the runs as usual and keeps each benchmark's median real time for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> median;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.aggregate_name == "median")
                median[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

void print_ratio(const RatioReporter& reporter, const char* measured, const char* reference, double goal)
{
    const auto m = reporter.median.find(measured);
    const auto r = reporter.median.find(reference);
    if (m == reporter.median.end() || r == reporter.median.end() || r->second <= 0) {
        fmt::print("{} / {}: not measured\n", measured, reference);
        return;
    }
    const double ratio = m->second / r->second;
    fmt::print("{} / {} = {:.2f} (goal at most {:.1f}: {})\n", measured, reference, ratio, goal,
               ratio <= goal ? "met" : "missed");
}

} // namespace

BENCHMARK(save_grants_10k)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(grants_file_text_10k)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(write_store_file_10k)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(write_and_fsync)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(load_grant_store_10k)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(nlohmann_parse)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    std::vector<char*> args(argv, argv + argc);
    std::string interleaving = "--benchmark_enable_random_interleaving=true";
    const auto names_interleaving = [](const char* arg) {
        return std::string_view(arg).starts_with("--benchmark_enable_random_interleaving");
    };
    if (std::none_of(args.begin(), args.end(), names_interleaving))
        args.insert(args.begin() + 1, interleaving.data());
    argc = static_cast<int>(args.size());
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    fixture();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_ratio(reporter, "save_grants_10k", "write_and_fsync", 1.5);
    print_ratio(reporter, "load_grant_store_10k", "nlohmann_parse", 0.5);
    benchmark::Shutdown();
    return 0;
}
