// A bridge request from another origin runs no command. A page served from the page origin holds a
// sandboxed frame (an opaque origin) that posts to the bridge; the page then reports, through the
// bridge, what the frame got. Passes when the report arrives and the frame's command never ran.
#include "platform/log/log.hpp"
#include "platform/webview/app.hpp"

#include <gio/gio.h>

#include <cstdio>
#include <string>

namespace origin_test {
extern const platform::webview::EmbeddedFiles PAGE;
extern const std::string_view BRIDGE_SCRIPT;
} // namespace origin_test

using namespace platform::webview;

int main()
{
    platform::log::Settings settings = platform::log::settings_from_environment();
    if (!platform::log::install(std::move(settings)))
        return 2;

    int probes = 0;
    std::string report;
    Builder builder;
    builder.invoke_handler([&](const Call& call) -> std::optional<Answer> {
        if (call.command == "probe") {
            ++probes;
            return Answer("\"probed\"");
        }
        if (call.command == "report") {
            report = std::get<nlohmann::json>(call.payload).value("probe", "");
            g_application_quit(g_application_get_default());
            return Answer("null");
        }
        return std::nullopt;
    });
    WindowConfig window = MAIN_WINDOW_CONFIG;
    window.title = "origin-test";
    auto app = builder.build(AppContext{
        .product_name = "origin-test",
        .version = VERSION,
        .semantic_version = SEMANTIC_VERSION,
        .app_identifier = "com.orvel.developer.origintest",
        .window = window,
        // The console's policy, plus the page origin by name: 'self' does not match in the frame's opaque origin.
        .policy = content_security_policy() + "; script-src orvel://localhost",
        .files = &origin_test::PAGE,
        .window_icon = {},
        .bridge_script = origin_test::BRIDGE_SCRIPT,
    });
    if (!app) {
        std::fprintf(stderr, "%s\n", app.error().c_str());
        return 2;
    }
    g_timeout_add_seconds(60, [](gpointer) -> gboolean {
        std::fprintf(stderr, "no report within 60 s\n");
        std::_Exit(3);
    }, nullptr);
    auto status = app->run();
    std::printf("frame: %s; probe commands run: %d\n", report.c_str(), probes);
    return status && *status == 0 && !report.empty() && probes == 0 ? 0 : 1;
}
