// The console's entry: logging from the environment, the application builder with the dialog and link
// opener plug-ins, the command handler and the setup hook, the application context built on its own
// thread, then the event loop on the main thread until the window is closed (exit status 0). Every
// condition that leaves the console unable to run stops it with a message on standard error and an abort.
#include "app_context.hpp"
#include "commands.hpp"
#include "fatal.hpp"
#include "logging.hpp"
#include "setup.hpp"

#include "platform/keychain/secret_service.hpp"
#include "platform/webview/app.hpp"
#include "platform/webview/thread.hpp"

#include <fmt/format.h>

#include <optional>

#include <unistd.h>

namespace {

using namespace platform::webview;

constexpr std::size_t CONTEXT_THREAD_STACK = 8 * 1024 * 1024;

std::expected<void, std::string> setup_hook(std::string_view app_identifier, StateRegistry& state)
{
    static std::unique_ptr<platform::keychain::Keychain> keychain = platform::keychain::make_secret_service_keychain();
    return desktop::setup(app_identifier, state, *keychain);
}

std::optional<Answer> command_handler(const Call& call) { return desktop::invoke_handler(call); }

void run()
{
    // Colour, filter, the sink and the facade (here: GLib's log writer).
    desktop::install_log_or_stop(STDOUT_FILENO);
    install_glib_log_writer();

    Builder builder;
    builder.plugin(Plugin::Dialog).plugin(Plugin::Opener).invoke_handler(command_handler).setup(setup_hook);

    std::optional<AppContext> context;
    auto context_thread_body = [&context] { context = desktop::build_app_context(desktop::EMBEDDED_FILES); };
    if (auto done = run_on_thread("app-context", CONTEXT_THREAD_STACK, context_thread_body); !done) {
        if (done.error().step == ThreadError::Step::Start)
            desktop::fatal_stop(fmt::format("unable to create thread with 8MiB stack: {}", done.error().error.message()));
        desktop::fatal_stop(fmt::format("failed to join thread: {}", done.error().error.message()));
    }

    auto app = builder.build(std::move(*context));
    if (!app)
        desktop::fatal_stop(fmt::format("error while running OrvelDeveloper: {}", app.error()));
    auto status = app->run();
    if (!status)
        desktop::fatal_stop(fmt::format("error while running OrvelDeveloper: {}", status.error()));
    std::exit(*status);
}

} // namespace

int main()
{
    run();
}
