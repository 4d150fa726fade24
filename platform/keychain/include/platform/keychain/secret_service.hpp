// The Secret Service backend of the keychain seam (Linux desktops, over D-Bus).
//
// An item carries the attributes "service" and "account", so `secret-tool lookup service <service>
// account <account>` finds it; its secret is the password text, content type text/plain. Reading and
// setting look in every collection: setting replaces the text of every item found (items written by
// other tools with the same two attributes included) and adds a new item to the default collection only
// when there is none. A locked item is unlocked through the desktop's own prompt where there is one and
// otherwise fails as NoAccess, as does a service that cannot be reached. Every call is a blocking D-Bus
// round trip; the keychain holds no state of its own, and entries may be used from any one thread.
#pragma once

#include "platform/keychain/keychain.hpp"

#include <memory>

namespace platform::keychain {

std::unique_ptr<Keychain> make_secret_service_keychain();

} // namespace platform::keychain
