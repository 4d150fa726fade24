// Chooses the harness's keychain from the environment.
#include "platform/keychain/test_selection.hpp"

#include "platform/keychain/directory.hpp"
#include "platform/keychain/secret_service.hpp"

#include <cstdlib>

namespace platform::keychain {

std::unique_ptr<Keychain> make_test_keychain()
{
    // An unset or empty variable falls through to the Secret Service keychain; any other value
    // becomes the root folder, with no check that it exists.
    const char* dir = std::getenv(test_keychain_dir_variable);
    if (dir != nullptr && *dir != '\0')
        return std::make_unique<DirectoryKeychain>(dir);
    return make_secret_service_keychain();
}

} // namespace platform::keychain
