// The plug-in commands in a real window, and the page's hold on its window. The program runs the
// platform layer as the console does (the dialog and opener plug-ins, the window record "main" with its
// permission set, the console's policy) and serves a test page of its own, the one named by its argument;
// the page's script drives the case and reports through these commands:
//   environment                the folders and the web engine version that exact answers depend on
//   dismiss {response}         answers the dialog that is open as its "ok" or "cancel" button, or
//                              "close" as the window's close button; "no dialog" while none is open
//   report {text}              prints the text and the web view's address on standard output
//   remove_working_folder      moves into a new folder and removes it: the program has no working folder
//   fail                       throws, as a fault in a command would
// It ends when its window is closed, with the event loop's status; after 90 s it gives up with status 3.
#include "platform/log/log.hpp"
#include "platform/webview/app.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <unistd.h>

namespace plugin_test {
extern const platform::webview::EmbeddedFiles PAGE;
extern const std::string_view BRIDGE_SCRIPT;
} // namespace plugin_test

using namespace platform::webview;
using nlohmann::json;

namespace {

std::string env_or(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

json environment()
{
    return {{"home", env_or("HOME", "")},
            {"config", env_or("XDG_CONFIG_HOME", "")},
            {"data", env_or("XDG_DATA_HOME", "")},
            {"cache", env_or("XDG_CACHE_HOME", "")},
            {"temp", env_or("TMPDIR", "/tmp")},
            {"cwd", std::filesystem::current_path().string()},
            {"webkit", fmt::format("{}.{}.{}", WEBKIT_MAJOR_VERSION, WEBKIT_MINOR_VERSION, WEBKIT_MICRO_VERSION)}};
}

// The first visible top-level window of this kind, or nullptr.
template <class Test>
GtkWidget* find_toplevel(Test is_kind)
{
    GtkWidget* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w != nullptr && found == nullptr; w = w->next)
        if (is_kind(GTK_WIDGET(w->data)) && gtk_widget_get_visible(GTK_WIDGET(w->data)))
            found = GTK_WIDGET(w->data);
    g_list_free(windows);
    return found;
}

std::string page_address()
{
    GtkWidget* window = find_toplevel([](GtkWidget* w) { return GTK_IS_APPLICATION_WINDOW(w); });
    GtkWidget* view = window ? gtk_bin_get_child(GTK_BIN(window)) : nullptr;
    const char* uri = view && WEBKIT_IS_WEB_VIEW(view) ? webkit_web_view_get_uri(WEBKIT_WEB_VIEW(view)) : nullptr;
    return uri ? uri : "none";
}

Answer dismiss(const json& args)
{
    GtkWidget* dialog = find_toplevel([](GtkWidget* w) { return GTK_IS_DIALOG(w); });
    if (dialog == nullptr)
        return reject("no dialog");
    const std::string response = args.value("response", "");
    const GtkResponseType answer = response == "ok"      ? GTK_RESPONSE_OK
                                   : response == "close" ? GTK_RESPONSE_DELETE_EVENT
                                                         : GTK_RESPONSE_CANCEL;
    gtk_dialog_response(GTK_DIALOG(dialog), answer);
    return Answer("null");
}

Answer remove_working_folder()
{
    std::string folder = env_or("TMPDIR", "/tmp") + "/gone-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr || ::chdir(folder.c_str()) != 0 || ::rmdir(folder.c_str()) != 0)
        return reject(fmt::format("cannot remove the working folder {}", folder));
    return Answer("null");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: window-plugin-test <page>\n");
        return 2;
    }
    if (!platform::log::install(platform::log::settings_from_environment()))
        return 2;
    const std::string page = argv[1];

    Builder builder;
    builder.plugin(Plugin::Dialog).plugin(Plugin::Opener);
    builder.invoke_handler([](const Call& call) -> std::optional<Answer> {
        const json* args = std::get_if<json>(&call.payload);
        if (call.command == "environment")
            return Answer(environment().dump());
        if (call.command == "dismiss" && args)
            return dismiss(*args);
        if (call.command == "report" && args) {
            std::printf("%s (page %s)\n", args->value("text", "").c_str(), page_address().c_str());
            std::fflush(stdout);
            return Answer("null");
        }
        if (call.command == "remove_working_folder")
            return remove_working_folder();
        if (call.command == "fail")
            throw std::runtime_error("a failure of the test");
        return std::nullopt;
    });
    WindowConfig window = MAIN_WINDOW_CONFIG;
    window.page = page;
    window.title = "plugin-test";
    auto app = builder.build(AppContext{
        .product_name = "plugin-test",
        .version = VERSION,
        .semantic_version = SEMANTIC_VERSION,
        .app_identifier = "com.orvel.developer.plugintest",
        .window = window,
        .policy = content_security_policy(),
        .files = &plugin_test::PAGE,
        .window_icon = {},
        .bridge_script = plugin_test::BRIDGE_SCRIPT,
    });
    if (!app) {
        std::fprintf(stderr, "%s\n", app.error().c_str());
        return 2;
    }
    g_timeout_add_seconds(90, [](gpointer) -> gboolean {
        std::fprintf(stderr, "the window was not closed within 90 s\n");
        std::_Exit(3);
    }, nullptr);
    auto status = app->run();
    return status ? *status : 1;
}
