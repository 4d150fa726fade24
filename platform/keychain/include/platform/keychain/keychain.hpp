// The keychain seam: password texts stored by the platform for a (service, account) pair.
//
// Keychain opens an Entry, the handle on one item; an Entry sets and reads the item's password text.
// Every failure is an Error value whose message is the cause text shown to the operator. Password texts
// are UTF-8: setting refuses other bytes, and reading stored bytes that are not UTF-8 fails with
// "Data is not UTF-8 encoded". An Entry is owned by its caller and must not outlive the Keychain that
// opened it. Neither class locks: use one keychain and its entries from one thread at a time.
// This header includes no platform header; the backends live in their own files.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace platform::keychain {

enum class ErrorKind {
    NoEntry,         // no item with this service and account
    NoAccess,        // the platform keychain cannot be reached or used
    NotUtf8,         // the bytes stored or to be stored are not UTF-8 text
    PlatformFailure, // anything else
};

struct Error {
    ErrorKind kind;
    std::string message; // the full cause text, as built by the functions below
};

// The four cause texts; description is the platform's own words for what went wrong.
Error no_entry_error();
Error no_access_error(std::string_view description);
Error not_utf8_error();
Error platform_failure_error(std::string_view description);

// Whether bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool is_utf8(std::string_view bytes);

class Entry {
public:
    virtual ~Entry() = default;

    // Replaces the text of the existing item with this service and account, else adds the item.
    std::expected<void, Error> set_password(std::string_view text);

    // The item's password text.
    std::expected<std::string, Error> get_password();

protected:
    Entry() = default;

private:
    // A backend stores and returns bytes; the UTF-8 rule is kept here, once for all of them.
    virtual std::expected<void, Error> write_password(std::string_view text) = 0;
    virtual std::expected<std::string, Error> read_password() = 0;
};

class Keychain {
public:
    virtual ~Keychain() = default;

    // The handle on the item (service, account). Opening looks nothing up: a missing item shows as
    // NoEntry when read. Names that the backend cannot address are refused as PlatformFailure.
    virtual std::expected<std::unique_ptr<Entry>, Error> open_entry(std::string_view service,
                                                                    std::string_view account) = 0;
};

// Refuses a service or account name that is not UTF-8 or holds a NUL, which no backend can address.
std::expected<void, Error> check_entry_names(std::string_view service, std::string_view account);

} // namespace platform::keychain
