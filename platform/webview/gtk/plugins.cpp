// The plug-ins on GTK: dialog and opener, and the core plug-ins app, event, path, resources, webview and
// window. Menus, tray icons and images are not offered on this platform; their allowed commands answer
// so. Only commands that the permission set allowed get here.
#include "backend.hpp"

#include "platform/webview/config.hpp"

#include <fmt/format.h>

#include <filesystem>
#include <limits>
#include <memory>
#include <optional>

namespace platform::webview::gtk {

extern const std::string_view DIALOG_SCRIPT;
extern const std::string_view OPENER_SCRIPT;

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Arguments are looked at where they stand (payload_member) and taken only when of the kind asked for:
// a value from the page may nest to any depth, and copying or writing it by recursion would run out of
// stack.
std::optional<std::string> string_arg(const Payload& payload, std::string_view key)
{
    // Absent or non-string gives nullopt; only the string itself is copied out of the payload.
    const json* value = payload_member(payload, key);
    if (value == nullptr || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

bool flag_arg(const Payload& payload, std::string_view key)
{
    // True only for a JSON true: a missing key, the string "true" or the number 1 all give false.
    const json* value = payload_member(payload, key);
    return value != nullptr && value->is_boolean() && value->get<bool>();
}

// A number that fits an int, or nothing.
std::optional<int> int_arg(const Payload& payload, std::string_view key)
{
    // Any JSON number is read as a double; the range test is negated so that a NaN fails it too,
    // and a fraction is cut toward zero, e.g. 2.9 gives 2 and -2.9 gives -2, while 3e9 gives
    // nothing.
    const json* value = payload_member(payload, key);
    if (value == nullptr || !value->is_number())
        return std::nullopt;
    const double number = value->get<double>();
    if (!(number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max()))
        return std::nullopt;
    return static_cast<int>(number);
}

// A resolved answer is the value's compact JSON text.
Answer resolve(const json& value) { return compact_json(value); }

Answer missing(std::string_view command, std::string_view key)
{
    return reject(fmt::format("invalid args `{}` for command `{}`: missing or not a string", key, command));
}

json size_json(int width, int height) { return {{"width", width}, {"height", height}}; }
json position_json(int x, int y) { return {{"x", x}, {"y", y}}; }

// Null when there is no monitor. GDK reports logical pixels, so each size and position is
// multiplied by the scale factor, e.g. a 1920×1080 monitor at scale 2 reports 3840×2160. A monitor
// without a model gets a null name.
json monitor_json(GdkMonitor* monitor)
{
    if (monitor == nullptr)
        return nullptr;
    const int scale = gdk_monitor_get_scale_factor(monitor);
    GdkRectangle area, work;
    gdk_monitor_get_geometry(monitor, &area);
    gdk_monitor_get_workarea(monitor, &work);
    const char* model = gdk_monitor_get_model(monitor);
    return {{"name", model ? json(model) : json(nullptr)},
            {"size", size_json(area.width * scale, area.height * scale)},
            {"position", position_json(area.x * scale, area.y * scale)},
            {"workArea", {{"position", position_json(work.x * scale, work.y * scale)},
                          {"size", size_json(work.width * scale, work.height * scale)}}},
            {"scaleFactor", scale}};
}

// Zero, every state flag clear, until the window has a GdkWindow, so the is_ queries below then
// read false.
GdkWindowState window_state(Host& host)
{
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(host.window));
    return window ? gdk_window_get_state(window) : GdkWindowState(0);
}

// Answers window commands for the one window; an unknown name gives nullopt, which run_plugin
// turns into a not-supported rejection. Sizes and positions are physical pixels: GTK's logical
// values times the window's scale factor.
std::optional<Answer> window_command(Host& host, std::string_view name, const Payload& payload)
{
    GtkWindow* window = host.window;
    GtkWidget* view = GTK_WIDGET(host.view);
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
    const GdkWindowState state = window_state(host);
    if (name == "title")
        return resolve(gtk_window_get_title(window));
    // The inner size is the web view's allocation, not the window's.
    if (name == "inner_size")
        return resolve(size_json(gtk_widget_get_allocated_width(view) * scale,
                                 gtk_widget_get_allocated_height(view) * scale));
    if (name == "outer_size") {
        // Stays zero until the window is realized.
        GdkRectangle frame{0, 0, 0, 0};
        if (GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window)))
            gdk_window_get_frame_extents(gdk_window, &frame);
        return resolve(size_json(frame.width * scale, frame.height * scale));
    }
    if (name == "inner_position") {
        int x = 0, y = 0;
        // The screen position of the web view's GdkWindow, or 0,0 while it has none.
        if (GdkWindow* gdk_window = gtk_widget_get_window(view))
            gdk_window_get_origin(gdk_window, &x, &y);
        return resolve(position_json(x * scale, y * scale));
    }
    if (name == "outer_position") {
        int x = 0, y = 0;
        gtk_window_get_position(window, &x, &y);
        return resolve(position_json(x * scale, y * scale));
    }
    if (name == "scale_factor")
        return resolve(scale);
    if (name == "is_maximized")
        return resolve(static_cast<bool>(gtk_window_is_maximized(window)));
    if (name == "is_minimized")
        return resolve((state & GDK_WINDOW_STATE_ICONIFIED) != 0);
    if (name == "is_fullscreen")
        return resolve((state & GDK_WINDOW_STATE_FULLSCREEN) != 0);
    if (name == "is_always_on_top")
        return resolve((state & GDK_WINDOW_STATE_ABOVE) != 0);
    if (name == "is_focused")
        return resolve(static_cast<bool>(gtk_window_is_active(window)));
    if (name == "is_decorated")
        return resolve(static_cast<bool>(gtk_window_get_decorated(window)));
    // Maximizable follows resizable, as internal_toggle_maximize below acts only on resizable
    // windows.
    if (name == "is_resizable" || name == "is_maximizable")
        return resolve(static_cast<bool>(gtk_window_get_resizable(window)));
    // Taken from the configuration; GTK is not asked.
    if (name == "is_minimizable")
        return resolve(host.context.window.minimizable);
    if (name == "is_closable")
        return resolve(static_cast<bool>(gtk_window_get_deletable(window)));
    if (name == "is_visible")
        return resolve(static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(window))));
    if (name == "is_enabled")
        return resolve(static_cast<bool>(gtk_widget_is_sensitive(GTK_WIDGET(window))));
    if (name == "theme") {
        gboolean dark = FALSE;
        g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
        return resolve(dark ? "dark" : "light");
    }
    // There is one window, so the list holds just its label.
    if (name == "get_all_windows")
        return resolve(json::array({std::string(host.context.window.label)}));
    if (name == "current_monitor") {
        GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
        // Null while the window has no GdkWindow.
        return resolve(gdk_window ? monitor_json(gdk_display_get_monitor_at_window(display, gdk_window)) : json());
    }
    if (name == "primary_monitor")
        return resolve(monitor_json(gdk_display_get_primary_monitor(display)));
    if (name == "available_monitors") {
        json monitors = json::array();
        for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
            monitors.push_back(monitor_json(gdk_display_get_monitor(display, i)));
        return resolve(monitors);
    }
    if (name == "monitor_from_point") {
        const std::optional<int> x = int_arg(payload, "x"), y = int_arg(payload, "y");
        if (!x || !y)
            return reject("invalid args `x` for command `monitor_from_point`: expected two numbers x and y");
        // The page speaks physical pixels, so the point is divided by the scale before GDK looks
        // it up, with integer division: e.g. x 3001 at scale 2 becomes 1500.
        return resolve(monitor_json(gdk_display_get_monitor_at_point(display, *x / scale, *y / scale)));
    }
    if (name == "cursor_position") {
        int x = 0, y = 0;
        // The position of the default seat's pointer; 0,0 when the display has no default seat.
        if (GdkSeat* seat = gdk_display_get_default_seat(display))
            gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &x, &y);
        return resolve(position_json(x * scale, y * scale));
    }
    // Names of activities and scenes belong to other platforms.
    if (name == "activity_name" || name == "scene_identifier")
        return resolve(nullptr);
    if (name == "internal_toggle_maximize") {
        // A window that cannot be resized is left as it is, and the answer is null either way.
        if (gtk_window_get_resizable(window)) {
            if (gtk_window_is_maximized(window))
                gtk_window_unmaximize(window);
            else
                gtk_window_maximize(window);
        }
        return resolve(nullptr);
    }
    return std::nullopt;
}

