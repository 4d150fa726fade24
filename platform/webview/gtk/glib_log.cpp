// GLib's structured log writer, handing every GLib, GTK and WebKit record to the process-wide log.
#include "platform/webview/app.hpp"

#include "platform/log/log.hpp"

#include <glib.h>

#include <string_view>

namespace platform::webview {

namespace {

// Maps GLib's flags by mask, so an extra flag such as fatal does not change the result: ERROR and
// CRITICAL become Error, WARNING Warn, MESSAGE and INFO Info, and anything else, DEBUG included,
// Debug.
platform::log::Level level_of(GLogLevelFlags flags)
{
    using platform::log::Level;
    if (flags & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL))
        return Level::Error;
    if (flags & G_LOG_LEVEL_WARNING)
        return Level::Warn;
    if (flags & (G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO))
        return Level::Info;
    return Level::Debug;
}

// A field length of -1 means the value is nul-terminated; otherwise exactly that many bytes are
// taken.
std::string_view field_text(const GLogField& field)
{
    const char* text = static_cast<const char*>(field.value);
    return field.length < 0 ? std::string_view(text) : std::string_view(text, static_cast<std::size_t>(field.length));
}

GLogWriterOutput write_record(GLogLevelFlags flags, const GLogField* fields, gsize count, gpointer)
{
    const platform::log::Level level = level_of(flags);
    // Records that no directive could let through cost nothing more.
    if (!platform::log::lets_through(platform::log::max_level(), level))
        return G_LOG_WRITER_HANDLED;
    // A record without GLIB_DOMAIN is logged under glib, one without MESSAGE with an empty
    // message.
    std::string_view domain = "glib";
    std::string_view message;
    for (gsize i = 0; i < count; ++i) {
        const std::string_view key = fields[i].key;
        if (key == "GLIB_DOMAIN" && fields[i].value != nullptr)
            domain = field_text(fields[i]);
        else if (key == "MESSAGE" && fields[i].value != nullptr)
            message = field_text(fields[i]);
    }
    platform::log::log_record(platform::log::Record{level, domain, message, {}});
    return G_LOG_WRITER_HANDLED;
}

} // namespace

// Sets the writer for the whole process; GLib accepts a writer function only once, so this is
// meant to be called a single time.
void install_glib_log_writer()
{
    g_log_set_writer_func(write_record, nullptr, nullptr);
}

} // namespace platform::webview
