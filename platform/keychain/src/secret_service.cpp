// The Secret Service backend, over libsecret's password calls.
#include "platform/keychain/secret_service.hpp"

#include <libsecret/secret.h>

#include <string>

namespace platform::keychain {
namespace {

// The generic schema, matched by its two attributes only, so that items written by other tools with the
// same service and account (secret-tool, for one) are the same items.
const SecretSchema* password_schema()
{
    static const SecretSchema schema = {
        "org.freedesktop.Secret.Generic",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &schema;
}

// Owns a GError and turns it into our cause text.
struct GErrorHolder {
    GError* error = nullptr;
    ~GErrorHolder() { g_clear_error(&error); }
};

Error error_from_glib(const GError* error)
{
    if (error == nullptr)
        return platform_failure_error("the call failed without saying why");
    // Remote errors arrive as "GDBus.Error:<name>: <text>"; the name says nothing to an operator.
    std::string description = error->message;
    if (error->domain == G_DBUS_ERROR) {
        GError copy = *error;
        copy.message = g_strdup(error->message);
        g_dbus_error_strip_remote_error(&copy);
        description = copy.message;
        g_free(copy.message);
    }
    const bool cannot_reach_or_use =
        error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR ||
        (error->domain == SECRET_ERROR &&
         (error->code == SECRET_ERROR_IS_LOCKED || error->code == SECRET_ERROR_NO_SUCH_OBJECT));
    return cannot_reach_or_use ? no_access_error(description) : platform_failure_error(description);
}

class SecretServiceEntry final : public Entry {
public:
    SecretServiceEntry(std::string_view service, std::string_view account)
        : service_(service), account_(account)
    {
    }

private:
    std::expected<void, Error> write_password(std::string_view text) override
    {
        const std::string label = service_ + " " + account_;
        SecretValue* value = secret_value_new(text.empty() ? "" : text.data(), static_cast<gssize>(text.size()),
                                              "text/plain");
        GErrorHolder failure;
        // Storing with the same attributes replaces the item's secret instead of adding a second item.
        const gboolean stored = secret_password_store_binary_sync(
            password_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value, nullptr, &failure.error,
            "service", service_.c_str(), "account", account_.c_str(), nullptr);
        secret_value_unref(value);
        if (!stored)
            return std::unexpected(error_from_glib(failure.error));
        return {};
    }

    std::expected<std::string, Error> read_password() override
    {
        GErrorHolder failure;
        // The binary form hands back the bytes as stored; the text form would turn bytes that are not
        // UTF-8 into "no item".
        SecretValue* value = secret_password_lookup_binary_sync(password_schema(), nullptr, &failure.error,
                                                                "service", service_.c_str(), "account",
                                                                account_.c_str(), nullptr);
        if (failure.error != nullptr)
            return std::unexpected(error_from_glib(failure.error));
        if (value == nullptr)
            return std::unexpected(no_entry_error());
        gsize length = 0;
        const gchar* bytes = secret_value_get(value, &length);
        std::string password(bytes, length);
        secret_value_unref(value);
        return password;
    }

    std::string service_;
    std::string account_;
};

class SecretServiceKeychain final : public Keychain {
public:
    std::expected<std::unique_ptr<Entry>, Error> open_entry(std::string_view service,
                                                            std::string_view account) override
    {
        // D-Bus strings must be UTF-8 without NUL; anything else would not even reach the service.
        if (auto checked = check_entry_names(service, account); !checked)
            return std::unexpected(checked.error());
        return std::make_unique<SecretServiceEntry>(service, account);
    }
};

} // namespace

std::unique_ptr<Keychain> make_secret_service_keychain()
{
    return std::make_unique<SecretServiceKeychain>();
}

} // namespace platform::keychain