// The one web view carries the window's label as both its own and its window's label; unknown
// names give nullopt.
std::optional<Answer> webview_command(Host& host, std::string_view name)
{
    GtkWidget* view = GTK_WIDGET(host.view);
    const int scale = gtk_widget_get_scale_factor(view);
    const std::string label(host.context.window.label);
    if (name == "get_all_webviews")
        return resolve(json::array({{{"label", label}, {"windowLabel", label}}}));
    if (name == "webview_position") {
        int x = 0, y = 0;
        // The view's top-left corner in its toplevel's coordinates, then scaled to physical
        // pixels.
        gtk_widget_translate_coordinates(view, gtk_widget_get_toplevel(view), 0, 0, &x, &y);
        return resolve(position_json(x * scale, y * scale));
    }
    if (name == "webview_size")
        return resolve(size_json(gtk_widget_get_allocated_width(view) * scale,
                                 gtk_widget_get_allocated_height(view) * scale));
    if (name == "internal_toggle_devtools")
        return resolve(nullptr);  // the page has no developer tools
    return std::nullopt;
}

std::optional<Answer> app_command(Host& host, std::string_view name)
{
    const AppContext& context = host.context;
    if (name == "name")
        return resolve(std::string(context.product_name));
    if (name == "version")
        return resolve(std::string(context.version));
    if (name == "identifier")
        return resolve(std::string(context.app_identifier));
    if (name == "framework_version")
        return resolve(fmt::format("{}.{}.{}", webkit_get_major_version(), webkit_get_minor_version(),
                                   webkit_get_micro_version()));
    if (name == "bundle_type")
        return resolve(nullptr);  // not run from a package bundle
    if (name == "supports_multiple_windows")
        return resolve(true);
    // Both are accepted and do nothing.
    if (name == "register_listener" || name == "remove_listener")
        return resolve(nullptr);
    return std::nullopt;
}

