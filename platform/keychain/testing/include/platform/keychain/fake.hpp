// An in-memory keychain for unit tests: items in a map, failures on demand, and a record of calls.
//
// Every call that reaches the fake is recorded (open, set, get, with service and account; never the
// password text), failed ones included; a set refused for text that is not UTF-8 never reaches it. A
// failure told with fail() applies to every later call of that operation (for one account, when one is
// given) until clear_failures(). Entries point back at the fake, which must outlive them. No locks: one
// thread at a time.
#pragma once

#include "platform/keychain/keychain.hpp"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::keychain {

class FakeKeychain final : public Keychain {
public:
    enum class Operation { Open, Set, Get };

    struct Call {
        Operation operation;
        std::string service;
        std::string account;
        bool operator==(const Call&) const = default;
    };

    std::expected<std::unique_ptr<Entry>, Error> open_entry(std::string_view service,
                                                            std::string_view account) override;

    // From now on the operation fails with error; only for this account when one is given.
    void fail(Operation operation, Error error, std::optional<std::string> account = std::nullopt);
    void clear_failures();

    // Puts bytes straight into an item, bypassing the UTF-8 rule, as another program might have.
    void put_item(std::string service, std::string account, std::string bytes);
    void remove_item(const std::string& service, const std::string& account);
    std::optional<std::string> item(const std::string& service, const std::string& account) const;
    std::size_t item_count() const;

    const std::vector<Call>& calls() const;

private:
    class FakeEntry;

    struct Failure {
        Operation operation;
        Error error;
        std::optional<std::string> account;
    };

    // Records the call and gives the failure that applies to it, if any.
    std::optional<Error> call(Operation operation, std::string_view service, std::string_view account);

    std::map<std::pair<std::string, std::string>, std::string> items_;
    std::vector<Failure> failures_;
    std::vector<Call> calls_;
};

} // namespace platform::keychain
