#include "orvelcore/canonical_json.hpp"

#include "orvelcore/expected.hpp"
#include "orvelcore/quote.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <utility>

#include <fmt/format.h>

namespace orvelcore {

namespace {

struct Composition {
    char base;
    char32_t mark;
    char32_t composed;
};

// The only compositions there are; every other base and mark stays as written.
constexpr std::array<Composition, 57> COMPOSITIONS{{
    {'A', 0x300, 0xC0}, {'E', 0x300, 0xC8}, {'I', 0x300, 0xCC}, {'O', 0x300, 0xD2}, {'U', 0x300, 0xD9},
    {'a', 0x300, 0xE0}, {'e', 0x300, 0xE8}, {'i', 0x300, 0xEC}, {'o', 0x300, 0xF2}, {'u', 0x300, 0xF9},

    {'A', 0x301, 0xC1}, {'E', 0x301, 0xC9}, {'I', 0x301, 0xCD}, {'O', 0x301, 0xD3}, {'U', 0x301, 0xDA},
    {'Y', 0x301, 0xDD}, {'a', 0x301, 0xE1}, {'e', 0x301, 0xE9}, {'i', 0x301, 0xED}, {'o', 0x301, 0xF3},
    {'u', 0x301, 0xFA}, {'y', 0x301, 0xFD},

    {'A', 0x302, 0xC2}, {'E', 0x302, 0xCA}, {'I', 0x302, 0xCE}, {'O', 0x302, 0xD4}, {'U', 0x302, 0xDB},
    {'a', 0x302, 0xE2}, {'e', 0x302, 0xEA}, {'i', 0x302, 0xEE}, {'o', 0x302, 0xF4}, {'u', 0x302, 0xFB},

    {'A', 0x303, 0xC3}, {'N', 0x303, 0xD1}, {'O', 0x303, 0xD5}, {'a', 0x303, 0xE3}, {'n', 0x303, 0xF1},
    {'o', 0x303, 0xF5},

    {'A', 0x308, 0xC4}, {'E', 0x308, 0xCB}, {'I', 0x308, 0xCF}, {'O', 0x308, 0xD6}, {'U', 0x308, 0xDC},
    {'a', 0x308, 0xE4}, {'e', 0x308, 0xEB}, {'i', 0x308, 0xEF}, {'o', 0x308, 0xF6}, {'u', 0x308, 0xFC},
    {'y', 0x308, 0xFF},

    {'A', 0x30A, 0xC5}, {'a', 0x30A, 0xE5},

    {'C', 0x30C, 0x10C}, {'S', 0x30C, 0x160}, {'Z', 0x30C, 0x17D}, {'c', 0x30C, 0x10D}, {'s', 0x30C, 0x161},
    {'z', 0x30C, 0x17E},
}};

// Every mark of the table is U+0300..U+030C, two UTF-8 bytes CC 80..CC 8C, and every result lies in
// U+00C0..U+017E, two bytes: a composed pair shrinks from three bytes to two.
constexpr unsigned char MARK_LEAD = 0xCC;

// The composed letter of base followed by mark, or 0 when the pair is not in the table.
char32_t composed_letter(char base, char32_t mark)
{
    for (const Composition& c : COMPOSITIONS)
        if (c.base == base && c.mark == mark)
            return c.composed;
    return 0;
}

bool is_ascii(std::string_view text)
{
    // One pass without a branch per byte; the compiler turns it into wide loads.
    unsigned char any = 0;
    for (const char c : text)
        any |= static_cast<unsigned char>(c);
    return any < 0x80;
}

std::string path_text(const std::vector<std::string>& path)
{
    if (path.empty())
        return "<root>";
    return fmt::format("{}", fmt::join(path, "."));
}

ContractError canonical_error(std::string detail)
{
    return contract_error::CanonicalSerialization{std::move(detail)};
}

// Pushes a segment for the lifetime of the guard, so the caller's path is restored on every return.
class PathSegment {
public:
    PathSegment(std::vector<std::string>& path, std::string segment) : path_(path)
    {
        path_.push_back(std::move(segment));
    }
    ~PathSegment() { path_.pop_back(); }
    PathSegment(const PathSegment&) = delete;
    PathSegment& operator=(const PathSegment&) = delete;

private:
    std::vector<std::string>& path_;
};

std::expected<void, ContractError> canonicalize_in_place(nlohmann::json& value, std::vector<std::string>& path);

// Null, booleans, integers and strings cannot fail, so they are canonicalised without a path segment.
bool is_leaf(const nlohmann::json& value)
{
    return value.is_null() || value.is_boolean() || value.is_number_integer() || value.is_string();
}

void compose_in_place(std::string& text)
{
    if (!is_ascii(text))
        text = compose_diacritics(text);
}

// segment() gives the member's path segment; it is made only for a value that can fail.
template <class Segment>
std::expected<void, ContractError> canonicalize_member(nlohmann::json& value, std::vector<std::string>& path,
                                                       Segment segment)
{
    if (value.is_string())
        compose_in_place(value.get_ref<std::string&>());
    if (is_leaf(value))
        return {};
    PathSegment pushed(path, segment());
    return canonicalize_in_place(value, path);
}

std::expected<void, ContractError> canonicalize_array(nlohmann::json::array_t& elements, std::vector<std::string>& path)
{
    for (std::size_t i = 0; i < elements.size(); ++i)
        TRY(canonicalize_member(elements[i], path, [i] { return fmt::format("{}", i); }));
    return {};
}

std::expected<void, ContractError> canonicalize_object(nlohmann::json::object_t& members, std::vector<std::string>& path)
{
    bool keys_change = false;
    for (auto& [key, member] : members) {
        keys_change = keys_change || !is_ascii(key);
        TRY(canonicalize_member(member, path, [&key] { return compose_diacritics(key); }));
    }
    if (!keys_change)
        return {};  // the map already holds unique keys in byte order

    // Composition can make two keys equal and the map would silently keep one, so the members are
    // taken out, re-keyed and compared here before they go back.
    using Node = nlohmann::json::object_t::node_type;
    std::vector<Node> nodes;
    nodes.reserve(members.size());
    while (!members.empty()) {
        Node node = members.extract(members.begin());
        compose_in_place(node.key());
        nodes.push_back(std::move(node));
    }
    // std::string compares as unsigned bytes, which is the canonical key order.
    const auto by_key = [](const Node& a, const Node& b) { return a.key() < b.key(); };
    std::sort(nodes.begin(), nodes.end(), by_key);
    const auto duplicate = std::adjacent_find(nodes.begin(), nodes.end(),
                                              [](const Node& a, const Node& b) { return a.key() == b.key(); });
    if (duplicate != nodes.end())
        return std::unexpected(canonical_error(
            fmt::format("duplicate object key {} after Unicode normalisation", quote_text(duplicate->key()))));
    for (Node& node : nodes)
        members.insert(members.end(), std::move(node));
    return {};
}

// The one canonicalisation: strings and keys composed, floats refused, in the order of visiting.
std::expected<void, ContractError> canonicalize_in_place(nlohmann::json& value, std::vector<std::string>& path)
{
    using Kind = nlohmann::json::value_t;
    switch (value.type()) {
    case Kind::null:
    case Kind::boolean:
    case Kind::number_integer:
    case Kind::number_unsigned:
        return {};
    case Kind::number_float:
        return std::unexpected(canonical_error(fmt::format(
            "floating-point number at {} cannot be canonicalised; use an integer or a decimal string in signed "
            "contracts",
            path_text(path))));
    case Kind::string:
        compose_in_place(value.get_ref<std::string&>());
        return {};
    case Kind::array:
        return canonicalize_array(value.get_ref<nlohmann::json::array_t&>(), path);
    case Kind::object:
        return canonicalize_object(value.get_ref<nlohmann::json::object_t&>(), path);
    case Kind::binary:
    case Kind::discarded:
        break;
    }
    // Only JSON's own kinds can be signed; a binary or discarded value is no JSON text at all.
    return std::unexpected(canonical_error(fmt::format("non-JSON value at {} cannot be canonicalised", path_text(path))));
}

// json_escaped as a table, one load a byte.
constexpr std::array<bool, 256> NEEDS_ESCAPE = [] {
    std::array<bool, 256> table{};
    for (std::size_t c = 0; c < table.size(); ++c)
        table[c] = json_escaped(static_cast<char>(c));
    return table;
}();

} // namespace

std::string compose_diacritics(std::string_view text)
{
    if (is_ascii(text))
        return std::string(text);

    std::string out;
    out.reserve(text.size());
    // Working on bytes is exact: an ASCII byte always starts a character, and CC 80..8C after it is
    // always one whole mark, however the rest of the text decodes.
    std::size_t i = 0;
    while (i < text.size()) {
        const char base = text[i];
        const auto lead = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        const auto tail = i + 2 < text.size() ? static_cast<unsigned char>(text[i + 2]) : 0;
        if (lead == MARK_LEAD && tail >= 0x80 && tail <= 0xBF) {
            if (const char32_t letter = composed_letter(base, 0x300 + (tail - 0x80)); letter != 0) {
                out += static_cast<char>(0xC0 | (letter >> 6));
                out += static_cast<char>(0x80 | (letter & 0x3F));
                i += 3;
                continue;
            }
        }
        out += base;
        ++i;
    }
    return out;
}

std::expected<nlohmann::json, ContractError> canonicalize_value(const nlohmann::json& value,
                                                                std::vector<std::string>& path)
{
    return canonicalize_value(nlohmann::json(value), path);
}

std::expected<nlohmann::json, ContractError> canonicalize_value(nlohmann::json&& value, std::vector<std::string>& path)
{
    TRY(canonicalize_in_place(value, path));
    return std::move(value);
}

void write_json_string(std::string_view text, std::string& out)
{
    out += '"';
    // Runs of bytes that need no escape are copied whole.
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!NEEDS_ESCAPE[static_cast<unsigned char>(c)])
            continue;
        out.append(text, run, i - run);
        run = i + 1;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default: fmt::format_to(std::back_inserter(out), "\\u{:04x}", static_cast<unsigned>(c));
        }
    }
    out.append(text, run);
    out += '"';
}

