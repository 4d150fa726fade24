// The in-memory fake keychain.
#include "platform/keychain/fake.hpp"

#include <algorithm>

namespace platform::keychain {

// FakeEntry keeps a reference to its FakeKeychain, so the keychain must outlive every entry it
// hands out. All entries read and write the keychain's one items_ map under their own (service,
// account) key.
class FakeKeychain::FakeEntry final : public Entry {
public:
    FakeEntry(FakeKeychain& keychain, std::string_view service, std::string_view account)
        : keychain_(keychain), service_(service), account_(account)
    {
    }

private:
    // The call is recorded and checked against injected failures first; an injected failure
    // returns before items_ is touched, so a failed set stores nothing. Otherwise the text
    // replaces any earlier value under the same key.
    std::expected<void, Error> write_password(std::string_view text) override
    {
        if (auto failure = keychain_.call(Operation::Set, service_, account_))
            return std::unexpected(std::move(*failure));
        keychain_.items_[{service_, account_}] = std::string(text);
        return {};
    }

    // After the recorded Get, an absent key gives no_entry_error() and a present one returns its
    // stored bytes.
    std::expected<std::string, Error> read_password() override
    {
        if (auto failure = keychain_.call(Operation::Get, service_, account_))
            return std::unexpected(std::move(*failure));
        const auto found = keychain_.items_.find({service_, account_});
        if (found == keychain_.items_.end())
            return std::unexpected(no_entry_error());
        return found->second;
    }

    FakeKeychain& keychain_;
    std::string service_;
    std::string account_;
};

// Open is recorded and checked for injected failures before the names are checked, so an injected
// Open failure wins over a name error, and a call with bad names still shows in calls().
std::expected<std::unique_ptr<Entry>, Error> FakeKeychain::open_entry(std::string_view service,
                                                                      std::string_view account)
{
    if (auto failure = call(Operation::Open, service, account))
        return std::unexpected(std::move(*failure));
    if (auto names = check_entry_names(service, account); !names)
        return std::unexpected(names.error());
    return std::make_unique<FakeEntry>(*this, service, account);
}

// Failures are appended, and call() uses the first that matches, so a second failure for the same
// operation and account has no effect until clear_failures(). A nullopt account matches every
// account.
void FakeKeychain::fail(Operation operation, Error error, std::optional<std::string> account)
{
    failures_.push_back({operation, std::move(error), std::move(account)});
}

void FakeKeychain::clear_failures()
{
    failures_.clear();
}

// Writes straight into items_: no call is recorded and no injected failure applies.
void FakeKeychain::put_item(std::string service, std::string account, std::string bytes)
{
    items_[{std::move(service), std::move(account)}] = std::move(bytes);
}

void FakeKeychain::remove_item(const std::string& service, const std::string& account)
{
    items_.erase({service, account});
}

std::optional<std::string> FakeKeychain::item(const std::string& service, const std::string& account) const
{
    const auto found = items_.find({service, account});
    if (found == items_.end())
        return std::nullopt;
    return found->second;
}

std::size_t FakeKeychain::item_count() const
{
    return items_.size();
}

const std::vector<FakeKeychain::Call>& FakeKeychain::calls() const
{
    return calls_;
}

// Every operation is recorded before the failures are searched, so calls() includes operations
// that then fail. Example: after fail(Get, e, "ro"), a Get on "ro" returns e and a Get on "fine"
// returns nullopt.
std::optional<Error> FakeKeychain::call(Operation operation, std::string_view service, std::string_view account)
{
    calls_.push_back({operation, std::string(service), std::string(account)});
    const auto applies = [&](const Failure& failure) {
        return failure.operation == operation && (!failure.account || *failure.account == account);
    };
    const auto found = std::find_if(failures_.begin(), failures_.end(), applies);
    if (found == failures_.end())
        return std::nullopt;
    return found->error;
}

} // namespace platform::keychain
