// The reference of the start-up benchmark: the least a WebKitGTK window can do that is like the
// console's start. One window, one web view, a one-line page from a custom scheme whose script posts
// one message back. Prints "answered <unix seconds>" when the message arrives, then keeps running until
// it is killed, so that its resident memory can be read.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>

namespace {

constexpr char PAGE[] = "<!doctype html><script>fetch('bench://localhost/done',{method:'POST',body:'{}'})</script>";

void serve(WebKitURISchemeRequest* request, gpointer)
{
    const char* path = webkit_uri_scheme_request_get_path(request);
    if (g_str_equal(path, "/done")) {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        std::printf("answered %.6f\n", std::chrono::duration<double>(now).count());
        std::fflush(stdout);
    }
    const bool page = !g_str_equal(path, "/done");
    GInputStream* stream = g_memory_input_stream_new_from_data(page ? PAGE : "null", page ? sizeof PAGE - 1 : 4,
                                                               nullptr);
    webkit_uri_scheme_request_finish(request, stream, -1, page ? "text/html" : "application/json");
    g_object_unref(stream);
}

} // namespace

int main()
{
    gtk_init(nullptr, nullptr);
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, "bench", serve, nullptr, nullptr);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1220, 800);
    GtkWidget* view = webkit_web_view_new_with_context(context);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bench://localhost/index.html");
    gtk_widget_show_all(window);
    gtk_main();
}
