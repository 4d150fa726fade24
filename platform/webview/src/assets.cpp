/*
 * Serves the embedded page files. A request path is percent-decoded, looked up in a key-sorted
 * table with up to three fallbacks, brotli-decompressed, and answered with a content type. HTML
 * files also get a Content-Security-Policy header. serve_asset drives the flow: find_file
 * binary-searches the table, decompress expands the stored bytes, content_type_of picks a type by
 * extension, and page_policy rebuilds the configured policy with the script hashes added. Each
 * fallback that is tried is logged at debug level.
 */
#include "platform/webview/assets.hpp"

#include "platform/webview/bridge.hpp"

#include "platform/log/log.hpp"

#include <brotli/decode.h>
#include <fmt/format.h>

#include <algorithm>

namespace platform::webview {

namespace {

// Fallback notes go out at debug level only, so they show only when the log filter lets debug
// through.
void log_fallback(std::string_view text)
{
    platform::log::event(platform::log::Level::Debug, LOG_TARGET, text);
}

// Splits on ';' and trims spaces at both ends; empty pieces are dropped, so "a;;  b; " gives "a"
// and "b".
std::vector<std::string_view> split_directives(std::string_view policy)
{
    std::vector<std::string_view> directives;
    while (!policy.empty()) {
        std::size_t end = policy.find(';');
        std::string_view piece = policy.substr(0, end);
        while (piece.starts_with(' '))
            piece.remove_prefix(1);
        while (piece.ends_with(' '))
            piece.remove_suffix(1);
        if (!piece.empty())
            directives.push_back(piece);
        if (end == std::string_view::npos)
            break;
        policy.remove_prefix(end + 1);
    }
    return directives;
}

// Matches source only as a whole space-separated token after the directive name. "script-src
// 'self'" matches, but "script-src x'self'" does not, and a match at position 0 never counts.
bool has_source(std::string_view directive, std::string_view source)
{
    std::size_t at = 0;
    while ((at = directive.find(source, at)) != std::string_view::npos) {
        std::size_t end = at + source.size();
        if (at > 0 && directive[at - 1] == ' ' && (end == directive.size() || directive[end] == ' '))
            return true;
        // Skip past this occurrence so the next find cannot return the same position.
        at = end;
    }
    return false;
}

} // namespace

const EmbeddedFile* find_file(const EmbeddedFiles& table, std::string_view key)
{
    // Binary search, so the table must be sorted by key in std::string_view order or files are
    // missed.
    auto it = std::lower_bound(table.files.begin(), table.files.end(), key,
                               [](const EmbeddedFile& file, std::string_view k) { return file.key < k; });
    if (it == table.files.end() || it->key != key)
        return nullptr;
    return &*it;
}

bool decompress(const EmbeddedFile& file, std::string& out)
{
    // The output buffer starts at the compressed size as a first guess. It doubles whenever the
    // decoder fills it, with a floor of 64 bytes, so an empty input still gets room.
    out.assign(file.brotli.size(), '\0');
    BrotliDecoderState* decoder = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (decoder == nullptr)
        return false;
    std::size_t available_in = file.brotli.size();
    const std::uint8_t* next_in = file.brotli.data();
    std::size_t written = 0;
    BrotliDecoderResult result;
    do {
        if (written == out.size())
            out.resize(std::max<std::size_t>(out.size() * 2, 64));
        std::size_t available_out = out.size() - written;
        auto* next_out = reinterpret_cast<std::uint8_t*>(out.data() + written);
        // The decoder advances next_in and next_out and shrinks both counts; written is recomputed
        // from the output room left.
        result = BrotliDecoderDecompressStream(decoder, &available_in, &next_in, &available_out, &next_out, nullptr);
        written = out.size() - available_out;
    } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
    BrotliDecoderDestroyInstance(decoder);
    out.resize(written);
    // On failure the partial output is dropped, so the caller never serves half a file.
    if (result != BROTLI_DECODER_RESULT_SUCCESS) {
        out.clear();
        return false;
    }
    return true;
}

std::string_view content_type_of(std::string_view key)
{
    // Checked in order by suffix. Order matters only where suffixes overlap, as ".js" and ".mjs",
    // which share a type.
    static constexpr std::pair<std::string_view, std::string_view> types[] = {
        {".html", "text/html"},       {".js", "text/javascript"},   {".mjs", "text/javascript"},
        {".css", "text/css"},         {".json", "application/json"}, {".svg", "image/svg+xml"},
        {".png", "image/png"},        {".ico", "image/x-icon"},      {".woff2", "font/woff2"},
        {".txt", "text/plain"},       {".wasm", "application/wasm"},
    };
    for (const auto& [extension, type] : types) {
        if (key.ends_with(extension))
            return type;
    }
    // Any extension not in the list is served as generic binary.
    return "application/octet-stream";
}

std::string page_policy(std::string_view configured, std::span<const std::string_view> page_hashes,
                        std::span<const std::string_view> global_hashes)
{
    // The configured directives are kept in order and rejoined with single "; " separators, so
    // stray spaces and empty directives disappear.
    std::vector<std::string> directives;
    for (std::string_view directive : split_directives(configured))
        directives.emplace_back(directive);
    // With no hashes at all, no script-src is added and the policy stays as configured.
    if (!page_hashes.empty() || !global_hashes.empty()) {
        auto script = std::find_if(directives.begin(), directives.end(), [](const std::string& d) {
            // The directive name must match exactly, so a directive such as "script-src-elem" is
            // not taken for script-src.
            return d == "script-src" || d.starts_with("script-src ");
        });
        if (script == directives.end()) {
            // Without a script-src, one is appended at the end to hold 'self' and the hashes.
            directives.emplace_back("script-src");
            script = directives.end() - 1;
        }
        // 'self' is added unless it is already a source, so script files from the page origin stay
        // allowed beside the hashes.
        if (!has_source(*script, "'self'"))
            *script += " 'self'";
        // Page hashes come before the table-wide script hashes.
        for (std::string_view hash : page_hashes)
            fmt::format_to(std::back_inserter(*script), " {}", hash);
        for (std::string_view hash : global_hashes)
            fmt::format_to(std::back_inserter(*script), " {}", hash);
    }
    return fmt::format("{}", fmt::join(directives, "; "));
}

AssetResponse serve_asset(const EmbeddedFiles& table, std::string_view configured_policy, std::string_view path)
{
    // A trailing slash is dropped before decoding, so "/guide/" is looked up as "guide".
    if (path.ends_with('/'))
        path.remove_suffix(1);
    std::string requested = percent_decode(path);
    // "" and "/" both serve index.html. Otherwise the leading slash is removed, so fallback names
    // and log lines read without it.
    if (requested.empty())
        requested = "index.html";
    else if (requested.starts_with('/'))
        requested.erase(0, 1);

    // Table keys start with '/', so the slash is put back for the lookup.
    const EmbeddedFile* file = find_file(table, "/" + requested);
    if (file == nullptr) {
        // Fallback order is exact name, name.html, name/index.html, then the root index.html. For
        // example, "settings" with none of these present tries all three fallbacks.
        log_fallback(fmt::format("Asset `{}` not found; fallback to {}.html", requested, requested));
        file = find_file(table, fmt::format("/{}.html", requested));
    }
    if (file == nullptr) {
        log_fallback(fmt::format("Asset `{}` not found; fallback to {}/index.html", requested, requested));
        file = find_file(table, fmt::format("/{}/index.html", requested));
    }
    if (file == nullptr) {
        log_fallback(fmt::format("Asset `{}` not found; fallback to index.html", requested));
        file = find_file(table, "/index.html");
    }

    AssetResponse response;
    // Reached only when the table has no "/index.html", since otherwise the last fallback finds a
    // file.
    if (file == nullptr) {
        response.status = 404;
        response.content_type = "text/plain";
        response.body = fmt::format("no embedded file for {}", requested);
        return response;
    }
    if (!decompress(*file, response.body)) {
        response.status = 500;
        response.content_type = "text/plain";
        response.body = fmt::format("embedded file {} does not decompress", file->key);
        return response;
    }
    response.content_type = content_type_of(file->key);
    // Only HTML responses carry the policy header; other files get no extra headers.
    if (file->key.ends_with(".html"))
        response.headers.emplace_back("Content-Security-Policy",
                                      page_policy(configured_policy, file->inline_script_hashes, table.script_hashes));
    return response;
}

} // namespace platform::webview
