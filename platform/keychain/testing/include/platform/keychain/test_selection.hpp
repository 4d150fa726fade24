// The keychain of the command harness and of tests that run the whole console.
//
// The directory backend rooted at ORVEL_TEST_KEYCHAIN_DIR when that variable is set and not empty
// (whether or not the folder exists: a missing one fails as NoAccess), else the Secret Service, as in the
// console. Reads the environment once per call; call it before other threads start.
#pragma once

#include "platform/keychain/keychain.hpp"

#include <memory>

namespace platform::keychain {

inline constexpr const char* test_keychain_dir_variable = "ORVEL_TEST_KEYCHAIN_DIR";

std::unique_ptr<Keychain> make_test_keychain();

} // namespace platform::keychain
