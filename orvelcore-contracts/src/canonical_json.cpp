#include "orvelcore/canonical_json.hpp"

#include "orvelcore/expected.hpp"
#include "orvelcore/quote.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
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
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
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

std::expected<nlohmann::json, ContractError> canonicalize_array(const nlohmann::json& array,
                                                                std::vector<std::string>& path)
{
    nlohmann::json result = nlohmann::json::array();
    std::size_t index = 0;
    for (const nlohmann::json& element : array) {
        PathSegment segment(path, fmt::format("{}", index++));
        result.push_back(TRY(canonicalize_value(element, path)));
    }
    return result;
}

std::expected<nlohmann::json, ContractError> canonicalize_object(const nlohmann::json& object,
                                                                 std::vector<std::string>& path)
{
    // Composition can make two keys equal and the map would silently keep one, so the members are
    // collected and compared here before the object is built.
    std::vector<std::pair<std::string, nlohmann::json>> members;
    members.reserve(object.size());
    for (const auto& [key, value] : object.items()) {
        std::string composed = compose_diacritics(key);
        PathSegment segment(path, composed);
        nlohmann::json canonical = TRY(canonicalize_value(value, path));
        members.emplace_back(std::move(composed), std::move(canonical));
    }
    // std::string compares as unsigned bytes, which is the canonical key order.
    std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const auto duplicate = std::adjacent_find(members.begin(), members.end(),
                                              [](const auto& a, const auto& b) { return a.first == b.first; });
    if (duplicate != members.end())
        return std::unexpected(canonical_error(
            fmt::format("duplicate object key {} after Unicode normalisation", quote_text(duplicate->first))));

    nlohmann::json result = nlohmann::json::object();
    for (auto& [key, value] : members)
        result.emplace(std::move(key), std::move(value));
    return result;
}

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
    using Kind = nlohmann::json::value_t;
    switch (value.type()) {
    case Kind::null:
    case Kind::boolean:
    case Kind::number_integer:
    case Kind::number_unsigned:
        return value;
    case Kind::number_float:
        return std::unexpected(canonical_error(fmt::format(
            "floating-point number at {} cannot be canonicalised; use an integer or a decimal string in signed "
            "contracts",
            path_text(path))));
    case Kind::string:
        return nlohmann::json(compose_diacritics(value.get_ref<const std::string&>()));
    case Kind::array:
        return canonicalize_array(value, path);
    case Kind::object:
        return canonicalize_object(value, path);
    case Kind::binary:
    case Kind::discarded:
        break;
    }
    // Only JSON's own kinds can be signed; a binary or discarded value is no JSON text at all.
    return std::unexpected(canonical_error(fmt::format("non-JSON value at {} cannot be canonicalised", path_text(path))));
}

void write_json_string(std::string_view text, std::string& out)
{
    out += '"';
    for (const char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20)
                fmt::format_to(std::back_inserter(out), "\\u{:04x}", static_cast<unsigned>(c));
            else
                out += c;
        }
    }
    out += '"';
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
