// The GTK application: the window "main" with its web view, the page scheme and the command bridge.
#include "backend.hpp"

#include "platform/webview/bridge.hpp"
#include "platform/webview/permissions.hpp"

#include "platform/log/log.hpp"

#include <fmt/format.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <unistd.h>

namespace platform::webview {

// Everything the running application needs, kept behind a unique_ptr so that its address, handed
// to GLib and WebKit as callback data for both schemes and the activate signal, stays the same
// when App is moved.
struct App::Impl {
    AppContext context;
    std::vector<Plugin> plugins;
    CommandHandler handler;
    SetupHook setup;
    StateRegistry state;
    GtkApplication* application = nullptr;
    // Null until the first activate builds the window; on_activate tells a first launch from a
    // later one by it, and bridge_request reads the web view through it, so it is set in
    // create_window before the page is loaded.
    std::unique_ptr<gtk::Host> host;
};

namespace gtk {

// Builds the text with a trailing newline and hands it to one raw write on standard error before
// aborting; the write's result is discarded because the process ends either way.
void stop(std::string_view message)
{
    std::string report = fmt::format("{}\n", message);
    [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, report.data(), report.size());
    std::abort();
}

std::string request_failed_text(std::string_view request, std::string_view what)
{
    return fmt::format("internal error while answering {}: {}", request, what);
}

void log_escaped(std::string_view request, std::string_view what)
{
    platform::log::event(platform::log::Level::Error, LOG_TARGET, "request failed",
                         {{"request", request}, {"error", what}});
}

namespace {

using Impl = App::Impl;

using Headers = std::vector<std::pair<std::string, std::string>>;

// A request of one of our schemes, answered once: WebKit takes one answer per request, so a second
// finish (the fall-back answer of a request whose answer was already sent) does nothing. Holds a
// reference to the request while it lives.
class SchemeRequest {
public:
    // Takes its own reference on the WebKit request, dropped by the destructor, so a request held
    // by a shared_ptr stays usable until a late answer from a dialog arrives; copying is deleted
    // so that reference is released exactly once.
    explicit SchemeRequest(WebKitURISchemeRequest* request)
        : request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)))
    {
    }
    ~SchemeRequest() { g_object_unref(request_); }
    SchemeRequest(const SchemeRequest&) = delete;
    SchemeRequest& operator=(const SchemeRequest&) = delete;

    WebKitURISchemeRequest* get() const { return request_; }
    // Falls back to an empty string when WebKit reports no URI, so the value can always be logged
    // and matched.
    const char* uri() const
    {
        const char* uri = webkit_uri_scheme_request_get_uri(request_);
        return uri ? uri : "";
    }

    void finish(int status, std::string_view content_type, std::string body, const Headers& headers)
    {
        // Every call after the first returns here without touching WebKit, which is where
        // guard_request's fall-back answer ends when an exception came after the answer was
        // already sent.
        if (answered_)
            return;
        // content_type is a string_view with no promise of a terminating nul, so it is copied
        // before its c_str goes to WebKit.
        const std::string type(content_type);
        const gsize size = body.size();
        // The body is copied into a GBytes and served from a memory stream whose length is given
        // up front; e.g. a 12-byte body gives a response of length 12.
        GBytes* bytes = g_bytes_new(body.data(), size);
        GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
        WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
        webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
        webkit_uri_scheme_response_set_content_type(response, type.c_str());
        SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        for (const auto& [name, value] : headers)
            soup_message_headers_append(soup_headers, name.c_str(), value.c_str());
        webkit_uri_scheme_response_set_http_headers(response, soup_headers);  // takes the headers
        webkit_uri_scheme_request_finish_with_response(request_, response);
        // Set right after the hand-over, so only this one answer is ever sent; the unrefs below
        // then drop this function's own references to the response, the stream and the bytes.
        answered_ = true;
        g_object_unref(response);
        g_object_unref(stream);
        g_bytes_unref(bytes);
    }

private:
    WebKitURISchemeRequest* request_;
    bool answered_ = false;
};

