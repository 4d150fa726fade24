/*
 * Tests serve_asset and page_policy against the embedded test table. Bodies are compared with the
 * page's source files on disk, and the debug log is captured to check which fallbacks were tried.
 * Script hashes are recomputed with OpenSSL, so the expected policies follow the files' content.
 */
#include "platform/webview/assets.hpp"
#include "platform/webview/config.hpp"

#include "platform/log/log.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <fstream>
#include <functional>
#include <iterator>

#include <sys/mman.h>
#include <unistd.h>

namespace webview_test {
extern const platform::webview::EmbeddedFiles TEST_PAGE;
}

using namespace platform::webview;
using webview_test::TEST_PAGE;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Reads a page source file whole and in binary, so it compares byte for byte with the decompressed
// body. A missing file reads as empty.
std::string source_file(const std::string& relative)
{
    std::ifstream in(std::string(ORVEL_SOURCE_DIR) + "/platform/webview/tests/page/" + relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string sha256_source(const std::string& bytes)
{
    // A SHA-256 digest is 32 bytes. In base64 that is 44 characters plus the terminator, well
    // within the zeroed 64-byte buffer.
    unsigned char digest[32];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    unsigned char base64[64] = {};
    EVP_EncodeBlock(base64, digest, 32);
    return "'sha256-" + std::string(reinterpret_cast<char*>(base64)) + "'";
}

// The log lines written while fn runs, through a sink installed once per process at DEBUG.
std::vector<std::string> debug_lines(const std::function<void()>& fn)
{
    // The memory file is created and the sink installed on the first call only; later calls reuse
    // the same descriptor.
    static const int fd = [] {
        int memfd = ::memfd_create("log", 0);
        platform::log::Settings settings{.colour = false, .filter = platform::log::parse_filter("debug").filter,
                                         .fd = memfd};
        EXPECT_TRUE(platform::log::install(std::move(settings)).has_value());
        return memfd;
    }();
    // Each capture reads only what was appended after this offset, so lines from earlier calls are
    // not seen again.
    const off_t start = ::lseek(fd, 0, SEEK_END);
    fn();
    const off_t end = ::lseek(fd, 0, SEEK_END);
    std::string text(static_cast<std::size_t>(end - start), '\0');
    EXPECT_EQ(::pread(fd, text.data(), text.size(), start), end - start);
    std::vector<std::string> lines;
    // Every log line ends in a newline; the text up to the first space is dropped from each.
    for (std::size_t at = 0; at < text.size();) {
        std::size_t newline = text.find('\n', at);
        std::string line = text.substr(at, newline - at);
        // Drop the time stamp: "<stamp> DEBUG platform::webview: <message>".
        lines.push_back(line.substr(line.find(' ') + 1));
        at = newline + 1;
    }
    return lines;
}

// The default policy is built once and shared by every test.
const std::string POLICY = content_security_policy();

} // namespace

TEST(ServeAsset, FilesAnswerWithTheirBytesAndContentType)
{
    struct Case {
        std::string path, file, type;
    };
    // A trailing slash, an encoded space and an encoded letter in a directory name must reach the
    // file directly, with no fallback logged.
    for (const Case& c : std::vector<Case>{
             {"/index.html", "index.html", "text/html"},
             {"/assets/app.js", "assets/app.js", "text/javascript"},
             {"/assets/app.css", "assets/app.css", "text/css"},
             {"/assets/app.css/", "assets/app.css", "text/css"},
             {"/with%20space.txt", "with space.txt", "text/plain"},
             {"/%61ssets/app.js", "assets/app.js", "text/javascript"},
         }) {
        SCOPED_TRACE(c.path);
        std::vector<std::string> lines;
        AssetResponse response;
        lines = debug_lines([&] { response = serve_asset(TEST_PAGE, POLICY, c.path); });
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.body, source_file(c.file));
        EXPECT_EQ(response.content_type, c.type);
        EXPECT_THAT(lines, IsEmpty());
        // Non-HTML files must carry no headers; the HTML policy is checked in the tests below.
        if (!c.file.ends_with(".html")) {
            EXPECT_THAT(response.headers, IsEmpty());
        }
    }
}

