// The embedded web files: the table that the build-time generator (tools/embed_files.cpp) emits and the
// page server reads, and the answer to one request of the page scheme.
//
// Serving is a pure function of the table, the configured policy and the request path; it logs each
// fall-back at DEBUG under LOG_TARGET and keeps nothing between requests (every file is decompressed
// anew). Any thread; the table is a constant.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::webview {

// The target of the web-view layer's own log events.
inline constexpr std::string_view LOG_TARGET = "platform::webview";

struct EmbeddedFile {
    std::string_view key;                     // the path with a leading "/", as "/assets/index.js"
    std::span<const std::uint8_t> brotli;     // the stored bytes
    std::size_t size = 0;                     // the length after decompression
    std::span<const std::string_view> inline_script_hashes;  // HTML pages: "'sha256-…'" of inline scripts
};

struct EmbeddedFiles {
    std::span<const EmbeddedFile> files;                // sorted by key, byte order
    std::span<const std::string_view> script_hashes;   // "'sha256-…'" of every script file
};

struct AssetResponse {
    int status = 200;
    std::string content_type;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

const EmbeddedFile* find_file(const EmbeddedFiles& table, std::string_view key);

// Decompresses one stored file; an empty result with false when the stored bytes are not valid Brotli.
bool decompress(const EmbeddedFile& file, std::string& out);

// The content type that fits the key's extension.
std::string_view content_type_of(std::string_view key);

// The policy of an HTML page: the configured directives, with script-src holding 'self' and the hashes
// of the page's inline scripts and of the script files.
std::string page_policy(std::string_view configured, std::span<const std::string_view> page_hashes,
                        std::span<const std::string_view> global_hashes);

// The answer to a request of the page scheme for this path (as "/index.html", "/", "" or "/settings").
// A path with no file falls back to path.html, path/index.html and then index.html; only a table
// without index.html answers 404.
AssetResponse serve_asset(const EmbeddedFiles& table, std::string_view configured_policy, std::string_view path);

} // namespace platform::webview
