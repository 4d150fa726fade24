// The small validated texts of the contract records: Slug and AppName.
//
// Each is created only by its check and then holds the text unchanged. Pure functions, any thread.
#pragma once

#include "orvelcore/error.hpp"

#include <expected>
#include <string>
#include <string_view>

namespace orvelcore {

// 1 to 64 bytes of a-z, 0-9 and "-", no hyphen first or last, no two hyphens in a row.
class Slug {
public:
    Slug() = default;  // the empty placeholder of a record being filled member by member
    const std::string& text() const { return text_; }
    friend bool operator==(const Slug&, const Slug&) = default;

private:
    explicit Slug(std::string text) : text_(std::move(text)) {}
    friend std::expected<Slug, ContractError> parse_slug(std::string_view text);
    std::string text_;
};

// InvalidIdentifier with kind "Slug" when a check fails.
std::expected<Slug, ContractError> parse_slug(std::string_view text);

// Not empty, at most 128 Unicode scalar values, no control character (U+0000-U+001F, U+007F-U+009F).
// Stored exactly as given: no trimming or normalisation.
class AppName {
public:
    AppName() = default;  // the empty placeholder of a record being filled member by member
    const std::string& text() const { return text_; }
    friend bool operator==(const AppName&, const AppName&) = default;

private:
    explicit AppName(std::string text) : text_(std::move(text)) {}
    friend std::expected<AppName, ContractError> validate_app_name(std::string text);
    std::string text_;
};

// Takes the text over; a Validation error when a check fails.
std::expected<AppName, ContractError> validate_app_name(std::string text);

} // namespace orvelcore