// Handler of the page scheme, with App::Impl as data: a page address gets serve_asset's answer
// built from the embedded files and the policy, any other address gets 404, and an exception from
// either becomes a 500 plain-text answer carrying request_failed_text.
void serve_page(WebKitURISchemeRequest* webkit_request, gpointer data)
{
    auto* impl = static_cast<Impl*>(data);
    SchemeRequest request(webkit_request);
    guard_request(
        request.uri(),
        [&] {
            const char* path = webkit_uri_scheme_request_get_path(request.get());
            // Only orvel://localhost/… is the page; other hosts of the scheme get nothing.
            if (!is_page_address(request.uri())) {
                request.finish(404, "text/plain", "not found", {});
                return;
            }
            // A request with no path is served as the empty path.
            AssetResponse response = serve_asset(*impl->context.files, impl->context.policy, path ? path : "");
            request.finish(response.status, response.content_type, std::move(response.body), response.headers);
        },
        [&](std::string text) { request.finish(500, "text/plain", std::move(text), {}); });
}

// Reads the whole body synchronously in 16 KiB chunks until a read returns 0 at the end or a
// negative count on error, in which case what was read so far is returned; e.g. 40000 bytes take
// reads of 16384, 16384 and 7232. No stream means an empty body.
std::string read_body(WebKitURISchemeRequest* request)
{
    std::string body;
    GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
    if (stream == nullptr)
        return body;
    char buffer[16384];
    gssize n;
    while ((n = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr)) > 0)
        body.append(buffer, static_cast<std::size_t>(n));
    g_object_unref(stream);
    return body;
}

