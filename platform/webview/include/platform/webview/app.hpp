// The application builder and the running application: the narrow seam between the program and the
// platform's window and web view. The backend on this platform is GTK 3 with WebKitGTK 4.1 (gtk/).
//
// The program assembles a Builder (plug-ins in order, the command handler, the setup hook), builds the
// application from it and the context, and runs it on the main thread. When the event loop is ready the
// backend creates the window from the context, then runs the setup hook once, and only then returns to
// the loop, so no command is handled before the hook has registered its state. Every command is then
// handled on the main thread, one at a time, in the order the requests arrive. A second launch of the
// same application identifier brings the running window forward instead of starting again.
//
// Everything here is called on the main thread, except install_glib_log_writer (any time, once).
#pragma once

#include "platform/webview/command.hpp"
#include "platform/webview/context.hpp"
#include "platform/webview/setup_hook.hpp"
#include "platform/webview/state_registry.hpp"

#include <expected>
#include <memory>
#include <string>
#include <vector>

namespace platform::webview {

// The plug-ins beyond the core ones (app, event, image, menu, path, resources, tray, webview, window).
enum class Plugin { Dialog, Opener };

class App;

class Builder {
public:
    Builder& plugin(Plugin plugin);
    Builder& invoke_handler(CommandHandler handler);
    Builder& setup(SetupHook hook);

    // Fails when the platform cannot start (no display); the error text says why.
    std::expected<App, std::string> build(AppContext context);

private:
    std::vector<Plugin> plugins_;
    CommandHandler handler_;
    SetupHook setup_;
};

class App {
public:
    App(App&&) noexcept;
    ~App();

    // Runs the event loop until the window is closed; the exit status of the loop (0 on a normal end),
    // or why the loop could not start. A setup hook failure stops the program with "Failed to setup app:
    // …" on standard error.
    std::expected<int, std::string> run();

    struct Impl;
    explicit App(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> impl_;
};

// Hands GLib's, GTK's and WebKit's log records to the process-wide log, with the log domain as the
// target and the same filter as the console's own events.
void install_glib_log_writer();

} // namespace platform::webview