bool has_json_escape(std::string_view text)
{
    // Eight bytes at a time, without a branch per byte: the test for a byte below n sets a high bit of
    // the word when some byte is below n, and a byte equal to c is a zero byte after an exclusive or.
    constexpr std::uint64_t ONES = 0x0101010101010101;
    constexpr std::uint64_t HIGH = 0x8080808080808080;
    const auto below = [](std::uint64_t word, std::uint64_t n) { return (word - n * ONES) & ~word & HIGH; };
    std::uint64_t found = 0;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        found |= below(word, 0x20) | below(word ^ ('"' * ONES), 1) | below(word ^ ('\\' * ONES), 1);
    }
    bool escape = found != 0;
    for (; i < text.size(); ++i)
        escape |= NEEDS_ESCAPE[static_cast<unsigned char>(text[i])];
    return escape;
}

void write_canonical_string(std::string_view text, std::string& out)
{
    if (is_ascii(text))
        write_json_string(text, out);
    else
        write_json_string(compose_diacritics(text), out);
}

void write_canonical_json(const nlohmann::json& value, std::string& out)
{
    using Kind = nlohmann::json::value_t;
    switch (value.type()) {
    case Kind::null:
        out += "null";
        return;
    case Kind::boolean:
        out += value.get<bool>() ? "true" : "false";
        return;
    case Kind::number_integer:
        fmt::format_to(std::back_inserter(out), "{}", value.get<std::int64_t>());
        return;
    case Kind::number_unsigned:
        fmt::format_to(std::back_inserter(out), "{}", value.get<std::uint64_t>());
        return;
    case Kind::string:
        write_json_string(value.get_ref<const std::string&>(), out);
        return;
    case Kind::array: {
        out += '[';
        bool first = true;
        for (const nlohmann::json& element : value) {
            if (!first)
                out += ',';
            first = false;
            write_canonical_json(element, out);
        }
        out += ']';
        return;
    }
    case Kind::object: {
        out += '{';
        bool first = true;
        for (const auto& [key, member] : value.items()) {
            if (!first)
                out += ',';
            first = false;
            write_json_string(key, out);
            out += ':';
            write_canonical_json(member, out);
        }
        out += '}';
        return;
    }
    case Kind::number_float:
    case Kind::binary:
    case Kind::discarded:
        break;
    }
    // Not a canonical value; the library's own text keeps the writer total.
    out += value.dump();
}

} // namespace orvelcore