// listen records the event name under a new id from next_listener, starting at 1 and not reused
// while the app runs; unlisten erases only when eventId is an unsigned integer and resolves null
// regardless. emit and emit_to both deliver to this page without consulting the listeners map,
// with the payload member as detail, null when absent.
std::optional<Answer> event_command(Host& host, std::string_view name, const Payload& payload)
{
    if (name == "listen") {
        std::optional<std::string> event = string_arg(payload, "event");
        if (!event)
            return missing("listen", "event");
        const std::uint64_t id = host.next_listener++;
        host.listeners.emplace(id, *event);
        return resolve(id);
    }
    if (name == "unlisten") {
        const json* id = payload_member(payload, "eventId");
        if (id != nullptr && id->is_number_unsigned())
            host.listeners.erase(id->get<std::uint64_t>());
        return resolve(nullptr);
    }
    if (name == "emit" || name == "emit_to") {
        std::optional<std::string> event = string_arg(payload, "event");
        if (!event)
            return missing(name, "event");
        dispatch_page_event(host.view, *event, payload_member(payload, "payload"));
        return resolve(nullptr);
    }
    return std::nullopt;
}

// Maps a base directory name to a path from GLib; an unknown name, or a user folder GLib has no
// value for, gives an empty string, which resolve_directory rejects.
std::string directory_of(std::string_view name)
{
    const std::string home = g_get_home_dir();
    if (name == "home")
        return home;
    if (name == "temp")
        return g_get_tmp_dir();
    if (name == "config")
        return g_get_user_config_dir();
    if (name == "data" || name == "localData")
        return g_get_user_data_dir();
    if (name == "cache")
        return g_get_user_cache_dir();
    static constexpr std::pair<std::string_view, GUserDirectory> user_dirs[] = {
        {"desktop", G_USER_DIRECTORY_DESKTOP},   {"document", G_USER_DIRECTORY_DOCUMENTS},
        {"download", G_USER_DIRECTORY_DOWNLOAD}, {"audio", G_USER_DIRECTORY_MUSIC},
        {"picture", G_USER_DIRECTORY_PICTURES},  {"video", G_USER_DIRECTORY_VIDEOS},
        {"public", G_USER_DIRECTORY_PUBLIC_SHARE}, {"template", G_USER_DIRECTORY_TEMPLATES},
    };
    for (const auto& [key, dir] : user_dirs) {
        if (name == key) {
            const char* path = g_get_user_special_dir(dir);
            return path ? path : "";
        }
    }
    return {};
}