// Empty when the request has no headers or lacks the named one; otherwise a copy of its value.
std::optional<std::string> header(SoupMessageHeaders* headers, const char* name)
{
    if (headers == nullptr)
        return std::nullopt;
    const char* value = soup_message_headers_get_one(headers, name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// A truthy Answer is logged as resolved, any other as rejected.
void log_dispatch(std::string_view command, const Answer& answer)
{
    platform::log::event(platform::log::Level::Debug, LOG_TARGET, "command dispatched",
                         {{"command", command}, {"answer", answer ? "resolved" : "rejected"}});
}

// Every bridge answer is JSON and names the page origin as the allowed origin, so the page, which
// runs on another scheme, may read it.
void answer_request(SchemeRequest& request, const BridgeResponse& response)
{
    request.finish(response.status, "application/json", response.body,
                   {{"Access-Control-Allow-Origin", std::string(PAGE_ORIGIN)}});
}

// Runs one bridge request: checks who sent it, answers a CORS preflight, parses the command and
// payload, then hands the call to a plug-in or to the application's handler; each path ends in
// finish or answer_request.
void bridge_request(Impl& impl, const std::shared_ptr<SchemeRequest>& request)
{
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request->get());
    const std::optional<std::string> origin = header(headers, "Origin");
    // The web view of the window, and the page origin: nothing else may reach a command.
    if (webkit_uri_scheme_request_get_web_view(request->get()) != impl.host->view || !bridge_origin_allowed(origin)) {
        platform::log::event(platform::log::Level::Debug, LOG_TARGET, "IPC request refused",
                             {{"origin", origin.value_or("none")}});
        request->finish(403, "application/json", bridge_refusal().body, {});
        return;
    }
    const char* method = webkit_uri_scheme_request_get_http_method(request->get());
    // A CORS preflight is answered 204 with the allowed method and header and never reaches a
    // command; a null method counts as not OPTIONS.
    if (method != nullptr && g_str_equal(method, "OPTIONS")) {
        request->finish(204, "text/plain", "",
                        {{"Access-Control-Allow-Origin", std::string(PAGE_ORIGIN)},
                         {"Access-Control-Allow-Methods", "POST"},
                         {"Access-Control-Allow-Headers", "Content-Type"}});
        return;
    }
    const std::string command = bridge_command(webkit_uri_scheme_request_get_path(request->get()));
    // A payload that cannot be parsed from the Content-Type and body is answered as a rejection
    // with its error, and the command does not run.
    auto payload = bridge_payload(header(headers, "Content-Type").value_or(""), read_body(request->get()));
    if (!payload) {
        Answer refused = reject(payload.error());
        log_dispatch(command, refused);
        answer_request(*request, bridge_response(refused));
        return;
    }
    // Only prefixed commands that the window's label allows go to run_plugin; the callback owns a
    // copy of the shared request and of the command, so it can answer after this function and
    // handle_bridge have returned, once a dialog closes.
    if (command.starts_with(PLUGIN_PREFIX) && plugin_command_allowed(impl.context.window.label, command)) {
        run_plugin(*impl.host, command, *payload, [request, command](Answer answer) {
            log_dispatch(command, answer);
            answer_request(*request, bridge_response(answer));
        });
        return;
    }
    // Every other command, including a prefixed one plugin_command_allowed refused, is answered at
    // once by answer_call with the window label and the handler; the shared state travels inside
    // the Call.
    const Call call{command, *payload, impl.state};
    Answer answer = answer_call(call, impl.context.window.label, impl.handler, [](const Call& c) -> Answer {
        return reject(fmt::format("{} has no plug-in", c.command));  // unreachable: allowed ones ran above
    });
    log_dispatch(command, answer);
    answer_request(*request, bridge_response(answer));
}

void handle_bridge(WebKitURISchemeRequest* webkit_request, gpointer data)
{
    // Shared with a plug-in command that answers later, after its dialog.
    const auto request = std::make_shared<SchemeRequest>(webkit_request);
    // Unlike serve_page, an exception here is answered as a rejected bridge answer in JSON, so the
    // page's call fails the same way as any refused command.
    guard_request(
        request->uri(), [&] { bridge_request(*static_cast<Impl*>(data), request); },
        [&](std::string text) { answer_request(*request, bridge_response(reject(std::move(text)))); });
}

// Wraps RGBA pixels, 8 bits per channel, rows of width × 4 bytes with no padding; any other size
// gives null and the window gets no icon, e.g. 32×32 needs exactly 4096 bytes. The pixbuf points
// into icon.pixels without copying and frees nothing, so the image must outlive it.
GdkPixbuf* icon_pixbuf(const RgbaImage& icon)
{
    if (icon.width <= 0 || icon.height <= 0 || icon.pixels.size() != static_cast<std::size_t>(icon.width) * icon.height * 4)
        return nullptr;
    return gdk_pixbuf_new_from_data(icon.pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height,
                                    icon.width * 4, nullptr, nullptr);
}

// Builds the single window: registers both schemes on the default web context as secure (the
// bridge also as CORS-enabled) with App::Impl as handler data, injects the bridge script and then
// each plug-in's script at document start in the top frame only, and creates the view, the window
// and the Host. The Host and guard_page are in place before load_uri, so the first page request
// and navigation already find them.
void create_window(Impl& impl)
{
    const WindowConfig& config = impl.context.window;
    WebKitWebContext* web_context = webkit_web_context_get_default();
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
    const std::string page_scheme(PAGE_SCHEME);
    const std::string bridge_scheme(BRIDGE_SCHEME);
    webkit_security_manager_register_uri_scheme_as_secure(security, page_scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_secure(security, bridge_scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, bridge_scheme.c_str());
    webkit_web_context_register_uri_scheme(web_context, page_scheme.c_str(), serve_page, &impl, nullptr);
    webkit_web_context_register_uri_scheme(web_context, bridge_scheme.c_str(), handle_bridge, &impl, nullptr);

    WebKitUserContentManager* scripts = webkit_user_content_manager_new();
    auto add_script = [&](std::string_view source) {
        std::string text(source);
        WebKitUserScript* script = webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr,
                                                          nullptr);
        webkit_user_content_manager_add_script(scripts, script);
        webkit_user_script_unref(script);
    };
    add_script(impl.context.bridge_script);
    // Scripts are injected in the order the plug-ins were added to the Builder.
    for (Plugin plugin : impl.plugins)
        add_script(plugin_script(plugin));

    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context,
                                              "user-content-manager", scripts, nullptr));
    g_object_unref(scripts);
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_developer_extras(settings, config.developer_tools);
    webkit_settings_set_enable_javascript(settings, TRUE);

    GtkWidget* window = gtk_application_window_new(impl.application);
    gtk_window_set_title(GTK_WINDOW(window), std::string(config.title).c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), config.width, config.height);
    gtk_window_set_resizable(GTK_WINDOW(window), config.resizable);
    gtk_window_set_decorated(GTK_WINDOW(window), config.decorations);
    gtk_window_set_deletable(GTK_WINDOW(window), config.closable);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    // The minimum is of the inner size, so it is asked of the web view rather than of the frame.
    gtk_widget_set_size_request(GTK_WIDGET(view), config.min_width, config.min_height);
    if (GdkPixbuf* icon = icon_pixbuf(impl.context.window_icon)) {
        gtk_window_set_icon(GTK_WINDOW(window), icon);
        g_object_unref(icon);
    }
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    // The Host starts with no listeners and next_listener 1, so the first listen id handed to the
    // page is 1.
    impl.host = std::make_unique<Host>(Host{impl.context, GTK_WINDOW(window), view, {}, 1});
    guard_page(*impl.host);

    // e.g. a page of index.html loads PAGE_ORIGIN followed by /index.html.
    webkit_web_view_load_uri(view, fmt::format("{}/{}", PAGE_ORIGIN, config.page).c_str());
    // A window whose configuration has visible off is built but not shown; maximizing is asked for
    // after showing.
    if (config.visible)
        gtk_widget_show_all(window);
    if (config.maximized)
        gtk_window_maximize(GTK_WINDOW(window));
}

