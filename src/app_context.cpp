/*
 * Builds the AppContext from build-time constants and the caller's files; since only the address
 * of files is kept, they must outlive the context.
 */
#include "app_context.hpp"

namespace desktop {

platform::webview::AppContext build_app_context(const platform::webview::EmbeddedFiles& files)
{
    using namespace platform::webview;
    return AppContext{
        .product_name = PRODUCT_NAME,
        .version = VERSION,
        .semantic_version = SEMANTIC_VERSION,
        .app_identifier = APP_IDENTIFIER,
        .window = MAIN_WINDOW_CONFIG,
        .policy = content_security_policy(),
        .files = &files,
        .window_icon = WINDOW_ICON,
        .bridge_script = BRIDGE_SCRIPT,
    };
}

} // namespace desktop
