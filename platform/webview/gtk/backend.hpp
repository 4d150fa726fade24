// What the GTK backend's files share: the running application's window and web view, and the plug-ins.
// Main thread only.
#pragma once

#include "platform/webview/app.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace platform::webview::gtk {

// Answers a call later (a dialog's answer waits for the operator) or at once.
using Responder = std::function<void(Answer)>;

struct Host {
    const AppContext& context;
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    std::map<std::uint64_t, std::string> listeners;  // id → event name, from plugin:event|listen
    std::uint64_t next_listener = 1;
};

// Runs an allowed plug-in command; respond is called exactly once, now or later.
void run_plugin(Host& host, std::string_view command, const Payload& payload, Responder respond);

// Delivers an event to the page as a DOM event named "orvel:<event>" whose detail is the value (null
// when there is none): the event plug-in's emit and the framework's own events.
void dispatch_page_event(WebKitWebView* view, std::string_view event, const nlohmann::json* detail);

// Keeps the page in the web view: refuses every navigation away from the page origin, and takes drops
// from outside the web view for the framework (see page_guard.cpp).
void guard_page(Host& host);

// The page scripts of the plug-ins, in the order they are injected.
std::string_view plugin_script(Plugin plugin);

// Writes the message to standard error and aborts the process.
[[noreturn]] void stop(std::string_view message);

// The text of the answer to a request that failed with an exception: "internal error while answering
// {request}: {what}".
std::string request_failed_text(std::string_view request, std::string_view what);

// Logs the exception that escaped the work for a request as one ERROR line.
void log_escaped(std::string_view request, std::string_view what);

// Where GTK or WebKit calls our code for a request from the page: runs work, and when an exception
// escapes it (none may unwind through their C frames), logs it once at ERROR and calls failed with its
// text, which answers the request with an error; the console goes on. request names the request in the
// log and the answer.
template <class Work, class Failed>
void guard_request(std::string_view request, Work&& work, Failed&& failed) noexcept
{
    const auto fail = [&](std::string_view what) {
        log_escaped(request, what);
        failed(request_failed_text(request, what));
    };
    try {
        work();
    } catch (const std::exception& error) {
        fail(error.what());
    } catch (...) {
        fail("an exception of unknown type");
    }
}

} // namespace platform::webview::gtk