std::optional<Answer> path_command(Host& host, std::string_view name, const Payload& payload)
{
    // Pieces are joined with std::filesystem's /=, so an absolute piece replaces what came before,
    // and resolve starts from the working folder. Normalising is lexical only and reads nothing on
    // disk: e.g. ["/a", "b", "../c"] gives /a/c.
    if (name == "join" || name == "resolve") {
        const json* paths = payload_member(payload, "paths");
        if (paths == nullptr || !paths->is_array())
            return reject(fmt::format("invalid args `paths` for command `{}`: expected a list of strings", name));
        fs::path joined;
        if (name == "resolve") {
            std::error_code error;
            joined = fs::current_path(error);
            if (error)
                return reject(fmt::format("failed to resolve the paths: the working folder cannot be read: {}",
                                          error.message()));
        }
        for (const json& piece : *paths) {
            if (!piece.is_string())
                return reject(fmt::format("invalid args `paths` for command `{}`: expected a list of strings", name));
            joined /= piece.get<std::string>();
        }
        return resolve(joined.lexically_normal().string());
    }
    if (name == "resolve_directory") {
        std::optional<std::string> directory = string_arg(payload, "directory");
        if (!directory)
            return missing(name, "directory");
        const std::string app_folder = std::string(host.context.app_identifier);
        std::string base;
        // The app folders are named by the identifier under the user's config, data and cache
        // folders; appData and appLocalData share one.
        if (*directory == "appConfig")
            base = (fs::path(g_get_user_config_dir()) / app_folder).string();
        else if (*directory == "appData" || *directory == "appLocalData")
            base = (fs::path(g_get_user_data_dir()) / app_folder).string();
        else if (*directory == "appCache")
            base = (fs::path(g_get_user_cache_dir()) / app_folder).string();
        else
            base = directory_of(*directory);
        if (base.empty())
            return reject(fmt::format("unknown path: the directory {} has no place on this platform", *directory));
        fs::path result(base);
        // A path member that is a string is appended; one of another kind is ignored.
        if (std::optional<std::string> relative = string_arg(payload, "path"))
            result /= *relative;
        return resolve(result.lexically_normal().string());
    }
    // Every remaining path command needs a path string.
    std::optional<std::string> path = string_arg(payload, "path");
    if (!path)
        return missing(name, "path");
    const fs::path p(*path);
    if (name == "basename")
        return resolve(p.filename().string());
    if (name == "dirname")
        return resolve(p.parent_path().string());
    if (name == "extname") {
        // The extension without its dot: a.tar.gz gives gz, and README gives the empty string.
        std::string extension = p.extension().string();
        return resolve(extension.empty() ? extension : extension.substr(1));
    }
    if (name == "is_absolute")
        return resolve(p.is_absolute());
    if (name == "normalize")
        return resolve(p.lexically_normal().string());
    return std::nullopt;
}

