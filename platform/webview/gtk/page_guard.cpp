// What keeps the page in its web view. Left to itself, WebKit replaces the page with whatever is dropped
// onto it (a file, a link) and follows the page to any address it sets; the page would be gone until a
// restart.
// - Navigation: the web view goes only to addresses of the page origin; any other, in the top frame or
//   in a frame of it (WebKit asks the same question for both), is refused and the page stays.
// - Drops: a drag from outside the web view that carries files or links (text/uri-list) is the
//   framework's. WebKit never sees it; when it is dropped, the page gets the DOM event "orvel:drag-drop"
//   with {paths: the local files' paths, position: {x, y} in physical pixels of the web view}, which it
//   may ignore. Other drags (text, and drags inside the page) stay the page's own.
#include "backend.hpp"

#include "platform/webview/assets.hpp"
#include "platform/webview/config.hpp"

#include "platform/log/log.hpp"

namespace platform::webview::gtk {

namespace {

using nlohmann::json;

gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer)
{
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
        return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri != nullptr && is_page_address(uri))
        return FALSE;
    platform::log::event(platform::log::Level::Debug, LOG_TARGET, "navigation refused",
                         {{"uri", uri ? uri : ""}});
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

GdkAtom uri_list() { return gdk_atom_intern_static_string("text/uri-list"); }

bool framework_drag(GtkWidget* view, GdkDragContext* context)
{
    if (gtk_drag_get_source_widget(context) == view)
        return false;
    for (GList* target = gdk_drag_context_list_targets(context); target != nullptr; target = target->next)
        if (GDK_POINTER_TO_ATOM(target->data) == uri_list())
            return true;
    return false;
}

gboolean drag_motion(GtkWidget* view, GdkDragContext* context, gint, gint, guint time, gpointer)
{
    if (!framework_drag(view, context))
        return FALSE;
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    return TRUE;
}

void drag_leave(GtkWidget* view, GdkDragContext* context, guint, gpointer)
{
    if (framework_drag(view, context))
        g_signal_stop_emission_by_name(view, "drag-leave");
}

gboolean drag_drop(GtkWidget* view, GdkDragContext* context, gint, gint, guint time, gpointer)
{
    if (!framework_drag(view, context))
        return FALSE;
    gtk_drag_get_data(view, context, uri_list(), time);
    return TRUE;
}

void drag_data_received(GtkWidget* view, GdkDragContext* context, gint x, gint y, GtkSelectionData* data, guint,
                        guint time, gpointer)
{
    if (!framework_drag(view, context))
        return;
    g_signal_stop_emission_by_name(view, "drag-data-received");
    json paths = json::array();
    if (gchar** uris = gtk_selection_data_get_uris(data)) {
        for (gchar** uri = uris; *uri != nullptr; ++uri) {
            // Only local files have a path; a dropped link has none.
            if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
                paths.push_back(path);
                g_free(path);
            }
        }
        g_strfreev(uris);
    }
    gtk_drag_finish(context, TRUE, FALSE, time);
    const int scale = gtk_widget_get_scale_factor(view);
    const json detail = {{"paths", std::move(paths)}, {"position", {{"x", x * scale}, {"y", y * scale}}}};
    dispatch_page_event(WEBKIT_WEB_VIEW(view), "drag-drop", &detail);
}

} // namespace

void guard_page(Host& host)
{
    g_signal_connect(host.view, "decide-policy", G_CALLBACK(decide_policy), nullptr);
    g_signal_connect(host.view, "drag-motion", G_CALLBACK(drag_motion), nullptr);
    g_signal_connect(host.view, "drag-leave", G_CALLBACK(drag_leave), nullptr);
    g_signal_connect(host.view, "drag-drop", G_CALLBACK(drag_drop), nullptr);
    g_signal_connect(host.view, "drag-data-received", G_CALLBACK(drag_data_received), nullptr);
}

} // namespace platform::webview::gtk
