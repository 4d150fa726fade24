// The Secret Service backend of the keychain seam (Linux desktops, over D-Bus).
//
// New items go to the default collection. Each item carries the attributes "service" and "account", so
// `secret-tool lookup service <service> account <account>` finds it, and its secret is the password text
// with content type text/plain. Every call is a blocking D-Bus round trip; a locked collection is unlocked
// through the desktop's own prompt where there is one, and otherwise fails as NoAccess. The keychain
// holds no state of its own.
#pragma once

#include "platform/keychain/keychain.hpp"

#include <memory>

namespace platform::keychain {

std::unique_ptr<Keychain> make_secret_service_keychain();

} // namespace platform::keychain