// Shows a native chooser and answers from its response signal, so respond runs after this returns:
// a cancel gives null, an accepted multiple choice the list of paths, and otherwise the first path
// or null. Multiple selection is never offered for save.
void file_dialog(Host& host, const Payload& payload, bool save, Responder respond)
{
    const std::string title = string_arg(payload, "title").value_or(save ? "Save" : "Open");
    const bool directory = flag_arg(payload, "directory");
    const bool multiple = flag_arg(payload, "multiple");
    // save wins over directory; directory only turns an open into a folder picker.
    GtkFileChooserAction action = save ? GTK_FILE_CHOOSER_ACTION_SAVE
                                       : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                   : GTK_FILE_CHOOSER_ACTION_OPEN;
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new(title.c_str(), host.window, action, save ? "_Save" : "_Open", "_Cancel");
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), multiple && !save);
    // Overwrite confirmation applies only to the save action.
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
    if (std::optional<std::string> start = string_arg(payload, "defaultPath")) {
        // A path whose kind cannot be looked up (too long, a loop of links) is taken as a file name.
        std::error_code unknown;
        if (save && !fs::is_directory(*start, unknown))
            gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(chooser), start->c_str());
        else
            gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), start->c_str());
    }
    struct Pending {
        Responder respond;
        bool multiple;
        const char* command;
    };
    const char* command = save ? "plugin:dialog|save" : "plugin:dialog|open";
    // The responder travels as heap data of the signal; the response callback takes it back into a
    // unique_ptr, so it is freed after the one answer.
    auto* pending = new Pending{std::move(respond), multiple && !save, command};
    // The unary + turns the captureless lambda into the plain function pointer that G_CALLBACK
    // needs.
    g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
                         std::unique_ptr<Pending> p(static_cast<Pending*>(data));
                         guard_request(
                             p->command,
                             [&] {
                                 json answer = nullptr;
                                 if (response == GTK_RESPONSE_ACCEPT) {
                                     GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
                                     json list = json::array();
                                     for (GSList* n = names; n != nullptr; n = n->next)
                                         list.push_back(static_cast<const char*>(n->data));
                                     g_slist_free_full(names, g_free);
                                     // e.g. one file picked without multiple gives its path as a
                                     // string, and an accept with no file gives null.
                                     answer = p->multiple ? list : (list.empty() ? json() : list[0]);
                                 }
                                 p->respond(resolve(answer));
                             },
                             [&](std::string text) { p->respond(reject(std::move(text))); });
                         // The chooser made by gtk_file_chooser_native_new is released here, once
                         // the answer has been given.
                         g_object_unref(dialog);
                     }),
                     pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

// A missing message is rejected at once and no dialog is shown; otherwise a modal dialog with one
// OK button is shown and the answer comes from its response.
void message_dialog(Host& host, std::string_view command, const Payload& payload, Responder respond)
{
    std::optional<std::string> message = string_arg(payload, "message");
    if (!message) {
        respond(missing(command, "message"));
        return;
    }
    const std::string kind = string_arg(payload, "kind").value_or("info");
    // A kind of error or warning picks that type; any other kind, or none, gives info.
    const GtkMessageType type = kind == "error" ? GTK_MESSAGE_ERROR
                                : kind == "warning" ? GTK_MESSAGE_WARNING
                                                    : GTK_MESSAGE_INFO;
    GtkWidget* dialog = gtk_message_dialog_new(host.window, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
                                               GTK_BUTTONS_OK, "%s", message->c_str());
    gtk_window_set_title(GTK_WINDOW(dialog),
                         string_arg(payload, "title").value_or(std::string(host.context.product_name)).c_str());
    auto* pending = new Responder(std::move(respond));
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
                         std::unique_ptr<Responder> r(static_cast<Responder*>(data));
                         // OK gives "Ok"; any other response, such as closing the dialog, gives
                         // "Cancel".
                         guard_request(
                             "plugin:dialog|message",
                             [&] { (*r)(resolve(response == GTK_RESPONSE_OK ? "Ok" : "Cancel")); },
                             [&](std::string text) { (*r)(reject(std::move(text))); });
                         // The dialog is destroyed only after the answer has been given.
                         gtk_widget_destroy(GTK_WIDGET(d));
                     }),
                     pending);
    gtk_widget_show(dialog);
}

Answer open_url(std::string_view command, const Payload& payload)
{
    std::optional<std::string> url = string_arg(payload, "url");
    if (!url)
        return missing(command, "url");
    // A URL outside the opener's scope is refused before anything is launched; the refusal text is
    // URL_NOT_ALLOWED followed by the URL.
    if (!url_in_opener_scope(*url))
        return reject(fmt::format("{}{}", URL_NOT_ALLOWED, *url));
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(url->c_str(), nullptr, &error)) {
        std::string text = fmt::format("failed to open {}: {}", *url, error ? error->message : "unknown error");
        g_clear_error(&error);
        return reject(text);
    }
    return resolve(nullptr);
}

