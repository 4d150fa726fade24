// The directory backend: a keychain made of plain files, for tests and the command harness only.
//
// Item (service, account) is the file <root>/<service>/<account>; its bytes are the password text, kept
// in the clear (files 0600, folders 0700). While <root> exists, writing creates <root>/<service>/ as
// needed; while it does not, reading and writing fail as NoAccess. A missing file is NoEntry. Service and
// account must each be one file name: empty, ".", "..", "/" and NUL are refused as PlatformFailure, so no
// item lies outside <root>/<service>/. The keychain holds only its root; entries touch the files at
// every call and take no lock.
#pragma once

#include "platform/keychain/keychain.hpp"

#include <filesystem>

namespace platform::keychain {

class DirectoryKeychain final : public Keychain {
public:
    explicit DirectoryKeychain(std::filesystem::path root);

    std::expected<std::unique_ptr<Entry>, Error> open_entry(std::string_view service,
                                                            std::string_view account) override;

private:
    std::filesystem::path root_;
};

} // namespace platform::keychain