TEST(ServeAsset, EachFallBackIsTriedInOrderAndLogged)
{
    struct Case {
        std::string path, file;
        std::vector<std::string> lines;
    };
    const std::string prefix = "DEBUG platform::webview: ";
    // "" and "/" go straight to index.html with no log line. Each other case logs one line per
    // failed lookup before the one that matched.
    for (const Case& c : std::vector<Case>{
             {"", "index.html", {}},
             {"/", "index.html", {}},
             {"/docs", "docs.html", {prefix + "Asset `docs` not found; fallback to docs.html"}},
             {"/guide/", "guide/index.html",
              {prefix + "Asset `guide` not found; fallback to guide.html",
               prefix + "Asset `guide` not found; fallback to guide/index.html"}},
             {"/settings", "index.html",
              {prefix + "Asset `settings` not found; fallback to settings.html",
               prefix + "Asset `settings` not found; fallback to settings/index.html",
               prefix + "Asset `settings` not found; fallback to index.html"}},
             // Nothing outside the table is reachable, whatever the path says.
             {"/../../etc/passwd", "index.html",
              {prefix + "Asset `../../etc/passwd` not found; fallback to ../../etc/passwd.html",
               prefix + "Asset `../../etc/passwd` not found; fallback to ../../etc/passwd/index.html",
               prefix + "Asset `../../etc/passwd` not found; fallback to index.html"}},
         }) {
        SCOPED_TRACE(c.path);
        AssetResponse response;
        std::vector<std::string> lines = debug_lines([&] { response = serve_asset(TEST_PAGE, POLICY, c.path); });
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.body, source_file(c.file));
        EXPECT_EQ(response.content_type, "text/html");
        EXPECT_EQ(lines, c.lines);
        // Every file served here is HTML, so exactly one header is expected.
        ASSERT_EQ(response.headers.size(), 1u);
        EXPECT_EQ(response.headers[0].first, "Content-Security-Policy");
    }
}

TEST(ServeAsset, PagePolicyAddsScriptSrcWithSelfAndTheScriptHashes)
{
    // The table's script hashes must be exactly the hash of the app.js source, so a table built
    // from other content fails here.
    const std::string script_hash = sha256_source(source_file("assets/app.js"));
    EXPECT_THAT(std::vector<std::string>(TEST_PAGE.script_hashes.begin(), TEST_PAGE.script_hashes.end()),
                ElementsAre(script_hash));

    AssetResponse page = serve_asset(TEST_PAGE, POLICY, "/index.html");
    ASSERT_EQ(page.headers.size(), 1u);
    // index.html has no inline script, so only the file hash follows 'self'.
    EXPECT_EQ(page.headers[0].second,
              "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; font-src 'self'; "
              "connect-src ipc: http://ipc.localhost; script-src 'self' " + script_hash);

    // A page's inline script hash comes before the script files' hashes.
    AssetResponse docs = serve_asset(TEST_PAGE, POLICY, "/docs.html");
    ASSERT_EQ(docs.headers.size(), 1u);
    EXPECT_THAT(docs.headers[0].second,
                ::testing::EndsWith("; script-src 'self' " + sha256_source("window.inline = 1;") + " " + script_hash));
}

TEST(PagePolicy, ExtendsAConfiguredScriptSrcWithoutRepeatingSelf)
{
    const std::string_view hashes[] = {"'sha256-A='"};
    // An existing script-src keeps its sources and its 'self' is not added twice. A doubled space
    // between directives collapses to one separator.
    EXPECT_EQ(page_policy("default-src 'self'; script-src 'self' https://x", {}, hashes),
              "default-src 'self'; script-src 'self' https://x 'sha256-A='");
    // Without 'self' in the configured script-src, it is appended before the hashes.
    EXPECT_EQ(page_policy("script-src https://x", {}, hashes), "script-src https://x 'self' 'sha256-A='");
    // No hashes: the policy stays as configured, without a script-src.
    EXPECT_EQ(page_policy("default-src 'self';  img-src data:", {}, {}), "default-src 'self'; img-src data:");
}

TEST(ServeAsset, TableWithoutIndexAnswers404AndStoredBytesThatDoNotDecompressAnswer500)
{
    // Bytes that are not a valid brotli stream answer 500. The same table has no index.html, so
    // the root falls through every fallback to 404.
    const std::uint8_t garbage[] = {0xff, 0xff, 0xff, 0xff};
    const EmbeddedFile files[] = {{"/broken.js", garbage, 10, {}}};
    const EmbeddedFiles table{files, {}};
    EXPECT_EQ(serve_asset(table, POLICY, "/broken.js").status, 500);
    EXPECT_EQ(serve_asset(table, POLICY, "/").status, 404);
}