// Asks a file manager on the session bus to show the item, waiting up to 5000 ms, and when no
// reply comes opens the folder that holds the item with its default handler. A relative path is
// taken from the working folder, and an item that does not exist is rejected first.
Answer reveal_item(std::string_view command, const Payload& payload)
{
    std::optional<std::string> path = string_arg(payload, "path");
    if (!path)
        return missing(command, "path");
    std::error_code ignored;
    const fs::path item = fs::absolute(*path, ignored);
    if (!fs::exists(item, ignored))
        return reject(fmt::format("failed to reveal {}: no such file or folder", item.string()));
    gchar* uri = g_filename_to_uri(item.c_str(), nullptr, nullptr);
    GError* error = nullptr;
    bool shown = false;
    // Errors of the bus and of the call are not reported; they only lead to the fallback below.
    if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
        const gchar* uris[] = {uri, nullptr};
        GVariant* reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
            "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        shown = reply != nullptr;
        if (reply)
            g_variant_unref(reply);
        g_object_unref(bus);
    }
    g_free(uri);
    if (shown)
        return resolve(nullptr);
    // No file manager answers on the bus: open the folder that holds the item instead.
    gchar* folder = g_filename_to_uri(item.parent_path().c_str(), nullptr, nullptr);
    const bool opened = g_app_info_launch_default_for_uri(folder, nullptr, &error);
    g_free(folder);
    if (!opened) {
        std::string text = fmt::format("failed to reveal {}: {}", item.string(), error ? error->message : "unknown");
        g_clear_error(&error);
        return reject(text);
    }
    return resolve(nullptr);
}

} // namespace

// e.g. the event drag-drop goes as the JSON string "orvel:drag-drop", and a null detail as null.
// The arguments form a vardict whose floating reference is sunk so it can be released right after
// the call, whose result is not awaited.
void dispatch_page_event(WebKitWebView* view, std::string_view event, const nlohmann::json* detail)
{
    // The name and the detail go as JSON text and are parsed in the page: the listener gets exactly the
    // value emitted, an own member named __proto__ included, at any depth that JSON.parse takes. Written
    // into a script as a literal, the value would fail to compile long before that depth.
    static constexpr const char* DISPATCH =
        "window.dispatchEvent(new CustomEvent(JSON.parse(name), {detail: JSON.parse(detail)}));";
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert(&arguments, "name", "s", compact_json(fmt::format("orvel:{}", event)).c_str());
    g_variant_dict_insert(&arguments, "detail", "s", (detail ? compact_json(*detail) : "null").c_str());
    GVariant* values = g_variant_ref_sink(g_variant_dict_end(&arguments));
    webkit_web_view_call_async_javascript_function(view, DISPATCH, -1, values, nullptr, nullptr, nullptr, nullptr,
                                                   nullptr);
    g_variant_unref(values);
}

std::string_view plugin_script(Plugin plugin)
{
    // An enum value outside these two cases gets an empty script.
    switch (plugin) {
    case Plugin::Dialog:
        return DIALOG_SCRIPT;
    case Plugin::Opener:
        return OPENER_SCRIPT;
    }
    return {};
}

void run_plugin(Host& host, std::string_view command, const Payload& payload, Responder respond)
{
    // "plugin:<plug-in>|<command>"
    std::string_view rest = command.substr(PLUGIN_PREFIX.size());
    // e.g. plugin:window|title gives the plug-in window and the command title; without a bar the
    // command name is empty.
    const std::size_t bar = rest.find('|');
    const std::string_view plugin = rest.substr(0, bar);
    const std::string_view name = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);

    // The dialogs answer later from their response callbacks; every other branch answers before
    // returning.
    if (plugin == "dialog" && (name == "open" || name == "save"))
        return file_dialog(host, payload, name == "save", std::move(respond));
    if (plugin == "dialog" && name == "message")
        return message_dialog(host, command, payload, std::move(respond));

    std::optional<Answer> answer;
    // Any opener command other than open_url reveals an item.
    if (plugin == "opener")
        answer = name == "open_url" ? open_url(command, payload) : reveal_item(command, payload);
    else if (plugin == "window")
        answer = window_command(host, name, payload);
    else if (plugin == "webview")
        answer = webview_command(host, name);
    else if (plugin == "app")
        answer = app_command(host, name);
    else if (plugin == "event")
        answer = event_command(host, name, payload);
    else if (plugin == "path")
        answer = path_command(host, name, payload);
    else if (plugin == "resources")
        answer = resolve(nullptr);  // no resources are handed out, so closing one has nothing to do
    // A plug-in or command name that nothing above answered, including one no branch knows, is
    // rejected as not supported; respond is called once here.
    respond(answer ? std::move(*answer) : reject(fmt::format("{} is not supported on this platform", command)));
}

} // namespace platform::webview::gtk
