// The Secret Service backend, over libsecret's service and item calls.
//
// Reading and setting both start from one search over every collection by the two attributes, so that
// setting replaces exactly the items that a read could find, and a locked item is told apart from a
// missing one.
#include "platform/keychain/secret_service.hpp"

#include <libsecret/secret.h>

#include <memory>
#include <string>
#include <vector>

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

// Releases what libsecret and GLib hand over.
struct Release {
    void operator()(SecretService* service) const { g_object_unref(service); }
    void operator()(SecretItem* item) const { g_object_unref(item); }
    void operator()(SecretValue* value) const { secret_value_unref(value); }
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
template <class T>
using Owned = std::unique_ptr<T, Release>;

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
    if (g_dbus_error_is_remote_error(error)) {
        GError copy = *error;
        copy.message = g_strdup(error->message);
        g_dbus_error_strip_remote_error(&copy);
        description = copy.message;
        g_free(copy.message);
    }
    // D-Bus and I/O errors mean the service could not be reached or refused the call; a locked or missing
    // collection means it cannot be used. Everything else is the service failing.
    const bool cannot_reach_or_use =
        error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR ||
        (error->domain == SECRET_ERROR &&
         (error->code == SECRET_ERROR_IS_LOCKED || error->code == SECRET_ERROR_NO_SUCH_OBJECT));
    return cannot_reach_or_use ? no_access_error(description) : platform_failure_error(description);
}

Error locked_error()
{
    return no_access_error("the keyring that holds the item is locked");
}

class SecretServiceEntry final : public Entry {
public:
    SecretServiceEntry(std::string_view service, std::string_view account)
        : service_(service), account_(account)
    {
    }

private:
    struct Search {
        Owned<SecretService> secrets;
        Owned<GHashTable> attributes;
        std::vector<Owned<SecretItem>> items;
    };

    // Every item with this service and account, in any collection. Locked ones are unlocked through the
    // desktop's prompt where there is one; those that stay locked are returned locked.
    std::expected<Search, Error> search(SecretSearchFlags extra) const
    {
        GErrorHolder failure;
        Search found;
        found.secrets.reset(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &failure.error));
        if (!found.secrets)
            return std::unexpected(error_from_glib(failure.error));
        found.attributes.reset(secret_attributes_build(password_schema(), "service", service_.c_str(), "account",
                                                       account_.c_str(), nullptr));
        const auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | extra);
        GList* items = secret_service_search_sync(found.secrets.get(), password_schema(), found.attributes.get(),
                                                  flags, nullptr, &failure.error);
        if (failure.error != nullptr)
            return std::unexpected(error_from_glib(failure.error));
        for (GList* item = items; item != nullptr; item = item->next)
            found.items.emplace_back(SECRET_ITEM(item->data)); // the list's references move into found
        g_list_free(items);
        return found;
    }

    std::expected<void, Error> write_password(std::string_view text) override
    {
        auto found = search(SECRET_SEARCH_NONE);
        if (!found)
            return std::unexpected(found.error());
        const Owned<SecretValue> value(
            secret_value_new(text.empty() ? "" : text.data(), static_cast<gssize>(text.size()), "text/plain"));
        // Every item a read could find gets the new text, so that no read can see the old one; a locked
        // one would be left behind, so nothing is changed while one is locked.
        for (const auto& item : found->items) {
            if (secret_item_get_locked(item.get()))
                return std::unexpected(locked_error());
        }
        GErrorHolder failure;
        for (const auto& item : found->items) {
            if (!secret_item_set_secret_sync(item.get(), value.get(), nullptr, &failure.error))
                return std::unexpected(error_from_glib(failure.error));
        }
        if (!found->items.empty())
            return {};
        const std::string label = service_ + " " + account_;
        if (!secret_service_store_sync(found->secrets.get(), password_schema(), found->attributes.get(),
                                       SECRET_COLLECTION_DEFAULT, label.c_str(), value.get(), nullptr,
                                       &failure.error))
            return std::unexpected(error_from_glib(failure.error));
        return {};
    }

    std::expected<std::string, Error> read_password() override
    {
        auto found = search(SECRET_SEARCH_LOAD_SECRETS);
        if (!found)
            return std::unexpected(found.error());
        if (found->items.empty())
            return std::unexpected(no_entry_error());
        for (const auto& item : found->items) {
            if (secret_item_get_locked(item.get()))
                continue;
            const Owned<SecretValue> value(secret_item_get_secret(item.get()));
            if (!value)
                return std::unexpected(platform_failure_error("the item's secret could not be loaded"));
            gsize length = 0;
            const gchar* bytes = secret_value_get(value.get(), &length);
            return std::string(bytes, length);
        }
        return std::unexpected(locked_error());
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
