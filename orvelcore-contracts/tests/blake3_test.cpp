/*
 * Tests blake3 and blake3_extended in two ways. The first compares them with published vectors
 * read as JSON from ORVEL_TESTDATA_DIR, whose inputs are rebuilt by vector_input. The second, when
 * the b3sum command is installed, compares them with b3sum run on random inputs written to
 * temporary files. The first test checks the default 32-byte digest, the full extended output and
 * several prefixes of it. The second compares 32- and 200-byte outputs at lengths chosen around
 * block, chunk and tree edges.
 */
#include "orvelcore/blake3.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

using orvelcore::blake3;
using orvelcore::blake3_extended;

namespace {

std::string hex(std::span<const std::uint8_t> bytes)
{
    // Two lower-case hex digits per byte with no separator; an empty span gives an empty text.
    return fmt::format("{:02x}", fmt::join(bytes, ""));
}

// The published vectors' input: the bytes 0 to 250, repeated.
std::vector<std::uint8_t> vector_input(std::size_t length)
{
    std::vector<std::uint8_t> input(length);
    for (std::size_t i = 0; i < length; ++i)
        input[i] = static_cast<std::uint8_t>(i % 251);
    return input;
}

} // namespace

TEST(Blake3, PublishedVectors)
{
    std::ifstream file(ORVEL_TESTDATA_DIR "/blake3/test_vectors.json");
    ASSERT_TRUE(file) << "missing " ORVEL_TESTDATA_DIR "/blake3/test_vectors.json";
    const auto vectors = nlohmann::json::parse(file);
    ASSERT_FALSE(vectors.at("cases").empty());
    for (const auto& test : vectors.at("cases")) {
        const std::size_t length = test.at("input_len");
        const std::string expected = test.at("hash");
        const auto input = vector_input(length);
        SCOPED_TRACE(fmt::format("input_len {}", length));

        // The vectors' hash is hex of an extended output; its first 64 hex digits are the 32-byte
        // default digest, and half its length is the byte count passed below.
        EXPECT_EQ(hex(blake3(input)), expected.substr(0, 64));
        EXPECT_EQ(hex(blake3_extended(input, expected.size() / 2)), expected);
        // Shorter reads are prefixes, whether they end inside or at the edge of a 64-byte output block.
        for (std::size_t prefix : {0, 1, 32, 64, 65})
            EXPECT_EQ(hex(blake3_extended(input, prefix)), expected.substr(0, 2 * prefix)) << "prefix " << prefix;
    }
}

namespace {

// Owns one file created by mkstemp and removes it on destruction. Copying is deleted so the file
// is removed only once.
class TemporaryFile {
public:
    explicit TemporaryFile(std::span<const std::uint8_t> bytes)
    {
        // mkstemp replaces the XXXXXX in place, so path_ must be writable and holds the real name
        // afterwards.
        path_ = (std::filesystem::temp_directory_path() / "orvel-blake3-XXXXXX").string();
        const int fd = mkstemp(path_.data());
        if (fd < 0)
            throw std::runtime_error("mkstemp failed");
        std::size_t written = 0;
        // write may store fewer bytes than asked for, so the loop continues from where it stopped;
        // an error or a zero return ends it.
        while (written < bytes.size()) {
            const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
            if (n <= 0)
                break;
            written += static_cast<std::size_t>(n);
        }
        close(fd);
        if (written != bytes.size())
            throw std::runtime_error("short write to " + path_);
    }
    ~TemporaryFile() { std::filesystem::remove(path_); }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The hex digest that b3sum prints for the file, or an empty text when it could not run.
std::string b3sum_hex(const std::string& path, std::size_t length)
{
    // --no-names makes b3sum print only the digest, and --length sets the output size in bytes.
    const std::string command = fmt::format("b3sum --no-names --length {} '{}'", length, path);
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return {};
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe))
        out += buffer;
    // A nonzero exit status is handled like a failed popen.
    if (pclose(pipe) != 0)
        return {};
    // Strips the line ending so the text compares directly with hex().
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

} // namespace

TEST(Blake3, AgreesWithB3sumAroundChunkAndTreeBoundaries)
{
    // `command -v` exits nonzero when the name is not found on the search path.
    if (std::system("command -v b3sum >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "b3sum is not installed";

    // Lengths at block, chunk and subtree edges: one chunk, a lone partial chunk on the right, uneven trees.
    const std::size_t lengths[] = {1, 63, 64, 65, 1023, 1024, 1025, 2047, 2048, 2049, 3 * 1024 + 17,
                                   4095, 4096, 4097, 5 * 1024, 7 * 1024 + 1, 8193, 65536 + 1, (1 << 20) + 3};
    // A fixed seed makes every run hash the same inputs, so a failure can be reproduced.
    std::mt19937 random(20260301);
    for (std::size_t length : lengths) {
        std::vector<std::uint8_t> input(length);
        for (auto& byte : input)
            byte = static_cast<std::uint8_t>(random());
        const TemporaryFile file(input);
        SCOPED_TRACE(fmt::format("length {}", length));

        EXPECT_EQ(hex(blake3(input)), b3sum_hex(file.path(), 32));
        // 200 bytes is three full 64-byte output blocks plus 8 bytes, so the extended read crosses
        // block edges.
        EXPECT_EQ(hex(blake3_extended(input, 200)), b3sum_hex(file.path(), 200));
    }
}