void on_activate(GtkApplication*, gpointer data)
{
    auto* impl = static_cast<Impl*>(data);
    if (impl->host) {
        // A second launch: the running console comes forward.
        gtk_window_present(impl->host->window);
        return;
    }
    // The setup hook runs once, after the window exists, with the identifier and the shared state;
    // a failure ends the process through stop with the hook's error text.
    create_window(*impl);
    if (impl->setup) {
        if (auto done = run_setup_hook(impl->setup, impl->context.app_identifier, impl->state); !done)
            stop(done.error());
    }
}

} // namespace
} // namespace gtk

Builder& Builder::plugin(Plugin plugin)
{
    plugins_.push_back(plugin);
    return *this;
}

Builder& Builder::invoke_handler(CommandHandler handler)
{
    handler_ = std::move(handler);
    return *this;
}

Builder& Builder::setup(SetupHook hook)
{
    setup_ = std::move(hook);
    return *this;
}

std::expected<App, std::string> Builder::build(AppContext context)
{
    // Checked first, since serve_page dereferences context.files for every page request.
    if (context.files == nullptr)
        return std::unexpected(std::string("the application context has no embedded files"));
    // GTK is initialised here, before any GTK object exists; without a display this fails and
    // build returns the error instead of aborting.
    if (!gtk_init_check(nullptr, nullptr))
        return std::unexpected(std::string("failed to initialise GTK: no display (is DISPLAY set?)"));
    auto impl = std::make_unique<App::Impl>();
    impl->context = std::move(context);
    impl->plugins = plugins_;
    // Without an invoke handler, one that gives an empty optional for every call is installed, so
    // impl->handler is never empty.
    impl->handler = handler_ ? handler_ : [](const Call&) { return std::optional<Answer>(); };
    impl->setup = setup_;
    const std::string identifier(impl->context.app_identifier);
    // Validated before gtk_application_new, so a bad identifier comes back as an error from build.
    if (!g_application_id_is_valid(identifier.c_str()))
        return std::unexpected(fmt::format("invalid application identifier {}", identifier));
    impl->application = gtk_application_new(identifier.c_str(), G_APPLICATION_DEFAULT_FLAGS);
    g_set_application_name(std::string(impl->context.product_name).c_str());
    // impl.get() stays valid after the move into App below, because only the unique_ptr moves, not
    // the Impl it points to.
    g_signal_connect(impl->application, "activate", G_CALLBACK(gtk::on_activate), impl.get());
    return App(std::move(impl));
}

App::App(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
App::App(App&&) noexcept = default;
// A moved-from App has a null impl_, so only the App that owns the application drops its
// reference.
App::~App()
{
    if (impl_ && impl_->application)
        g_object_unref(impl_->application);
}

std::expected<int, std::string> App::run()
{
    GError* error = nullptr;
    // Registering first turns a failure into an error value for the caller; g_application_run then
    // gets no arguments, so no command line is parsed, and its exit status is returned.
    if (!g_application_register(G_APPLICATION(impl_->application), nullptr, &error)) {
        std::string text = error ? error->message : "unknown error";
        g_clear_error(&error);
        return std::unexpected(fmt::format("failed to register the application: {}", text));
    }
    return g_application_run(G_APPLICATION(impl_->application), 0, nullptr);
}

} // namespace platform::webview
