// A ledger writer killed at random moments never leaves a grants.json that fails to load: the file
// always holds a list that a save completed or the one being saved.
#include "store_files.hpp"

#include "engine_test_support.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <random>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace desktop;

namespace {

constexpr std::size_t KILLS = 50;
constexpr std::size_t LEDGER_LIMIT = 300;  // the writer starts over beyond this, to keep each save short

// Grant number k of the ledger: the sample grant with its own capability id.
GrantRecord numbered_grant(std::size_t k)
{
    GrantRecord grant = engine_test::full_grant();
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t i = 0; i < 8; ++i)
        bytes[i] = static_cast<std::uint8_t>(k >> (8 * i));
    grant.signed_.claims.capability_id = orvelcore::uuid_v4_from_bytes(bytes);
    return grant;
}

std::vector<GrantRecord> numbered_ledger(std::size_t size)
{
    std::vector<GrantRecord> records;
    for (std::size_t k = 0; k < size; ++k)
        records.push_back(numbered_grant(k));
    return records;
}

// Appends grants and saves after each one, reporting every completed save's size on report_fd, until killed.
[[noreturn]] void write_forever(const std::filesystem::path& path, std::vector<GrantRecord> records, int report_fd)
{
    GrantStore store(path, std::move(records));
    while (true) {
        if (store.records().size() >= LEDGER_LIMIT)
            store.edit([](std::vector<GrantRecord>& list) { list.clear(); });
        store.append(numbered_grant(store.records().size()));
        if (!save_grants(store))
            ::_exit(1);
        const std::uint32_t size = static_cast<std::uint32_t>(store.records().size());
        if (::write(report_fd, &size, sizeof size) != sizeof size)
            ::_exit(1);
    }
}

// The size of the last save the writer reported, or fallback when it reported none.
std::size_t last_reported(int fd, std::size_t fallback)
{
    std::uint32_t size = 0;
    std::size_t last = fallback;
    while (::read(fd, &size, sizeof size) == sizeof size)
        last = size;
    return last;
}

} // namespace

TEST(StoreCrash, KilledWriterLeavesALoadableLedger)
{
    engine_test::TempFolder folder;
    const auto path = folder.path() / "grants.json";
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> delay_us(200, 20'000);
    std::vector<GrantRecord> ledger;
    std::size_t saves_seen = 0;

    for (std::size_t round = 0; round < KILLS; ++round) {
        SCOPED_TRACE(round);
        int report[2];
        ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(report[0]);
            write_forever(path, ledger, report[1]);
        }
        ::close(report[1]);
        // Let one save complete first: on a slow or loaded machine a save can take longer than the
        // longest delay, and the kills must still land between and inside saves, not only before them.
        std::uint32_t first = 0;
        ASSERT_EQ(::read(report[0], &first, sizeof first), static_cast<ssize_t>(sizeof first));
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own with status " << status;

        const std::size_t before = ledger.size();
        const std::size_t completed = last_reported(report[0], first);
        ::close(report[0]);
        saves_seen += completed != before;

        auto loaded = load_grant_store(folder.path());
        ASSERT_TRUE(loaded) << loaded.error().message;
        // The last completed list, or the one whose save was cut short (one more grant, or a new start).
        const std::size_t in_flight = completed >= LEDGER_LIMIT ? 1 : completed + 1;
        EXPECT_TRUE(loaded->size() == completed || loaded->size() == in_flight)
            << "loaded " << loaded->size() << " grants; completed " << completed;
        EXPECT_EQ(grants_file_text(*loaded), grants_file_text(numbered_ledger(loaded->size())));
        ledger = std::move(*loaded);
    }
    EXPECT_GT(saves_seen, 0u);  // the kills did land in the middle of saving
}
